// Checks every Float4 operation lane by lane against plain scalar arithmetic. A standalone
// program without the framework or a test library, so that the same source runs on each of
// Float4's implementations: SSE2 here, the portable one (built with VASHORN_FLOAT4_PORTABLE),
// and NEON (cross-compiled for 64-bit ARM and run under an emulator).

#include "Float4.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace
{
    // Shared by the checks through expect and turned into the exit code by main.
    int failures = 0;

    // Reports a failure and carries on, so one run lists every broken operation. A lane of -1
    // means that the condition covers the whole vector or several lanes at once.
    void expect (bool condition, const char* what, int lane = -1)
    {
        if (condition)
            return;

        ++failures;
        std::printf ("FAIL: %s (lane %d)\n", what, lane);
    }

    // Copies a vector into plain memory, so that single lanes can be read in the same way on each
    // implementation.
    struct Lanes
    {
        float v[4];
        explicit Lanes (Float4 x) { x.store (v); }
    };

    // A set lane has all 32 bits on, which read as a float is a NaN and unequal even to itself.
    // The bits are therefore copied into an integer and compared there.
    bool isMaskSet (float lane)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &lane, sizeof bits);
        return bits == 0xffffffffu;
    }

    // Comparing the float with zero would also accept -0, whose sign bit is set, so this looks at
    // the bits too.
    bool isMaskClear (float lane)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &lane, sizeof bits);
        return bits == 0u;
    }

    // Compares with ==, because the four basic operations are correctly rounded in single
    // precision and have just one right answer. An implementation that divided through an
    // approximate reciprocal would fail here.
    void checkArithmeticIsExact()
    {
        const float a[4] = { 1.25f, -3.5e-3f, 7.0e5f, 0.1f }, b[4] = { -0.75f, 2.0e-7f, 3.3f, 0.2f };
        // Two ways of loading are covered at once. b is an ordinary float array with no promise of
        // 16-byte alignment, so it needs the unaligned load.
        const auto x = Float4::lanes (a[0], a[1], a[2], a[3]), y = Float4::loadUnaligned (b);
        const Lanes sum (x + y), difference (x - y), product (x * y), quotient (x / y),
            larger (Float4::max (x, y));

        for (int i = 0; i < 4; ++i)
        {
            expect (sum.v[i] == a[i] + b[i], "a + b", i);
            expect (difference.v[i] == a[i] - b[i], "a - b", i);
            expect (product.v[i] == a[i] * b[i], "a * b", i);
            expect (quotient.v[i] == a[i] / b[i], "a / b", i);
            expect (larger.v[i] == (a[i] > b[i] ? a[i] : b[i]), "max", i);
        }

        const Lanes broadcast (Float4::broadcast (2.5f));
        // Two different values expose a wrong order: twice must give 3, -4, 3, -4 and pairs must
        // give 3, 3, -4, -4.
        const float left = 3.0f, right = -4.0f;
        const Lanes twice (Float4::twice (left, right));
        const Lanes pairs (Float4::pairs (left, right));
        const Lanes swapped (x.swapPairs());

        for (int i = 0; i < 4; ++i)
            expect (broadcast.v[i] == 2.5f, "broadcast", i);

        expect (twice.v[0] == left && twice.v[1] == right && twice.v[2] == left && twice.v[3] == right,
                "twice");
        expect (pairs.v[0] == left && pairs.v[1] == left && pairs.v[2] == right && pairs.v[3] == right,
                "pairs");

        // With lanes a0 to a3 and b0 to b3, lowHalves is a0 a1 b0 b1 and highHalves a2 a3 b2 b3,
        // while interleaveLow is a0 b0 a1 b1 and interleaveHigh a2 b2 a3 b3.
        const Lanes lowHalves (Float4::lowHalves (x, y)), highHalves (Float4::highHalves (x, y)),
            interleaveLow (Float4::interleaveLow (x, y)), interleaveHigh (Float4::interleaveHigh (x, y));

        for (int i = 0; i < 2; ++i)
        {
            expect (lowHalves.v[i] == a[i] && lowHalves.v[i + 2] == b[i], "lowHalves", i);
            expect (highHalves.v[i] == a[i + 2] && highHalves.v[i + 2] == b[i + 2], "highHalves", i);
            expect (interleaveLow.v[2 * i] == a[i] && interleaveLow.v[2 * i + 1] == b[i], "interleaveLow", i);
            expect (interleaveHigh.v[2 * i] == a[i + 2] && interleaveHigh.v[2 * i + 1] == b[i + 2],
                    "interleaveHigh", i);
        }

        expect (swapped.v[0] == a[1] && swapped.v[1] == a[0] && swapped.v[2] == a[3] && swapped.v[3] == a[2],
                "swapPairs");
        expect (x.lane0() == a[0] && x.lane2() == a[2], "lane0, lane2");
    }

    void checkMasks()
    {
        const auto nan = std::numeric_limits<float>::quiet_NaN();
        // Lane by lane: 1 > 0 holds, 2 > 3 does not, a comparison with NaN is false, and -5 > -6
        // holds. The mixed result then serves as the mask for select and keep.
        const auto x = Float4::lanes (1.0f, 2.0f, nan, -5.0f), y = Float4::lanes (0.0f, 3.0f, 0.0f, -6.0f);
        const Lanes greater (Float4::greaterThan (x, y));
        const bool expected[4] = { true, false, false, true };

        for (int i = 0; i < 4; ++i)
            expect (expected[i] ? isMaskSet (greater.v[i]) : isMaskClear (greater.v[i]), "greaterThan", i);

        const auto mask = Float4::greaterThan (x, y);
        const Lanes selected (Float4::select (mask, Float4::broadcast (10.0f), Float4::broadcast (20.0f)));
        // Where select takes a second value, keep leaves zero in the lanes whose mask is clear.
        const Lanes kept (Float4::keep (mask, Float4::broadcast (7.0f)));

        for (int i = 0; i < 4; ++i)
        {
            expect (selected.v[i] == (expected[i] ? 10.0f : 20.0f), "select", i);
            expect (kept.v[i] == (expected[i] ? 7.0f : 0.0f), "keep", i);
        }

        expect (Float4::anySet (mask) && ! Float4::allSet (mask), "anySet, allSet of a mixed mask");
        // The largest lane of y is 3 and the smallest is -6, so 100 gives a fully clear mask and
        // -100 a fully set one.
        expect (! Float4::anySet (Float4::greaterThan (y, Float4::broadcast (100.0f))),
                "anySet of a clear mask");
        expect (Float4::allSet (Float4::greaterThan (y, Float4::broadcast (-100.0f))),
                "allSet of a full mask");

        const auto limit = Float4::broadcast (1.0e6f);
        const auto infinity = std::numeric_limits<float>::infinity();
        // The limit itself counts as within, for both signs.
        expect (
            Float4::allSet (Float4::withinMagnitude (Float4::lanes (1.0e6f, -1.0e6f, 0.0f, -0.0f), limit)),
            "withinMagnitude at the limit");
        // NaN has to count as outside. A test written as "not greater than the limit" would let it
        // through, because every ordered comparison with NaN is false.
        const Lanes within (Float4::withinMagnitude (Float4::lanes (nan, infinity, -2.0e6f, 3.0f), limit));
        expect (isMaskClear (within.v[0]) && isMaskClear (within.v[1]) && isMaskClear (within.v[2])
                    && isMaskSet (within.v[3]),
                "withinMagnitude of NaN, inf, too large, small");
    }

    // Sweeps both functions against the double-precision library and keeps the worst error. log2
    // is judged by absolute error, since its result passes through zero at 1; exp2 by relative
    // error, since its results run from 2^-17 to 2^17.
    void checkLogarithmAndExponential()
    {
        const Float4Polynomials polynomials;
        auto worstLog = 0.0, worstExp = 0.0;

        // Multiplying instead of adding spreads the points evenly over the octaves, about 51 in
        // each.
        for (auto x = 1.0e-9; x < 1.0e12; x *= 1.0137)
        {
            // The exact value is computed from the rounded float, not from x, so that rounding the
            // argument is not counted as an error of the function.
            const auto f = static_cast<float> (x);
            const Lanes result (Float4::broadcast (f).log2 (polynomials));
            worstLog = std::max (worstLog, std::abs (result.v[1] - std::log2 (static_cast<double> (f))));
        }

        for (auto y = -17.0; y <= 17.0; y += 0.00731)
        {
            const auto f = static_cast<float> (y);
            const Lanes result (Float4::broadcast (f).exp2 (polynomials));
            const auto exact = std::exp2 (static_cast<double> (f));
            worstExp = std::max (worstExp, std::abs (result.v[2] - exact) / exact);
        }

        std::printf ("log2: worst absolute error %.3g; exp2: worst relative error %.3g\n", worstLog,
                     worstExp);
        expect (worstLog < 2.0e-5, "log2 accuracy");
        expect (worstExp < 4.0e-6, "exp2 accuracy");

        const Lanes powers (Float4::lanes (-3.0f, 0.0f, 1.0f, 10.0f).exp2 (polynomials));
        // 1024 gets the wider tolerance because it is the larger number: 0.01 there is about one
        // part in 100000.
        expect (std::abs (powers.v[1] - 1.0f) < 1.0e-6f && std::abs (powers.v[3] - 1024.0f) < 1.0e-2f,
                "exp2 at whole numbers");
    }

    void checkSine()
    {
        const Float4Polynomials polynomials;
        const auto halfPi = 1.57079632679489661923;
        auto worst = 0.0;

        // Covers the first quarter period. It starts above zero because the relative error divides
        // by the sine, and growing steps put many points at small arguments.
        for (auto x = 1.0e-4; x <= halfPi; x *= 1.0013)
        {
            const auto f = static_cast<float> (x);
            const Lanes result (Float4::lanes (f, f, f, f).sine (polynomials));
            const auto exact = std::sin (static_cast<double> (f));

            for (int i = 0; i < 4; ++i)
                worst = std::max (worst, std::abs (result.v[i] - exact) / exact);
        }

        std::printf ("sine: worst relative error %.3g\n", worst);
        // The limit is less than twice the float epsilon of about 1.19e-7, so there is room for
        // little more than rounding.
        expect (worst < 2.0e-7, "sine accuracy");
    }
} // namespace

int main()
{
    checkArithmeticIsExact();
    checkMasks();
    checkLogarithmAndExponential();
    checkSine();

    if (failures == 0)
        std::printf ("Float4: all checks passed\n");

    // A nonzero exit code lets a script or an emulator run detect a failure without reading the
    // text.
    return failures == 0 ? 0 : 1;
}
