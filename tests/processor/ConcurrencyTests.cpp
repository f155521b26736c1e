#include "TestHelpers.h"

#include <atomic>
#include <gtest/gtest.h>
#include <random>
#include <thread>

using namespace testing_helpers;

namespace
{
    /** Saved states with every parameter somewhere random, made before the audio thread starts. */
    std::vector<juce::MemoryBlock> randomStates (int count, std::mt19937& random)
    {
        std::vector<juce::MemoryBlock> states;
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        for (auto i = 0; i < count; ++i)
        {
            VASHORNAudioProcessor source;
            for (auto* parameter : source.getParameters())
                parameter->setValueNotifyingHost (unit (random));

            states.push_back (savedState (source));
        }

        return states;
    }

    /** A host's audio thread: processes stereo blocks of noise, 50 blocks loud and 50 silent in
        turn, from construction until `stop`, and at least a minimum number of them. */
    class AudioThread
    {
    public:
        AudioThread (VASHORNAudioProcessor& processorToRun, int blockSize, int minimumBlocks)
            : processor (processorToRun)
            , thread ([this, blockSize, minimumBlocks] { run (blockSize, minimumBlocks); })
        {
        }

        ~AudioThread() { stop(); }

        void stop()
        {
            stopRequested.store (true);

            if (thread.joinable())
                thread.join();
        }

        int blocks() const { return blocksProcessed.load(); }
        int nonFiniteBlocks() const { return blocksWithNonFiniteOutput.load(); }

    private:
        void run (int blockSize, int minimumBlocks)
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            juce::Random noise (1);

            for (auto block = 0; block < minimumBlocks || ! stopRequested.load(); ++block)
            {
                const auto level = (block / 50) % 2 == 0 ? 0.5f : 0.0f;

                for (auto ch = 0; ch < 2; ++ch)
                    for (auto i = 0; i < blockSize; ++i)
                        buffer.setSample (ch, i, (noise.nextFloat() * 2.0f - 1.0f) * level);

                processor.processBlock (buffer, midi);

                for (auto ch = 0; ch < 2; ++ch)
                    if (! std::isfinite (buffer.getMagnitude (ch, 0, blockSize)))
                        blocksWithNonFiniteOutput.fetch_add (1);

                blocksProcessed.store (block + 1);
            }
        }

        VASHORNAudioProcessor& processor;
        std::atomic<bool> stopRequested { false };
        std::atomic<int> blocksProcessed { 0 }, blocksWithNonFiniteOutput { 0 };
        std::thread thread; // last: starts once everything it uses exists
    };
} // namespace

// The audio thread processes blocks while the test thread, playing the message thread, does what a
// host and an open editor do at the same time: saves and restores state, moves parameters, runs
// the message loop (the value-tree state's timer) and reads the published values the way the
// editor's timer does. Under ThreadSanitizer this proves there is no data race between the two.
TEST (Concurrency, AudioThreadRunsWhileTheMessageThreadSavesRestoresAndReads)
{
    auto processor = makePreparedProcessor (48000.0, 256);
    std::mt19937 random (99);
    const auto states = randomStates (8, random);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    auto restores = 0, saves = 0;
    auto publishedInRange = true;

    AudioThread audio (*processor, 256, 1000);

    for (auto round = 0; round < 2000; ++round)
    {
        switch (random() % 4u)
        {
            case 0:
            {
                const auto& state = states[random() % states.size()];
                processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
                ++restores;
                break;
            }
            case 1:
                savedState (*processor);
                ++saves;
                break;
            case 2:
            {
                auto* parameter = processor->getParameters()[static_cast<int> (random() % 7u)];
                parameter->setValueNotifyingHost (unit (random));
                break;
            }
            default:
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
                break;
        }

        // What the editor's timer reads, every round.
        const auto reduction = processor->getFirstChannelGainReductionDb();
        publishedInRange = publishedInRange && reduction >= -100.0f && reduction <= 0.0f;
        juce::ignoreUnused (processor->signalPresent.load (std::memory_order_relaxed));
    }

    audio.stop();

    EXPECT_GE (audio.blocks(), 1000);
    EXPECT_EQ (audio.nonFiniteBlocks(), 0);
    EXPECT_TRUE (publishedInRange);
    EXPECT_GT (restores, 0);
    EXPECT_GT (saves, 0);

    // Whatever the message thread did last is what the parameters hold now: a restore round-trips.
    const auto& last = states.front();
    processor->setStateInformation (last.getData(), static_cast<int> (last.getSize()));
    EXPECT_EQ (savedState (*processor), last);
}

// A host opens and closes the editor while audio runs: each editor runs its timers (which read the
// published values), paints, and is deleted, twenty times over. No race, no leak (the sanitizer
// builds), and no parameter moves.
TEST (Concurrency, EditorsComeAndGoWhileAudioRuns)
{
    auto processor = makePreparedProcessor (48000.0, 256);
    setParameter (*processor, "threshold", -50.0f);
    setParameter (*processor, "frequency", 6000.0f);
    const auto stateBefore = savedState (*processor);

    AudioThread audio (*processor, 256, 200);

    for (auto opening = 0; opening < 20; ++opening)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (processor->getActiveEditor(), editor.get());

        // Long enough for the editor's, the meter's and the glow's timers to fire a few times.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (120);

        if (opening % 5 == 0)
            editor->createComponentSnapshot (editor->getLocalBounds());

        editor.reset();
        EXPECT_EQ (processor->getActiveEditor(), nullptr);
    }

    audio.stop();

    EXPECT_GE (audio.blocks(), 200);
    EXPECT_EQ (audio.nonFiniteBlocks(), 0);
    EXPECT_EQ (savedState (*processor), stateBefore);
}
