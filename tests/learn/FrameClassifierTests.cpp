// The learning engine's frame classifier (silence, voice, sibilant per 10 ms), on the labelled
// synthesised speech fixture whose true labels are known.

#include "SpeechFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace learn_testing;

namespace
{
    constexpr double sampleRate = 48000.0;
} // namespace

// The classifier, on the fixture at both levels, and with a steady white hiss 35 dB under its
// vowels (a noisy preamp, tape): at least 95 % of the frames get their true label. The hiss in the
// pauses is as bright as an "s", but no louder than itself.
TEST (FrameClassifier, LabelsTheSpeechFixturesFramesRight)
{
    const struct
    {
        float vowelRmsDb;
        std::optional<float> hissBelowVowelsDb;
    } cases[] = { { loudVowelsDb, {} }, { quietVowelsDb, {} }, { loudVowelsDb, 35.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.vowelRmsDb) + " dB, hiss "
                      + juce::String (c.hissBelowVowelsDb.value_or (0.0f)));
        auto fixture = makeSpeechFixture (sampleRate, c.vowelRmsDb);

        if (c.hissBelowVowelsDb.has_value())
        {
            // Twice as long, so that its pauses hold more than a second of the hiss alone.
            const auto length = fixture.audio.getNumSamples();
            fixture.audio.setSize (1, 2 * length, true);
            fixture.audio.copyFrom (0, length, fixture.audio, 0, 0, length);
            const auto labels = fixture.frameLabels;
            fixture.frameLabels.insert (fixture.frameLabels.end(), labels.begin(), labels.end());

            // Uniform white noise, whose RMS is 1 / sqrt 3 of its peak, brought to the hiss's level.
            const auto peak =
                std::sqrt (3.0f) * juce::Decibels::decibelsToGain (c.vowelRmsDb - *c.hissBelowVowelsDb);
            juce::Random random (11);

            for (auto i = 0; i < fixture.audio.getNumSamples(); ++i)
                fixture.audio.addSample (0, i, peak * (2.0f * random.nextFloat() - 1.0f));
        }

        const auto powers = framePowers (fixture.audio, sampleRate);
        const auto kinds = SpeechFrames::classify (powers);
        ASSERT_EQ (kinds.size(), fixture.frameLabels.size());

        // What a frame's powers alone say: every sibilant frame may be one, the vowels may not.
        auto maybe = 0;

        for (size_t i = 0; i < kinds.size(); ++i)
        {
            maybe += SpeechFrames::mayBeSibilant (powers[i]) ? 1 : 0;
            EXPECT_TRUE (kinds[i] != FrameKind::sibilant || SpeechFrames::mayBeSibilant (powers[i])) << i;
        }

        EXPECT_LT (
            maybe,
            std::count (fixture.frameLabels.begin(), fixture.frameLabels.end(), FixturePart::sibilant)
                + std::count (fixture.frameLabels.begin(), fixture.frameLabels.end(), FixturePart::pause));

        auto right = 0;
        int counts[3] {}, confusion[3][3] {};

        for (size_t i = 0; i < kinds.size(); ++i)
        {
            right += kinds[i] == kindOf (fixture.frameLabels[i]) ? 1 : 0;
            ++counts[static_cast<int> (fixture.frameLabels[i])];
            ++confusion[static_cast<int> (fixture.frameLabels[i])][static_cast<int> (kinds[i])];
        }

        EXPECT_GE (right, 0.95 * static_cast<double> (kinds.size()))
            << "pauses as silence, voice, sibilant: " << confusion[0][0] << ", " << confusion[0][1] << ", "
            << confusion[0][2] << "; vowels: " << confusion[1][0] << ", " << confusion[1][1] << ", "
            << confusion[1][2] << "; sibilants: " << confusion[2][0] << ", " << confusion[2][1] << ", "
            << confusion[2][2];
        EXPECT_GT (counts[static_cast<int> (FixturePart::sibilant)], 50) << "the fixture holds every kind";
        EXPECT_GT (counts[static_cast<int> (FixturePart::pause)], 50);
    }
}

// A frame's powers are mean squares, so that a level means the same at every sample rate: white
// noise reads its own mean square in total, and above 4 kHz the share of its spectrum that lies
// there below half the sample rate, which at 8 kHz is none (the bin at 4 kHz itself holds only
// what a resampler left behind).
TEST (FrameBands, ReadMeanSquaresAndOnlyWhatLiesBelowHalfTheSampleRate)
{
    for (const auto rate : { 8000.0, 11025.0, 44100.0, 96000.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        const auto numSamples = static_cast<int> (rate);
        juce::AudioBuffer<float> noise (1, numSamples);
        juce::Random random (7);

        for (auto i = 0; i < numSamples; ++i)
            noise.setSample (0, i, random.nextFloat() - 0.5f); // mean square 1/12

        const auto frames = framePowers (noise, rate);
        auto total = 0.0, above4kHz = 0.0, band4To12kHz = 0.0;

        // The frames whose windows lie wholly inside the noise.
        for (size_t k = 2; k + 2 < frames.size(); ++k)
        {
            total += frames[k].total;
            above4kHz += frames[k].above4kHz;
            band4To12kHz += frames[k].band4To12kHz;
        }

        const auto numFrames = static_cast<double> (frames.size() - 4);
        const auto nyquistHz = rate / 2.0;
        EXPECT_NEAR (10.0 * std::log10 (total / numFrames * 12.0), 10.0 * std::log10 (1.0 - 50.0 / nyquistHz),
                     0.2);
        EXPECT_NEAR (above4kHz / total, std::max (0.0, nyquistHz - 4000.0) / (nyquistHz - 50.0), 0.01);
        EXPECT_NEAR (band4To12kHz / total,
                     std::max (0.0, std::min (nyquistHz, 12000.0) - 4000.0) / (nyquistHz - 50.0), 0.01);

        if (nyquistHz <= 4000.0)
        {
            EXPECT_EQ (above4kHz, 0.0);
            EXPECT_EQ (band4To12kHz, 0.0);
        }
    }
}

// A file of a converter's dither alone (16-bit, about -95 dB full scale) holds no voice: every
// frame is silence, though its white hiss lies mostly above 4 kHz as a sibilant's does.
TEST (FrameClassifier, HearsNoVoiceInDitherAlone)
{
    juce::AudioBuffer<float> dither (1, static_cast<int> (sampleRate) * 2);
    juce::Random random (3);
    constexpr auto leastSignificantBit = 1.0f / 32768.0f;

    for (auto i = 0; i < dither.getNumSamples(); ++i)
        dither.setSample (0, i, leastSignificantBit * std::round (random.nextFloat() - random.nextFloat()));

    const auto kinds = SpeechFrames::classify (framePowers (dither, sampleRate));
    ASSERT_FALSE (kinds.empty());
    EXPECT_EQ (std::count (kinds.begin(), kinds.end(), FrameKind::silence), static_cast<long> (kinds.size()));
}
