// libFuzzer entry point over the renderer's reading of its inputs (tools/engine/MediaInput.*, over the
// media library): arbitrary bytes as an input file, opened and counted as vashorn-render opens one,
// then read through the framework's reader interface as learning and the render read it: to its end
// a block at a time, and once more from its middle, which opens the file afresh and reads up to
// there. Every input must be refused, or read to the length it was counted at, the second time the
// same samples as the first; a crash, a sanitizer's report, a leak, a second pass that differs, or an
// input slower than libFuzzer's -timeout is a finding.

#include "MediaInput.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace
{
    // Frames read at a time, as the renderer's default block.
    constexpr int blockSize = 512;

    // The first pass is kept for comparison up to this many frames.
    constexpr juce::int64 mostFramesCompared = 1 << 20;

    /** The renderer's options with the work budgets tightened, as the media fuzzer's: a few
        kilobytes may still decode to a few seconds, not to the hours the defaults allow per byte. */
    MediaReader::Options fuzzingOptions()
    {
        auto options = MediaInput::readerOptions (-1);
        options.limits.framesPerFileByte = 64.0;
        options.limits.frameAllowance = 1 << 18;
        options.limits.packetAllowance = 1 << 12;
        options.limits.readAllowanceBytes = 1 << 20;
        options.limits.openSeconds = 5.0;
        return options;
    }

    /** Reads `reader` from `start` to its end a block at a time, appending what it reads. */
    bool readFrom (MediaFileReader& reader, juce::int64 start, std::vector<float>& samples)
    {
        const auto channels = static_cast<int> (reader.numChannels);
        juce::AudioBuffer<float> block (channels, blockSize);

        for (auto position = start; position < reader.lengthInSamples; position += blockSize)
        {
            const auto count =
                static_cast<int> (std::min<juce::int64> (blockSize, reader.lengthInSamples - position));

            if (! reader.read (block.getArrayOfWritePointers(), channels, position, count))
                return false;

            for (auto c = 0; c < channels; ++c)
                samples.insert (samples.end(), block.getReadPointer (c), block.getReadPointer (c) + count);
        }

        return true;
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const auto options = fuzzingOptions();
    auto opened = MediaInput::open (MediaSource::memory (data, size), options, juce::File ("/fuzz/input"));

    if (opened.reader == nullptr)
        return 0;

    auto& reader = *opened.reader;
    std::vector<float> first, second;

    if (! readFrom (reader, 0, first) || reader.lengthInSamples > mostFramesCompared)
        return 0;

    // From the middle, as a read that starts before the last one ended: the file is opened afresh.
    const auto middle = (reader.lengthInSamples / 2 / blockSize) * blockSize;

    if (! readFrom (reader, middle, second))
        return 0;

    // The block layout is the same from any multiple of the block size: the blocks from the middle on
    // must hold what they held the first time.
    const auto channels = static_cast<size_t> (reader.numChannels);
    const auto offset = static_cast<size_t> (middle) * channels;

    if (second.size() != first.size() - offset
        || std::memcmp (second.data(), first.data() + offset, second.size() * sizeof (float)) != 0)
        std::abort();

    return 0;
}
