// libFuzzer entry point: arbitrary bytes as an input file, opened and read to the end as
// vashorn-render opens and reads one. Every input must be refused, or open with a length the file
// bears out and read to that length; a crash, a sanitizer's report, a leak or an input slower than
// libFuzzer's -timeout is a finding.

#include "InputFile.h"
#include "renderer/RendererFormats.h"

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace
{
    // Frames read at a time, as the renderer's default block.
    constexpr int blockSize = 512;
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto opened = InputFile::open (
        [data, size] { return std::make_unique<juce::MemoryInputStream> (data, size, false); },
        static_cast<juce::int64> (size), rendererFormats());

    if (opened.reader == nullptr)
        return 0;

    auto& reader = *opened.reader;
    const auto channels = static_cast<int> (reader.numChannels);
    juce::AudioBuffer<float> block (channels, blockSize);

    for (juce::int64 position = 0; position < reader.lengthInSamples; position += blockSize)
    {
        const auto count =
            static_cast<int> (std::min<juce::int64> (blockSize, reader.lengthInSamples - position));

        if (! reader.read (block.getArrayOfWritePointers(), channels, position, count))
            break;
    }

    return 0;
}
