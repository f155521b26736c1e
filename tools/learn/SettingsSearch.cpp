#include "SettingsSearch.h"

#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <random>

#if VASHORN_FLOAT4_SSE2 && (defined(__GNUC__) || defined(__clang__))                                         \
    && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define VASHORN_DETECTOR_AVX 1
#endif

namespace
{
    // The processor's designs: Butterworth sections (Q = 1/sqrt 2) for the crossover, and the
    // "Bandpass" detector's low-pass at Q = sqrt 2 with a gain of sqrt 2 (0 dB at the crossover).
    constexpr double butterworthQ = 0.70710678118654752440;
    constexpr double detectorQ = 1.41421356237309504880;
    constexpr double detectorGainSquared = 2.0;

    // Sub-blocks per 10 ms frame: 1 ms each, short beside the attack and release times searched.
    constexpr int subBlocksPerFrame = 10;

    // Frames judged per group at most: an even spread over a long recording gives the median and
    // the 90th percentile within a few hundredths of a dB of all its frames.
    constexpr size_t framesPerGroup = 2500;

    // The gain law tabulated against the level above the threshold, in steps of this (dB), up to
    // gainTableRangeDb; beyond it the gain is the muting point's or less.
    constexpr double gainTableStepDb = 0.02;
    constexpr double gainTableRangeDb = 120.0;

    // A speech frame losing more than this (dB) counts as touched.
    constexpr double touchedReductionDb = 1.0;

    // The shapes searched: attack (ms), release (ms) and ratio. A short release lets go before the
    // vowel after an "s"; a ratio, with the threshold, decides how much of the louder sibilance
    // is taken.
    constexpr float firstAttackMs = 3.0f, firstReleaseMs = 5.0f, firstRatio = 20.0f;
    const float attacksMs[] = { 1.0f, 3.0f, 10.0f };
    const float releasesMs[] = { 5.0f, 10.0f, 20.0f, 50.0f };
    const float ratios[] = { 8.0f, 20.0f, 50.0f };

    // A ride's phrases: runs of sound split by at least this much silence (frames of 10 ms).
    constexpr int phrasePauseFrames = 15;

    // A ride syllable by syllable: the threshold follows the voice's level at most this far from
    // its typical level either way (dB, each tried), moves at most syllableSlewDb per 10 ms frame,
    // and changes in steps of syllableStepDb (dB).
    const float syllableRangesDb[] = { 12.0f, 24.0f, 36.0f };
    constexpr double syllableSlewDb = 3.0;
    constexpr float syllableStepDb = 1.0f;

    // Crossover and mode pairs whose attack, release and ratio are searched in full.
    constexpr size_t shapesSearchedInFull = 2;

    // Settings the trade-off table is drawn from, and its voice costs as multiples of the budget.
    constexpr size_t tradeOffCandidates = 6;
    const double tradeOffCostsInBudgets[] = { 0.5, 1.0, 2.0, 4.0 };

    double levelDb (double power)
    {
        return 10.0 * std::log10 (std::max (power, 1.0e-30));
    }

    /** The value below which `fraction` of the values lie (reorders them); 0 when empty. */
    double percentileOf (std::vector<double>& values, double fraction)
    {
        return SpeechFrames::percentile (values, fraction).value_or (0.0);
    }
} // namespace

//==============================================================================
namespace
{
    /**
        Where the processor's envelope settles on a power that fluctuates faster than it follows
        (a tone's power swings between 0 and twice its mean every half cycle; noise's more):
        with the attack's weight wa while p > e and the release's wr otherwise, it settles where
        wa E[(p - e)+] = wr E[(e - p)+], above the mean when the attack is the faster, below it
        when the release is. The factor e / mean is tabulated against the ratio q = wa / wr and
        the power's peakiness r = E[p^2] / E[p]^2, taking p as Gamma distributed with that r
        (r = 1.5 for a tone, 3 for noise); the search's envelope follows the mean times it.
    */
    class EnvelopeBias
    {
    public:
        static const EnvelopeBias& instance()
        {
            static const EnvelopeBias table;
            return table;
        }

        /** The factor at each tabulated peakiness, for one weight ratio. */
        std::vector<double> factorsFor (double weightRatio) const
        {
            const auto position =
                juce::jlimit (0.0, static_cast<double> (numRatios - 1),
                              (std::log10 (weightRatio) - lowestLog10Ratio) / log10RatioStep);
            const auto below = static_cast<size_t> (std::floor (position));
            const auto above = std::min (below + 1, static_cast<size_t> (numRatios - 1));
            const auto t = position - static_cast<double> (below);
            std::vector<double> factors;

            for (const auto& row : table)
                factors.push_back (row[below] * (1.0 - t) + row[above] * t);

            return factors;
        }

        /** Interpolates `factorsFor`'s result at a peakiness. */
        static double factorAt (const std::vector<double>& factors, double peakiness)
        {
            if (peakiness <= peakinesses.front())
                return factors.front();

            for (size_t i = 1; i < peakinesses.size(); ++i)
                if (peakiness <= peakinesses[i])
                {
                    const auto t = (peakiness - peakinesses[i - 1]) / (peakinesses[i] - peakinesses[i - 1]);
                    return factors[i - 1] * (1.0 - t) + factors[i] * t;
                }

            return factors.back();
        }

    private:
        static constexpr int numRatios = 41;
        static constexpr double lowestLog10Ratio = -2.0, log10RatioStep = 0.1;
        static constexpr std::array<double, 10> peakinesses { 1.0, 1.1, 1.25, 1.5, 1.75,
                                                              2.0, 2.5, 3.0,  4.0, 6.0 };
        static constexpr int numDraws = 20000;

        EnvelopeBias()
        {
            std::mt19937 random (22);

            for (const auto r : peakinesses)
            {
                std::vector<double> row (numRatios, 1.0);

                if (r > 1.0)
                {
                    // Mean 1: shape k = 1 / (r - 1), scale 1 / k.
                    const auto shape = 1.0 / (r - 1.0);
                    std::gamma_distribution<double> gamma (shape, 1.0 / shape);
                    std::vector<double> draws (numDraws);

                    for (auto& draw : draws)
                        draw = gamma (random);

                    std::sort (draws.begin(), draws.end());
                    std::vector<double> above (draws.size() + 1, 0.0); // sums of the draws from i on

                    for (auto i = static_cast<int> (draws.size()) - 1; i >= 0; --i)
                        above[static_cast<size_t> (i)] =
                            above[static_cast<size_t> (i) + 1] + draws[static_cast<size_t> (i)];

                    const auto meanAbove = [&] (double e) // E[(p - e)+]
                    {
                        const auto first = static_cast<size_t> (
                            std::upper_bound (draws.begin(), draws.end(), e) - draws.begin());
                        return (above[first] - e * static_cast<double> (draws.size() - first)) / numDraws;
                    };

                    for (auto i = 0; i < numRatios; ++i)
                    {
                        // q E[(p - e)+] = E[(e - p)+] = E[(p - e)+] - (1 - e), which falls as e rises.
                        const auto q = std::pow (10.0, lowestLog10Ratio + log10RatioStep * i);
                        auto low = 1.0e-4, high = 100.0;

                        for (auto step = 0; step < 60; ++step)
                        {
                            const auto e = std::sqrt (low * high);
                            ((q - 1.0) * meanAbove (e) + (1.0 - e) > 0.0 ? low : high) = e;
                        }

                        row[static_cast<size_t> (i)] = std::sqrt (low * high);
                    }
                }

                table.push_back (row);
            }
        }

