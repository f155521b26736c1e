#include "Float4.h"
#include "PluginProcessor.h"

#include <cmath>

using DeEsserChannel = VASHORNAudioProcessor::DeEsserChannel;
using SectionCoefficients = VASHORNAudioProcessor::SectionCoefficients;
using FilterDesign = VASHORNAudioProcessor::FilterDesign;
using FrequencyRamp = VASHORNAudioProcessor::FrequencyRamp;

namespace
{
    // Input samples beyond this magnitude (+120 dBFS) are limited to it, and NaNs are read as
    // silence, so no burst of garbage can leave a filter or the envelope stuck at inf or NaN.
    constexpr float maximumInputMagnitude = 1.0e6f;

    float sanitiseInput (float x) noexcept
    {
        if (std::abs (x) <= maximumInputMagnitude)
            return x;

        if (std::isnan (x))
            return 0.0f;

        return x > 0.0f ? maximumInputMagnitude : -maximumInputMagnitude;
    }

    /** Sanitises a block of input in place (it is about to be overwritten by the output). The
        check runs four samples at a time; only a block that holds a bad sample is mended. */
    void sanitiseBlock (float* samples, int numSamples) noexcept
    {
        const auto limit = Float4::broadcast (maximumInputMagnitude);
        auto i = 0;
        auto clean = true;

        for (; clean && i + 3 < numSamples; i += 4)
            clean = Float4::allSet (Float4::withinMagnitude (Float4::loadUnaligned (samples + i), limit));

        for (; clean && i < numSamples; ++i)
            clean = std::abs (samples[i]) <= maximumInputMagnitude;

        if (! clean)
            for (i = 0; i < numSamples; ++i)
                samples[i] = sanitiseInput (samples[i]);
    }

    // The Butterworth quality factor of the crossover sections, 1/sqrt 2 in single precision.
    constexpr float butterworthQ = 0.70710678118654752440f;

    // A band-pass quality factor of sqrt 2 gives a bandwidth of one octave between its -3 dB points.
    constexpr float oneOctaveQ = 1.41421356237309504880f;

    // Below this gain (-100 dB) the high band is muted: log2 (10^(-100/20)).
    constexpr float mutedGainLog2 = -16.609640474436812f;

    // 20 log10 (2): dB per doubling of gain.
    constexpr float decibelsPerOctave = 6.0205999132796239f;

    // The log2 and exp2 coefficients, made once; the sample loops read them from memory.
    const Float4Polynomials polynomials;

    /** The terms that the framework's second-order designs share, for n (1/tan of the pre-warped
        angle for the low-pass and band-pass, tan for the high-pass) and a quality factor; the
        sections below use the framework's formulas, so the coefficients equal its factory
        functions' while one tangent serves all three designs. */
    struct DesignTerms
    {
        DesignTerms (float nToUse, float q) noexcept
            : n (nToUse), nSquared (n * n), invQ (1 / q), c1 (1 / (1 + invQ * n + nSquared))
        {
        }

        float a2() const noexcept { return c1 * (1 - invQ * n + nSquared); }

        float n, nSquared, invQ, c1;
    };

    SectionCoefficients lowPassDesign (const DesignTerms& t) noexcept
    {
        return { t.c1, t.c1 * 2, t.c1, t.c1 * 2 * (1 - t.nSquared), t.a2() };
    }

    SectionCoefficients highPassDesign (const DesignTerms& t) noexcept
    {
        return { t.c1, t.c1 * -2, t.c1, t.c1 * 2 * (t.nSquared - 1), t.a2() };
    }

    SectionCoefficients bandPassDesign (const DesignTerms& t) noexcept
    {
        return { t.c1 * t.n * t.invQ, 0, -t.c1 * t.n * t.invQ, t.c1 * 2 * (1 - t.nSquared), t.a2() };
    }

    //==============================================================================
    /** Coefficients of one section per lane. */
    struct LaneCoefficients
    {
        Float4 b0, b1, b2, a1, a2;

        static LaneCoefficients of (const SectionCoefficients& c0, const SectionCoefficients& c1,
                                    const SectionCoefficients& c2, const SectionCoefficients& c3) noexcept
        {
            return { Float4::lanes (c0.b0, c1.b0, c2.b0, c3.b0), Float4::lanes (c0.b1, c1.b1, c2.b1, c3.b1),
                     Float4::lanes (c0.b2, c1.b2, c2.b2, c3.b2), Float4::lanes (c0.a1, c1.a1, c2.a1, c3.a1),
                     Float4::lanes (c0.a2, c1.a2, c2.a2, c3.a2) };
        }
    };

