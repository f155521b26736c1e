#include "SampleConversion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace
{
    /** Where channel `channel`'s sample `index` lies in a frame, and the step to the next one. */
    struct Lane
    {
        std::uint8_t* start;
        int stride; // samples
    };

    Lane laneOf (const AVFrame& frame, int channel, int sampleBytes)
    {
        const auto planar = av_sample_fmt_is_planar (static_cast<AVSampleFormat> (frame.format)) != 0;
        const auto channels = frame.ch_layout.nb_channels;

        if (planar)
            return { frame.extended_data[channel], 1 };

        return { frame.extended_data[0] + channel * sampleBytes, channels };
    }

    template <typename Sample, typename Convert>
    void readLane (const Lane& lane, int offset, int count, float* destination, Convert convert)
    {
        const auto* samples =
            reinterpret_cast<const Sample*> (lane.start) + static_cast<std::ptrdiff_t> (offset) * lane.stride;

        for (int i = 0; i < count; ++i)
            destination[i] = convert (samples[static_cast<std::ptrdiff_t> (i) * lane.stride]);
    }

    template <typename Sample, typename Convert>
    void writeLane (const Lane& lane, int offset, int count, const float* source, Convert convert)
    {
        auto* samples =
            reinterpret_cast<Sample*> (lane.start) + static_cast<std::ptrdiff_t> (offset) * lane.stride;

        for (int i = 0; i < count; ++i)
            samples[static_cast<std::ptrdiff_t> (i) * lane.stride] = convert (source[i]);
    }

    /** `value` rounded to the nearest integer, ties to even: what std::nearbyint gives in the
        default rounding mode, without its library call on every sample. Below 2^52 an addition of
        2^52 leaves no bits for a fraction, and taking it away again is exact; from 2^52 on (and a
        NaN) the value is whole already. */
    inline double nearestInteger (double value) noexcept
    {
        constexpr double noFraction = 4503599627370496.0; // 2^52

        if (! (std::abs (value) < noFraction))
            return value;

        return value >= 0.0 ? (value + noFraction) - noFraction : (value - noFraction) + noFraction;
    }

    /** `value` × `scale`, rounded to the nearest integer and held within [lowest, highest]. */
    std::int64_t quantised (float value, double scale, std::int64_t lowest, std::int64_t highest)
    {
        const auto scaled = nearestInteger (static_cast<double> (value) * scale);

        if (! (scaled > static_cast<double> (lowest))) // NaN too
            return std::isnan (scaled) ? 0 : lowest;

        return scaled >= static_cast<double> (highest) ? highest : static_cast<std::int64_t> (scaled);
    }

    /** The 32-bit samples of quantised() with a scale of `full` (a power of two up to 2^31) shifted
        up by `shift` bits, two at a time where SSE2 is there; returns how many were written (an even
        number, the rest left to the caller). The value is clamped first, then rounded to the
        nearest integer, ties to even (the conversion's rounding in the default mode), which gives
        the same integer as rounding first and clamping after: a value within half a step of an end
        rounds to that end either way. A NaN is made 0 before the clamp. */
    int writeQuantisedPairs (const Lane& lane, int offset, int count, const float* source, std::int64_t full,
                             int shift) noexcept
    {
#if defined(__SSE2__) || defined(_M_X64)
        const auto scale = _mm_set1_pd (static_cast<double> (full));
        const auto lowest = _mm_set1_pd (static_cast<double> (-full));
        const auto highest = _mm_set1_pd (static_cast<double> (full - 1));
        const auto bits = _mm_cvtsi32_si128 (shift);
        auto* samples =
            reinterpret_cast<std::int32_t*> (lane.start) + static_cast<std::ptrdiff_t> (offset) * lane.stride;
        auto i = 0;

        for (; i + 2 <= count; i += 2)
        {
            const auto pair =
                _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (source + i)));
            const auto scaled = _mm_mul_pd (_mm_cvtps_pd (pair), scale);
            const auto ordered = _mm_and_pd (_mm_cmpord_pd (scaled, scaled), scaled);
            const auto whole = _mm_cvtpd_epi32 (_mm_min_pd (_mm_max_pd (ordered, lowest), highest));
            const auto shifted = _mm_sll_epi32 (whole, bits);
            samples[static_cast<std::ptrdiff_t> (i) * lane.stride] = _mm_cvtsi128_si32 (shifted);
            samples[static_cast<std::ptrdiff_t> (i + 1) * lane.stride] =
                _mm_cvtsi128_si32 (_mm_srli_si128 (shifted, 4));
        }

        return i;
