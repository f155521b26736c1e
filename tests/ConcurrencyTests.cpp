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
} // namespace

// The audio thread processes blocks while the test thread, playing the message thread, does what a
// host and an open editor do at the same time: saves and restores state, moves parameters, runs
// the message loop (the value-tree state's timer) and reads the published values the way the
// editor's timer does. Under ThreadSanitizer this proves there is no data race between the two.
TEST (Concurrency, AudioThreadRunsWhileTheMessageThreadSavesRestoresAndReads)
{
    constexpr double fs = 48000.0;
    constexpr int blockSize = 256;
    constexpr int minimumBlocks = 1000;
    constexpr int messageThreadRounds = 2000;

    auto processor = makePreparedProcessor (fs, blockSize);
    std::mt19937 random (99);
    const auto states = randomStates (8, random);

    std::atomic<bool> stopAudio { false };
    std::atomic<int> blocksProcessed { 0 }, nonFiniteBlocks { 0 };

    std::thread audioThread (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            juce::Random noise (1);

            for (auto block = 0; block < minimumBlocks || ! stopAudio.load(); ++block)
            {
                for (auto ch = 0; ch < 2; ++ch)
                    for (auto i = 0; i < blockSize; ++i)
                        buffer.setSample (
                            ch, i, (noise.nextFloat() * 2.0f - 1.0f) * ((block / 50) % 2 == 0 ? 0.5f : 0.0f));

                processor->processBlock (buffer, midi);

                for (auto ch = 0; ch < 2; ++ch)
                    if (! std::isfinite (buffer.getMagnitude (ch, 0, blockSize)))
                        nonFiniteBlocks.fetch_add (1);

                blocksProcessed.store (block + 1);
            }
        });

    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    auto restores = 0, saves = 0;
    auto publishedInRange = true;

    for (auto round = 0; round < messageThreadRounds; ++round)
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

    stopAudio.store (true);
    audioThread.join();

    EXPECT_GE (blocksProcessed.load(), minimumBlocks);
    EXPECT_EQ (nonFiniteBlocks.load(), 0);
    EXPECT_TRUE (publishedInRange);
    EXPECT_GT (restores, 0);
    EXPECT_GT (saves, 0);

    // Whatever the message thread did last is what the parameters hold now: a restore round-trips.
    const auto& last = states.front();
    processor->setStateInformation (last.getData(), static_cast<int> (last.getSize()));
    EXPECT_EQ (savedState (*processor), last);
}
