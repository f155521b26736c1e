// libFuzzer entry point over the media library's reading (tools/media): arbitrary bytes as a file,
// opened from memory, its output planned, and read to the end a block at a time, as the renderer
// will read its inputs. Every input must be refused or read to its end within the library's
// budgets; a crash, a sanitizer's report, a leak, an input slower than libFuzzer's -timeout or
// larger than its -rss_limit_mb is a finding.

#include "MediaIO.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace
{
    // Frames read at a time, as the renderer's default block.
    constexpr int blockFrames = 512;

    /** The renderer's limits with the work budgets tightened: a fuzzer's input of a few kilobytes
        may still decode to a few seconds, not to the hours the defaults allow per byte.

        FFmpeg's largest allocation is held at 16 MB, which no input of up to libFuzzer's
        -max_len of 32 KB needs: an MP4 header's tables are allocated at the sizes they claim (the
        mov demuxer's sample-to-chunk table of 2^24 entries, 192 MB, for a 2 kB file), and under
        AddressSanitizer each such allocation costs about 30 ms in shadow memory although FFmpeg
        never touches it, which slowed a long run from 1600 to about 100 executions a second. */
    MediaReader::Options fuzzingOptions()
    {
        MediaReader::Options options;
        options.limits.largestAllocation = std::size_t (16) << 20;
        options.limits.framesPerFileByte = 64.0;
        options.limits.frameAllowance = 1 << 18;
        options.limits.packetAllowance = 1 << 12;
        options.limits.readAllowanceBytes = 1 << 20;
        options.limits.openSeconds = 5.0;
        return options;
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const auto options = fuzzingOptions();
    std::string error;
    auto reader = MediaReader::open (MediaSource::memory (data, size), error, options);

    if (reader == nullptr)
        return 0;

    const auto& info = reader->info();
    OutputRequest request;
    (void)planOutput (info, request, error);

    std::vector<float> block (static_cast<size_t> (blockFrames * info.channels));
    std::vector<float*> planes;

    for (int c = 0; c < info.channels; ++c)
        planes.push_back (block.data() + c * blockFrames);

    while (reader->read (planes.data(), blockFrames) == blockFrames)
    {
    }

    return 0;
}
