#include "Float4.h"
#include "PluginProcessor.h"

#include <cmath>

using DeEsserChannel = VASHORNAudioProcessor::DeEsserChannel;
using FrequencyRamp = VASHORNAudioProcessor::FrequencyRamp;

/*
    The signal flow of each channel:

        input -> crossover: low = LP2 (LP1 (input)), high = HP2 (HP1 (input))
              -> detector: the high band ("Highpass"), or the high band through a resonant
                 low-pass at the crossover frequency, a band around it ("Bandpass")
              -> mean-square envelope of the detector signal (attack and release)
              -> hard-knee gain computer: above the threshold, gain g < 1
              -> output = low + g x high

    Every second-order section is a state-variable filter with trapezoidal integrators: the
    bilinear-transform (pre-warped) Butterworth sections of a fourth-order Linkwitz-Riley
    crossover, each with exactly the transfer function of the direct-form design at a steady
    frequency, and the detector's low-pass. Unlike a direct-form section, its state (the two
    integrators' outputs and the band-pass's normalised rate of change) means the same thing at
    every cutoff, so the crossover can move sample by sample without kicking: DC passes unchanged
    and a frequency sweep stays within the bands' static peak gain. One such section gives a
    low-pass, a band-pass and a high-pass output from one state, so the first low-pass and the
    first high-pass of a channel are one section.

    Two channels run together in the four lanes of Float4, three section steps per stereo frame:

        first step,  lanes (0, 1, 2, 3) = (left, right, left, right):
                     lanes 0 and 1 split each channel's input (LP1 and HP1 of the crossover);
                     lanes 2 and 3 carry the detector's weights, to be spread over the third
                     step, and compute nothing that is read
        second step, lanes (0, 1, 2, 3) = (left low, left high, right low, right high):
                     LP2 fed by LP1, HP2 fed by HP1; these are the two bands
        third step,  the same lanes: the "Bandpass" detector's low-pass, fed by the bands; only
                     lanes 1 and 3, on the high bands, are read

    The "Bandpass" detector is the high band (24 dB per octave below the crossover frequency)
    through a second-order low-pass at the crossover frequency with Q = sqrt 2 (12 dB per octave
    above it), scaled by sqrt 2 to 0 dB at the frequency: -20 dB at half the frequency, -45 dB at
    a quarter, -21 dB at four times, at most 0.4 dB above 0 dB (at 1.09 times the frequency), and
    -3 dB at 0.85 and 1.48 times it; the bilinear transform only steepens the skirts. It runs in
    either filter mode, so a switch to it finds it settled.

    The envelope, the gain and the detector signal live in lanes 1 and 3, beside the high bands
    they act on; lanes 0 and 2 of those vectors compute values that are never used.
*/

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

    // The damping 1/Q of the crossover's Butterworth sections: sqrt 2.
    constexpr float butterworthDamping = 1.41421356237309504880f;

    // The damping 1/Q of the "Bandpass" detector's low-pass: Q = sqrt 2 lifts it by 3 dB at the
    // crossover frequency, where the high band is 6 dB down.
    constexpr float detectorDamping = 0.70710678118654752440f;

    // The detector's gain: 1 / (high band 0.5 x low-pass sqrt 2) = sqrt 2, so 0 dB at the
    // crossover frequency.
    constexpr float detectorGain = 1.41421356237309504880f;

    // Below this gain (-100 dB) the high band is muted: log2 (10^(-100/20)).
    constexpr float mutedGainLog2 = -16.609640474436812f;

    // 20 log10 (2): dB per doubling of gain.
    constexpr float decibelsPerOctave = 6.0205999132796239f;

    // The polynomial coefficients, made once; the sample loops read them from memory.
    const Float4Polynomials polynomials;

    //==============================================================================
    /**
        The weights of one state-variable section step per lane, for a cutoff g = tan (pi f / fs)
        and a damping k = 1/Q.

        The trapezoidal state-variable filter runs, with d = 1 / (1 + g (k + g)) and the
        integrators' states at this sample's cutoff s1 = band + g high and s2 = low + g band:

            high' = d (x - (k + g) s1 - s2),  band' = g high' + s1,  low' = g band' + s2.

        Written out, each new output is a weighted sum of the input and the three old outputs, so
        the three are computed side by side, each only two multiplications and two additions deep
        in the previous sample's (the chain above is eight operations deep):

            band' = gd (x - low) + gd high + (d - g gd) band
            high' = d (x - low) - d (k + 2g) band - gd (k + g) high
            low'  = g gd (x + high) + (g + gd - g g gd) band + (1 - g gd) low
    */
    struct LaneWeights
    {
        Float4 bandInput, bandBand;           // bandInput weighs x - low and high
        Float4 highInput, highBand, highHigh; // highInput weighs x - low
        Float4 lowInput, lowBand, lowLow;     // lowInput weighs x + high

        static LaneWeights of (Float4 g, Float4 damping) noexcept
        {
            const auto one = Float4::broadcast (1.0f);
            const auto kPlusG = damping + g;
            const auto d = one / (one + g * kPlusG);
            const auto gd = g * d;
            const auto ggd = g * gd;
            return { gd, d - g * gd, d, d * (kPlusG + g), gd * kPlusG, ggd, g + gd - g * ggd, one - ggd };
        }

        /** Lanes (0, 0, 1, 1), or from lane 2 on (2, 2, 3, 3), of each weight. */
        LaneWeights lanesTwice (int fromLane) const noexcept
        {
            const auto twice = [fromLane] (Float4 w)
            { return fromLane == 0 ? Float4::interleaveLow (w, w) : Float4::interleaveHigh (w, w); };
            return { twice (bandInput), twice (bandBand), twice (highInput), twice (highBand),
                     twice (highHigh),  twice (lowInput), twice (lowBand),   twice (lowLow) };
        }
    };

    /** State-variable sections, one per lane (see DeEsserChannel::SectionState). */
    struct LaneSections
    {
        Float4 band, low, high;

        /** One sample of the trapezoidal state-variable filter at this sample's cutoff. */
        void process (Float4 x, const LaneWeights& w) noexcept
        {
            const auto inputLessLow = x - low;
            const auto newBand = w.bandInput * inputLessLow + (w.bandInput * high + w.bandBand * band);
            const auto newHigh = w.highInput * inputLessLow - (w.highBand * band + w.highHigh * high);
            const auto newLow = w.lowInput * (x + high) + (w.lowBand * band + w.lowLow * low);
            band = newBand;
            high = newHigh;
            low = newLow;
        }
    };

    using Section = DeEsserChannel::SectionState;

    LaneSections loadLanes (const Section& a, const Section& b, const Section& c, const Section& d) noexcept
    {
        return { Float4::lanes (a.band, b.band, c.band, d.band), Float4::lanes (a.low, b.low, c.low, d.low),
                 Float4::lanes (a.high, b.high, c.high, d.high) };
    }

    void storeLanes (const LaneSections& lanes, Section& a, Section& b, Section& c, Section& d) noexcept
    {
        float band[4], low[4], high[4];
        lanes.band.store (band);
        lanes.low.store (low);
        lanes.high.store (high);
        a = { band[0], low[0], high[0] };
        b = { band[1], low[1], high[1] };
        c = { band[2], low[2], high[2] };
        d = { band[3], low[3], high[3] };
    }

    /**
        Two channels in four lanes (see the lane map at the top of this file): the crossover and
        the "Bandpass" detector in three section steps per frame, then the envelope and the gain
        on lanes 1 and 3.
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
            , radiansPerHz (Float4::broadcast (juce::MathConstants<float>::pi
                                               / static_cast<float> (settings.sampleRate)))
            , complementHz (Float4::lanes (0.0f, 0.0f, 0.5f * static_cast<float> (settings.sampleRate),
                                           0.5f * static_cast<float> (settings.sampleRate)))
        {
            first = loadLanes (left.splitter, right.splitter, left.splitter, right.splitter);
            second = loadLanes (left.lowPass2, left.highPass2, right.lowPass2, right.highPass2);
            detector = loadLanes (left.bandPass, left.bandPass, right.bandPass, right.bandPass);
            envelope = Float4::lanes (left.envelope, left.envelope, right.envelope, right.envelope);
            tune (0, Float4::broadcast (settings.steadyTangent));
        }

        /** Works out the weights for a crossover frequency per channel in Hz (at most the sample
            rate's limit, which lies below half the sample rate), to be used from the next call
            of usePrepared() on. Preparing one pair of frames ahead lets this arithmetic run
            alongside the filters of the frames before. */
        void prepare (float leftHz, float rightHz) noexcept
        {
            // tan (pi f / fs) as the sine of the angle over the sine of its complement to a quarter
            // turn: lanes (0, 1, 2, 3) = (left, right, left's complement, right's complement), all
            // between 0 and pi/2, where the polynomial holds.
            const auto angles =
                (complementHz + complementSign * Float4::twice (leftHz, rightHz)) * radiansPerHz;
            const auto sines = angles.sine (polynomials);
            tune (1 - current, Float4::lowHalves (sines, sines) / Float4::highHalves (sines, sines));
        }

        /** Moves the crossover to the frequencies last prepared. */
        void usePrepared() noexcept { current = 1 - current; }

        /** De-esses one stereo frame in place. The input must be sanitised. */
        template <bool listensToBandPass>
        void processFrame (float& leftSample, float& rightSample) noexcept
        {
            const auto bands = filterAndFollow<listensToBandPass> (Float4::twice (leftSample, rightSample));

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
            const auto bands0 = filterAndFollow<listensToBandPass> (Float4::twice (left0, right0));
            const auto envelope0 = envelope;
            const auto bands1 = filterAndFollow<listensToBandPass> (Float4::twice (left1, right1));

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
            Section unused;
            storeLanes (first, left.splitter, right.splitter, unused, unused);
            storeLanes (second, left.lowPass2, left.highPass2, right.lowPass2, right.highPass2);
            storeLanes (detector, unused, left.bandPass, unused, right.bandPass);
            storeChannel (left, 0, publish);
            storeChannel (right, 2, publish);
        }

    private:
        /** Sets one of the two weight sets to a cutoff per channel, tan (pi f / fs), given as
            (left, right, left, right). */
        void tune (int set, Float4 tangents) noexcept
        {
            // Lanes 0 and 1 for the crossover, lanes 2 and 3 for the detector's low-pass.
            const auto weights = LaneWeights::of (tangents, dampings);
            firstWeights[set] = weights;

            // (left, left, right, right) of each.
            secondWeights[set] = weights.lanesTwice (0);
            detectorWeights[set] = weights.lanesTwice (2);
        }

        /** Runs the crossover and the detector for one frame, given as (left, right, left, right),
            and moves the envelope on; returns the bands as (left low, left high, right low,
            right high). */
        template <bool listensToBandPass>
        Float4 filterAndFollow (Float4 input) noexcept
        {
            first.process (input, firstWeights[current]);
            second.process (Float4::interleaveLow (first.low, first.high), secondWeights[current]);
            const auto bands = Float4::select (highLanes, second.high, second.low);
            detector.process (bands, detectorWeights[current]);

            // Lanes 1 and 3: the high bands, or the "Bandpass" detector's view of them.
            auto detected = bands;
            if constexpr (listensToBandPass)
                detected = detector.low * gainOfDetector;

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
            float values[4];
            const auto highLane = lowLane + 1;
            envelope.store (values);
            channel.envelope = values[highLane];

            if (publish)
            {
                // The reduction in dB comes from the gain's log2 already at hand: no logarithm.
                gain.store (values);
                const auto reduced = values[highLane] != 1.0f;
                gainLog2.store (values);
                const auto db =
                    values[highLane] > mutedGainLog2 ? values[highLane] * decibelsPerOctave : -100.0f;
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
        const Float4 dampings =
            Float4::lanes (butterworthDamping, butterworthDamping, detectorDamping, detectorDamping);
        const Float4 gainOfDetector = Float4::broadcast (detectorGain);

        // For retuning: pi / fs in radians per Hz, and (0, 0, fs/2, fs/2) in Hz with signs
        // (+, +, -, -) to turn (fL, fR, fL, fR) into (fL, fR, fs/2 - fL, fs/2 - fR).
        const Float4 radiansPerHz, complementHz;
        const Float4 complementSign = Float4::lanes (1.0f, 1.0f, -1.0f, -1.0f);

        // All bits set in lanes 1 and 3, where the high bands are.
        const Float4 highLanes =
            Float4::greaterThan (Float4::lanes (0.0f, 1.0f, 0.0f, 1.0f), Float4::broadcast (0.5f));

        LaneSections first, second, detector;
        // The weights of the two section steps in use, and the next ones while the crossover
        // moves.
        LaneWeights firstWeights[2], secondWeights[2], detectorWeights[2];
        int current = 0;
        Float4 envelope, gain = Float4::broadcast (1.0f), gainLog2 = Float4::broadcast (0.0f);
    };
} // namespace