    /** Delay state of one section per lane. */
    struct LaneState
    {
        Float4 s1, s2;

        /** One sample of a transposed-direct-form-II section, in the framework's order of
            operations: y = b0 x + s1, s1 = (b1 x - a1 y) + s2, s2 = b2 x - a2 y. */
        Float4 process (Float4 x, const LaneCoefficients& c) noexcept
        {
            const auto y = c.b0 * x + s1;
            s1 = c.b1 * x - c.a1 * y + s2;
            s2 = c.b2 * x - c.a2 * y;
            return y;
        }
    };

    using Section = DeEsserChannel::SectionState;

    LaneState loadLanes (const Section& a, const Section& b, const Section& c, const Section& d) noexcept
    {
        return { Float4::lanes (a.s1, b.s1, c.s1, d.s1), Float4::lanes (a.s2, b.s2, c.s2, d.s2) };
    }

    /**
        Two channels in four lanes: (left low, left high, right low, right high).

        The crossover's first sections run in one lane set and its second sections in another, so
        each sample costs two four-lane section steps for the whole stereo crossover. The "Bandpass"
        detector adds a third, whose lanes 1 and 3 carry the left and right band-pass (lanes 0 and
        2 compute the same and are ignored). The envelope and the gain live in lanes 1 and 3 too,
        beside the high bands they act on.
    */
    class StereoLanes
    {
    public:
        StereoLanes (DeEsserChannel& leftChannel, DeEsserChannel& rightChannel,
                     const VASHORNAudioProcessor::BlockSettings& settings) noexcept
            : left (leftChannel)
            , right (rightChannel)
            , attackWeight (Float4::broadcast (settings.attackWeight))
            , releaseWeight (Float4::broadcast (settings.releaseWeight))
            , thresholdPower (Float4::broadcast (settings.thresholdPower))
            // Lanes 0 and 2 (the low bands) never count as above the threshold.
            , thresholdPowerOnHighLanes (
                  Float4::lanes (std::numeric_limits<float>::infinity(), settings.thresholdPower,
                                 std::numeric_limits<float>::infinity(), settings.thresholdPower))
            , gainExponent (Float4::broadcast (settings.gainExponent))
            , gainLog2Offset (Float4::broadcast (settings.gainLog2Offset))
        {
            first = loadLanes (left.lowPass1, left.highPass1, right.lowPass1, right.highPass1);
            second = loadLanes (left.lowPass2, left.highPass2, right.lowPass2, right.highPass2);
            bandPass = loadLanes (left.bandPass, left.bandPass, right.bandPass, right.bandPass);
            envelope = Float4::lanes (left.envelope, left.envelope, right.envelope, right.envelope);
            loadCoefficients();
        }

        void loadCoefficients() noexcept
        {
            const auto& l = left.coefficients;
            const auto& r = right.coefficients;
            crossover = LaneCoefficients::of (l.lowPass, l.highPass, r.lowPass, r.highPass);
            detector = LaneCoefficients::of (l.bandPass, l.bandPass, r.bandPass, r.bandPass);
        }

        /** Moves each channel's coefficients to its next crossover frequency, in Hz. */
        void followFrequencies (float leftHz, float rightHz, double sampleRate) noexcept
        {
            if (leftHz == left.designedFrequencyHz && rightHz == right.designedFrequencyHz)
                return;

            left.setFrequency (leftHz, sampleRate);
            right.setFrequency (rightHz, sampleRate);
            loadCoefficients();
        }

        /** De-esses one stereo frame in place. The input must be sanitised. */
        template <bool listensToBandPass>
        void processFrame (float& leftSample, float& rightSample) noexcept
        {
            const auto bands = filterAndFollow<listensToBandPass> (Float4::pairs (leftSample, rightSample));

            // Hard-knee gain computer, on the high-band lanes.
            gain = one;
            const auto above = Float4::greaterThan (envelope, thresholdPowerOnHighLanes);

            if (Float4::anySet (above))
            {
                gainLog2 = reducedGainLog2 (envelope);
                gain = Float4::select (above, gainFromLog2 (gainLog2), one);
            }

            writeOutput (bands, gain, leftSample, rightSample);
        }

