#include "LiteralDeEsser.h"
#include "TestHelpers.h"
#include "TestSignals.h"

#include <gtest/gtest.h>
#include <iostream>

using namespace testing_helpers;

namespace
{
    struct Scenario
    {
        const char* name;
        bool highBandDetector;
        float thresholdDb, ratio, attackMs, releaseMs;
        bool movesFrequency; // a new crossover frequency every quarter second for the first second
        int blockSize;
        float startHz = 12000.0f; // the crossover frequency from the start
    };

    struct Difference
    {
        float worstSampleDb = -200.0f; // largest |optimised - literal| over the samples, dBFS
        float worstReductionDb = 0.0f; // largest difference of the published reductions, dB
        int numSamples = 0;

        void note (float sampleError, float reductionError)
        {
            worstSampleDb =
                std::max (worstSampleDb, static_cast<float> (testing_helpers::toDb (sampleError + 1.0e-12)));
            worstReductionDb = std::max (worstReductionDb, reductionError);
            ++numSamples;
        }
    };

    /** How far apart the two are while the crossover stands still (from half a second after it
        last moved: the envelope's memory of a different transient fades by then), and while it
        moves or has just moved. */
    struct Differences
    {
        Difference standing, moving;
    };

    /** Runs the processor and the literal formulation side by side over stereo material. */
    Differences compare (const Scenario& scenario, const std::vector<float>& left,
                         const std::vector<float>& right, double sampleRate)
    {
        auto processor = makePreparedProcessor (sampleRate, scenario.blockSize);
        setParameter (*processor, "threshold", scenario.thresholdDb);
        setParameter (*processor, "ratio", scenario.ratio);
        setParameter (*processor, "attack", scenario.attackMs);
        setParameter (*processor, "release", scenario.releaseMs);
        setParameter (*processor, "filterMode", scenario.highBandDetector ? 1.0f : 0.0f);
        setParameter (*processor, "frequency", scenario.startHz);
        processor->prepareToPlay (sampleRate, scenario.blockSize); // at the start frequency, no ramp

        LiteralDeEsser literal;
        literal.prepare (sampleRate, 2, parameterValue (*processor, "frequency"));

        const float crossovers[] = { 12000.0f, 4000.0f, 7500.0f, 15000.0f, 2500.0f };
        const auto numSamples = static_cast<int> (left.size());
        const auto quarterSecond = static_cast<int> (sampleRate / 4);
        const auto settleSamples = static_cast<int> (sampleRate / 2);
        auto lastMoved = -settleSamples;
        Differences differences;
        juce::AudioBuffer<float> reference;
        LiteralDeEsser::Settings settings;
        auto targetBefore = 0.0f;
        auto movedBefore = false;
        BlockHooks hooks;

        hooks.beforeBlock = [&] (int start, juce::AudioBuffer<float>& block)
        {
            if (scenario.movesFrequency && start / quarterSecond < 5)
                setParameter (*processor, "frequency", crossovers[start / quarterSecond]);

            settings.thresholdDb = parameterValue (*processor, "threshold");
            settings.frequencyHz = parameterValue (*processor, "frequency");
            settings.attackMs = parameterValue (*processor, "attack");
            settings.releaseMs = parameterValue (*processor, "release");
            settings.ratio = parameterValue (*processor, "ratio");
            settings.highBandDetector = scenario.highBandDetector;

            reference.makeCopyOf (block);
            targetBefore = processor->frequencySmoother.getTargetValue();
            movedBefore = processor->frequencySmoother.isSmoothing();
        };

        hooks.afterBlock = [&] (int start, const juce::AudioBuffer<float>& optimised)
        {
            const auto length = optimised.getNumSamples();
            literal.process (reference, settings);

            if (movedBefore || processor->frequencySmoother.getTargetValue() != targetBefore)
                lastMoved = start + length;

            auto& difference = start - lastMoved >= settleSamples ? differences.standing : differences.moving;

            for (auto ch = 0; ch < 2; ++ch)
            {
                const auto published = processor->channels[static_cast<size_t> (ch)].gainReductionDb.load();
                const auto reductionError = std::abs (published - literal.gainReductionDb (ch));

                for (auto i = 0; i < length; ++i)
                    difference.note (std::abs (optimised.getSample (ch, i) - reference.getSample (ch, i)),
                                     reductionError);
            }

            EXPECT_EQ (processor->signalPresent.load(), literal.signalPresent);
        };

        processChannels (
            *processor, [&] (int ch, int n) { return (ch == 0 ? left : right)[static_cast<size_t> (n)]; },
            numSamples, scenario.blockSize, 2, hooks);

        return differences;
    }

    std::string describe (const Difference& difference)
    {
        return juce::String (difference.worstSampleDb, 1).toStdString() + " dBFS, "
               + juce::String (difference.worstReductionDb, 6).toStdString() + " dB";
    }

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

// The optimised path (two channels in SIMD lanes, the gain computer without per-sample
// logarithms) must produce what the direct formulation defines whenever the crossover stands
// still. While it moves the two differ by design: the literal formulation's direct-form sections
// kick each time their coefficients change under their state, the optimised path's carry their
// state over to each new design as a state-variable filter would. That difference is measured and
// printed.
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
        for (const auto& [material, left, right] :
             { std::tuple { "speech", &speech, &otherSpeech }, std::tuple { "sweeps", &sweep, &downSweep } })
        {
            const auto name = std::string (scenario.name) + " on " + material;
            SCOPED_TRACE (name);
            const auto differences = compare (scenario, *left, *right, fs);
            RecordProperty (name, describe (differences.standing));
            ASSERT_GT (differences.standing.numSamples, length / 4);
            EXPECT_LT (differences.standing.worstSampleDb, -80.0f);
            EXPECT_LT (differences.standing.worstReductionDb, 0.01f);

            if (scenario.movesFrequency)
                std::cout << name << ": standing " << describe (differences.standing) << "; moving "
                          << describe (differences.moving) << "\n";
        }
    }
}

TEST (LiteralFormulation, StandingCrossoverMatchesAtEverySampleRateAndBothEnds)
{
    for (const auto fs : { 8000.0, 22050.0, 44100.0, 96000.0, 192000.0, 384000.0 })
    {
        const auto length = static_cast<int> (fs);
        const auto speech = test_signals::speechLike (fs, length, 4);
        const auto sweep = test_signals::sweep (fs, length, 20.0, fs / 2, 0.5f);

        // At 384 kHz the literal formulation's single-precision direct-form sections are themselves
        // 74 dB off the exact response at 1000 Hz (their poles crowd at z = 1), so the low end
        // is checked there an octave up.
        const auto lowestHz = fs > 200000.0 ? 2000.0f : 1000.0f;

        for (const auto crossoverHz : { lowestHz, 20000.0f })
        {
            SCOPED_TRACE (juce::String (crossoverHz) + " Hz at " + juce::String (fs));
            const Scenario scenario { "", false, -45.0f, 4.0f, 1.0f, 20.0f, false, 256, crossoverHz };
            const auto differences = compare (scenario, speech, sweep, fs);
            EXPECT_LT (differences.standing.worstSampleDb, -80.0f);
            EXPECT_LT (differences.standing.worstReductionDb, 0.01f);
        }
    }
}
