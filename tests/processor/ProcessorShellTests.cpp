/*
 * Checks what the processor tells its host and how it takes the host's calls. Most tests build a
 * fresh processor and query it directly, covering its fixed answers, its buses and the layouts it
 * accepts. The last two go on to prepareToPlay, which creates the per-channel states, and to audio
 * run through two prepared processors, one of which gets a reset() midway. No processor is shared
 * between tests, so they can run in any order.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

TEST (ProcessorShell, AnswersAsAnEffectWithoutMidiTailLatencyOrPrograms)
{
    // Nothing here calls prepareToPlay, so these answers must already hold on a newly constructed
    // processor.
    VASHORNAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "VASH ORN");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Index 0 is the one program that exists; 1 and 99 lie past the end and -1 before the start.
    // All four must behave alike: an empty name, and no effect from selecting or renaming.
    for (auto index : { 0, 1, -1, 99 })
    {
        EXPECT_EQ (processor.getProgramName (index), "");
        // Taken before both calls, so the comparison below catches a program change or rename that
        // leaks into the saved state.
        const auto before = savedState (processor);
        processor.setCurrentProgram (index);
        processor.changeProgramName (index, "renamed");
        EXPECT_EQ (processor.getCurrentProgram(), 0);
        EXPECT_EQ (processor.getProgramName (index), "");
        EXPECT_EQ (savedState (processor), before);
    }
}

TEST (ProcessorShell, OneStereoInputAndOneStereoOutputBus)
{
    VASHORNAudioProcessor processor;

    // The counts are asserted, not expected, because getBus returns null for a missing bus and the
    // lines below dereference it.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabledByDefault());
}

TEST (ProcessorShell, AcceptsOnlyStereoInWithStereoOut)
{
    using Set = juce::AudioChannelSet;

    struct LayoutCase
    {
        const char* what;
        Set in, out;
        bool supported;
    };

    const LayoutCase cases[] = {
        { "stereo in, stereo out", Set::stereo(), Set::stereo(), true },
        { "mono in, mono out", Set::mono(), Set::mono(), false },
        { "stereo in, mono out", Set::stereo(), Set::mono(), false },
        { "mono in, stereo out", Set::mono(), Set::stereo(), false },
        { "input disabled", Set::disabled(), Set::stereo(), false },
        { "output disabled", Set::stereo(), Set::disabled(), false },
        { "surround", Set::create5point1(), Set::create5point1(), false },
    };

    VASHORNAudioProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.supported);
        // JUCE's own check compares the bus counts first, then asks isBusesLayoutSupported, so
        // both routes must agree.
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported);
    }

    // Asked directly, since checkBusesLayoutSupported would refuse the missing bus by its count
    // alone.
    juce::AudioProcessor::BusesLayout noInputBus;
    noInputBus.outputBuses.add (Set::stereo());
    EXPECT_FALSE (processor.isBusesLayoutSupported (noInputBus));

    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (Set::mono());
    mono.outputBuses.add (Set::mono());
    EXPECT_FALSE (processor.setBusesLayout (mono));
    // A refused layout must leave the old one in place: still 2 input channels, not 1.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
}

TEST (ProcessorShell, PrepareMakesAtLeastTwoChannelStates)
{
    VASHORNAudioProcessor processor;
    EXPECT_TRUE (processor.channels.empty());

    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.channels.size(), 2u);
    EXPECT_EQ (processor.currentSampleRate, 48000.0);

    // A host that forces one input channel still gets two states.
    processor.setPlayConfigDetails (1, 1, 44100.0, 512);
    processor.prepareToPlay (44100.0, 512);
    EXPECT_GE (processor.channels.size(), 2u);
}

TEST (ProcessorShell, HostResetBetweenBlocksChangesNothing)
{
    const auto signal = sine (9000.0, 48000.0, 0.5f);

    auto reference = makePreparedProcessor (48000.0, 256);
    auto withReset = makePreparedProcessor (48000.0, 256);

    process (*reference, signal, 1024, 256);
    process (*withReset, signal, 1024, 256);
    withReset->reset();

    // Continues the signal where the first 1024 samples ended: n = 0 gives sample 1024, n = 511
    // gives 1535.
    const auto shifted = [signal] (int n) { return signal (n + 1024); };
    const auto expected = process (*reference, shifted, 512, 256);
    const auto actual = process (*withReset, shifted, 512, 256);

    EXPECT_EQ (actual, expected);
    // Compared as well as the output, so a difference in the detector's state shows even where the
    // samples agree.
    EXPECT_EQ (withReset->channels[0].envelope, reference->channels[0].envelope);
}
