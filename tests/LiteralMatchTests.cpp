/*
 * Feeds the same stereo signal to the processor and to a direct reference implementation, and
 * measures how far apart their output samples and published gain reductions get. The compare
 * function sets up both from one scenario and then goes through the material block by block,
 * reading the settings back from the processor so that the reference works with the same values.
 * Both carry their state from one block to the next, so they must see the same blocks in the same
 * order. The test runs the scenarios over two materials and holds the worst differences to fixed
 * limits.
 */
#include "LiteralDeEsser.h"
#include "TestHelpers.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
    struct Scenario
    {
        const char* name;
        bool highBandDetector;
        float thresholdDb, ratio, attackMs, releaseMs;
        bool movesFrequency; // a new crossover frequency every quarter second, so ramps run
        int blockSize;
    };

    struct Difference
    {
        // Only a larger value replaces the start value, so -200 means that no sample differed by
        // more than that.
        float worstSampleDb = -200.0f; // largest |optimised - literal| over all samples, dBFS
        float worstReductionDb = 0.0f; // largest difference of the published reductions, dB
    };

    /** Runs the processor and the literal formulation side by side over stereo material. */
    Difference compare (const Scenario& scenario, const std::vector<float>& left,
                        const std::vector<float>& right, double sampleRate)
    {
        auto processor = makePreparedProcessor (sampleRate, scenario.blockSize);
        setParameter (*processor, "threshold", scenario.thresholdDb);
        setParameter (*processor, "ratio", scenario.ratio);
        setParameter (*processor, "attack", scenario.attackMs);
        setParameter (*processor, "release", scenario.releaseMs);
        setParameter (*processor, "filterMode", scenario.highBandDetector ? 1.0f : 0.0f);

        LiteralDeEsser literal;
        // Starts the reference at the processor's current crossover frequency, so that neither
        // side begins with a ramp the other lacks.
        literal.prepare (sampleRate, 2, parameterValue (*processor, "frequency"));

        // The first entry equals the parameter's default, so a moving scenario makes its first
        // real change after a quarter of a second.
        const float crossovers[] = { 12000.0f, 4000.0f, 7500.0f, 15000.0f, 2500.0f, 9000.0f };
        const auto numSamples = static_cast<int> (left.size());
        const auto quarterSecond = static_cast<int> (sampleRate / 4);
        Difference difference;
        juce::MidiBuffer midi;

        for (auto start = 0; start < numSamples; start += scenario.blockSize)
        {
            // The last block may be shorter: 96000 samples in blocks of 37 leave 22 for the end.
            const auto length = std::min (scenario.blockSize, numSamples - start);

            // The change falls on the first block that starts at or after the boundary. At 48 kHz
            // a quarter second is 12000 samples, so with blocks of 256 the block at 12032 gives
            // index 1 and 4000 Hz. Two seconds give indices 0 to 7, which wrap round to the first
            // two entries.
            if (scenario.movesFrequency)
                setParameter (*processor, "frequency", crossovers[(start / quarterSecond) % 6]);

            // Read back rather than taken from the scenario, because a parameter may snap or limit
            // what it was given.
            LiteralDeEsser::Settings settings;
            settings.thresholdDb = parameterValue (*processor, "threshold");
            settings.frequencyHz = parameterValue (*processor, "frequency");
            settings.attackMs = parameterValue (*processor, "attack");
            settings.releaseMs = parameterValue (*processor, "release");
            settings.ratio = parameterValue (*processor, "ratio");
            settings.highBandDetector = scenario.highBandDetector;

            juce::AudioBuffer<float> optimised (2, length), reference (2, length);
            for (auto i = 0; i < length; ++i)
            {
                optimised.setSample (0, i, left[static_cast<size_t> (start + i)]);
                optimised.setSample (1, i, right[static_cast<size_t> (start + i)]);
            }
            // Must come before processBlock, which overwrites its buffer with the output.
            reference.makeCopyOf (optimised);

            processor->processBlock (optimised, midi);
            literal.process (reference, settings);

            for (auto ch = 0; ch < 2; ++ch)
            {
                for (auto i = 0; i < length; ++i)
                {
                    const auto error = std::abs (optimised.getSample (ch, i) - reference.getSample (ch, i));
                    // The small offset keeps the logarithm finite when both samples are equal.
                    difference.worstSampleDb =
                        std::max (difference.worstSampleDb, static_cast<float> (toDb (error + 1.0e-12)));
                }

                // The reduction is compared once per channel after each block, not per sample.
                const auto published = processor->channels[static_cast<size_t> (ch)].gainReductionDb.load();
                difference.worstReductionDb = std::max (difference.worstReductionDb,
                                                        std::abs (published - literal.gainReductionDb (ch)));
            }

            // A failure here is reported under the trace of the calling test, which names the
            // scenario and the material.
            EXPECT_EQ (processor->signalPresent.load(), literal.signalPresent);
        }

        return difference;
    }

    // The last row goes to extremes: a ratio of 50 has a slope of 1 - 1 / 50 = 0.98, so a steady
    // level 40 dB above the threshold asks for 39.2 dB of reduction.
    const Scenario scenarios[] = {
        { "defaults, band-pass detector", false, -38.0f, 8.0f, 1.0f, 50.0f, false, 512 },
        { "defaults, high-band detector", true, -38.0f, 8.0f, 1.0f, 50.0f, false, 512 },
        { "hard and fast, band-pass", false, -55.0f, 20.0f, 0.1f, 10.0f, false, 64 },
        { "hard and fast, high band", true, -55.0f, 20.0f, 0.1f, 10.0f, false, 64 },
        { "moving crossover, band-pass", false, -45.0f, 4.0f, 2.0f, 80.0f, true, 256 },
        { "moving crossover, high band", true, -45.0f, 4.0f, 2.0f, 80.0f, true, 1024 },
        { "muting ratio, odd blocks", true, -80.0f, 50.0f, 0.1f, 1.0f, true, 37 },
    };
} // namespace