        std::vector<std::vector<double>> table; // [peakiness][weight ratio]
    };
} // namespace

namespace
{
    /** One sample of four crossovers through their sections: y = b0 x + s1, s1 = b1 x - a1 y + s2,
        s2 = b0 x - a2 y, in that order, in each lane. */
    inline Float4 runSection (const Float4& b0, const Float4& b1, const Float4& a1, const Float4& a2,
                              Float4& s1, Float4& s2, Float4 x) noexcept
    {
        const auto y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b0 * x - a2 * y;
        return y;
    }

} // namespace

int DetectorSeriesBuilder::subBlockLengthFor (int frameHop)
{
    return std::max (1, frameHop / subBlocksPerFrame);
}

DetectorSeriesBuilder::DetectorSeriesBuilder (double sampleRate, int channels, int frameHop,
                                              const std::vector<float>& crossoversHz, Sink sinkToTell,
                                              Width width)
    : numChannels (channels)
    , subBlockLength (subBlockLengthFor (frameHop))
    , numGroups ((static_cast<int> (crossoversHz.size()) * channels + lanes - 1) / lanes)
    , sink (std::move (sinkToTell))
    , figures (crossoversHz.size())
{
    // Each section's coefficients, by lane: crossover c on channel ch in lane c x channels + ch (so
    // with two channels the lanes alternate left, right); the lanes past the last stay zero.
    const auto numLanes = static_cast<size_t> (numGroups * lanes);
    std::vector<float> highB0 (numLanes), highB1 (numLanes), highA1 (numLanes), highA2 (numLanes);
    std::vector<float> lowB0 (numLanes), lowB1 (numLanes), lowA1 (numLanes), lowA2 (numLanes);

    for (size_t c = 0; c < crossoversHz.size(); ++c)
    {
        const auto f =
            std::min (static_cast<double> (crossoversHz[c]),
                      static_cast<double> (VASHORNAudioProcessor::maximumCrossoverFrequency (sampleRate)));
        const auto t = std::tan (juce::MathConstants<double>::pi * f / sampleRate);

        for (auto ch = 0; ch < numChannels; ++ch)
        {
            const auto lane = c * static_cast<size_t> (numChannels) + static_cast<size_t> (ch);

            // The bilinear designs, normalised to a0 = 1.
            {
                const auto n = t, c1 = 1.0 / (1.0 + n / butterworthQ + n * n);
                highB0[lane] = static_cast<float> (c1);
                highB1[lane] = static_cast<float> (-2.0 * c1);
                highA1[lane] = static_cast<float> (2.0 * c1 * (n * n - 1.0));
                highA2[lane] = static_cast<float> (c1 * (1.0 - n / butterworthQ + n * n));
            }
            {
                const auto n = 1.0 / t, c1 = 1.0 / (1.0 + n / detectorQ + n * n);
                lowB0[lane] = static_cast<float> (c1);
                lowB1[lane] = static_cast<float> (2.0 * c1);
                lowA1[lane] = static_cast<float> (2.0 * c1 * (1.0 - n * n));
                lowA2[lane] = static_cast<float> (c1 * (1.0 - n / detectorQ + n * n));
            }
        }
    }

    for (auto g = 0; g < numGroups; ++g)
    {
        const auto at = [g] (const std::vector<float>& values)
        { return Float4::loadUnaligned (values.data() + g * lanes); };
        Group group;
        group.highPass1 = { at (highB0), at (highB1), at (highA1), at (highA2) };
        group.highPass2 = group.highPass1;
        group.detectorLowPass = { at (lowB0), at (lowB1), at (lowA1), at (lowA2) };
        group.state.fill (Float4::broadcast (0.0f));
        groups.push_back (group);
    }

    eightLanes = width == Width::widest && hasEightLanes();
}

namespace
{
    /** One run's state while its samples go through: the sections' state and the running sums. */
    struct Chain
    {
        Float4 s0, s1, s2, s3, s4, s5;
        double sums[4][4];
    };
} // namespace

template <size_t numRuns>
void DetectorSeriesBuilder::run (Group* const* runs, const float* left, const float* right,
                                 int count) noexcept
{
    // Independent recursions side by side (two groups): each one's next sample waits on its last
    // through its sections, and the other's arithmetic fills that wait.
    Chain chains[numRuns];

    for (size_t r = 0; r < numRuns; ++r)
    {
        auto& c = chains[r];
        const auto& g = *runs[r];
        c.s0 = g.state[0], c.s1 = g.state[1], c.s2 = g.state[2], c.s3 = g.state[3], c.s4 = g.state[4],
        c.s5 = g.state[5];

        for (size_t q = 0; q < 4; ++q)
            for (size_t lane = 0; lane < lanes; ++lane)
                c.sums[q][lane] = g.sums[q][lane];
    }

    for (auto i = 0; i < count; ++i)
    {
        // Each lane's own channel: left and right alternate with two channels.
        const auto x = right != nullptr ? Float4::twice (left[i], right[i]) : Float4::broadcast (left[i]);

        for (size_t r = 0; r < numRuns; ++r)
        {
            const auto& group = *runs[r];
            auto& c = chains[r];
            const auto& hp1 = group.highPass1;
            const auto& hp2 = group.highPass2;
            const auto& lp = group.detectorLowPass;
            auto high = runSection (hp1.b0, hp1.b1, hp1.a1, hp1.a2, c.s0, c.s1, x);
            high = runSection (hp2.b0, hp2.b1, hp2.a1, hp2.a2, c.s2, c.s3, high);
            const auto detector = runSection (lp.b0, lp.b1, lp.a1, lp.a2, c.s4, c.s5, high);

            float d[lanes], h[lanes];
            detector.store (d);
            high.store (h);

            for (size_t lane = 0; lane < lanes; ++lane)
            {
                const auto dd = detectorGainSquared * static_cast<double> (d[lane]) * d[lane];
                const auto hh = static_cast<double> (h[lane]) * h[lane];
                c.sums[0][lane] += dd;
                c.sums[1][lane] += hh;
                c.sums[2][lane] += dd * dd;
                c.sums[3][lane] += hh * hh;
            }
        }
    }

    for (size_t r = 0; r < numRuns; ++r)
    {
        const auto& c = chains[r];
        auto& g = *runs[r];
        g.state = { c.s0, c.s1, c.s2, c.s3, c.s4, c.s5 };

        for (size_t q = 0; q < 4; ++q)
            for (size_t lane = 0; lane < lanes; ++lane)
                g.sums[q][lane] = c.sums[q][lane];
    }
}

#if VASHORN_DETECTOR_AVX
namespace
{
    /** Eight lanes: a group's four in the low half, the next group's in the high half. */
    struct WideSections
    {
        __m256 b0, b1, a1, a2;
    };