#else
        static_cast<void> (lane), static_cast<void> (offset), static_cast<void> (count);
        static_cast<void> (source), static_cast<void> (full), static_cast<void> (shift);
        return 0;
#endif
    }
} // namespace

namespace SampleConversion
{
    int bytesPerSample (Packed format) noexcept
    {
        switch (format)
        {
            case Packed::s16:
                return 2;
            case Packed::s24:
                return 3;
            case Packed::s32:
            case Packed::f32:
                break;
        }

        return 4;
    }

    void packedToFloat (const std::uint8_t* bytes, Packed format, int channels, int offset, int count,
                        float* const* destination) noexcept
    {
        const auto step = bytesPerSample (format) * channels;

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // 24-bit stereo, the usual master: both samples of a frame from one 8-byte load (every
        // frame but the last, whose load would reach past the bytes), each sign-extended from its
        // 24 bits; the same values as byte by byte below.
        if (format == Packed::s24 && channels == 2 && count > 1)
        {
            const auto* in = bytes + static_cast<std::ptrdiff_t> (offset) * step;
            auto* left = destination[0];
            auto* right = destination[1];

            for (int i = 0; i < count - 1; ++i, in += step)
            {
                std::uint64_t word;
                std::memcpy (&word, in, sizeof (word));
                left[i] = static_cast<float> (
                              static_cast<std::int32_t> (static_cast<std::uint32_t> (word) << 8) >> 8)
                          / 8388608.0f;
                right[i] = static_cast<float> (
                               static_cast<std::int32_t> (static_cast<std::uint32_t> (word >> 24) << 8) >> 8)
                           / 8388608.0f;
            }

            float* const last[] { left + count - 1, right + count - 1 };
            packedToFloat (bytes, format, channels, offset + count - 1, 1, last);
            return;
        }
#endif

        for (int c = 0; c < channels; ++c)
        {
            const auto* in =
                bytes + static_cast<std::ptrdiff_t> (offset) * step + c * bytesPerSample (format);
            auto* out = destination[c];

            // As toFloat does with the decoder's S16, S32 (a 24-bit sample in its top bits: v × 256 / 2^31
            // is v / 2^23, exactly) and FLT frames.
            switch (format)
            {
                case Packed::s16:
                    for (int i = 0; i < count; ++i, in += step)
                        out[i] =
                            static_cast<float> (static_cast<std::int16_t> (in[0] | in[1] << 8)) / 32768.0f;
                    break;
                case Packed::s24:
                    for (int i = 0; i < count; ++i, in += step)
                        out[i] = static_cast<float> (
                                     static_cast<std::int32_t> (static_cast<std::uint32_t> (in[0]) << 8
                                                                | static_cast<std::uint32_t> (in[1]) << 16
                                                                | static_cast<std::uint32_t> (in[2]) << 24)
                                     >> 8)
                                 / 8388608.0f;
                    break;
                case Packed::s32:
                    for (int i = 0; i < count; ++i, in += step)
                    {
                        const auto s = static_cast<std::int32_t> (static_cast<std::uint32_t> (in[0])
                                                                  | static_cast<std::uint32_t> (in[1]) << 8
                                                                  | static_cast<std::uint32_t> (in[2]) << 16
                                                                  | static_cast<std::uint32_t> (in[3]) << 24);
                        out[i] = static_cast<float> (static_cast<double> (s) / 2147483648.0);
                    }
                    break;
                case Packed::f32:
                    for (int i = 0; i < count; ++i, in += step)
                    {
                        const auto bits = static_cast<std::uint32_t> (in[0])
                                          | static_cast<std::uint32_t> (in[1]) << 8
                                          | static_cast<std::uint32_t> (in[2]) << 16
                                          | static_cast<std::uint32_t> (in[3]) << 24;
                        std::memcpy (out + i, &bits, sizeof (float));
                    }
                    break;
            }
        }
    }

