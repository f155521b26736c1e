#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#if ! defined(VASHORN_FLOAT4_PORTABLE)                                                                       \
    && (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#include <emmintrin.h>
#define VASHORN_FLOAT4_SSE2 1
#elif ! defined(VASHORN_FLOAT4_PORTABLE) && defined(__aarch64__)
#include <arm_neon.h>
#define VASHORN_FLOAT4_NEON 1
#endif

struct Float4Polynomials;

/**
    Four single-precision lanes, processed together: SSE2 on x86, NEON on 64-bit ARM, plain
    floats elsewhere (or everywhere, with VASHORN_FLOAT4_PORTABLE defined).

    The de-esser keeps two channels' low and high bands in the four lanes, so one pass of the
    arithmetic runs four filter sections at once. Every arithmetic operation is one IEEE
    single-precision operation per lane, in the order written, so a lane computes exactly what the
    same scalar expression computes. Masks are lanes with all bits set (true) or clear (false).

    Why not juce::dsp::SIMDRegister<float> (the same in JUCE 7 and 8): its width follows the build's
    instruction set (eight lanes where __AVX2__ is defined), while the lane map needs exactly four;
    it has no division and no lane shuffles (pair swap, halves, interleave), which the filter
    redesigns and the gain computer use; it loads and stores only arrays aligned to its width; and where
    JUCE_USE_SIMD is 0 it does not exist, so a portable version would be needed anyway.
*/
struct Float4
{
#if VASHORN_FLOAT4_SSE2
    __m128 v;

    static Float4 lanes (float a, float b, float c, float d) noexcept
    {
        return { _mm_setr_ps (a, b, c, d) };
    }
    static Float4 broadcast (float x) noexcept
    {
        return { _mm_set1_ps (x) };
    }
    static Float4 loadUnaligned (const float* p) noexcept
    {
        return { _mm_loadu_ps (p) };
    }

    /** (a, b, a, b), read straight from memory. */
    static Float4 twice (const float& a, const float& b) noexcept
    {
        const auto ab = _mm_unpacklo_ps (_mm_load_ss (&a), _mm_load_ss (&b));
        return { _mm_movelh_ps (ab, ab) };
    }

    /** (a, a, b, b), read straight from memory. */
    static Float4 pairs (const float& a, const float& b) noexcept
    {
        const auto ab = _mm_unpacklo_ps (_mm_load_ss (&a), _mm_load_ss (&b));
        return { _mm_unpacklo_ps (ab, ab) };
    }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept
    {
        return { _mm_add_ps (a.v, b.v) };
    }
    friend Float4 operator- (Float4 a, Float4 b) noexcept
    {
        return { _mm_sub_ps (a.v, b.v) };
    }
    friend Float4 operator* (Float4 a, Float4 b) noexcept
    {
        return { _mm_mul_ps (a.v, b.v) };
    }
    friend Float4 operator/ (Float4 a, Float4 b) noexcept
    {
        return { _mm_div_ps (a.v, b.v) };
    }
    static Float4 max (Float4 a, Float4 b) noexcept
    {
        return { _mm_max_ps (a.v, b.v) };
    }

    static Float4 greaterThan (Float4 a, Float4 b) noexcept
    {
        return { _mm_cmpgt_ps (a.v, b.v) };
    }

    /** The lanes whose magnitude is at most the limit (never a NaN). */
    static Float4 withinMagnitude (Float4 a, Float4 limit) noexcept
    {
        return { _mm_cmple_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), a.v), limit.v) };
    }

    /** a where the mask is set, b elsewhere. */
    static Float4 select (Float4 mask, Float4 a, Float4 b) noexcept
    {
        return { _mm_or_ps (_mm_and_ps (mask.v, a.v), _mm_andnot_ps (mask.v, b.v)) };
    }

    /** a where the mask is set, zero elsewhere. */
    static Float4 keep (Float4 mask, Float4 a) noexcept
    {
        return { _mm_and_ps (mask.v, a.v) };
    }

    static bool anySet (Float4 mask) noexcept
    {
        return _mm_movemask_ps (mask.v) != 0;
    }
    static bool allSet (Float4 mask) noexcept
    {
        return _mm_movemask_ps (mask.v) == 0xf;
    }

    /** Lanes (1, 0, 3, 2): each lane next to its pair partner. */
    Float4 swapPairs() const noexcept
    {
        return { _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1)) };
    }

    /** (a0, a1, b0, b1) */
    static Float4 lowHalves (Float4 a, Float4 b) noexcept
    {
        return { _mm_movelh_ps (a.v, b.v) };
    }
    /** (a2, a3, b2, b3) */
    static Float4 highHalves (Float4 a, Float4 b) noexcept
    {
        return { _mm_movehl_ps (b.v, a.v) };
    }
    /** (a0, b0, a1, b1) */
    static Float4 interleaveLow (Float4 a, Float4 b) noexcept
    {
        return { _mm_unpacklo_ps (a.v, b.v) };
    }
    /** (a2, b2, a3, b3) */
    static Float4 interleaveHigh (Float4 a, Float4 b) noexcept
    {
        return { _mm_unpackhi_ps (a.v, b.v) };
    }

    void store (float* dest) const noexcept
    {
        _mm_storeu_ps (dest, v);
    }
    float lane0() const noexcept
    {
        return _mm_cvtss_f32 (v);
    }
    float lane2() const noexcept
    {
        return _mm_cvtss_f32 (_mm_movehl_ps (v, v));
    }

    /** Splits positive normal numbers into their binary exponent and their mantissa minus one,
        in [0, 1). */
    void splitExponent (Float4& exponent, Float4& mantissaMinusOne) const noexcept
    {
        const auto bits = _mm_castps_si128 (v);
        exponent.v = _mm_cvtepi32_ps (_mm_sub_epi32 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (127)));
        const auto mantissa =
            _mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)), _mm_set1_epi32 (0x3f800000));
        mantissaMinusOne.v = _mm_sub_ps (_mm_castsi128_ps (mantissa), _mm_set1_ps (1.0f));
    }

    /** Splits numbers between -126 and 126 into 2 to the power of the nearest integer (in the
        processor's rounding mode, nearest unless changed) and what is left, in [-0.5, 0.5]. */
    void splitNearestInteger (Float4& powerOfTwo, Float4& fraction) const noexcept
    {
        const auto whole = _mm_cvtps_epi32 (v);
        fraction.v = _mm_sub_ps (v, _mm_cvtepi32_ps (whole));
        powerOfTwo.v = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (whole, _mm_set1_epi32 (127)), 23));
    }