// The optimised path (per-block coefficients, two channels in SIMD lanes, the gain computer
// without per-sample logarithms) must produce what the direct formulation defines.
TEST (LiteralFormulation, OptimisedPathMatchesOnSpeechLikeMaterialAndSweeps)
{
    constexpr double fs = 48000.0;
    const auto length = static_cast<int> (fs * 2.0);
    const auto speech = test_signals::speechLike (fs, length, 1);
    const auto otherSpeech = test_signals::speechLike (fs, length, 2);
    const auto sweep = test_signals::sweep (fs, length, 100.0, 20000.0, 0.5f);
    const auto downSweep = test_signals::sweep (fs, length, 20000.0, 100.0, 0.3f);

    for (const auto& scenario : scenarios)
    {
        // Left and right differ in both materials, so state or gain mixed up between the channels
        // would show. The tuples hold pointers, which saves copying the signals.
        for (const auto& [material, left, right] :
             { std::tuple { "speech", &speech, &otherSpeech }, std::tuple { "sweeps", &sweep, &downSweep } })
        {
            SCOPED_TRACE (std::string (scenario.name) + " on " + material);
            const auto difference = compare (scenario, *left, *right, fs);
            // Puts the measured values in the test report even when the limits are met, so a slow
            // drift towards them can be seen.
            RecordProperty (std::string (scenario.name) + " on " + material,
                            juce::String (difference.worstSampleDb, 1).toStdString() + " dBFS, "
                                + juce::String (difference.worstReductionDb, 6).toStdString() + " dB");
            // -80 dBFS is a sample error of 0.0001 of full scale.
            EXPECT_LT (difference.worstSampleDb, -80.0f);
            EXPECT_LT (difference.worstReductionDb, 0.01f);
        }
    }
}