        /**
            De-esses two consecutive stereo frames in place. The input must be sanitised.

            The envelope is a recursion and runs frame by frame, but the gain computer is not:
            the two frames' envelopes (lanes 1 and 3 each) are packed into one vector, so one pass
            of the logarithm and exponential serves both.
        */
        template <bool listensToBandPass>
        void processTwoFrames (float& left0, float& right0, float& left1, float& right1) noexcept
        {
            const auto bands0 = filterAndFollow<listensToBandPass> (Float4::pairs (left0, right0));
            const auto envelope0 = envelope;
            const auto bands1 = filterAndFollow<listensToBandPass> (Float4::pairs (left1, right1));

            // (left 1, left 0, right 1, right 0)
            const auto packed = Float4::select (highLanes, envelope0, envelope.swapPairs());
            const auto above = Float4::greaterThan (packed, thresholdPower);
            auto gain0 = one;
            gain = one;

            if (Float4::anySet (above))
            {
                const auto packedLog2 = reducedGainLog2 (packed);
                const auto packedGain = Float4::select (above, gainFromLog2 (packedLog2), one);
                gain0 = Float4::select (highLanes, packedGain, one);
                gain = Float4::select (highLanes, packedGain.swapPairs(), one);
                gainLog2 = packedLog2.swapPairs();
            }

            writeOutput (bands0, gain0, left0, right0);
            writeOutput (bands1, gain, left1, right1);
        }

        /** Writes the state back into the channels and publishes their gain reductions. */
        void store (bool publish) noexcept
        {
            storeChannel (left, 0, publish);
            storeChannel (right, 2, publish);
        }

    private:
        /** Runs the crossover and the detector for one frame, and moves the envelope on; returns
            (low, high) of each channel. */
        template <bool listensToBandPass>
        Float4 filterAndFollow (Float4 input) noexcept
        {
            // The crossover: two cascaded sections per band.
            const auto bands = second.process (first.process (input, crossover), crossover);

            Float4 detected = bands;
            if constexpr (listensToBandPass)
                detected = bandPass.process (input, detector);

            // Mean-square envelope with separate attack and release.
            const auto power = detected * detected;
            const auto weight =
                Float4::select (Float4::greaterThan (power, envelope), attackWeight, releaseWeight);
            envelope = envelope + weight * (power - envelope);
            return bands;
        }

        /** Above the threshold the level in dB, 10 log10 (envelope), is reduced by S dB per dB:
            log2 (gain) = -S/2 log2 (envelope) + S T log2 (10) / 20, at least the muting point. */
        Float4 reducedGainLog2 (Float4 envelopes) const noexcept
        {
            return Float4::max (gainExponent * envelopes.log2 (polynomials) + gainLog2Offset, mutedLog2);
        }

        /** Below -100 dB the band is muted. */
        Float4 gainFromLog2 (Float4 log2Gain) const noexcept
        {
            return Float4::keep (Float4::greaterThan (log2Gain, mutedLog2), log2Gain.exp2 (polynomials));
        }

        /** Each channel's output is its low band plus its (reduced) high band. */
        static void writeOutput (Float4 bands, Float4 gains, float& leftSample, float& rightSample) noexcept
        {
            const auto weighted = bands * gains;
            const auto sums = weighted + weighted.swapPairs();
            leftSample = sums.lane0();
            rightSample = sums.lane2();
        }

        void storeChannel (DeEsserChannel& channel, int lowLane, bool publish) noexcept
        {
            float s1[4], s2[4];
            const auto lane = [lowLane] (const float* lanes, int offset) { return lanes[lowLane + offset]; };

            first.s1.store (s1);
            first.s2.store (s2);
            channel.lowPass1 = { lane (s1, 0), lane (s2, 0) };
            channel.highPass1 = { lane (s1, 1), lane (s2, 1) };

            second.s1.store (s1);
            second.s2.store (s2);
            channel.lowPass2 = { lane (s1, 0), lane (s2, 0) };
            channel.highPass2 = { lane (s1, 1), lane (s2, 1) };

            bandPass.s1.store (s1);
            bandPass.s2.store (s2);
            channel.bandPass = { lane (s1, 1), lane (s2, 1) };

            float values[4];
            envelope.store (values);
            channel.envelope = lane (values, 1);

            if (publish)
            {
                // The reduction in dB comes from the gain's log2 already at hand: no logarithm.
                gain.store (values);
                const auto reduced = lane (values, 1) != 1.0f;
                gainLog2.store (values);
                const auto db =
                    lane (values, 1) > mutedGainLog2 ? lane (values, 1) * decibelsPerOctave : -100.0f;
                channel.gainReductionDb.store (reduced ? db : 0.0f, std::memory_order_relaxed);
            }
        }

        DeEsserChannel& left;
        DeEsserChannel& right;

