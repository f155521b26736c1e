/*
    The de-esser's signal path, for one channel (the plain per-sample version of it, which the tests
    hold this code to, is tests/dsp/LiteralDeEsser.h and .cpp):

        input -> crossover:  low = LP2 (LP1 (input)), high = HP2 (HP1 (input))
              -> detector:   the high band ("Highpass"), or the high band through a low-pass at the
                             crossover frequency, a band around it ("Bandpass")
              -> mean-square envelope of the detector signal (attack and release)
              -> hard-knee gain computer: above the threshold, gain g < 1
              -> output = low + g x high

    Lane map. Two channels run together in the four lanes of Float4, three section steps per
    stereo frame:

        step                 lane 0        lane 1         lane 2         lane 3
        crossover, first     left LP1      left HP1       right LP1      right HP1
        crossover, second    left LP2      left HP2       right LP2      right HP2
                             = left low    = left high    = right low    = right high
        detector             (unused)      left det.      (unused)       right det.
        envelope, gain       (unused)      left           (unused)       right

    The detector's lanes 0 and 2 low-pass the low bands and the envelope's lanes 0 and 2 follow
    them: computed, never read. The detector runs in either filter mode, so a switch to "Bandpass"
    finds it settled. A channel processed alone has its right lanes fed with silence.

    The "Bandpass" detector is the high band (24 dB per octave below the crossover frequency)
    through a second-order low-pass at the crossover frequency with Q = sqrt 2 (12 dB per octave
    above it), scaled by sqrt 2 to 0 dB at the frequency: -20 dB at half the frequency, -45 dB at
    a quarter, -21 dB at four times, at most 0.4 dB above 0 dB (at 1.09 times the frequency), and
    -3 dB at 0.85 and 1.48 times it; the bilinear transform only steepens the skirts.

    The sections, and how the crossover moves. Every section is the framework's bilinear design
    (pre-warped Butterworth for the crossover, a fourth-order Linkwitz-Riley pair per band) in
    transposed direct form II: eight operations a step, and with the crossover standing still the
    very arithmetic of the reference. A direct-form state, though, means something only under the
    coefficients it was built with; redesigning a section under its state makes it kick, and a
    sweep near half the sample rate then overshoots by several times. So while the frequency
    moves, the sections are redesigned every 0.17 to 0.27 ms (framesPerRedesignAt), at the ramp's
    value midway through those frames, and each carries its state over to the new design as a
    trapezoidal state-variable filter would be retuned: that filter's band-pass and low-pass
    outputs are its integrators' outputs, and its high-pass output is the band-pass's rate of
    change over the cutoff; none of the three depends on the cutoff, so keeping them while the
    cutoff changes lets the filter continue without a kick (DC passes unchanged, a sweep stays
    within the bands' static peak gain). Between redesigns a section is exactly that filter at a
    constant cutoff, so the crossover follows a state-variable crossover whose cutoff steps along
    the ramp, at the cost of a direct-form one.

    The carry-over. The state-variable filter with g = tan (pi f / fs) and k = 1/Q runs, from its
    previous outputs (band, low, high) and its integrators' states i1 = band + g high and
    i2 = low + g band:

        high' = (x - (g + k) i1 - i2) / D,  band' = g high' + i1,  low' = g band' + i2,
        with D = 1 + g (g + k).

    Its direct-form twin holds the delay state (s1, s2) and its last output y. Under one design
    the two determine each other; the carry-over goes from (s1, s2, y) to the outputs (band, low,
    high), keeps those, and comes back under the new design. In closed form, with r = g'/g and
    delta = r - 1:

        low-pass:   s1' = (r D s1 + r delta D s2 + delta (delta - g' k) y) / D'
                    s2' = (r r D s2 + delta (r + 1 - g' k) y) / D'
        high-pass:  s1' = (r D s1 + delta D s2 - (g' - g) (g' - g + k) y) / D'
                    s2' = (D s2 - (g' - g) (g' + g - k) y) / D'

    (Keeping the integrators' states instead, the filter's other common form, does not do: near
    half the sample rate they are scaled by g, and a square wave swept end to end then peaks at
    several times the bound.)
*/