    /** A pair of groups' chain: their sections, their state and their sums, [group][quantity]. */
    struct WideChain
    {
        WideSections highPass1, highPass2, detectorLowPass;
        __m256 s[6];
        __m256d sums[2][4];
    };

    __attribute__ ((target ("avx"))) inline __m256 joined (Float4 low, Float4 high) noexcept
    {
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (low.v), high.v, 1);
    }

    template <typename Sections>
    __attribute__ ((target ("avx"))) inline WideSections joined (const Sections& low,
                                                                 const Sections& high) noexcept
    {
        return { joined (low.b0, high.b0), joined (low.b1, high.b1), joined (low.a1, high.a1),
                 joined (low.a2, high.a2) };
    }

    /** runSection's arithmetic, on eight lanes. */
    __attribute__ ((target ("avx"))) inline __m256 runWideSection (const WideSections& f, __m256& s1,
                                                                   __m256& s2, __m256 x) noexcept
    {
        const auto y = _mm256_add_ps (_mm256_mul_ps (f.b0, x), s1);
        s1 = _mm256_add_ps (_mm256_sub_ps (_mm256_mul_ps (f.b1, x), _mm256_mul_ps (f.a1, y)), s2);
        s2 = _mm256_sub_ps (_mm256_mul_ps (f.b0, x), _mm256_mul_ps (f.a2, y));
        return y;
    }

    /** The sums of `accumulate`'s scalar expressions, four lanes in double precision. */
    __attribute__ ((target ("avx"))) inline void accumulateWide (__m256d (&sums)[4], __m128 detector,
                                                                 __m128 high) noexcept
    {
        const auto d = _mm256_cvtps_pd (detector), h = _mm256_cvtps_pd (high);
        const auto dd = _mm256_mul_pd (_mm256_mul_pd (_mm256_set1_pd (detectorGainSquared), d), d);
        const auto hh = _mm256_mul_pd (h, h);
        sums[0] = _mm256_add_pd (sums[0], dd);
        sums[1] = _mm256_add_pd (sums[1], hh);
        sums[2] = _mm256_add_pd (sums[2], _mm256_mul_pd (dd, dd));
        sums[3] = _mm256_add_pd (sums[3], _mm256_mul_pd (hh, hh));
    }
    __attribute__ ((target ("avx"))) inline void runWideStep (WideChain& c, __m256 x) noexcept
    {
        auto highBand = runWideSection (c.highPass1, c.s[0], c.s[1], x);
        highBand = runWideSection (c.highPass2, c.s[2], c.s[3], highBand);
        const auto detector = runWideSection (c.detectorLowPass, c.s[4], c.s[5], highBand);
        accumulateWide (c.sums[0], _mm256_castps256_ps128 (detector), _mm256_castps256_ps128 (highBand));
        accumulateWide (c.sums[1], _mm256_extractf128_ps (detector, 1), _mm256_extractf128_ps (highBand, 1));
    }
} // namespace

bool DetectorSeriesBuilder::hasEightLanes() noexcept
{
    return __builtin_cpu_supports ("avx");
}

__attribute__ ((target ("avx"))) void
DetectorSeriesBuilder::runEightLanes (const float* left, const float* right, int count) noexcept
{
    // A last group without a partner runs beside one that passes nothing, whose results are dropped.
    Group none;
    none.highPass1 = none.highPass2 =
        none.detectorLowPass = { Float4::broadcast (0.0f), Float4::broadcast (0.0f), Float4::broadcast (0.0f),
                                 Float4::broadcast (0.0f) };
    none.state.fill (Float4::broadcast (0.0f));

    const auto numPairs = (numGroups + 1) / 2;
    const auto groupAt = [&] (int g) -> Group&
    { return g < numGroups ? groups[static_cast<size_t> (g)] : none; };
    // Two pairs at a time, as `run` takes two groups: independent recursions fill each other's wait.
    for (auto firstPair = 0; firstPair < numPairs; firstPair += 2)
    {
        const auto pairsNow = std::min (2, numPairs - firstPair);
        WideChain chains[2];

        for (auto p = 0; p < pairsNow; ++p)
        {
            auto& c = chains[p];
            const auto& low = groupAt (2 * (firstPair + p));
            const auto& high = groupAt (2 * (firstPair + p) + 1);
            c.highPass1 = joined (low.highPass1, high.highPass1);
            c.highPass2 = joined (low.highPass2, high.highPass2);
            c.detectorLowPass = joined (low.detectorLowPass, high.detectorLowPass);

            for (size_t k = 0; k < 6; ++k)
                c.s[k] = joined (low.state[k], high.state[k]);

            for (size_t q = 0; q < 4; ++q)
            {
                c.sums[0][q] = _mm256_loadu_pd (low.sums[q].data());
                c.sums[1][q] = _mm256_loadu_pd (high.sums[q].data());
            }
        }

        for (auto i = 0; i < count; ++i)
        {
            const auto four =
                right != nullptr ? Float4::twice (left[i], right[i]) : Float4::broadcast (left[i]);
            const auto x = joined (four, four);
            runWideStep (chains[0], x);

            if (pairsNow > 1)
                runWideStep (chains[1], x);
        }

        for (auto p = 0; p < pairsNow; ++p)
        {
            auto& c = chains[p];

            for (auto half = 0; half < 2; ++half)
            {
                auto& g = groupAt (2 * (firstPair + p) + half);

                for (size_t k = 0; k < 6; ++k)
                    g.state[k].v =
                        half == 0 ? _mm256_castps256_ps128 (c.s[k]) : _mm256_extractf128_ps (c.s[k], 1);

                for (size_t q = 0; q < 4; ++q)
                    _mm256_storeu_pd (g.sums[q].data(), c.sums[half][q]);
            }
        }
    }
}
#else
bool DetectorSeriesBuilder::hasEightLanes() noexcept
{
    return false;
}

void DetectorSeriesBuilder::runEightLanes (const float*, const float*, int) noexcept {}
#endif

void DetectorSeriesBuilder::push (const juce::AudioBuffer<float>& audio, int numSamples)
{
    for (auto position = 0; position < numSamples;)
    {
        const auto count = std::min (numSamples - position, subBlockLength - filled);
        const auto* left = audio.getReadPointer (0, position);
        const auto* right = numChannels > 1 ? audio.getReadPointer (1, position) : nullptr;

        // The groups two at a time.
        if (eightLanes)
            runEightLanes (left, right, count);

        for (auto g = eightLanes ? numGroups : 0; g < numGroups; g += 2)
        {
            Group* runs[2] = { &groups[static_cast<size_t> (g)], nullptr };

            if (g + 1 < numGroups)
            {
                runs[1] = &groups[static_cast<size_t> (g + 1)];
                run<2> (runs, left, right, count);
            }
            else
            {
                run<1> (runs, left, right, count);
            }
        }

        filled += count;
        position += count;

        if (filled == subBlockLength)
            closeSubBlock();
    }
}

