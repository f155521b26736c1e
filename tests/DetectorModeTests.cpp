#include "TestHelpers.h"
#include "TestSignals.h"

#include <complex>
#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
    constexpr double fs = 48000.0;
    constexpr float crossoverHz = 6000.0f;
    constexpr float ratio = 4.0f;
    constexpr float thresholdDb = -60.0f;
    constexpr float toneAmplitude = 0.5f;

    /** Analogue prototypes evaluated at the pre-warped frequency, as the bilinear designs are. */
    std::complex<double> normalisedFrequency (double frequencyHz)
    {
        return { 0.0, std::tan (pi * frequencyHz / fs) / std::tan (pi * crossoverHz / fs) };
    }

    double highBandGainDb (double frequencyHz)
    {
        const auto s = normalisedFrequency (frequencyHz);
        const auto butterworth = s * s / (s * s + std::sqrt (2.0) * s + 1.0);
        return toDb (std::abs (butterworth * butterworth));
    }

    double oneOctaveBandPassGainDb (double frequencyHz)
    {
        const auto q = std::sqrt (2.0);
        const auto s = normalisedFrequency (frequencyHz);
        return toDb (std::abs ((s / q) / (s * s + s / q + 1.0)));
    }

    /** The published reduction (dB, positive) that a steady tone settles at in one mode. */
    float settledReductionDb (double toneHz, float filterMode)
    {
        auto processor = makePreparedProcessor (fs, 480);
        setParameter (*processor, "frequency", crossoverHz);
        setParameter (*processor, "ratio", ratio);
        setParameter (*processor, "threshold", thresholdDb);
        setParameter (*processor, "attack", 20.0f);
        setParameter (*processor, "release", 20.0f);
        setParameter (*processor, "filterMode", filterMode);
        processor->prepareToPlay (fs, 480);

        process (*processor, sine (toneHz, fs, toneAmplitude), 48000, 480);
        return -processor->channels[0].gainReductionDb.load();
    }

    constexpr float bandpass = 0.0f, highpass = 1.0f;
} // namespace

TEST (DetectorModes, BandPassHearsTheCrossoverFrequencyFullyAndHighTonesLess)
{
    const auto slope = 1.0 - 1.0 / ratio;

    for (const auto toneHz : { 6000.0, 16000.0, 9000.0 })
    {
        SCOPED_TRACE (toneHz);
        const auto highBand = settledReductionDb (toneHz, highpass);
        const auto bandPass = settledReductionDb (toneHz, bandpass);

        EXPECT_GT (highBand, 1.0f);
        EXPECT_GT (bandPass, 1.0f);

        // Both detectors are above the threshold, so the reductions differ by S dB per dB of
        // difference between what the two filters let through.
        const auto expectedDifference = slope * (highBandGainDb (toneHz) - oneOctaveBandPassGainDb (toneHz));
        EXPECT_NEAR (highBand - bandPass, expectedDifference, 0.1);
    }

    // At the crossover frequency the band-pass passes 0 dB and the high band is 6 dB down; far
    // above it the band-pass falls away.
    EXPECT_NEAR (settledReductionDb (6000.0, bandpass) - settledReductionDb (6000.0, highpass), slope * 6.02,
                 0.1);
    EXPECT_GT (settledReductionDb (16000.0, highpass) - settledReductionDb (16000.0, bandpass), 5.0f);
}

TEST (DetectorModes, TheBandPassKeepsListeningWhileTheHighBandIsHeard)
{
    const auto input = test_signals::speechLike (fs, 48000, 3);
    const auto signal = [&input] (int n) { return input[static_cast<size_t> (n)]; };

    auto runningAllAlong = makePreparedProcessor (fs, 512);
    auto switchedLate = makePreparedProcessor (fs, 512);
    setParameter (*switchedLate, "filterMode", highpass);

    process (*runningAllAlong, signal, 24064, 512);
    process (*switchedLate, signal, 24064, 512);

    // The first block after the switch starts from the band-pass state it would have had anyway.
    setParameter (*switchedLate, "filterMode", bandpass);
    const auto next = [&input] (int n) { return input[static_cast<size_t> (n + 24064)]; };
    process (*runningAllAlong, next, 1, 1);
    process (*switchedLate, next, 1, 1);

    for (auto ch = 0; ch < 2; ++ch)
    {
        const auto& expected = runningAllAlong->channels[static_cast<size_t> (ch)].bandPass;
        const auto& switched = switchedLate->channels[static_cast<size_t> (ch)].bandPass;
        ASSERT_NE (expected.band, 0.0f);
        EXPECT_EQ (switched.band, expected.band);
        EXPECT_EQ (switched.low, expected.low);
        EXPECT_EQ (switched.high, expected.high);
    }
}

TEST (DetectorModes, SwitchingDuringASibilantBurstCausesNoJump)
{
    // Steady sibilant-like hiss: noise tilted up 12 dB per octave.
    constexpr int blockSize = 256, length = 200 * blockSize;
    std::vector<float> hiss (length);
    test_signals::Noise noise (11);
    auto previous = 0.0f;
    for (auto& x : hiss)
    {
        const auto white = noise.next();
        x = 0.25f * (white - previous);
        previous = white;
    }

    auto largestStep = [] (const std::vector<float>& x, size_t from)
    {
        auto step = 0.0f;
        for (auto i = from + 1; i < x.size(); ++i)
            step = std::max (step, std::abs (x[i] - x[i - 1]));
        return step;
    };

    auto processor = makePreparedProcessor (fs, blockSize);
    setParameter (*processor, "frequency", crossoverHz);
    setParameter (*processor, "threshold", -50.0f);
    processor->prepareToPlay (fs, blockSize);

    std::vector<float> output;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (auto start = 0, block = 0; start < length; start += blockSize, ++block)
    {
        // Flip the mode every 40 blocks (about 0.2 s), from the middle of the burst on.
        if (block >= 40 && block % 40 == 0)
            setParameter (*processor, "filterMode", (block / 40) % 2 == 1 ? highpass : bandpass);

        for (auto ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, hiss.data() + start, blockSize);

        processor->processBlock (buffer, midi);
        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        ASSERT_LT (processor->channels[0].gainReductionDb.load(), -1.0f);
    }

    EXPECT_LE (largestStep (output, blockSize * 40), largestStep (hiss, 0));
}
