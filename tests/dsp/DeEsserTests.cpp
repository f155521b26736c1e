/*
 * Runs a complete processor on tones, silence and unusual block sizes or channel layouts, then
 * compares the output and the detector state with values worked out separately. A test prepares a
 * processor and sets its parameters; where the crossover has to hold from the first sample it
 * calls prepareToPlay again, since a frequency change otherwise ramps in. The state read
 * afterwards is what the last block left behind. crossoverResponses supplies the theory for the
 * steady-tone test, while the other tests lean on exact equality or on the summed bands having a
 * flat level.
 */
#include "TestHelpers.h"

#include <complex>
#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
    /** Complex responses of the two bands of the fourth-order Linkwitz-Riley crossover at a
        frequency, both in Hz: each the square of a second-order Butterworth section, evaluated on
        the pre-warped analogue prototype that the bilinear design maps onto the unit circle. */
    struct BandResponses
    {
        // Kept complex because the bands are added later. At the crossover s is j, the denominator
        // is j times sqrt 2, and both bands come out as -0.5: 6 dB down each, yet their sum has
        // magnitude 1.
        std::complex<double> low, high;
    };

    BandResponses crossoverResponses (double frequencyHz, double crossoverHz, double sampleRate)
    {
        // The ratio of tangents is 1 at the crossover whatever the sample rate. Both frequencies
        // must lie below half the sample rate, where the tangent is positive and finite.
        const auto s = std::complex<double> (0.0, std::tan (pi * frequencyHz / sampleRate)
                                                      / std::tan (pi * crossoverHz / sampleRate));
        const auto denominator = s * s + std::sqrt (2.0) * s + 1.0;
        const auto butterworthLow = 1.0 / denominator;
        const auto butterworthHigh = s * s / denominator;
        return { butterworthLow * butterworthLow, butterworthHigh * butterworthHigh };
    }

    bool allFinite (const std::vector<float>& x)
    {
        return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
    }
} // namespace

TEST (DeEsser, SilenceStaysSilentWithNoReduction)
{
    auto processor = makePreparedProcessor (48000.0, 512);
    const auto output = process (
        *processor, [] (int) { return 0.0f; }, 4096, 512);

    EXPECT_TRUE (std::all_of (output.begin(), output.end(), [] (float v) { return v == 0.0f; }));
    // Exact zero is required, not just a small value: silence must leave no residue in the
    // envelope.
    EXPECT_EQ (processor->channels[0].envelope, 0.0f);
    EXPECT_EQ (processor->channels[0].gainReductionDb.load(), 0.0f);
    EXPECT_EQ (processor->getFirstChannelGainReductionDb(), 0.0f);
    EXPECT_FALSE (processor->signalPresent.load());
}

TEST (DeEsser, RatioOneIsTheSameAsNoReduction)
{
    // Far above the threshold at 1:1, and well below it at 50:1: both outputs are low + high.
    const auto signal = sine (9000.0, 48000.0, 0.2f);

    auto ratioOne = makePreparedProcessor (48000.0, 512);
    // At 1:1 the slope 1 - 1/ratio is 0, so the excess over the threshold is multiplied away
    // however large it is.
    setParameter (*ratioOne, "ratio", 1.0f);
    setParameter (*ratioOne, "threshold", -80.0f);

    auto belowThreshold = makePreparedProcessor (48000.0, 512);
    setParameter (*belowThreshold, "ratio", 50.0f);
    // The tone's RMS is 0.2 / sqrt 2, about -17 dB, which is 7 dB under this threshold.
    setParameter (*belowThreshold, "threshold", -10.0f);

    EXPECT_EQ (process (*ratioOne, signal, 8192, 512), process (*belowThreshold, signal, 8192, 512));
    EXPECT_EQ (ratioOne->channels[0].gainReductionDb.load(), 0.0f);
    // Shows that the detector did hear the tone, so the zero reduction comes from the ratio and
    // not from an idle detector.
    EXPECT_GT (ratioOne->channels[0].envelope, 0.0f);
}

