// Learning every setting: what the first passes keep in temporary files to spare the later ones a
// read of the recording must change nothing that is learned.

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
