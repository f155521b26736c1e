#include "TestHelpers.h"
#include "TestSignals.h"

#include <complex>
#include <gtest/gtest.h>
#include <iostream>

using namespace testing_helpers;

namespace
{
    constexpr double fs = 48000.0;
    constexpr float crossoverHz = 6000.0f;
    constexpr float bandpass = 0.0f, highpass = 1.0f;

    /** The two detectors' responses in dB at a frequency, both in Hz, for a crossover frequency:
        the analogue prototypes at the pre-warped frequency, as the bilinear designs realise them.
        "Highpass" hears the crossover's high band, the square of a Butterworth high-pass;
        "Bandpass" hears the high band through a second-order low-pass at the crossover frequency
        with Q = sqrt 2, scaled by sqrt 2. */
    double detectorResponseDb (float filterMode, double frequencyHz, double crossover, double sampleRate)
    {
        const auto s = std::complex<double> (0.0, std::tan (pi * frequencyHz / sampleRate)
                                                      / std::tan (pi * crossover / sampleRate));
        const auto butterworthHigh = s * s / (s * s + std::sqrt (2.0) * s + 1.0);
        const auto highBand = butterworthHigh * butterworthHigh;

        if (filterMode == highpass)
            return toDb (std::abs (highBand));

        const auto lowPass = 1.0 / (s * s + s / std::sqrt (2.0) + 1.0);
        return toDb (std::sqrt (2.0) * std::abs (highBand * lowPass));
    }

    /** What a detector hears of a steady tone, in dB relative to the tone, read from the
        reduction the tone settles at: above the threshold T the reduction is S (L - T) dB for a
        detector level of L dB. Slow, equal ballistics make the envelope the plain mean square. */
    double heardDb (double sampleRate, float crossover, double toneHz, float filterMode)
    {
        constexpr float thresholdDb = -80.0f, ratio = 2.0f, amplitude = 0.5f;
        auto processor = makePreparedProcessor (sampleRate, 512);
        setParameter (*processor, "frequency", crossover);
        setParameter (*processor, "ratio", ratio);
        setParameter (*processor, "threshold", thresholdDb);
        setParameter (*processor, "attack", 100.0f);
        setParameter (*processor, "release", 100.0f);
        setParameter (*processor, "filterMode", filterMode);
        processor->prepareToPlay (sampleRate, 512);

        process (*processor, sine (toneHz, sampleRate, amplitude), static_cast<int> (sampleRate), 512);
        const auto reductionDb = -processor->channels[0].gainReductionDb.load();
        const auto levelDb = reductionDb / (1.0 - 1.0 / ratio) + thresholdDb;
        return levelDb - toDb (amplitude / std::sqrt (2.0));
    }
} // namespace