void DetectorSeriesBuilder::closeSubBlock()
{
    const auto scale = 1.0 / std::max (1, filled);

    for (size_t c = 0; c < figures.size(); ++c)
    {
        double louder[2] = { 0.0, 0.0 }, peakiness[2] = { 1.0, 1.0 }, highSum = 0.0;
        for (auto ch = 0; ch < numChannels; ++ch)
        {
            const auto slot = c * static_cast<size_t> (numChannels) + static_cast<size_t> (ch);
            const auto lane = slot % lanes;
            auto& sums = groups[slot / lanes].sums;

            for (auto mode = 0; mode < 2; ++mode)
            {
                const auto mean = sums[static_cast<size_t> (mode)][lane] * scale;

                if (mean > louder[mode])
                {
                    louder[mode] = mean;
                    peakiness[mode] = sums[static_cast<size_t> (mode + 2)][lane] * scale / (mean * mean);
                }
            }

            highSum += sums[1][lane] * scale;

            for (auto& quantity : sums)
                quantity[lane] = 0.0;
        }

        auto& figure = figures[c];

        for (size_t mode = 0; mode < 2; ++mode)
        {
            figure.detectorPower[mode] = static_cast<float> (louder[mode]);
            figure.detectorPeakiness[mode] = static_cast<float> (peakiness[mode]);
        }

        figure.highBandPower = static_cast<float> (highSum);
    }

    filled = 0;
    sink (figures.data());
}

void DetectorSeriesBuilder::finish()
{
    if (filled > 0)
        closeSubBlock();
}

//==============================================================================
SettingsSearch::SettingsSearch (Frames f, juce::int64 numSamples, std::vector<float> crossoversHz)
    : frames (std::move (f))
    , subBlockLength (DetectorSeriesBuilder::subBlockLengthFor (frames.hop))
    , windowSubBlocks ((2 * frames.hop + subBlockLength - 1) / subBlockLength + 1)
    , numSubBlocks (
          static_cast<size_t> ((std::max<juce::int64> (0, numSamples) + subBlockLength - 1) / subBlockLength))
{
    // The frames judged, group by group, evenly spread.
    // Only frames whose 4-12 kHz band the render's figures measure.
    const auto far = SpeechFrames::speechFarFromSibilants (frames.kinds);
    const auto numBands = frames.bandCentresHz.size();
    std::array<std::vector<size_t>, 3> members;

    for (size_t i = 0; i < frames.kinds.size(); ++i)
    {
        const auto* bands = frames.bandPowers.data() + i * numBands;

        if (! SpeechFrames::hasBandToMeasure (std::accumulate (bands, bands + numBands, 0.0f),
                                              frames.totalPowers[i]))
            continue;

        if (frames.kinds[i] == FrameKind::sibilant)
            members[sibilantGroup].push_back (i);
        else if (frames.kinds[i] == FrameKind::speech)
            members[far[i] ? farSpeechGroup : nearSpeechGroup].push_back (i);
    }

    for (auto group : { sibilantGroup, farSpeechGroup, nearSpeechGroup })
    {
        const auto& all = members[group];
        const auto taken = std::min (all.size(), framesPerGroup);

        for (size_t n = 0; n < taken; ++n)
        {
            subset.push_back (all[n * all.size() / taken]);
            subsetGroup.push_back (group);
        }

        groupWeight[group] = taken > 0 ? static_cast<double> (all.size()) / static_cast<double> (taken) : 0.0;
    }

    // Each frame's analysis window, a Hann window two frames long centred on the frame, and the
    // sub-blocks inside the recording that it covers, in time order.
    const auto window = static_cast<size_t> (windowSubBlocks);

    for (size_t i = 0; i < subset.size(); ++i)
    {
        const auto windowStart = static_cast<double> (subset[i]) * frames.hop - 0.5 * frames.hop;
        const auto first = static_cast<int> (std::floor (windowStart / subBlockLength));
        firstSubBlocks.push_back (first);

        for (size_t j = 0; j < window; ++j)
            if (const auto index = first + static_cast<int> (j);
                index >= 0 && static_cast<size_t> (index) < numSubBlocks)
                windowPlaces.emplace_back (static_cast<size_t> (index), i * window + j);
    }

    std::sort (windowPlaces.begin(), windowPlaces.end());
    const auto pi = juce::MathConstants<double>::pi;

    for (const auto hz : crossoversHz)
    {
        Crossover crossover;
        crossover.frequencyHz = hz;

        // The crossover's bands, in magnitude, at each band's centre (with the bilinear designs'
        // warping): |L| = 1 / (1 + r), |H| = r / (1 + r), r = (tan (pi f / fs) / tan (pi fc / fs))^4.
        const auto tc = std::tan (pi * crossover.frequencyHz / frames.sampleRate);
        std::vector<double> low (numBands), high (numBands);

        for (size_t b = 0; b < numBands; ++b)
        {
            const auto t = std::tan (pi * std::min (frames.bandCentresHz[b], 0.499 * frames.sampleRate)
                                     / frames.sampleRate);
            const auto r = std::pow (t / tc, 4.0);
            low[b] = 1.0 / (1.0 + r);
            high[b] = r / (1.0 + r);
        }

        for (const auto frame : subset)
        {
            double a = 0.0, ab = 0.0, bb = 0.0;

            for (size_t b = 0; b < numBands; ++b)
            {
                const auto p = static_cast<double> (frames.bandPowers[frame * numBands + b]);
                a += p * low[b] * low[b];
                ab += p * low[b] * high[b];
                bb += p * high[b] * high[b];
            }

            crossover.lowBand.push_back (static_cast<float> (a));
            crossover.crossTerm.push_back (static_cast<float> (ab));
            crossover.highBand.push_back (static_cast<float> (bb));
        }

        crossovers.push_back (std::move (crossover));
    }

    // The frames' bands are in the crossovers' figures now; the rides need only the frames' powers.
    frames.bandPowers = {};
}

void SettingsSearch::weigh (Crossover& crossover, const std::vector<float>& highBandInWindows) const
{
    // Each subset frame's window power weight (Hann squared) times the high band's power in each
    // sub-block, as a share of the window's sum.
    const auto pi = juce::MathConstants<double>::pi;
    const auto window = static_cast<size_t> (windowSubBlocks);
    std::vector<double> hannSquared (window), weight (window);

    for (size_t i = 0; i < subset.size(); ++i)
    {
        const auto windowStart = static_cast<double> (subset[i]) * frames.hop - 0.5 * frames.hop;
        auto windowSum = 0.0, weightSum = 0.0;

        for (size_t j = 0; j < window; ++j)
        {
            const auto index = firstSubBlocks[i] + static_cast<int> (j);
            const auto u = ((index + 0.5) * subBlockLength - windowStart) / (2.0 * frames.hop);
            const auto hann = u > 0.0 && u < 1.0 ? std::pow (std::sin (pi * u), 2.0) : 0.0;
            const auto inside = index >= 0 && static_cast<size_t> (index) < numSubBlocks;
            hannSquared[j] = inside ? hann * hann : 0.0;
            weight[j] = hannSquared[j] * (inside ? highBandInWindows[i * window + j] : 0.0);
            windowSum += hannSquared[j];
            weightSum += weight[j];
        }

        const auto& used = weightSum > 0.0 ? weight : hannSquared;
        const auto total = weightSum > 0.0 ? weightSum : std::max (windowSum, 1.0e-30);

        for (const auto w : used)
            crossover.weights.push_back (static_cast<float> (w / total));
    }
}