    void toFloat (const AVFrame& frame, int offset, int count, float* const* destination)
    {
        const auto format = av_get_packed_sample_fmt (static_cast<AVSampleFormat> (frame.format));
        const auto sampleBytes = av_get_bytes_per_sample (format);

        for (int c = 0; c < frame.ch_layout.nb_channels; ++c)
        {
            const auto lane = laneOf (frame, c, sampleBytes);
            auto* out = destination[c];

            switch (format)
            {
                case AV_SAMPLE_FMT_U8:
                    readLane<std::uint8_t> (lane, offset, count, out,
                                            [] (std::uint8_t s)
                                            { return static_cast<float> (s - 128) / 128.0f; });
                    break;
                case AV_SAMPLE_FMT_S16:
                    readLane<std::int16_t> (lane, offset, count, out,
                                            [] (std::int16_t s)
                                            { return static_cast<float> (s) / 32768.0f; });
                    break;
                case AV_SAMPLE_FMT_S32:
                    readLane<std::int32_t> (
                        lane, offset, count, out,
                        [] (std::int32_t s)
                        { return static_cast<float> (static_cast<double> (s) / 2147483648.0); });
                    break;
                case AV_SAMPLE_FMT_S64:
                    readLane<std::int64_t> (
                        lane, offset, count, out,
                        [] (std::int64_t s)
                        { return static_cast<float> (static_cast<double> (s) / 9223372036854775808.0); });
                    break;
                case AV_SAMPLE_FMT_FLT:
                    readLane<float> (lane, offset, count, out, [] (float s) { return s; });
                    break;
                case AV_SAMPLE_FMT_DBL:
                    readLane<double> (lane, offset, count, out,
                                      [] (double s) { return static_cast<float> (s); });
                    break;
                default:
                    std::fill_n (out, count, 0.0f);
                    break;
            }
        }
    }

    void fromFloat (const float* const* source, int count, AVFrame& frame, int offset, int bitsPerSample)
    {
        const auto format = av_get_packed_sample_fmt (static_cast<AVSampleFormat> (frame.format));
        const auto sampleBytes = av_get_bytes_per_sample (format);

        for (int c = 0; c < frame.ch_layout.nb_channels; ++c)
        {
            const auto lane = laneOf (frame, c, sampleBytes);
            const auto* in = source[c];

            switch (format)
            {
                case AV_SAMPLE_FMT_U8:
                    writeLane<std::uint8_t> (
                        lane, offset, count, in,
                        [] (float s)
                        { return static_cast<std::uint8_t> (quantised (s, 128.0, -128, 127) + 128); });
                    break;
                case AV_SAMPLE_FMT_S16:
                    writeLane<std::int16_t> (
                        lane, offset, count, in,
                        [] (float s)
                        { return static_cast<std::int16_t> (quantised (s, 32768.0, -32768, 32767)); });
                    break;
                case AV_SAMPLE_FMT_S32:
                {
                    // A 24-bit codec takes its samples in the top 24 bits of 32.
                    const auto bits = bitsPerSample > 0 && bitsPerSample < 32 ? bitsPerSample : 32;
                    const auto full = static_cast<std::int64_t> (1) << (bits - 1);
                    const auto shift = 32 - bits;
                    const auto done = writeQuantisedPairs (lane, offset, count, in, full, shift);
                    writeLane<std::int32_t> (
                        lane, offset + done, count - done, in + done,
                        [full, shift] (float s)
                        {
                            const auto q = quantised (s, static_cast<double> (full), -full, full - 1);
                            return static_cast<std::int32_t> (static_cast<std::uint32_t> (q) << shift);
                        });
                    break;
                }
                case AV_SAMPLE_FMT_FLT:
                    writeLane<float> (lane, offset, count, in, [] (float s) { return s; });
                    break;
                case AV_SAMPLE_FMT_DBL:
                    writeLane<double> (lane, offset, count, in,
                                       [] (float s) { return static_cast<double> (s); });
                    break;
                default:
                    break;
            }
        }
    }
} // namespace SampleConversion