#elif VASHORN_FLOAT4_NEON
    float32x4_t v;

    static Float4 lanes (float a, float b, float c, float d) noexcept
    {
        const float values[4] = { a, b, c, d };
        return { vld1q_f32 (values) };
    }
    static Float4 broadcast (float x) noexcept
    {
        return { vdupq_n_f32 (x) };
    }
    static Float4 loadUnaligned (const float* p) noexcept
    {
        return { vld1q_f32 (p) };
    }
    static Float4 twice (const float& a, const float& b) noexcept
    {
        const auto ab = vset_lane_f32 (b, vdup_n_f32 (a), 1);
        return { vcombine_f32 (ab, ab) };
    }
    static Float4 pairs (const float& a, const float& b) noexcept
    {
        return { vcombine_f32 (vdup_n_f32 (a), vdup_n_f32 (b)) };
    }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept
    {
        return { vaddq_f32 (a.v, b.v) };
    }
    friend Float4 operator- (Float4 a, Float4 b) noexcept
    {
        return { vsubq_f32 (a.v, b.v) };
    }
    friend Float4 operator* (Float4 a, Float4 b) noexcept
    {
        return { vmulq_f32 (a.v, b.v) };
    }
    friend Float4 operator/ (Float4 a, Float4 b) noexcept
    {
        return { vdivq_f32 (a.v, b.v) };
    }
    static Float4 max (Float4 a, Float4 b) noexcept
    {
        return { vmaxq_f32 (a.v, b.v) };
    }

    static Float4 greaterThan (Float4 a, Float4 b) noexcept
    {
        return { vreinterpretq_f32_u32 (vcgtq_f32 (a.v, b.v)) };
    }

    static Float4 withinMagnitude (Float4 a, Float4 limit) noexcept
    {
        return { vreinterpretq_f32_u32 (vcleq_f32 (vabsq_f32 (a.v), limit.v)) };
    }

    static Float4 select (Float4 mask, Float4 a, Float4 b) noexcept
    {
        return { vbslq_f32 (vreinterpretq_u32_f32 (mask.v), a.v, b.v) };
    }

    static Float4 keep (Float4 mask, Float4 a) noexcept
    {
        return { vreinterpretq_f32_u32 (
            vandq_u32 (vreinterpretq_u32_f32 (mask.v), vreinterpretq_u32_f32 (a.v))) };
    }

    static bool anySet (Float4 mask) noexcept
    {
        return vmaxvq_u32 (vreinterpretq_u32_f32 (mask.v)) != 0;
    }
    static bool allSet (Float4 mask) noexcept
    {
        return vminvq_u32 (vreinterpretq_u32_f32 (mask.v)) != 0;
    }

    Float4 swapPairs() const noexcept
    {
        return { vrev64q_f32 (v) };
    }

    static Float4 lowHalves (Float4 a, Float4 b) noexcept
    {
        return { vcombine_f32 (vget_low_f32 (a.v), vget_low_f32 (b.v)) };
    }
    static Float4 highHalves (Float4 a, Float4 b) noexcept
    {
        return { vcombine_f32 (vget_high_f32 (a.v), vget_high_f32 (b.v)) };
    }
    static Float4 interleaveLow (Float4 a, Float4 b) noexcept
    {
        return { vzip1q_f32 (a.v, b.v) };
    }
    static Float4 interleaveHigh (Float4 a, Float4 b) noexcept
    {
        return { vzip2q_f32 (a.v, b.v) };
    }

    void store (float* dest) const noexcept
    {
        vst1q_f32 (dest, v);
    }
    float lane0() const noexcept
    {
        return vgetq_lane_f32 (v, 0);
    }
    float lane2() const noexcept
    {
        return vgetq_lane_f32 (v, 2);
    }

    void splitExponent (Float4& exponent, Float4& mantissaMinusOne) const noexcept
    {
        const auto bits = vreinterpretq_s32_f32 (v);
        exponent.v = vcvtq_f32_s32 (vsubq_s32 (vshrq_n_s32 (bits, 23), vdupq_n_s32 (127)));
        const auto mantissa =
            vorrq_s32 (vandq_s32 (bits, vdupq_n_s32 (0x007fffff)), vdupq_n_s32 (0x3f800000));
        mantissaMinusOne.v = vsubq_f32 (vreinterpretq_f32_s32 (mantissa), vdupq_n_f32 (1.0f));
    }

    void splitNearestInteger (Float4& powerOfTwo, Float4& fraction) const noexcept
    {
        const auto whole = vcvtnq_s32_f32 (v);
        fraction.v = vsubq_f32 (v, vcvtq_f32_s32 (whole));
        powerOfTwo.v = vreinterpretq_f32_s32 (vshlq_n_s32 (vaddq_s32 (whole, vdupq_n_s32 (127)), 23));
    }