TEST (DeEsser, SummedBandsHaveAFlatMagnitudeWithEitherDetector)
{
    constexpr double fs = 48000.0;

    // The filter mode may only change what the detector hears. Each mode is paired with low and
    // high crossovers to show that the audio path stays the same.
    for (const auto& [crossover, filterMode] :
         { std::pair { 1000.0f, 0.0f }, std::pair { 6000.0f, 1.0f }, std::pair { 12000.0f, 0.0f },
           std::pair { 20000.0f, 1.0f }, std::pair { 6000.0f, 0.0f }, std::pair { 12000.0f, 1.0f } })
    {
        for (const auto frequency : { 100, 250, 700, 1000, 2000, 4000, 6000, 9000, 12000, 15000, 18000 })
        {
            SCOPED_TRACE (juce::String (frequency) + " Hz through a crossover at " + juce::String (crossover)
                          + ", filter mode " + juce::String (filterMode));
            auto processor = makePreparedProcessor (fs, 512);
            // A tone of amplitude 0.1 has an RMS of about -23 dB, 13 dB below the threshold, so no
            // gain change disturbs the sum of the bands.
            setParameter (*processor, "threshold", -10.0f);
            setParameter (*processor, "filterMode", filterMode);
            setParameter (*processor, "frequency", crossover);
            processor->prepareToPlay (fs, 512); // start at the crossover without a ramp

            const auto signal = sine (frequency, fs, 0.1f);
            const auto output = process (*processor, signal, 96000, 512);

            std::vector<float> input (96000);
            for (auto i = 0; i < 96000; ++i)
                input[static_cast<size_t> (i)] = signal (i);

            // One second, a whole number of periods, after a second of settling.
            const auto gainDb = toDb (rms (output, 48000, 96000) / rms (input, 48000, 96000));
            EXPECT_NEAR (gainDb, 0.0, 0.05);
        }
    }
}

