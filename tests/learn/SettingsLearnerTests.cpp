// What spares learning and its check renders work must change nothing they find: learning every
// setting with and without the temporary files that spare it reads of the recording, and a render's
// analysis with and without the average spectra.

#include "RenderAnalysis.h"
#include "SettingsLearner.h"
#include "SpeechFixture.h"

#include <gtest/gtest.h>

using namespace learn_testing;

namespace
{
    constexpr double sampleRate = 48000.0;

    /** Every setting learned from a 24-bit stereo WAV of the fixture (the right channel a little
        quieter), in memory. */
    LearnedSettings learnEverySetting (const juce::MemoryBlock& wav, bool keepsPasses)
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (
            format.createReaderFor (new juce::MemoryInputStream (wav, false), true));
        EXPECT_NE (reader, nullptr);

        LearningOptions options;
        options.learnAll = true;
        options.keepsPassesInTemporaryFiles = keepsPasses;
        const std::atomic<bool> interrupt { false };
        juce::String error;
        auto learned = SettingsLearner (options, interrupt).learn (*reader, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return learned;
    }
} // namespace

TEST (SettingsLearner, LearnsTheSameWithOrWithoutTemporaryFiles)
{
    const auto fixture = makeSpeechFixture (sampleRate, loudVowelsDb);
    juce::AudioBuffer<float> stereo (2, fixture.audio.getNumSamples());
    stereo.copyFrom (0, 0, fixture.audio, 0, 0, stereo.getNumSamples());
    stereo.copyFrom (1, 0, fixture.audio, 0, 0, stereo.getNumSamples());
    stereo.applyGain (1, 0, stereo.getNumSamples(), 0.7f);

    juce::MemoryBlock wav;
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (wav, false), sampleRate, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (stereo, 0, stereo.getNumSamples()));
    }

    const auto kept = learnEverySetting (wav, true), read = learnEverySetting (wav, false);
    ASSERT_FALSE (kept.values.empty());
    ASSERT_EQ (kept.values.size(), read.values.size());

    for (size_t i = 0; i < kept.values.size(); ++i)
    {
        EXPECT_EQ (kept.values[i].first, read.values[i].first);
        EXPECT_EQ (kept.values[i].second, read.values[i].second) << kept.values[i].first;
    }

    ASSERT_TRUE (kept.outcome.has_value() && read.outcome.has_value());
    EXPECT_EQ (kept.outcome->predicted.sibilantCutDb, read.outcome->predicted.sibilantCutDb);
    EXPECT_EQ (kept.outcome->predicted.voiceCostDb, read.outcome->predicted.voiceCostDb);
    EXPECT_EQ (kept.outcome->ride, read.outcome->ride);
    EXPECT_EQ (kept.outcome->tradeOff.size(), read.outcome->tradeOff.size());
}

// A render that only checks its frames' figures (the saved setting's) leaves the spectra out: the
// same frames' figures and reductions, no energy changes.
TEST (RenderAnalysis, WithoutSpectraMeasuresTheSameFrames)
{
    const auto fixture = makeSpeechFixture (sampleRate, loudVowelsDb);
    const auto numSamples = fixture.audio.getNumSamples();
    juce::AudioBuffer<float> output (1, numSamples);

    // A crude de-esser: every other 10 ms turned down by 6 dB, so that frames lose something.
    for (auto i = 0; i < numSamples; ++i)
        output.setSample (0, i, fixture.audio.getSample (0, i) * ((i / 480) % 2 == 0 ? 0.5f : 1.0f));

    RenderAnalysis full (sampleRate, 1), framesOnly (sampleRate, 1, {}, false);

    for (auto start = 0; start < numSamples; start += 512)
    {
        const auto count = std::min (512, numSamples - start);
        juce::AudioBuffer<float> in (1, count), out (1, count);
        in.copyFrom (0, 0, fixture.audio, 0, start, count);
        out.copyFrom (0, 0, output, 0, start, count);
        full.addBlock (in, out, count, 3.0f);
        framesOnly.addBlock (in, out, count, 3.0f);
    }

    const auto a = full.finish(), b = framesOnly.finish();
    ASSERT_TRUE (a.frames.sibilantReductionDb.has_value() && b.frames.sibilantReductionDb.has_value());
    EXPECT_GT (*a.frames.sibilantReductionDb, 1.0);
    EXPECT_EQ (*a.frames.sibilantReductionDb, *b.frames.sibilantReductionDb);
    EXPECT_EQ (a.frames.speechReductionP90Db, b.frames.speechReductionP90Db);
    EXPECT_EQ (a.frames.speechShareAbove1Db, b.frames.speechShareAbove1Db);
    EXPECT_EQ (a.averageReductionDb, b.averageReductionDb);
    EXPECT_EQ (full.getTurnedDownFrames(), framesOnly.getTurnedDownFrames());
    EXPECT_TRUE (a.energyChange4To10kHzDb.has_value());
    EXPECT_FALSE (b.energyChange4To10kHzDb.has_value());
    EXPECT_TRUE (framesOnly.getInputSpectrum().empty());
}