#else
    float v[4];

    static Float4 lanes (float a, float b, float c, float d) noexcept
    {
        return { { a, b, c, d } };
    }
    static Float4 broadcast (float x) noexcept
    {
        return { { x, x, x, x } };
    }
    static Float4 loadUnaligned (const float* p) noexcept
    {
        return { { p[0], p[1], p[2], p[3] } };
    }
    static Float4 twice (const float& a, const float& b) noexcept
    {
        return { { a, b, a, b } };
    }
    static Float4 pairs (const float& a, const float& b) noexcept
    {
        return { { a, a, b, b } };
    }

    template <typename Operation>
    static Float4 eachLane (Float4 a, Float4 b, Operation operation) noexcept
    {
        return { { operation (a.v[0], b.v[0]), operation (a.v[1], b.v[1]), operation (a.v[2], b.v[2]),
                   operation (a.v[3], b.v[3]) } };
    }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept
    {
        return eachLane (a, b, [] (float x, float y) { return x + y; });
    }
    friend Float4 operator- (Float4 a, Float4 b) noexcept
    {
        return eachLane (a, b, [] (float x, float y) { return x - y; });
    }
    friend Float4 operator* (Float4 a, Float4 b) noexcept
    {
        return eachLane (a, b, [] (float x, float y) { return x * y; });
    }
    friend Float4 operator/ (Float4 a, Float4 b) noexcept
    {
        return eachLane (a, b, [] (float x, float y) { return x / y; });
    }
    static Float4 max (Float4 a, Float4 b) noexcept
    {
        return eachLane (a, b, [] (float x, float y) { return x > y ? x : y; });
    }

    static float maskOf (bool set) noexcept
    {
        const std::uint32_t bits = set ? 0xffffffffu : 0u;
        float lane;
        std::memcpy (&lane, &bits, sizeof lane);
        return lane;
    }

    static bool isSet (float lane) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &lane, sizeof bits);
        return bits != 0;
    }

    static Float4 greaterThan (Float4 a, Float4 b) noexcept
    {
        return eachLane (a, b, [] (float x, float y) { return maskOf (x > y); });
    }

    static Float4 withinMagnitude (Float4 a, Float4 limit) noexcept
    {
        return eachLane (a, limit, [] (float x, float y) { return maskOf (std::abs (x) <= y); });
    }

    static Float4 select (Float4 mask, Float4 a, Float4 b) noexcept
    {
        return { { isSet (mask.v[0]) ? a.v[0] : b.v[0], isSet (mask.v[1]) ? a.v[1] : b.v[1],
                   isSet (mask.v[2]) ? a.v[2] : b.v[2], isSet (mask.v[3]) ? a.v[3] : b.v[3] } };
    }

    static Float4 keep (Float4 mask, Float4 a) noexcept
    {
        return select (mask, a, broadcast (0.0f));
    }

    static bool anySet (Float4 mask) noexcept
    {
        return isSet (mask.v[0]) || isSet (mask.v[1]) || isSet (mask.v[2]) || isSet (mask.v[3]);
    }

    static bool allSet (Float4 mask) noexcept
    {
        return isSet (mask.v[0]) && isSet (mask.v[1]) && isSet (mask.v[2]) && isSet (mask.v[3]);
    }

    Float4 swapPairs() const noexcept
    {
        return { { v[1], v[0], v[3], v[2] } };
    }

    static Float4 lowHalves (Float4 a, Float4 b) noexcept
    {
        return { { a.v[0], a.v[1], b.v[0], b.v[1] } };
    }
    static Float4 highHalves (Float4 a, Float4 b) noexcept
    {
        return { { a.v[2], a.v[3], b.v[2], b.v[3] } };
    }
    static Float4 interleaveLow (Float4 a, Float4 b) noexcept
    {
        return { { a.v[0], b.v[0], a.v[1], b.v[1] } };
    }
    static Float4 interleaveHigh (Float4 a, Float4 b) noexcept
    {
        return { { a.v[2], b.v[2], a.v[3], b.v[3] } };
    }

    void store (float* dest) const noexcept
    {
        std::memcpy (dest, v, sizeof v);
    }
    float lane0() const noexcept
    {
        return v[0];
    }
    float lane2() const noexcept
    {
        return v[2];
    }

    void splitExponent (Float4& exponent, Float4& mantissaMinusOne) const noexcept
    {
        for (int i = 0; i < 4; ++i)
        {
            std::int32_t bits;
            std::memcpy (&bits, &v[i], sizeof bits);
            exponent.v[i] = static_cast<float> ((bits >> 23) - 127);
            const std::int32_t mantissa = (bits & 0x007fffff) | 0x3f800000;
            std::memcpy (&mantissaMinusOne.v[i], &mantissa, sizeof mantissa);
            mantissaMinusOne.v[i] -= 1.0f;
        }
    }

    void splitNearestInteger (Float4& powerOfTwo, Float4& fraction) const noexcept
    {
        for (int i = 0; i < 4; ++i)
        {
            const auto whole = static_cast<std::int32_t> (std::nearbyint (v[i]));
            fraction.v[i] = v[i] - static_cast<float> (whole);
            const std::int32_t bits = (whole + 127) << 23;
            std::memcpy (&powerOfTwo.v[i], &bits, sizeof bits);
        }
    }