#include "Float4.h"
#include "PluginProcessor.h"

#include <cmath>

using DeEsserChannel = VASHORNAudioProcessor::DeEsserChannel;
using FrequencyRamp = VASHORNAudioProcessor::FrequencyRamp;
using SectionCoefficients = DeEsserChannel::SectionCoefficients;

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

    /** While the crossover moves, its sections are redesigned every this many frames: about every
        0.17 ms from 32 kHz up (8 frames at 48 kHz), about every 0.25 ms below (2 frames at 8 kHz,
        4 at 16 kHz, 6 at 22.05 kHz), and an even number, so that pairs of frames never straddle a
        redesign. Below 32 kHz a redesign weighs on fewer frames; the longer stretches keep what
        it adds to a frame's cost within that of the filters, and the steps still 41 dB or more
        below the signal against a crossover retuned at every frame (white noise, frequency swept
        end to end every 50 ms). */
    int framesPerRedesignAt (double sampleRate) noexcept
    {
        const auto stretchMs = sampleRate < 32000.0 ? 0.25 : 1.0 / 6.0;
        const auto pairs = std::lround (sampleRate / 1000.0 * stretchMs / 2.0);
        return 2 * std::max (1, static_cast<int> (pairs));
    }

    // The quality factor of the crossover's Butterworth sections, 1/sqrt 2, as the framework's
    // designs take it.
    constexpr float butterworthQ = 0.70710678118654752440f;

    // The "Bandpass" detector's low-pass has Q = sqrt 2: 3 dB up at the crossover frequency,
    // where the high band is 6 dB down.
    constexpr float detectorQ = 1.41421356237309504880f;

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
    /** The framework's second-order low-pass design (juce::dsp::IIR::ArrayCoefficients), in its
        order of operations, from t = tan (pi f / fs) computed as it computes it: the coefficients
        equal its factory function's bit for bit. */
    SectionCoefficients lowPassDesign (float t, float q) noexcept
    {
        const auto n = 1 / t;
        const auto nSquared = n * n;
        const auto invQ = 1 / q;
        const auto c1 = 1 / (1 + invQ * n + nSquared);
        return { c1, c1 * 2, c1 * 2 * (1 - nSquared), c1 * (1 - invQ * n + nSquared) };
    }

    /** The framework's second-order high-pass design, likewise. */
    SectionCoefficients highPassDesign (float t, float q) noexcept
    {
        const auto n = t;
        const auto nSquared = n * n;
        const auto invQ = 1 / q;
        const auto c1 = 1 / (1 + invQ * n + nSquared);
        return { c1, c1 * -2, c1 * 2 * (nSquared - 1), c1 * (1 - invQ * n + nSquared) };
    }

    //==============================================================================
    /** Coefficients of one section per lane (b2 = b0). */
    struct LaneCoefficients
    {
        Float4 b0, b1, a1, a2;

        static LaneCoefficients of (const SectionCoefficients& c0, const SectionCoefficients& c1,
                                    const SectionCoefficients& c2, const SectionCoefficients& c3) noexcept
        {
            return { Float4::lanes (c0.b0, c1.b0, c2.b0, c3.b0), Float4::lanes (c0.b1, c1.b1, c2.b1, c3.b1),
                     Float4::lanes (c0.a1, c1.a1, c2.a1, c3.a1), Float4::lanes (c0.a2, c1.a2, c2.a2, c3.a2) };
        }
    };

    /** How each lane's state carries over to a new design (see the top of this file):
        s1' = c11 s1 + c12 s2 + c1y y,  s2' = c22 s2 + c2y y, with y the last output. */
    struct CarryOver
    {
        Float4 c11, c12, c1y, c22, c2y;
    };

    /** Delay state of one transposed-direct-form-II section per lane, and its last output. */
    struct LaneSections
    {
        Float4 s1, s2, y;

        /** One sample, in the framework's order of operations (b2 x is b0 x):
            y = b0 x + s1, s1 = (b1 x - a1 y) + s2, s2 = b2 x - a2 y. */
        Float4 process (Float4 x, const LaneCoefficients& c) noexcept
        {
            const auto b0x = c.b0 * x;
            y = b0x + s1;
            s1 = c.b1 * x - c.a1 * y + s2;
            s2 = b0x - c.a2 * y;
            return y;
        }

        void carryOver (const CarryOver& c) noexcept
        {
            s1 = c.c11 * s1 + c.c12 * s2 + c.c1y * y;
            s2 = c.c22 * s2 + c.c2y * y;
        }
    };

    using Section = DeEsserChannel::SectionState;

    LaneSections loadLanes (const Section& a, const Section& b, const Section& c, const Section& d) noexcept
    {
        return { Float4::lanes (a.s1, b.s1, c.s1, d.s1), Float4::lanes (a.s2, b.s2, c.s2, d.s2),
                 Float4::lanes (a.y, b.y, c.y, d.y) };
    }

    void storeLanes (const LaneSections& lanes, Section& a, Section& b, Section& c, Section& d) noexcept
    {
        float s1[4], s2[4], y[4];
        lanes.s1.store (s1);
        lanes.s2.store (s2);
        lanes.y.store (y);
        a = { s1[0], s2[0], y[0] };
        b = { s1[1], s2[1], y[1] };
        c = { s1[2], s2[2], y[2] };
        d = { s1[3], s2[3], y[3] };
    }

    /** The designs at a tangent, made only when it differs from the one they were made for. */
    const DeEsserChannel::Designs& designsAt (DeEsserChannel::Designs& designs, float tangent) noexcept
    {
        if (designs.tangent != tangent)
            designs = { tangent, lowPassDesign (tangent, butterworthQ),
                        highPassDesign (tangent, butterworthQ), lowPassDesign (tangent, detectorQ) };

        return designs;
    }

    //==============================================================================
    /**
        Two channels in four lanes (see the lane map at the top of this file): the crossover and
        the detector in three section steps per frame, then the envelope and the gain on lanes 1
        and 3.
    */
    class StereoLanes
    {
    public:
        StereoLanes (DeEsserChannel& leftChannel, DeEsserChannel& rightChannel,
                     const VASHORNAudioProcessor::BlockSettings& settings, bool moving) noexcept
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
            , redesignInterval (framesPerRedesignAt (settings.sampleRate))
        {
            first = loadLanes (left.lowPass1, left.highPass1, right.lowPass1, right.highPass1);
            second = loadLanes (left.lowPass2, left.highPass2, right.lowPass2, right.highPass2);
            detector = loadLanes (left.bandPass, left.bandPass, right.bandPass, right.bandPass);
            envelope = Float4::lanes (left.envelope, left.envelope, right.envelope, right.envelope);

            // Before a channel's first block its sections are silent and fit any design.
            const auto steady = settings.steadyTangent;
            const auto leftTangent = left.tangent > 0.0f ? left.tangent : steady;
            const auto rightTangent = right.tangent > 0.0f ? right.tangent : steady;
            tangents = Float4::twice (leftTangent, rightTangent);

            if (! moving)
            {
                if (leftTangent != steady || rightTangent != steady)
                {
                    redesign (Float4::broadcast (steady), prepared);
                    apply (prepared);
                }

                // Standing still, the framework's designs exactly.
                useDesigns (designsAt (left.steady, steady));
            }
        }

        /** Works out the designs for a crossover frequency per channel in Hz (at most the sample
            rate's limit, which lies below half the sample rate), to be used from the next call of
            usePrepared() on. Preparing one stretch of frames ahead lets this arithmetic run
            alongside the filters of the frames before. */
        void prepare (float leftHz, float rightHz) noexcept
        {
            // tan (pi f / fs) as the sine of the angle over the sine of its complement to a quarter
            // turn: lanes (0, 1, 2, 3) = (left, right, left's complement, right's complement), all
            // between 0 and pi/2, where the polynomial holds.
            const auto angles =
                (complementHz + complementSign * Float4::twice (leftHz, rightHz)) * radiansPerHz;
            const auto sines = angles.sine (polynomials);
            redesign (Float4::lowHalves (sines, sines) / Float4::highHalves (sines, sines), prepared);
        }

        /** Moves the sections to the designs last prepared, carrying their states over. */
        void usePrepared() noexcept { apply (prepared); }

        int framesPerRedesign() const noexcept { return redesignInterval; }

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
            Section unused;
            storeLanes (first, left.lowPass1, left.highPass1, right.lowPass1, right.highPass1);
            storeLanes (second, left.lowPass2, left.highPass2, right.lowPass2, right.highPass2);
            storeLanes (detector, unused, left.bandPass, unused, right.bandPass);

            float values[4];
            tangents.store (values);
            left.tangent = values[0];
            right.tangent = values[1];

            storeChannel (left, 0, publish);
            storeChannel (right, 2, publish);
        }

    private:
        /** New designs for all lanes, and how each lane's state carries over to them. */
        struct Redesign
        {
            LaneCoefficients crossover, detector;
            CarryOver crossoverCarry, detectorCarry;
            Float4 tangents;
        };

        /**
            Works out the designs for tangents given as (left, right, left, right), and how the
            present states carry over to them. Lanes (0, 1, 2, 3) are worked out as (left
            crossover, right crossover, left detector, right detector), and each is then spread
            over the lanes of its section step.
        */
        void redesign (Float4 newTangents, Redesign& out) const noexcept
        {
            const auto g = newTangents;
            const auto gg = g * g;
            const auto bigD = one + g * (g + dampings);
            const auto d = one / bigD;
            const auto lowPassB0 = gg * d;
            const auto a1 = d * (gg + gg - two);
            const auto a2 = d * ((one + gg) - g * dampings);

            // The carry-over, for the low-pass form on all four lanes and the high-pass form on
            // the crossover's (lanes 0 and 1).
            const auto old = tangents;
            const auto ratio = g / old;
            const auto delta = ratio - one;
            const auto gk = g * dampings;
            const auto scale = (one + old * (old + dampings)) * d; // D / D'
            const auto c11 = ratio * scale;
            const auto lowPassC12 = c11 * delta;
            const auto lowPassC1y = delta * (delta - gk) * d;
            const auto lowPassC22 = c11 * ratio;
            const auto lowPassC2y = delta * ((ratio + one) - gk) * d;
            const auto step = old - g; // -(g' - g)
            const auto highPassC12 = delta * scale;
            const auto highPassC1y = step * (dampings - step) * d;
            const auto highPassC2y = step * ((g + old) - dampings) * d;

            // (0, 0, 1, 1) and (2, 2, 3, 3) of a vector.
            const auto crossoverLanes = [] (Float4 v) { return Float4::interleaveLow (v, v); };
            const auto detectorLanes = [] (Float4 v) { return Float4::interleaveHigh (v, v); };

            // The crossover's lanes alternate low-pass and high-pass.
            const auto alternate = [this, crossoverLanes] (Float4 lowPass, Float4 highPass)
            { return Float4::select (highLanes, crossoverLanes (highPass), crossoverLanes (lowPass)); };

            const auto crossoverB0 = alternate (lowPassB0, d);
            const auto detectorB0 = detectorLanes (lowPassB0);

            // Written member by member: a whole Redesign returned and copied costs a block copy.
            out.crossover = { crossoverB0, crossoverB0 * lowHighB1, crossoverLanes (a1),
                              crossoverLanes (a2) };
            out.detector = { detectorB0, detectorB0 + detectorB0, detectorLanes (a1), detectorLanes (a2) };
            out.crossoverCarry = { crossoverLanes (c11), alternate (lowPassC12, highPassC12),
                                   alternate (lowPassC1y, highPassC1y), alternate (lowPassC22, scale),
                                   alternate (lowPassC2y, highPassC2y) };
            out.detectorCarry = { detectorLanes (c11), detectorLanes (lowPassC12), detectorLanes (lowPassC1y),
                                  detectorLanes (lowPassC22), detectorLanes (lowPassC2y) };
            out.tangents = g;
        }

        void apply (const Redesign& redesign) noexcept
        {
            crossover = redesign.crossover;
            bandPassDetector = redesign.detector;
            first.carryOver (redesign.crossoverCarry);
            second.carryOver (redesign.crossoverCarry);
            detector.carryOver (redesign.detectorCarry);
            tangents = redesign.tangents;
        }

        void useDesigns (const DeEsserChannel::Designs& designs) noexcept
        {
            crossover =
                LaneCoefficients::of (designs.lowPass, designs.highPass, designs.lowPass, designs.highPass);
            bandPassDetector =
                LaneCoefficients::of (designs.detector, designs.detector, designs.detector, designs.detector);
        }

        /** Runs the crossover and the detector for one frame, given as (left, left, right,
            right), and moves the envelope on; returns the bands as (left low, left high, right
            low, right high). */
        template <bool listensToBandPass>
        Float4 filterAndFollow (Float4 input) noexcept
        {
            const auto bands = second.process (first.process (input, crossover), crossover);
            const auto detected = detector.process (bands, bandPassDetector);

            // Lanes 1 and 3: the high bands, or the "Bandpass" detector's view of them.
            const auto heard = listensToBandPass ? detected * gainOfDetector : bands;

            // Mean-square envelope with separate attack and release.
            const auto power = heard * heard;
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
        const Float4 two = Float4::broadcast (2.0f);
        const Float4 gainOfDetector = Float4::broadcast (detectorGain);

        // For redesigns: the dampings 1/Q of (left crossover, right crossover, left detector,
        // right detector); b1 = 2 b0 for a low-pass and -2 b0 for a high-pass; pi / fs in radians
        // per Hz; and (0, 0, fs/2, fs/2) in Hz with signs (+, +, -, -) to turn (fL, fR, fL, fR)
        // into (fL, fR, fs/2 - fL, fs/2 - fR).
        const Float4 dampings =
            Float4::lanes (1 / butterworthQ, 1 / butterworthQ, 1 / detectorQ, 1 / detectorQ);
        const Float4 lowHighB1 = Float4::lanes (2.0f, -2.0f, 2.0f, -2.0f);
        const Float4 radiansPerHz, complementHz;
        const Float4 complementSign = Float4::lanes (1.0f, 1.0f, -1.0f, -1.0f);

        // All bits set in lanes 1 and 3, where the high bands are.
        const Float4 highLanes =
            Float4::greaterThan (Float4::lanes (0.0f, 1.0f, 0.0f, 1.0f), Float4::broadcast (0.5f));

        LaneSections first, second, detector;
        LaneCoefficients crossover, bandPassDetector;
        Float4 tangents; // (left, right, left, right): what the sections are designed for
        Redesign prepared;
        const int redesignInterval;
        Float4 envelope, gain = Float4::broadcast (1.0f), gainLog2 = Float4::broadcast (0.0f);
    };

    //==============================================================================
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

        /** The value midway through frames [begin, end): frame i takes the value after i + 1
            steps. */
        float midway (int begin, int end) const noexcept
        {
            return 0.5f * (afterSteps (begin + 1) + afterSteps (end));
        }

        /** True when frames from `frame` on all take the target. */
        bool arrivedBy (int frame) const noexcept { return frame + 1 >= stepsLeft; }

    private:
        float start, target;
        int stepsLeft;
        float stepHz, limitHz;
    };

