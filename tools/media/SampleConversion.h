#pragma once

// Samples between FFmpeg's frames (any of its sample formats, planar or interleaved) and the
// planar 32-bit float the renderer processes.

#include <cstdint>

extern "C"
{
#include <libavutil/frame.h>
}

namespace SampleConversion
{
    /** Copies `count` frames from `frame`, starting at frame `offset`, into `destination` (one
        plane per channel) as float: integers scaled so that full scale is ±1 (a 16-bit sample k
        becomes k / 32768), floating point as it is. */
    void toFloat (const AVFrame& frame, int offset, int count, float* const* destination);

    /** Interleaved little-endian PCM as a WAV's data chunk holds it (no decoder between). */
    enum class Packed
    {
        s16,
        s24,
        s32,
        f32
    };

    /** Bytes per sample of one channel. */
    int bytesPerSample (Packed format) noexcept;

    /** The same floats toFloat makes of what FFmpeg's decoder gives for `format`, straight from
        the bytes: `count` frames from frame `offset` of `channels` interleaved channels. */
    void packedToFloat (const std::uint8_t* bytes, Packed format, int channels, int offset, int count,
                        float* const* destination) noexcept;

    /** Writes `count` frames of `source` into `frame` from frame `offset`, in the frame's format.
        Integers are rounded to the nearest of their steps and held within full scale; a 32-bit
        integer frame for a codec whose samples are `bitsPerSample` (< 32) holds them in its top
        bits, as FFmpeg's encoders expect. */
    void fromFloat (const float* const* source, int count, AVFrame& frame, int offset, int bitsPerSample);
} // namespace SampleConversion