//==============================================================================
DeEsserChannel::DeEsserChannel (DeEsserChannel&& other) noexcept
    : splitter (other.splitter)
    , lowPass2 (other.lowPass2)
    , highPass2 (other.highPass2)
    , bandPass (other.bandPass)
    , envelope (other.envelope)
    , gainReductionDb (other.gainReductionDb.load (std::memory_order_relaxed))
{
}

DeEsserChannel& DeEsserChannel::operator= (DeEsserChannel&& other) noexcept
{
    splitter = other.splitter;
    lowPass2 = other.lowPass2;
    highPass2 = other.highPass2;
    bandPass = other.bandPass;
    envelope = other.envelope;
    gainReductionDb.store (other.gainReductionDb.load (std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
}

void DeEsserChannel::reset()
{
    splitter = lowPass2 = highPass2 = bandPass = {};
    envelope = 0.0f;
    gainReductionDb.store (0.0f, std::memory_order_relaxed);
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

    /** One channel's stretch of the crossover frequency's linear ramp, read by position. */
    class RampStretch
    {
    public:
        RampStretch (const FrequencyRamp& ramp, float maxHz) noexcept
            : start (ramp.getCurrentValue())
            , target (ramp.getTargetValue())
            , stepsLeft (ramp.getStepsLeft())
            , stepHz (stepsLeft > 0 ? (target - start) / static_cast<float> (stepsLeft) : 0.0f)
            , limitHz (maxHz)
        {
        }

        /** The frequency (Hz, at most the limit) after `steps` steps of the ramp. */
        float afterSteps (int steps) const noexcept
        {
            return std::min (steps < stepsLeft ? start + stepHz * static_cast<float> (steps) : target,
                             limitHz);
        }

    private:
        float start, target;
        int stepsLeft;
        float stepHz, limitHz;
    };

    template <bool listensToBandPass, bool ramping, bool stereo>
    VASHORN_SAMPLE_LOOP void runPair (StereoLanes& lanes, float* leftSamples, float* rightSamples,
                                      const VASHORNAudioProcessor::BlockSettings& settings,
                                      const FrequencyRamp* leftRamp, const FrequencyRamp* rightRamp) noexcept
    {
        float silence[2] = {};
        const auto right = [rightSamples, &silence] (int i) -> float&
        { return stereo ? rightSamples[i] : silence[i & 1]; };

        // Each channel's crossover follows its own stretch of the ramp; sample i takes the value
        // after i + 1 steps. It is retuned once per pair of frames, to the ramp's value midway
        // between the two: half the cost of retuning at every frame, and never more than half a
        // ramp step (below 50 Hz) from either frame's own value.
        const RampStretch leftStretch (ramping ? *leftRamp : FrequencyRamp(), settings.maxCrossoverHz);
        const RampStretch rightStretch (ramping && stereo ? *rightRamp : FrequencyRamp(),
                                        settings.maxCrossoverHz);
        const auto prepareFrom = [&] (int i)
        {
            const auto midway = [i] (const RampStretch& stretch)
            { return 0.5f * (stretch.afterSteps (i + 1) + stretch.afterSteps (i + 2)); };
            const auto leftHz = midway (leftStretch);
            lanes.prepare (leftHz, stereo ? midway (rightStretch) : leftHz);
        };

        if constexpr (ramping)
            prepareFrom (0);

        auto i = 0;

        for (; i + 1 < settings.numSamples; i += 2)
        {
            if constexpr (ramping)
            {
                lanes.usePrepared();
                prepareFrom (i + 2);
            }

            lanes.processTwoFrames<listensToBandPass> (leftSamples[i], right (i), leftSamples[i + 1],
                                                       right (i + 1));
        }

        if (i < settings.numSamples)
        {
            if constexpr (ramping)
                lanes.usePrepared();

            lanes.processFrame<listensToBandPass> (leftSamples[i], right (i));
        }
    }

    template <bool listensToBandPass, bool ramping>
    void runPair (StereoLanes& lanes, float* leftSamples, float* rightSamples,
                  const VASHORNAudioProcessor::BlockSettings& settings, const FrequencyRamp* leftRamp,
                  const FrequencyRamp* rightRamp) noexcept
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
                  const VASHORNAudioProcessor::BlockSettings& settings, const FrequencyRamp* leftRamp,
                  const FrequencyRamp* rightRamp) noexcept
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
                                  const FrequencyRamp* leftRamp, const FrequencyRamp* rightRamp) noexcept
{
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
