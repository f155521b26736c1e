// The render engine's per-channel path through its API, on real recorded speech (two KLettres
// speakers, made by real_voices.sh): an interview learned apart, then rendered later with what was
// learned.

#include "RenderEngine.h"
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

using namespace render_testing;

namespace
{
    const juce::File voices (VASHORN_REAL_VOICES_DIR);

    /** The host's words on the left and the guest's 10 dB down on the right, as a 24-bit WAV, half
        a minute long. */
    std::optional<juce::File> writeInterview (const ScratchFolder& folder)
    {
        const auto host = readAudioFile (voices.getChildFile ("en.wav"));
        const auto guest = readAudioFile (voices.getChildFile ("fr.wav"));

        if (! host.has_value() || ! guest.has_value())
            return {};

        // Half a minute of each shows it.
        const auto length = std::min ({ host->audio.getNumSamples(), guest->audio.getNumSamples(),
                                        juce::roundToInt (30.0 * host->sampleRate) });
        juce::AudioBuffer<float> interview (2, length);
        interview.copyFrom (0, 0, host->audio, 0, 0, length);
        interview.copyFrom (1, 0, guest->audio, 0, 0, length);
        interview.applyGain (1, 0, length, juce::Decibels::decibelsToGain (-10.0f));
        const auto file = folder / "interview.wav";
        writeAudioFile (file, { ".wav", host->sampleRate, 24, 2 }, interview);
        return file;
    }

    RenderJob learningJob (const juce::File& input, const juce::File& output)
    {
        RenderJob job;
        job.input = input;
        job.output = output;
        job.settings.learning.learnAll = true;
        return job;
    }
} // namespace

// Learned apart once (RenderEngine::learn, writing nothing) and rendered later with each channel's
// learned settings, the interview comes out as the same bytes as one run that learns them, with
// the same setting per channel; each channel's result is named and has its own figures, and each
// channel renders with the settings the job brings for it.
TEST (ChannelsApart, LearnedOnceRenderLaterToTheSameBytes)
{
    ScratchFolder folder;
    const auto interview = writeInterview (folder);

    if (! interview.has_value())
        GTEST_SKIP() << "no recordings in " << voices.getFullPathName();

    const std::atomic<bool> cancel { false };
    const RenderEngine engine (cancel);
    const auto run = engine.run (learningJob (*interview, folder / "run.wav"));
    ASSERT_TRUE (run.succeeded()) << run.error.message;
    ASSERT_EQ (run.channels.size(), 2u);
    EXPECT_TRUE (run.channelsDecision.contains ("different voices")) << run.channelsDecision;
    EXPECT_FALSE (run.learned.has_value());

    const auto learned = engine.learn (learningJob (*interview, folder / "never.wav"));
    ASSERT_TRUE (learned.succeeded()) << learned.error.message;
    ASSERT_EQ (learned.channels.size(), 2u);
    EXPECT_FALSE ((folder / "never.wav").exists());

    auto later = learningJob (*interview, folder / "later.wav");

    for (const auto& channel : learned.channels)
        later.learnedChannels.push_back (*channel.learned);

    const auto rendered = engine.run (later);
    ASSERT_TRUE (rendered.succeeded()) << rendered.error.message;
    EXPECT_TRUE ((folder / "run.wav").hasIdenticalContentTo (folder / "later.wav"));

    for (size_t c = 0; c < 2; ++c)
    {
        SCOPED_TRACE (run.channels[c].channelName);
        EXPECT_EQ (run.channels[c].channelName, c == 0 ? "left" : "right");
        EXPECT_EQ (pluginSettingsLine (run.channels[c].settings),
                   pluginSettingsLine (rendered.channels[c].settings));
        EXPECT_EQ (run.channels[c].summary.frames.sibilantReductionDb,
                   rendered.channels[c].summary.frames.sibilantReductionDb);
        EXPECT_EQ (run.channels[c].facts.numChannels, 1);
    }

    // The host and the guest are different voices at different levels: their settings differ.
    EXPECT_NE (pluginSettingsLine (run.channels[0].settings), pluginSettingsLine (run.channels[1].settings));

    // What a job brings is what each channel renders with: swapped, each channel takes the other's.
    auto swapped = learningJob (*interview, folder / "swapped.wav");
    swapped.learnedChannels = { later.learnedChannels[1], later.learnedChannels[0] };
    const auto crossed = engine.run (swapped);
    ASSERT_TRUE (crossed.succeeded()) << crossed.error.message;
    EXPECT_EQ (pluginSettingsLine (crossed.channels[0].settings),
               pluginSettingsLine (run.channels[1].settings));
    EXPECT_EQ (pluginSettingsLine (crossed.channels[1].settings),
               pluginSettingsLine (run.channels[0].settings));
    EXPECT_FALSE ((folder / "run.wav").hasIdenticalContentTo (folder / "swapped.wav"));
}