// Predicts the reduction from the filter theory alone. In the first case the tone's RMS is about
// -9.0 dB and the high band passes nearly all of it, so it lies 31.0 dB over the threshold of -40
// dB; at 4:1 three quarters of that, about 23.2 dB, is taken off.
TEST (DeEsser, SteadyToneSettlesAtTheHardKneeReduction)
{
    constexpr double fs = 48000.0;

    struct ToneCase
    {
        float ratio, thresholdDb, amplitude;
        double toneHz, crossoverHz;
    };

    const ToneCase cases[] = {
        { 4.0f, -40.0f, 0.5f, 15000.0, 3000.0 },  { 4.0f, -30.0f, 0.1f, 12000.0, 6000.0 },
        { 2.0f, -25.0f, 0.8f, 10000.0, 4000.0 },  { 10.0f, -60.0f, 0.05f, 16000.0, 5000.0 },
        { 50.0f, -45.0f, 0.3f, 14000.0, 7000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("ratio " + juce::String (c.ratio) + ", threshold " + juce::String (c.thresholdDb));
        auto processor = makePreparedProcessor (fs, 480);
        setParameter (*processor, "ratio", c.ratio);
        setParameter (*processor, "threshold", c.thresholdDb);
        setParameter (*processor, "frequency", static_cast<float> (c.crossoverHz));
        // Equal, slow ballistics make the envelope the plain mean square of the tone.
        setParameter (*processor, "attack", 20.0f);
        setParameter (*processor, "release", 20.0f);
        setParameter (*processor, "filterMode", 1.0f); // the detector hears the whole high band
        // Prepared again after the parameters are set, so that the crossover used by the formula
        // applies from the first sample.
        processor->prepareToPlay (fs, 480);

        const auto output = process (*processor, sine (c.toneHz, fs, c.amplitude), 48000, 480);

        const auto bands = crossoverResponses (c.toneHz, c.crossoverHz, fs);
        const auto toneRms = c.amplitude / std::sqrt (2.0);
        const auto highBandLevelDb = toDb (toneRms * std::abs (bands.high));
        // The formula for the reduction holds only above the threshold. Below it the product would
        // turn negative, while a hard knee reduces by nothing.
        ASSERT_GT (highBandLevelDb, c.thresholdDb);
        const auto expectedReductionDb = (1.0 - 1.0 / c.ratio) * (highBandLevelDb - c.thresholdDb);

        // The processor reports reduction as a gain in dB, zero or negative, hence the minus sign.
        EXPECT_NEAR (processor->channels[0].gainReductionDb.load(), -expectedReductionDb, 0.05);
        EXPECT_NEAR (processor->channels[1].gainReductionDb.load(), -expectedReductionDb, 0.05);
        EXPECT_EQ (processor->getFirstChannelGainReductionDb(),
                   processor->channels[0].gainReductionDb.load());

        // The output is the reduced high band summed with the untouched low band.
        const auto gain = std::pow (10.0, -expectedReductionDb / 20.0);
        // The two bands are in phase at any frequency, since s to the fourth is real and positive,
        // so the low band's leakage adds to the reduced high band. In the first case this gives
        // about -32.2 dB.
        const auto expectedOutputDb = toDb (toneRms * std::abs (gain * bands.high + bands.low));
        // The first half second is left out because the envelope is still settling there.
        EXPECT_NEAR (toDb (rms (output, 24000, 48000)), expectedOutputDb, 0.05);
    }
}

TEST (DeEsser, BypassLeavesTheAudioAndSignalFlagAlone)
{
    auto processor = makePreparedProcessor (48000.0, 512);
    // A loud tone first raises the signal flag and the reduction, so that what bypass resets and
    // what it leaves can be told apart.
    process (*processor, sine (10000.0, 48000.0, 0.5f), 4096, 512);
    ASSERT_TRUE (processor->signalPresent.load());
    ASSERT_LT (processor->channels[1].gainReductionDb.load(), -1.0f);

    setParameter (*processor, "bypass", 1.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    // A fixed seed repeats the same noise in each run. Its peaks stay within 5.0e-7, a thousandth
    // of the amplitude that SignalPresentFollowsTheRmsOfChannelZero expects to count as no signal,
    // so a flag recomputed from this block would drop.
    juce::Random random (7);
    for (auto ch = 0; ch < 2; ++ch)
        for (auto i = 0; i < 512; ++i)
            buffer.setSample (ch, i, (random.nextFloat() - 0.5f) * 1.0e-6f);

    // processBlock works in place, so the comparison needs its own copy of the samples.
    juce::AudioBuffer<float> original (buffer);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    for (auto ch = 0; ch < 2; ++ch)
        for (auto i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));

    // The reduction readings go to zero at once under bypass instead of keeping the tone's last
    // value.
    EXPECT_EQ (processor->channels[0].gainReductionDb.load(), 0.0f);
    EXPECT_EQ (processor->channels[1].gainReductionDb.load(), 0.0f);
    EXPECT_EQ (processor->getFirstChannelGainReductionDb(), 0.0f);
    EXPECT_TRUE (processor->signalPresent.load());
}

TEST (DeEsser, ZeroLengthBlockProcessesNothing)
{
    auto processor = makePreparedProcessor (48000.0, 512);
    process (*processor, sine (10000.0, 48000.0, 0.5f), 2048, 512);
    ASSERT_TRUE (processor->signalPresent.load());
    const auto envelope = processor->channels[0].envelope;

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    processor->processBlock (empty, midi);

    // Unlike bypass, an empty block clears the flag. The envelope must keep its value, so that the
    // next real block carries on from where the sound stopped.
    EXPECT_FALSE (processor->signalPresent.load());
    EXPECT_EQ (processor->channels[0].envelope, envelope);
}

TEST (DeEsser, SignalPresentFollowsTheRmsOfChannelZero)
{
    // The RMS values are about -69 dB and -43 dB, and the flag's limit lies somewhere between
    // them. At 1000 Hz a block of 480 samples holds ten whole periods, so the level does not vary
    // from block to block.
    for (const auto& [amplitude, expected] : { std::pair { 0.0005f, false }, std::pair { 0.01f, true } })
    {
        auto processor = makePreparedProcessor (48000.0, 480);
        process (*processor, sine (1000.0, 48000.0, amplitude), 4800, 480);
        EXPECT_EQ (processor->signalPresent.load(), expected) << amplitude;
    }
}

TEST (DeEsser, FrequencyRampLastsFiftyMillisecondsOfChannelSamples)
{
    auto processor = makePreparedProcessor (48000.0, 512);
    ASSERT_EQ (processor->frequencySmoother.getCurrentValue(), 12000.0f);

    setParameter (*processor, "frequency", 6000.0f);
    // Fifty milliseconds at 48000 Hz are 2400 steps of -2.5 Hz. After one stereo block the value
    // is 12000 - 2560 = 9440 Hz, after two it is 6880 Hz.
    const auto step = (6000.0f - 12000.0f) / 2400.0f;
    const auto silence = [] (int) { return 0.0f; };

    // Stereo blocks of 512 frames consume 1024 of the 2400 steps each.
    process (*processor, silence, 512, 512);
    EXPECT_TRUE (processor->frequencySmoother.isSmoothing());
    EXPECT_NEAR (processor->frequencySmoother.getCurrentValue(), 12000.0f + 1024.0f * step, 0.05f);

    // The same target again neither restarts nor alters the ramp.
    setParameter (*processor, "frequency", 6000.0f);
    process (*processor, silence, 512, 512);
    EXPECT_TRUE (processor->frequencySmoother.isSmoothing());
    EXPECT_NEAR (processor->frequencySmoother.getCurrentValue(), 12000.0f + 2048.0f * step, 0.05f);

    // Only 352 steps remain for this block's 1024, so the ramp ends inside it and must rest
    // exactly on the target.
    process (*processor, silence, 512, 512);
    EXPECT_FALSE (processor->frequencySmoother.isSmoothing());
    EXPECT_EQ (processor->frequencySmoother.getCurrentValue(), 6000.0f);
}

TEST (DeEsser, ChannelStatesFollowTheInputCount)
{
    using Set = juce::AudioChannelSet;

    struct CountCase
    {
        Set in, out;
        size_t states;
    };

    // Mono still gets two states, so the count follows the inputs only above two.
    for (const auto& c :
         { CountCase { Set::mono(), Set::mono(), 2 }, CountCase { Set::stereo(), Set::stereo(), 2 },
           CountCase { Set::createLCR(), Set::createLCR(), 3 } })
    {
        AnyLayoutProcessor processor;
        // The layout has to be in place before prepareToPlay, so that the states are counted for
        // the layout under test.
        ASSERT_TRUE (setLayout (processor, c.in, c.out));
        processor.prepareToPlay (44100.0, 256);
        EXPECT_EQ (processor.channels.size(), c.states) << c.in.getDescription();
    }
}

TEST (DeEsser, OutputsBeyondTheInputsAreCleared)
{
    AnyLayoutProcessor processor;
    ASSERT_TRUE (setLayout (processor, juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo()));
    processor.prepareToPlay (48000.0, 64);

    for (const auto bypassed : { 0.0f, 1.0f })
    {
        setParameter (processor, "bypass", bypassed);
        juce::AudioBuffer<float> buffer (2, 64);
        // Channel 1 has no input behind it. Filling it with 0.5 stands for stale data in a host's
        // buffer, which must not be heard with bypass off or on.
        for (auto i = 0; i < 64; ++i)
            buffer.setSample (1, i, 0.5f);

        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        EXPECT_EQ (buffer.getMagnitude (1, 0, 64), 0.0f) << "bypass " << bypassed;
    }
}

TEST (DeEsser, EverySampleRateGivesStableFiltersAtTheTopFrequency)
{
    // At the lower rates 20000 Hz lies above half the sample rate, 4000 Hz at a rate of 8000 Hz
    // for instance, where a bilinear design used directly would break down.
    for (const auto fs : { 8000.0, 11025.0, 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (fs);
        auto processor = makePreparedProcessor (fs, 256);
        setParameter (*processor, "frequency", 20000.0f);
        setParameter (*processor, "threshold", -10.0f);
        processor->prepareToPlay (fs, 256);

        // Tying the tone to the rate keeps it at eight samples per period and below half the rate
        // in every case.
        const auto signal = sine (fs / 8.0, fs, 0.1f);
        const auto output = process (*processor, signal, static_cast<int> (fs), 256);
        // Stops here on NaN or infinity, since a level computed from such samples would say
        // nothing.
        ASSERT_TRUE (allFinite (output));

        // Still the all-pass sum: the tone's level passes unchanged.
        EXPECT_NEAR (toDb (rms (output, output.size() / 2, output.size()) / (0.1 / std::sqrt (2.0))), 0.0,
                     0.05);
    }
}