/** A detector pass's work: for each envelope asked for, the processor's envelope run over every
    sub-block, its level kept where the subset frames' windows need it. */
class SettingsSearch::Pass
{
public:
    Pass (SettingsSearch& searchToFill, const std::vector<size_t>& passCrossovers,
          const std::vector<std::pair<size_t, EnvelopeShape>>& wanted, bool weighing)
        : search (searchToFill), crossovers (passCrossovers)
    {
        const auto layoutSize = search.subset.size() * static_cast<size_t> (search.windowSubBlocks);

        if (weighing)
            highBands.assign (crossovers.size(), std::vector<float> (layoutSize, 0.0f));

        // The processor's envelope, e += w (p - e) with the attack's weight while p > e and the
        // release's otherwise, run a sub-block at a time on the sub-block's mean power: over n
        // samples of a constant p it moves to p + (e - p) (1 - w)^n. Each sub-block's level is
        // the envelope halfway through it.
        const auto n = static_cast<double> (search.subBlockLength);
        const auto sampleRate = search.frames.sampleRate;
        const auto keepOf = [sampleRate] (float ms)
        { return std::exp (-1.0 / (static_cast<double> (ms) * 0.001 * sampleRate)); };

        for (const auto& [crossover, shape] : wanted)
        {
            Envelope envelope;
            envelope.crossover = crossover;
            envelope.indexInPass = static_cast<size_t> (
                std::find (crossovers.begin(), crossovers.end(), crossover) - crossovers.begin());
            envelope.shape = shape;
            envelope.attackAll = std::pow (keepOf (shape.attackMs), n);
            envelope.attackHalf = std::pow (keepOf (shape.attackMs), 0.5 * n);
            envelope.releaseAll = std::pow (keepOf (shape.releaseMs), n);
            envelope.releaseHalf = std::pow (keepOf (shape.releaseMs), 0.5 * n);
            envelope.bias = EnvelopeBias::instance().factorsFor ((1.0 - keepOf (shape.attackMs))
                                                                 / (1.0 - keepOf (shape.releaseMs)));
            envelope.levels.assign (layoutSize, -std::numeric_limits<float>::infinity());
            envelopes.push_back (std::move (envelope));
        }
    }

    void add (const DetectorSeriesBuilder::SubBlock* figures)
    {
        const auto& places = search.windowPlaces;
        const auto firstPlace = nextPlace;

        while (nextPlace < places.size() && places[nextPlace].first == subBlock)
            ++nextPlace;

        const auto needed = nextPlace > firstPlace;

        for (size_t k = 0; k < highBands.size() && needed; ++k)
            for (auto place = firstPlace; place < nextPlace; ++place)
                highBands[k][places[place].second] = figures[k].highBandPower;

        for (auto& envelope : envelopes)
        {
            const auto& figure = figures[envelope.indexInPass];
            const auto mode = static_cast<size_t> (envelope.shape.mode);
            const auto p = static_cast<double> (figure.detectorPower[mode])
                           * EnvelopeBias::factorAt (envelope.bias, figure.detectorPeakiness[mode]);
            const auto rising = p > envelope.e;
            const auto middle = p + (envelope.e - p) * (rising ? envelope.attackHalf : envelope.releaseHalf);
            envelope.e = p + (envelope.e - p) * (rising ? envelope.attackAll : envelope.releaseAll);

            if (needed)
            {
                const auto level = static_cast<float> (levelDb (middle));

                for (auto place = firstPlace; place < nextPlace; ++place)
                    envelope.levels[places[place].second] = level;
            }
        }

        ++subBlock;
    }

    /** Hands the envelopes (and the weights) over to the search's crossovers. */
    void finish()
    {
        jassert (subBlock == search.numSubBlocks);

        for (auto& envelope : envelopes)
            search.crossovers[envelope.crossover].envelopes[envelope.shape] = std::move (envelope.levels);

        for (size_t k = 0; k < highBands.size(); ++k)
            search.weigh (search.crossovers[crossovers[k]], highBands[k]);
    }

private:
    struct Envelope
    {
        size_t crossover = 0, indexInPass = 0;
        EnvelopeShape shape {};
        double attackAll = 0.0, attackHalf = 0.0, releaseAll = 0.0, releaseHalf = 0.0;
        std::vector<double> bias;
        double e = 0.0;
        std::vector<float> levels;
    };

    SettingsSearch& search;
    std::vector<size_t> crossovers;
    std::vector<Envelope> envelopes;
    std::vector<std::vector<float>> highBands; // per pass crossover, in the envelopes' layout
    size_t subBlock = 0, nextPlace = 0;
};

bool SettingsSearch::measure (const DetectorPass& pass,
                              const std::vector<std::pair<size_t, EnvelopeShape>>& wanted, bool weighing)
{
    std::vector<size_t> passCrossovers;

    for (const auto& entry : wanted)
        if (std::find (passCrossovers.begin(), passCrossovers.end(), entry.first) == passCrossovers.end())
            passCrossovers.push_back (entry.first);

    std::vector<float> hz;

    for (const auto c : passCrossovers)
        hz.push_back (crossovers[c].frequencyHz);

    Pass work (*this, passCrossovers, wanted, weighing);

    if (! pass (hz, [&work] (const DetectorSeriesBuilder::SubBlock* figures) { work.add (figures); }))
        return false;

    work.finish();
    return true;
}

SettingsSearch::Crossover& SettingsSearch::crossoverAt (float frequencyHz)
{
    for (auto& crossover : crossovers)
        if (crossover.frequencyHz == frequencyHz)
            return crossover;

    jassertfalse;
    return crossovers.front();
}

const std::vector<float>& SettingsSearch::envelopeDb (Crossover& crossover, int mode, float attackMs,
                                                      float releaseMs)
{
    // Every shape the search judges was asked of a pass before (the first shape at every
    // crossover, every shape at the best ones).
    const auto found = crossover.envelopes.find ({ mode, attackMs, releaseMs });
    jassert (found != crossover.envelopes.end());

    if (found == crossover.envelopes.end())
        return crossover.envelopes[{ mode, attackMs, releaseMs }] =
                   std::vector<float> (subset.size() * static_cast<size_t> (windowSubBlocks),
                                       -std::numeric_limits<float>::infinity());

    return found->second;
}

