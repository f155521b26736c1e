#include "TestHelpers.h"

#include <gtest/gtest.h>
#include <random>

using namespace testing_helpers;

namespace
{
    /** Parameters away from their defaults, with a crossover low enough for every sample rate. */
    void setNonDefaultParameters (VASHORNAudioProcessor& processor)
    {
        setParameter (processor, "threshold", -50.0f);
        setParameter (processor, "frequency", 3000.0f);
        setParameter (processor, "attack", 0.5f);
        setParameter (processor, "release", 20.0f);
        setParameter (processor, "ratio", 6.0f);
        setParameter (processor, "filterMode", 1.0f);
    }

    /** A buffer of noise (about -10 dBFS RMS) with a fixed seed, different on every channel. */
    juce::AudioBuffer<float> noiseBlock (int numChannels, int numSamples, int seed)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        std::mt19937 random (static_cast<unsigned> (seed));
        std::uniform_real_distribution<float> unit (-0.5f, 0.5f);

        for (auto ch = 0; ch < numChannels; ++ch)
            for (auto i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, unit (random));

        return buffer;
    }

    bool allFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (auto ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (auto i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    return false;

        return true;
    }

    bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel)
    {
        return std::equal (a.getReadPointer (channel), a.getReadPointer (channel) + a.getNumSamples(),
                           b.getReadPointer (channel));
    }
} // namespace

TEST (HostLifecycle, EveryPrepareStartsAfreshWhateverCameBefore)
{
    // A host's life: rates and block sizes change, resources are released, blocks arrive larger
    // than announced, the host resets between blocks. After each prepareToPlay the processor must
    // sound exactly like a new one prepared the same way, and no parameter may move.
    struct Step
    {
        double sampleRate;
        int announcedBlockSize, blockSize;
        bool releaseFirst, resetBetweenBlocks;
    };

    const Step steps[] = {
        { 44100.0, 512, 512, false, false }, { 96000.0, 64, 64, true, false },
        { 8000.0, 4096, 31, false, true },   { 384000.0, 256, 1024, true, false },
        { 48000.0, 1, 1, false, true },      { 22050.0, 8192, 8192, true, true },
        { 44100.0, 512, 3, false, false },
    };

    VASHORNAudioProcessor processor;
    setNonDefaultParameters (processor);
    const auto stateBefore = savedState (processor);
    juce::MidiBuffer midi;
    auto seed = 0;

    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.sampleRate) + " Hz, blocks of " + juce::String (step.blockSize));

        if (step.releaseFirst)
            processor.releaseResources();

        processor.setRateAndBufferSizeDetails (step.sampleRate, step.announcedBlockSize);
        processor.prepareToPlay (step.sampleRate, step.announcedBlockSize);

        VASHORNAudioProcessor fresh;
        fresh.setStateInformation (stateBefore.getData(), static_cast<int> (stateBefore.getSize()));
        fresh.setRateAndBufferSizeDetails (step.sampleRate, step.announcedBlockSize);
        fresh.prepareToPlay (step.sampleRate, step.announcedBlockSize);

        const auto numBlocks = std::max (8, static_cast<int> (0.05 * step.sampleRate) / step.blockSize);
        const auto input = noiseBlock (2, numBlocks * step.blockSize, ++seed);
        juce::AudioBuffer<float> expected;
        BlockHooks hooks;

        // The new instance runs the same block beside it.
        hooks.beforeBlock = [&] (int, juce::AudioBuffer<float>& block)
        {
            expected.makeCopyOf (block);
            fresh.processBlock (expected, midi);
        };

        hooks.afterBlock = [&] (int start, const juce::AudioBuffer<float>& block)
        {
            EXPECT_TRUE (allFinite (block));
            EXPECT_TRUE (sameSamples (block, expected, 0) && sameSamples (block, expected, 1))
                << "block " << start / step.blockSize;

            // A host reset reaches the processor's reset, which leaves the signal path alone.
            if (step.resetBetweenBlocks)
                processor.reset();
        };

        processChannels (
            processor, [&input] (int ch, int n) { return input.getSample (ch, n); }, input.getNumSamples(),
            step.blockSize, 2, hooks);

        EXPECT_EQ (processor.signalPresent.load(), fresh.signalPresent.load());
        EXPECT_EQ (processor.getFirstChannelGainReductionDb(), fresh.getFirstChannelGainReductionDb());
        EXPECT_EQ (processor.currentSampleRate, step.sampleRate);
    }

    processor.releaseResources();
    EXPECT_EQ (processor.getFirstChannelGainReductionDb(), 0.0f);
    EXPECT_EQ (savedState (processor), stateBefore);
}

