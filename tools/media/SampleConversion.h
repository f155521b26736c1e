#pragma once

// Samples between FFmpeg's frames (any of its sample formats, planar or interleaved) and the
// planar 32-bit float the renderer processes.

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

    /** Writes `count` frames of `source` into `frame` from frame `offset`, in the frame's format.
        Integers are rounded to the nearest of their steps and held within full scale; a 32-bit
        integer frame for a codec whose samples are `bitsPerSample` (< 32) holds them in its top
        bits, as FFmpeg's encoders expect. */
    void fromFloat (const float* const* source, int count, AVFrame& frame, int offset, int bitsPerSample);
} // namespace SampleConversion