TEST (DetectorModes, BandpassHearsTheBandAroundTheFrequencyAndLittleElse)
{
    struct Case
    {
        double sampleRate;
        float crossover;
    };

    for (const auto& c : { Case { 48000.0, 4000.0f }, Case { 44100.0, 5500.0f }, Case { 96000.0, 12000.0f },
                           Case { 22050.0, 2000.0f }, Case { 8000.0, 1000.0f } })
    {
        struct Tone
        {
            double multiple, mostDb, leastDb; // frequency as a multiple of the crossover's; limits
        };

        // Limits relative to what is heard at the crossover frequency, which is 0 dB within 0.5.
        const Tone tones[] = {
            { 1.0, 0.5, -0.5 }, { 0.5, -18.0, -200.0 }, { 0.25, -40.0, -200.0 }, { 4.0, -12.0, -200.0 }
        };
        const auto atFrequency = heardDb (c.sampleRate, c.crossover, c.crossover, bandpass);

        for (const auto& tone : tones)
        {
            const auto toneHz = tone.multiple * c.crossover;

            if (toneHz >= c.sampleRate / 2)
                continue;

            SCOPED_TRACE (juce::String (toneHz) + " Hz tone, crossover " + juce::String (c.crossover)
                          + " Hz at " + juce::String (c.sampleRate) + " Hz");
            // Below the threshold nothing is reduced, and all the reading says is that the
            // detector heard no more than the threshold: then only the limits are checked.
            const auto heard = heardDb (c.sampleRate, c.crossover, toneHz, bandpass);
            const auto expected = detectorResponseDb (bandpass, toneHz, c.crossover, c.sampleRate);
            if (expected > -60.0)
            {
                EXPECT_NEAR (heard, expected, 0.1);
            }

            const auto relative = tone.multiple == 1.0 ? heard : heard - atFrequency;
            EXPECT_LE (relative, tone.mostDb);
            EXPECT_GE (relative, tone.leastDb);
            std::cout << "Bandpass detector at " << tone.multiple << " x " << c.crossover << " Hz ("
                      << c.sampleRate << " Hz): " << heard << " dB\n";
        }

        // "Highpass" hears the whole high band: 6 dB down at the frequency, about 0 dB above.
        for (const auto multiple : { 1.0, 1.8 })
        {
            const auto toneHz = multiple * c.crossover;
            SCOPED_TRACE ("Highpass, " + juce::String (toneHz) + " Hz tone at "
                          + juce::String (c.sampleRate));
            EXPECT_NEAR (heardDb (c.sampleRate, c.crossover, toneHz, highpass),
                         detectorResponseDb (highpass, toneHz, c.crossover, c.sampleRate), 0.1);
        }
    }
}

TEST (DetectorModes, TheBandpassDetectorKeepsListeningWhileTheHighBandIsHeard)
{
    const auto input = test_signals::speechLike (fs, 48000, 3);
    const auto signal = [&input] (int n) { return input[static_cast<size_t> (n)]; };

    auto runningAllAlong = makePreparedProcessor (fs, 512);
    auto switchedLate = makePreparedProcessor (fs, 512);
    setParameter (*switchedLate, "filterMode", highpass);

    process (*runningAllAlong, signal, 24064, 512);
    process (*switchedLate, signal, 24064, 512);

    // The first block after the switch starts from the detector state it would have had anyway.
    setParameter (*switchedLate, "filterMode", bandpass);
    const auto next = [&input] (int n) { return input[static_cast<size_t> (n + 24064)]; };
    process (*runningAllAlong, next, 1, 1);
    process (*switchedLate, next, 1, 1);

    for (auto ch = 0; ch < 2; ++ch)
    {
        const auto& expected = runningAllAlong->channels[static_cast<size_t> (ch)].bandPass;
        const auto& switched = switchedLate->channels[static_cast<size_t> (ch)].bandPass;
        ASSERT_NE (expected.s1, 0.0f);
        EXPECT_EQ (switched.s1, expected.s1);
        EXPECT_EQ (switched.s2, expected.s2);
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

    // The reduction stays deep in every block, so the mode switches while the burst is turned down.
    auto shallowestReductionDb = -100.0f;
    BlockHooks hooks;

    hooks.beforeBlock = [&] (int start, juce::AudioBuffer<float>&)
    {
        // Flip the mode every 40 blocks (about 0.2 s), from the middle of the burst on.
        const auto block = start / blockSize;

        if (block >= 40 && block % 40 == 0)
            setParameter (*processor, "filterMode", (block / 40) % 2 == 1 ? highpass : bandpass);
    };

    hooks.afterBlock = [&] (int, const juce::AudioBuffer<float>&) {
        shallowestReductionDb =
            std::max (shallowestReductionDb, processor->channels[0].gainReductionDb.load());
    };

    const auto output = processChannels (
                            *processor, [&hiss] (int, int n) { return hiss[static_cast<size_t> (n)]; },
                            length, blockSize, 2, hooks)
                            .front();

    ASSERT_LT (shallowestReductionDb, -1.0f);
    EXPECT_LE (largestStep (output, blockSize * 40), largestStep (hiss, 0));
}