VoiceTrade SettingsSearch::predictWith (Crossover& crossover, const std::vector<float>& levelsDb,
                                        float thresholdDb, float ratio)
{
    // Above the threshold the level is reduced by S = 1 - 1/R dB per dB: gain = 10^(-S (L - T) / 20).
    const auto slope = 1.0 - 1.0 / static_cast<double> (ratio);
    const auto nepersPerDb = -slope * std::log (10.0) / 20.0;

    if (gainTableRatio != ratio)
    {
        gainTable.resize (static_cast<size_t> (gainTableRangeDb / gainTableStepDb) + 2);

        for (size_t i = 0; i < gainTable.size(); ++i)
            gainTable[i] = std::exp (nepersPerDb * gainTableStepDb * static_cast<double> (i));

        gainTableRatio = ratio;
    }

    const auto lastEntry = static_cast<double> (gainTable.size() - 2);
    auto& sibilants = sibilantReductions;
    auto& farSpeech = farSpeechReductions;
    sibilants.clear();
    farSpeech.clear();
    double touched = 0.0, speech = 0.0;

    // The frames' unreduced levels do not depend on the setting: worked out once per crossover.
    if (crossover.levelBeforeDb.size() != subset.size())
    {
        crossover.levelBeforeDb.resize (subset.size());

        for (size_t i = 0; i < subset.size(); ++i)
            crossover.levelBeforeDb[i] = levelDb (static_cast<double> (crossover.lowBand[i])
                                                  + 2.0 * crossover.crossTerm[i] + crossover.highBand[i]);
    }

    for (size_t i = 0; i < subset.size(); ++i)
    {
        const auto before =
            static_cast<double> (crossover.lowBand[i]) + 2.0 * crossover.crossTerm[i] + crossover.highBand[i];

        if (before <= 0.0)
            continue;

        const auto windowStart = i * static_cast<size_t> (windowSubBlocks);
        const auto* weights = crossover.weights.data() + windowStart;
        const auto* levels = levelsDb.data() + windowStart;
        auto gain = 0.0, gainSquared = 0.0;

        for (auto j = 0; j < windowSubBlocks; ++j)
        {
            const auto index = firstSubBlocks[i] + j;
            const auto inside = index >= 0 && static_cast<size_t> (index) < numSubBlocks;
            auto g = 1.0;

            // A ridden threshold stops at the parameter's range, as the render's does.
            const auto ridden =
                riding && inside
                    ? juce::jlimit (ThresholdSteps::lowestDb, ThresholdSteps::highestDb,
                                    thresholdDb + rideOffsets[windowStart + static_cast<size_t> (j)])
                    : thresholdDb;

            if (inside && levels[j] > ridden)
            {
                const auto position = std::min (lastEntry, (levels[j] - ridden) / gainTableStepDb);
                const auto entry = static_cast<size_t> (position);
                const auto t = position - static_cast<double> (entry);
                g = gainTable[entry] + t * (gainTable[entry + 1] - gainTable[entry]);
            }

            gain += weights[j] * g;
            gainSquared += weights[j] * g * g;
        }

        const auto after =
            crossover.lowBand[i] + 2.0 * gain * crossover.crossTerm[i] + gainSquared * crossover.highBand[i];
        const auto reduction = crossover.levelBeforeDb[i] - levelDb (after);

        switch (subsetGroup[i])
        {
            case sibilantGroup:
                sibilants.push_back (reduction);
                break;
            case farSpeechGroup:
                farSpeech.push_back (reduction);
                [[fallthrough]];
            case nearSpeechGroup:
                speech += groupWeight[subsetGroup[i]];
                touched += reduction > touchedReductionDb ? groupWeight[subsetGroup[i]] : 0.0;
                break;
        }
    }

    return { percentileOf (sibilants, 0.5), percentileOf (farSpeech, 0.9),
             speech > 0.0 ? touched / speech : 0.0 };
}

VoiceTrade SettingsSearch::predict (const SearchedSetting& setting)
{
    auto& crossover = crossoverAt (setting.frequencyHz);
    const auto& levels = envelopeDb (crossover, setting.filterMode, setting.attackMs, setting.releaseMs);
    return predictWith (crossover, levels, setting.thresholdDb, setting.ratio);
}

VoiceTrade SettingsSearch::predict (const Outcome& outcome)
{
    riding = ! outcome.ride.empty();
    const auto predicted = predict (outcome.setting);
    riding = false;
    return predicted;
}

SettingsSearch::Judged SettingsSearch::judge (const SearchedSetting& shape, double targetDb,
                                              double voiceBudgetDb)
{
    return judgeWithin (shape, targetDb, voiceBudgetDb, touchedSpeechShareLimit);
}

SettingsSearch::Judged SettingsSearch::judgeWithin (const SearchedSetting& shape, double targetDb,
                                                    double voiceBudgetDb, double touchedShareLimit)
{
    auto& crossover = crossoverAt (shape.frequencyHz);
    const std::vector<float>* levels = nullptr;

    const auto at = [&] (int step) -> const VoiceTrade&
    {
        const PredictionKey key { shape.frequencyHz,      shape.filterMode, shape.attackMs,
                                  shape.releaseMs,        shape.ratio,      step,
                                  riding ? rideNumber : 0 };
        auto found = predictions.find (key);

        if (found == predictions.end())
        {
            if (levels == nullptr)
                levels = &envelopeDb (crossover, shape.filterMode, shape.attackMs, shape.releaseMs);

            found = predictions
                        .emplace (
                            key, predictWith (crossover, *levels, ThresholdSteps::atStep (step), shape.ratio))
                        .first;
        }

        return found->second;
    };

    // Both the voice's cost and the sibilants' cut fall as the threshold rises.
    const auto lowestStepWhere = [&] (auto&& holds) -> std::optional<int>
    {
        if (! holds (ThresholdSteps::count))
            return {};

        auto low = 0, high = ThresholdSteps::count;

        if (holds (low))
            return low;

        while (high - low > 1)
        {
            const auto middle = (low + high) / 2;
            (holds (middle) ? high : low) = middle;
        }

        return high;
    };

    Judged judged { shape, {}, false, false };
    const auto withinBudget =
        lowestStepWhere ([&] (int step) { return at (step).voiceCostDb <= voiceBudgetDb; });

    if (! withinBudget.has_value())
    {
        judged.setting.thresholdDb = ThresholdSteps::atStep (ThresholdSteps::count);
        judged.predicted = at (ThresholdSteps::count);
        return judged;
    }

    auto step = *withinBudget;
    judged.withinBudget = true;

    if (at (step).sibilantCutDb >= targetDb)
    {
        // The highest threshold that still takes the target: the least the voice can lose for it.
        judged.targetReached = true;
        auto low = step, high = ThresholdSteps::count;

        if (at (high).sibilantCutDb >= targetDb)
            low = high;

        while (high - low > 1)
        {
            const auto middle = (low + high) / 2;
            (at (middle).sibilantCutDb >= targetDb ? low : high) = middle;
        }

        step = low;
    }
    else
    {
        // Out of reach: as much as the budget allows, touching few of the voice's frames if it can.
        step = lowestStepWhere (
                   [&] (int s) {
                       return at (s).voiceCostDb <= voiceBudgetDb
                              && at (s).touchedSpeechShare <= touchedShareLimit;
                   })
                   .value_or (step);
    }

    judged.setting.thresholdDb = ThresholdSteps::atStep (step);
    judged.predicted = at (step);
    return judged;
}

namespace
{
    /** What the voice loses, as one number: the far frames' 90th percentile against its budget
        and the share of speech frames touched against its limit. */
    double voiceCost (const VoiceTrade& trade, double voiceBudgetDb)
    {
        return trade.voiceCostDb / voiceBudgetDb
               + trade.touchedSpeechShare / SettingsSearch::touchedSpeechShareLimit;
    }