// On x86-64 Linux the sample loop is built twice, for the baseline instruction set and for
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

    /**
        The sample loop of one pair of channels, the only one: in either detector mode, moving or
        standing, in stereo or alone. While the crossover moves (ramps not null) it is redesigned
        every framesPerRedesignAt (fs) frames, to each channel's ramp value midway through them
        (never more than half of those frames' steps from any frame's own value), until both
        channels have arrived.
    */
    template <bool listensToBandPass>
    VASHORN_SAMPLE_LOOP void runPair (DeEsserChannel& leftChannel, DeEsserChannel& rightChannel,
                                      float* leftSamples, float* rightSamples,
                                      const VASHORNAudioProcessor::BlockSettings& settings,
                                      const RampStretch* leftRamp, const RampStretch* rightRamp) noexcept
    {
        const auto numSamples = settings.numSamples;
        StereoLanes lanes (leftChannel, rightChannel, settings, leftRamp != nullptr);

        // A channel processed alone: its partner's lanes run on silence, which stays silence.
        float silence[2] = {};
        auto* rightOrSilence = rightSamples != nullptr ? rightSamples : silence;
        const auto rightIndexMask = rightSamples != nullptr ? -1 : 1;
        const auto right = [rightOrSilence, rightIndexMask] (int i) -> float&
        { return rightOrSilence[i & rightIndexMask]; };

        const auto interval = lanes.framesPerRedesign();
        auto moving = leftRamp != nullptr;

        const auto prepareFrom = [&] (int begin)
        {
            const auto end = std::min (numSamples, begin + interval);
            lanes.prepare (leftRamp->midway (begin, end), rightRamp->midway (begin, end));
        };

        if (moving)
            prepareFrom (0);

        for (auto i = 0; i < numSamples;)
        {
            auto end = numSamples;

            if (moving)
            {
                lanes.usePrepared();
                moving = ! (leftRamp->arrivedBy (i) && rightRamp->arrivedBy (i));

                if (moving)
                {
                    end = std::min (numSamples, i + interval);

                    if (end < numSamples)
                        prepareFrom (end);
                }
            }

            for (; i + 1 < end; i += 2)
                lanes.processTwoFrames<listensToBandPass> (leftSamples[i], right (i), leftSamples[i + 1],
                                                           right (i + 1));

            if (i < end)
            {
                lanes.processFrame<listensToBandPass> (leftSamples[i], right (i));
                ++i;
            }
        }

        // A block of no samples leaves the published reductions as they were.
        lanes.store (numSamples > 0);
    }
} // namespace