        // Per-block constants, one per lane.
        const Float4 attackWeight, releaseWeight, thresholdPower, thresholdPowerOnHighLanes, gainExponent,
            gainLog2Offset;
        const Float4 mutedLog2 = Float4::broadcast (mutedGainLog2);
        const Float4 one = Float4::broadcast (1.0f);

        // All bits set in lanes 1 and 3, where the high bands are.
        const Float4 highLanes =
            Float4::greaterThan (Float4::lanes (0.0f, 1.0f, 0.0f, 1.0f), Float4::broadcast (0.5f));

        LaneState first, second, bandPass;
        LaneCoefficients crossover, detector;
        Float4 envelope, gain = Float4::broadcast (1.0f), gainLog2 = Float4::broadcast (0.0f);
    };
} // namespace

//==============================================================================
FilterDesign FilterDesign::at (float frequencyHz, double sampleRate) noexcept
{
    const auto warped =
        std::tan (juce::MathConstants<float>::pi * frequencyHz / static_cast<float> (sampleRate));
    const auto inverse = 1 / warped;
    return { lowPassDesign ({ inverse, butterworthQ }), highPassDesign ({ warped, butterworthQ }),
             bandPassDesign ({ inverse, oneOctaveQ }) };
}

//==============================================================================
DeEsserChannel::DeEsserChannel() : inputHistory (historyLength, 0.0f) {}

DeEsserChannel::DeEsserChannel (DeEsserChannel&& other) noexcept
    : lowPass1 (other.lowPass1)
    , lowPass2 (other.lowPass2)
    , highPass1 (other.highPass1)
    , highPass2 (other.highPass2)
    , bandPass (other.bandPass)
    , envelope (other.envelope)
    , gainReductionDb (other.gainReductionDb.load (std::memory_order_relaxed))
    , coefficients (other.coefficients)
    , designedFrequencyHz (other.designedFrequencyHz)
    , inputHistory (std::move (other.inputHistory))
    , historyWritePosition (other.historyWritePosition)
{
}

DeEsserChannel& DeEsserChannel::operator= (DeEsserChannel&& other) noexcept
{
    lowPass1 = other.lowPass1;
    lowPass2 = other.lowPass2;
    highPass1 = other.highPass1;
    highPass2 = other.highPass2;
    bandPass = other.bandPass;
    envelope = other.envelope;
    gainReductionDb.store (other.gainReductionDb.load (std::memory_order_relaxed), std::memory_order_relaxed);
    coefficients = other.coefficients;
    designedFrequencyHz = other.designedFrequencyHz;
    inputHistory = std::move (other.inputHistory);
    historyWritePosition = other.historyWritePosition;
    return *this;
}

void DeEsserChannel::reset()
{
    lowPass1 = lowPass2 = highPass1 = highPass2 = bandPass = {};
    envelope = 0.0f;
    gainReductionDb.store (0.0f, std::memory_order_relaxed);
    std::fill (inputHistory.begin(), inputHistory.end(), 0.0f);
    historyWritePosition = 0;

    // The sample rate may have changed, so the next sample designs its coefficients afresh.
    designedFrequencyHz = -1.0f;
}

void DeEsserChannel::setFrequency (float frequencyHz, double sampleRate) noexcept
{
    if (frequencyHz == designedFrequencyHz)
        return;

    coefficients = FilterDesign::at (frequencyHz, sampleRate);
    designedFrequencyHz = frequencyHz;
}

void DeEsserChannel::rememberInput (const float* samples, int numSamples) noexcept
{
    const auto size = static_cast<int> (inputHistory.size());

    if (size == 0)
        return;

    // Only the last `size` samples can matter.
    if (numSamples > size)
    {
        samples += numSamples - size;
        numSamples = size;
    }

    const auto firstPart = std::min (numSamples, size - historyWritePosition);
    std::copy (samples, samples + firstPart, inputHistory.begin() + historyWritePosition);
    std::copy (samples + firstPart, samples + numSamples, inputHistory.begin());
    historyWritePosition = (historyWritePosition + numSamples) % size;
}

void DeEsserChannel::primeBandPass() noexcept
{
    const auto& c = coefficients.bandPass;
    Section state;
    const auto size = static_cast<int> (inputHistory.size());

    // Oldest sample first: the ring's write position holds the oldest.
    for (auto i = 0; i < size; ++i)
    {
        const auto x = sanitiseInput (inputHistory[static_cast<size_t> ((historyWritePosition + i) % size)]);
        const auto y = c.b0 * x + state.s1;
        state.s1 = c.b1 * x - c.a1 * y + state.s2;
        state.s2 = c.b2 * x - c.a2 * y;
    }

    bandPass = state;
}