#endif

    /** log2 of positive normal numbers; absolute error below 1.8e-5. */
    Float4 log2 (const Float4Polynomials& polynomials) const noexcept;

    /** 2 to the power of numbers between -126 and 126; relative error below 3.1e-6. */
    Float4 exp2 (const Float4Polynomials& polynomials) const noexcept;

    /** The sine of angles from 0 to pi/2 radians; relative error below 2e-7. */
    Float4 sine (const Float4Polynomials& polynomials) const noexcept;
};

/**
    The coefficients of Float4's log2 and exp2 polynomials, each spread over the four lanes.

    Make one, once, and pass it to the functions. Its values are hidden from the compiler's
    constant folding, so in a loop the arithmetic reads them straight from memory instead of
    spreading each scalar constant into a register on every pass.
*/
struct Float4Polynomials
{
    Float4Polynomials() noexcept
    {
        // log2 (1 + t) for t in [0, 1): t times a degree-4 least-squares polynomial on Chebyshev
        // nodes; absolute error below 1.8e-5. Lowest power first.
        const float log2Coefficients[] = { 1.441879895822249f, -0.7088652178569839f, 0.41524556070546065f,
                                           -0.19351652493697902f, 0.04526829272659696f };

        // 2^f for f in [-0.5, 0.5]: 1 + f times a degree-3 polynomial fitted for relative error;
        // below 3.1e-6. Lowest power first.
        const float exp2Coefficients[] = { 0.6931219948397997f, 0.24023718463097038f, 0.05591689382516361f,
                                           0.009600395517434917f };

        for (int i = 0; i < 5; ++i)
            log2Polynomial[i] = opaque (Float4::broadcast (log2Coefficients[i]));

        for (int i = 0; i < 4; ++i)
            exp2Polynomial[i] = opaque (Float4::broadcast (exp2Coefficients[i]));

        // sin (x) for x in [0, pi/2]: x times the Taylor series in x^2 up to x^10; the first term
        // left out is below 6e-8 there. Lowest power first.
        const float sineCoefficients[] = { -1.0f / 6.0f, 1.0f / 120.0f, -1.0f / 5040.0f, 1.0f / 362880.0f,
                                           -1.0f / 39916800.0f };

        for (int i = 0; i < 5; ++i)
            sinePolynomial[i] = opaque (Float4::broadcast (sineCoefficients[i]));
    }