//==============================================================================
DeEsserChannel::DeEsserChannel (DeEsserChannel&& other) noexcept
    : lowPass1 (other.lowPass1)
    , highPass1 (other.highPass1)
    , lowPass2 (other.lowPass2)
    , highPass2 (other.highPass2)
    , bandPass (other.bandPass)
    , envelope (other.envelope)
    , gainReductionDb (other.gainReductionDb.load (std::memory_order_relaxed))
    , tangent (other.tangent)
    , steady (other.steady)
{
}

DeEsserChannel& DeEsserChannel::operator= (DeEsserChannel&& other) noexcept
{
    lowPass1 = other.lowPass1;
    highPass1 = other.highPass1;
    lowPass2 = other.lowPass2;
    highPass2 = other.highPass2;
    bandPass = other.bandPass;
    envelope = other.envelope;
    gainReductionDb.store (other.gainReductionDb.load (std::memory_order_relaxed), std::memory_order_relaxed);
    tangent = other.tangent;
    steady = other.steady;
    return *this;
}

void DeEsserChannel::reset()
{
    lowPass1 = highPass1 = lowPass2 = highPass2 = bandPass = {};
    envelope = 0.0f;
    gainReductionDb.store (0.0f, std::memory_order_relaxed);

    // The sample rate may have changed: silent sections fit whatever comes first.
    tangent = 0.0f;
    steady = {};
}

void DeEsserChannel::processPair (DeEsserChannel& left, DeEsserChannel& right, float* leftSamples,
                                  float* rightSamples, const VASHORNAudioProcessor::BlockSettings& settings,
                                  const FrequencyRamp* leftRamp, const FrequencyRamp* rightRamp) noexcept
{
    sanitiseBlock (leftSamples, settings.numSamples);

    if (rightSamples != nullptr)
        sanitiseBlock (rightSamples, settings.numSamples);

    const auto moving = leftRamp != nullptr;

    // A channel processed alone lends its partner's lanes its own ramp.
    const RampStretch leftStretch (moving ? *leftRamp : FrequencyRamp(), settings.maxCrossoverHz);
    const auto rightStretch =
        moving && rightSamples != nullptr ? RampStretch (*rightRamp, settings.maxCrossoverHz) : leftStretch;

    const auto run =
        settings.detector == VASHORNAudioProcessor::DetectorMode::bandPass ? runPair<true> : runPair<false>;
    run (left, right, leftSamples, rightSamples, settings, moving ? &leftStretch : nullptr,
         moving ? &rightStretch : nullptr);
}