    template <typename Judged>
    bool isBetter (const Judged& a, const Judged& b, double voiceBudgetDb)
    {
        if (a.targetReached != b.targetReached)
            return a.targetReached;

        if (a.targetReached)
        {
            // Touching more than a tenth of the voice's frames is the cost a listener hears first.
            const auto aFew = a.predicted.touchedSpeechShare <= SettingsSearch::touchedSpeechShareLimit;
            const auto bFew = b.predicted.touchedSpeechShare <= SettingsSearch::touchedSpeechShareLimit;

            if (aFew != bFew)
                return aFew;

            return voiceCost (a.predicted, voiceBudgetDb) < voiceCost (b.predicted, voiceBudgetDb);
        }

        if (a.withinBudget != b.withinBudget)
            return a.withinBudget;

        return a.predicted.sibilantCutDb > b.predicted.sibilantCutDb;
    }
} // namespace

std::optional<SettingsSearch::Outcome> SettingsSearch::search (double targetDb, double voiceBudgetDb,
                                                               const Fixed& fixed,
                                                               const std::function<void (double)>& progress,
                                                               const DetectorPass& pass)
{
    std::vector<float> crossoverHz;
    std::vector<size_t> crossoverIndices;

    for (size_t c = 0; c < crossovers.size(); ++c)
    {
        if (! fixed.frequencyHz.has_value() || crossovers[c].frequencyHz == *fixed.frequencyHz)
        {
            crossoverHz.push_back (crossovers[c].frequencyHz);
            crossoverIndices.push_back (c);
        }
    }

    std::vector<int> modes;

    if (fixed.filterMode.has_value())
        modes.push_back (*fixed.filterMode);
    else
        modes = { 0, 1 };

    const auto listOf = [] (const std::optional<float>& given, const auto& searched)
    {
        return given.has_value() ? std::vector<float> { *given }
                                 : std::vector<float> (std::begin (searched), std::end (searched));
    };
    const auto attacks = listOf (fixed.attackMs, attacksMs);
    const auto releases = listOf (fixed.releaseMs, releasesMs);
    const auto ratioList = listOf (fixed.ratio, ratios);

    // 1. Every crossover in every mode, with a first attack, release and ratio: a pass over the
    // file at every crossover for that attack and release.
    const auto firstAttack = fixed.attackMs.value_or (firstAttackMs);
    const auto firstRelease = fixed.releaseMs.value_or (firstReleaseMs);
    std::vector<std::pair<size_t, EnvelopeShape>> firstShapes;

    for (const auto c : crossoverIndices)
        for (const auto mode : modes)
            firstShapes.push_back ({ c, { mode, firstAttack, firstRelease } });

    if (! measure (pass, firstShapes, true))
        return {};

    std::vector<Judged> judged;
    const auto stageOne = crossoverHz.size() * modes.size();
    const auto stageTwo = shapesSearchedInFull * attacks.size() * releases.size() * ratioList.size();
    const auto totalWork = static_cast<double> (stageOne + stageTwo + tradeOffCandidates);
    auto done = 0.0;

    for (const auto hz : crossoverHz)
    {
        for (const auto mode : modes)
        {
            SearchedSetting shape;
            shape.frequencyHz = hz;
            shape.filterMode = mode;
            shape.attackMs = firstAttack;
            shape.releaseMs = firstRelease;
            shape.ratio = fixed.ratio.value_or (firstRatio);
            judged.push_back (judge (shape, targetDb, voiceBudgetDb));
            progress (++done / totalWork);
        }
    }

    std::sort (judged.begin(), judged.end(),
               [voiceBudgetDb] (const Judged& a, const Judged& b) { return isBetter (a, b, voiceBudgetDb); });

    // 2. The best crossovers and modes, with every attack, release and ratio.
    const auto leaders = std::vector<Judged> (
        judged.begin(), judged.begin() + static_cast<long> (std::min (shapesSearchedInFull, judged.size())));

    // A second pass at their crossovers, for the attacks and releases not heard yet.
    std::vector<std::pair<size_t, EnvelopeShape>> leadersShapes;

    for (const auto& leader : leaders)
    {
        const auto c = static_cast<size_t> (&crossoverAt (leader.setting.frequencyHz) - crossovers.data());

        for (const auto attack : attacks)
            for (const auto release : releases)
            {
                const std::pair<size_t, EnvelopeShape> wanted {
                    c, { leader.setting.filterMode, attack, release }
                };

                if (crossovers[c].envelopes.count (wanted.second) == 0
                    && std::find (leadersShapes.begin(), leadersShapes.end(), wanted) == leadersShapes.end())
                    leadersShapes.push_back (wanted);
            }
    }

    if (! leadersShapes.empty() && ! measure (pass, leadersShapes, false))
        return {};

    for (const auto& leader : leaders)
    {
        for (const auto attack : attacks)
            for (const auto release : releases)
                for (const auto ratio : ratioList)
                {
                    auto shape = leader.setting;
                    shape.attackMs = attack;
                    shape.releaseMs = release;
                    shape.ratio = ratio;
                    judged.push_back (judge (shape, targetDb, voiceBudgetDb));
                    progress (++done / totalWork);
                }
    }

    std::sort (judged.begin(), judged.end(),
               [voiceBudgetDb] (const Judged& a, const Judged& b) { return isBetter (a, b, voiceBudgetDb); });

    Outcome outcome {
        judged.front().setting, judged.front().predicted, judged.front().targetReached, {}, {}
    };

    // 3. The trade-off: the most the sibilants lose at a few voice costs, over the best settings.
    std::vector<Judged> candidates;

    for (const auto& j : judged)
    {
        const auto sameShape = [&j] (const Judged& other)
        {
            return other.setting.frequencyHz == j.setting.frequencyHz
                   && other.setting.filterMode == j.setting.filterMode
                   && other.setting.attackMs == j.setting.attackMs
                   && other.setting.releaseMs == j.setting.releaseMs
                   && other.setting.ratio == j.setting.ratio;
        };

        if (std::none_of (candidates.begin(), candidates.end(), sameShape))
            candidates.push_back (j);

        if (candidates.size() == tradeOffCandidates)
            break;
    }

    for (const auto costInBudgets : tradeOffCostsInBudgets)
    {
        const auto limit = costInBudgets * voiceBudgetDb;
        std::optional<Judged> best;

        for (const auto& candidate : candidates)
        {
            // A target no setting reaches makes each one take all it can within the limit.
            const auto j = judgeWithin (candidate.setting, 1.0e9, limit, 1.0);

            if (j.withinBudget
                && (! best.has_value() || j.predicted.sibilantCutDb > best->predicted.sibilantCutDb))
                best = j;
        }

        if (best.has_value())
            outcome.tradeOff.push_back ({ limit, best->setting, best->predicted });

        progress (++done / totalWork);
    }

    return outcome;
}