TEST (HostLifecycle, BlocksAfterReleaseOrWithoutPrepareAreHarmless)
{
    // Hosts are not supposed to process before preparing or after releasing; some do anyway.
    juce::MidiBuffer midi;

    VASHORNAudioProcessor neverPrepared;
    setNonDefaultParameters (neverPrepared);
    const auto stateBefore = savedState (neverPrepared);
    auto buffer = noiseBlock (2, 256, 1);
    neverPrepared.processBlock (buffer, midi);
    EXPECT_TRUE (allFinite (buffer));

    VASHORNAudioProcessor released;
    setNonDefaultParameters (released);
    released.prepareToPlay (48000.0, 256);
    for (auto seed = 0; seed < 4; ++seed)
    {
        auto block = noiseBlock (2, 256, seed);
        released.processBlock (block, midi);
    }
    released.releaseResources();
    EXPECT_EQ (released.channels[0].envelope, 0.0f);

    buffer = noiseBlock (2, 256, 2);
    released.processBlock (buffer, midi);
    EXPECT_TRUE (allFinite (buffer));

    EXPECT_EQ (savedState (neverPrepared), stateBefore);
    EXPECT_EQ (savedState (released), stateBefore);
}

TEST (HostLifecycle, OtherChannelCountsProcessThePreparedChannelsAndPassTheRestThrough)
{
    // The host prepared one layout, then hands over a buffer or a layout with more or fewer
    // channels without preparing again. Channels that have a prepared state and an input are
    // processed; any others pass through untouched; nothing is read or written out of bounds.
    using Set = juce::AudioChannelSet;

    struct CountCase
    {
        const char* what;
        Set prepared, processing;
        int bufferChannels, expectedProcessed;
    };

    const CountCase cases[] = {
        { "stereo, buffer without channels", Set::stereo(), Set::stereo(), 0, 0 },
        { "stereo, one-channel buffer", Set::stereo(), Set::stereo(), 1, 1 },
        { "stereo, eight-channel buffer", Set::stereo(), Set::stereo(), 8, 2 },
        { "stereo, then LCR", Set::stereo(), Set::createLCR(), 3, 2 },
        { "LCR, then mono", Set::createLCR(), Set::mono(), 1, 1 },
        { "mono, then 5.1", Set::mono(), Set::create5point1(), 6, 2 },
        { "5.1, then stereo", Set::create5point1(), Set::stereo(), 2, 2 },
    };

    juce::MidiBuffer midi;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AnyLayoutProcessor processor;
        setNonDefaultParameters (processor);
        const auto stateBefore = savedState (processor);

        ASSERT_TRUE (setLayout (processor, c.prepared, c.prepared));
        processor.prepareToPlay (48000.0, 128);
        ASSERT_TRUE (setLayout (processor, c.processing, c.processing));

        for (const auto numSamples : { 128, 0, 7 })
        {
            const auto input = noiseBlock (c.bufferChannels, numSamples, 5);
            auto buffer = input;
            processor.processBlock (buffer, midi);
            EXPECT_TRUE (allFinite (buffer));

            if (numSamples == 0)
                continue;

            for (auto ch = 0; ch < c.bufferChannels; ++ch)
                EXPECT_EQ (sameSamples (buffer, input, ch), ch >= c.expectedProcessed) << "channel " << ch;
        }

        EXPECT_EQ (savedState (processor), stateBefore);
    }
}