namespace
{
// On x86-64 Linux the sample loops are built twice, for the baseline instruction set and for
// AVX2 (whose three-operand forms save SSE2's register copies), and the loader picks one for the
// CPU. Neither uses fused multiply-adds, so both compute exactly the same results. Sanitizer
// builds keep one version: the loader runs the resolver that picks a clone before the sanitizer's
// runtime is ready, and an instrumented resolver crashes the program at start.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && ! defined(__clang__)                   \
    && ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
#define VASHORN_SAMPLE_LOOP __attribute__ ((target_clones ("avx2", "default")))
#else
#define VASHORN_SAMPLE_LOOP
#endif

    template <bool listensToBandPass, bool ramping, bool stereo>
    VASHORN_SAMPLE_LOOP void runPair (StereoLanes& lanes, float* leftSamples, float* rightSamples,
                                      const VASHORNAudioProcessor::BlockSettings& settings,
                                      FrequencyRamp* leftRamp, FrequencyRamp* rightRamp) noexcept
    {
        float silence[2] = {};
        const auto right = [rightSamples, &silence] (int i) -> float&
        { return stereo ? rightSamples[i] : silence[i & 1]; };

        auto i = 0;

        if constexpr (! ramping)
        {
            for (; i + 1 < settings.numSamples; i += 2)
                lanes.processTwoFrames<listensToBandPass> (leftSamples[i], right (i), leftSamples[i + 1],
                                                           right (i + 1));
        }

        for (; i < settings.numSamples; ++i)
        {
            if constexpr (ramping)
            {
                // Each channel's crossover follows its own stretch of the ramp, sample by sample.
                const auto leftHz = std::min (leftRamp->getNextValue(), settings.maxCrossoverHz);
                const auto rightHz =
                    stereo ? std::min (rightRamp->getNextValue(), settings.maxCrossoverHz) : leftHz;
                lanes.followFrequencies (leftHz, rightHz, settings.sampleRate);
            }

            lanes.processFrame<listensToBandPass> (leftSamples[i], right (i));
        }
    }

    template <bool listensToBandPass, bool ramping>
    void runPair (StereoLanes& lanes, float* leftSamples, float* rightSamples,
                  const VASHORNAudioProcessor::BlockSettings& settings, FrequencyRamp* leftRamp,
                  FrequencyRamp* rightRamp) noexcept
    {
        if (rightSamples != nullptr)
            runPair<listensToBandPass, ramping, true> (lanes, leftSamples, rightSamples, settings, leftRamp,
                                                       rightRamp);
        else
            runPair<listensToBandPass, ramping, false> (lanes, leftSamples, rightSamples, settings, leftRamp,
                                                        rightRamp);
    }

    template <bool listensToBandPass>
    void runPair (StereoLanes& lanes, float* leftSamples, float* rightSamples,
                  const VASHORNAudioProcessor::BlockSettings& settings, FrequencyRamp* leftRamp,
                  FrequencyRamp* rightRamp) noexcept
    {
        if (leftRamp != nullptr)
            runPair<listensToBandPass, true> (lanes, leftSamples, rightSamples, settings, leftRamp,
                                              rightRamp);
        else
            runPair<listensToBandPass, false> (lanes, leftSamples, rightSamples, settings, leftRamp,
                                               rightRamp);
    }
} // namespace

void DeEsserChannel::processPair (DeEsserChannel& left, DeEsserChannel& right, float* leftSamples,
                                  float* rightSamples, const VASHORNAudioProcessor::BlockSettings& settings,
                                  FrequencyRamp* leftRamp, FrequencyRamp* rightRamp) noexcept
{
    if (leftRamp == nullptr)
    {
        left.setFrequency (settings.steadyFrequencyHz, settings.sampleRate);
        right.setFrequency (settings.steadyFrequencyHz, settings.sampleRate);
    }

    sanitiseBlock (leftSamples, settings.numSamples);

    if (rightSamples != nullptr)
        sanitiseBlock (rightSamples, settings.numSamples);

    StereoLanes lanes (left, right, settings);

    if (settings.detector == VASHORNAudioProcessor::DetectorMode::bandPass)
        runPair<true> (lanes, leftSamples, rightSamples, settings, leftRamp, rightRamp);
    else
        runPair<false> (lanes, leftSamples, rightSamples, settings, leftRamp, rightRamp);

    // A block of no samples leaves the published reductions as they were.
    lanes.store (settings.numSamples > 0);
}