std::optional<float> SettingsSearch::correctedThreshold (const Outcome& outcome, const VoiceTrade& measured,
                                                         double targetDb, double voiceBudgetDb)
{
    // The model's error on this setting is taken to hold nearby: the target and the budget are
    // sought as the prediction must read for the render to meet them. The sibilants' cut is off
    // by some dB; the voice's small figures are off by a factor.
    const auto cutError = measured.sibilantCutDb - outcome.predicted.sibilantCutDb;
    const auto scaled = [] (double limit, double predicted, double actual)
    {
        return actual > predicted && actual > 0.0 ? limit * std::max (predicted, 0.01 * actual) / actual
                                                  : limit + (predicted - actual);
    };
    riding = ! outcome.ride.empty();
    const auto corrected = judgeWithin (
        outcome.setting, outcome.targetReached ? targetDb - cutError : 1.0e9,
        scaled (voiceBudgetDb, outcome.predicted.voiceCostDb, measured.voiceCostDb),
        scaled (touchedSpeechShareLimit, outcome.predicted.touchedSpeechShare, measured.touchedSpeechShare));

    riding = false;

    if (! corrected.withinBudget || corrected.setting.thresholdDb == outcome.setting.thresholdDb)
        return {};

    return corrected.setting.thresholdDb;
}

std::vector<float> SettingsSearch::phraseOffsets() const
{
    // The phrases and their levels (mean power of their sounding frames).
    const auto numFrames = frames.kinds.size();
    std::vector<int> phraseOf (numFrames, -1);
    std::vector<double> sums, counts;
    auto pause = phrasePauseFrames;

    for (size_t k = 0; k < numFrames; ++k)
    {
        if (frames.kinds[k] == FrameKind::silence)
        {
            ++pause;
            continue;
        }

        if (pause >= phrasePauseFrames)
        {
            sums.push_back (0.0);
            counts.push_back (0.0);
        }

        pause = 0;
        phraseOf[k] = static_cast<int> (sums.size()) - 1;
        sums.back() += static_cast<double> (frames.totalPowers[k]);
        counts.back() += 1.0;
    }

    std::vector<double> levels;

    for (size_t phrase = 0; phrase < sums.size(); ++phrase)
        levels.push_back (levelDb (sums[phrase] / counts[phrase]));

    auto sorted = levels;
    const auto typical = percentileOf (sorted, 0.5);

    // Each phrase's offset holds from its first frame until the next phrase begins, through the
    // pause before it.
    std::vector<float> offsets (numFrames, 0.0f);
    auto offset = 0.0f;

    for (size_t k = 0; k < numFrames; ++k)
    {
        if (phraseOf[k] >= 0)
            offset = static_cast<float> (levels[static_cast<size_t> (phraseOf[k])] - typical);

        offsets[k] = offset;
    }

    return offsets;
}

std::vector<float> SettingsSearch::syllableOffsets (float rangeDb) const
{
    // The voice's level below 4 kHz, frame by frame: loud on a vowel, low on an "s" (whose energy
    // lies above), so a threshold that follows it stands high over the vowels' own brightness and
    // low under the sibilants, whatever the phrase's level.
    const auto numFrames = frames.kinds.size();
    std::vector<double> voiceDb (numFrames), speechDb;

    for (size_t k = 0; k < numFrames; ++k)
    {
        voiceDb[k] = levelDb (static_cast<double> (frames.below4kHzPowers[k]));

        if (frames.kinds[k] == FrameKind::speech)
            speechDb.push_back (voiceDb[k]);
    }

    // Limited in how fast it moves, as a fast hand on an automation lane would move it.
    const auto typical = percentileOf (speechDb, 0.5);
    std::vector<float> offsets (numFrames);
    auto offset = 0.0;

    for (size_t k = 0; k < numFrames; ++k)
    {
        const auto wanted = juce::jlimit (-static_cast<double> (rangeDb), static_cast<double> (rangeDb),
                                          voiceDb[k] - typical);
        offset += juce::jlimit (-syllableSlewDb, syllableSlewDb, wanted - offset);
        offsets[k] = static_cast<float> (offset);
    }

    return offsets;
}

std::vector<std::pair<double, float>> SettingsSearch::useRide (const std::vector<float>& frameOffsets,
                                                               bool bySyllable)
{
    // A phrase's offset holds over its frames, on the threshold's own step. A syllable ride's
    // glides on a straight line between the centres of the frames around each sub-block, in
    // steps of syllableStepDb: a move of a few dB is made in steps spread over the frame, not at
    // once.
    const auto stepDb = bySyllable ? syllableStepDb : ThresholdSteps::stepDb;
    std::vector<std::pair<double, float>> changes;
    rideOffsets.assign (subset.size() * static_cast<size_t> (windowSubBlocks), 0.0f);
    size_t nextPlace = 0;
    ++rideNumber; // the predictions made with another ride stand for that ride only
    auto current = 0.0f;
    const auto lastFrame = frameOffsets.size() - 1;
    const auto framesPerSubBlock = static_cast<double> (subBlockLength) / static_cast<double> (frames.hop);

    for (size_t j = 0; j < numSubBlocks; ++j)
    {
        auto wanted = frameOffsets[std::min (
            lastFrame, static_cast<size_t> (static_cast<double> (j) * framesPerSubBlock))];

        if (bySyllable)
        {
            const auto position = juce::jlimit (0.0, static_cast<double> (lastFrame),
                                                (static_cast<double> (j) + 0.5) * framesPerSubBlock - 0.5);
            const auto before = static_cast<size_t> (position);
            const auto after = std::min (lastFrame, before + 1);
            const auto t = static_cast<float> (position - static_cast<double> (before));
            wanted = frameOffsets[before] + t * (frameOffsets[after] - frameOffsets[before]);
        }

        const auto offset = stepDb * std::round (wanted / stepDb);

        if (offset != current)
        {
            current = offset;
            changes.emplace_back (
                static_cast<double> (j * static_cast<size_t> (subBlockLength)) / frames.sampleRate, offset);
        }

        // Kept where the subset frames' windows judge it.
        for (; nextPlace < windowPlaces.size() && windowPlaces[nextPlace].first == j; ++nextPlace)
            rideOffsets[windowPlaces[nextPlace].second] = current;
    }

    return changes;
}

SettingsSearch::Outcome SettingsSearch::ride (const Outcome& single, double targetDb, double voiceBudgetDb)
{
    struct Candidate
    {
        std::vector<float> offsets;
        bool bySyllable;
    };

    std::vector<Candidate> candidates { { phraseOffsets(), false } };

    for (const auto rangeDb : syllableRangesDb)
        candidates.push_back ({ syllableOffsets (rangeDb), true });

    std::optional<Judged> best;
    size_t bestIndex = 0;

    for (size_t c = 0; c < candidates.size(); ++c)
    {
        useRide (candidates[c].offsets, candidates[c].bySyllable);
        riding = true;
        const auto judged = judge (single.setting, targetDb, voiceBudgetDb);
        riding = false;

        if (! best.has_value() || isBetter (judged, *best, voiceBudgetDb))
        {
            best = judged;
            bestIndex = c;
        }
    }

    // Set again, the kept ride's offsets are the ones later predictions and corrections judge.
    const auto& kept = candidates[bestIndex];
    Outcome ridden = single;
    ridden.ride = useRide (kept.offsets, kept.bySyllable);
    ridden.ridesSyllables = kept.bySyllable;
    ridden.setting = best->setting;
    ridden.predicted = best->predicted;
    ridden.targetReached = best->targetReached;
    return ridden;
}