    Float4 log2Polynomial[5], exp2Polynomial[4], sinePolynomial[5];
    Float4 one = opaque (Float4::broadcast (1.0f));

private:
    static Float4 opaque (Float4 x) noexcept
    {
        // An empty instruction that "might change" the value.
#if defined(__GNUC__) && VASHORN_FLOAT4_SSE2
        asm("" : "+x"(x.v));
#elif defined(__GNUC__) && VASHORN_FLOAT4_NEON
        asm("" : "+w"(x.v));
#endif
        return x;
    }
};

// Both polynomials are evaluated in Estrin's scheme, pairs of terms side by side, so the chain of
// dependent operations from input to result is about half as long as Horner's.
inline Float4 Float4::log2 (const Float4Polynomials& polynomials) const noexcept
{
    Float4 exponent, t;
    splitExponent (exponent, t);

    const auto* c = polynomials.log2Polynomial;
    const auto t2 = t * t;
    const auto low = c[0] + c[1] * t;
    const auto high = c[2] + c[3] * t + c[4] * t2;
    return exponent + (low + high * t2) * t;
}

inline Float4 Float4::exp2 (const Float4Polynomials& polynomials) const noexcept
{
    Float4 powerOfTwo, f;
    splitNearestInteger (powerOfTwo, f);

    const auto* c = polynomials.exp2Polynomial;
    const auto f2 = f * f;
    const auto low = c[0] + c[1] * f;
    const auto high = c[2] + c[3] * f;
    return (polynomials.one + (low + high * f2) * f) * powerOfTwo;
}

inline Float4 Float4::sine (const Float4Polynomials& polynomials) const noexcept
{
    const auto* c = polynomials.sinePolynomial;
    const auto x2 = *this * *this;
    const auto x4 = x2 * x2;
    const auto low = c[0] + c[1] * x2;
    const auto high = c[2] + c[3] * x2 + c[4] * x4;
    return *this + *this * x2 * (low + high * x4);
}
