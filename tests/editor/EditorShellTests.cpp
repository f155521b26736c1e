// The editor's construction, opening sweep, timer and teardown.

#include "AllocationCounter.h"
#include "EditorFonts.h"
#include "EditorTestHelpers.h"

#include <functional>
#include <malloc.h>
#include <typeinfo>

using namespace editor_helpers;
using testing_helpers::savedState;

namespace
{
    using EditorShell = EditorFixture;

    /** Bytes the C heap has handed out and not taken back (every thread), where the C library
        tells (glibc); elsewhere 0, and the check that uses it is left out (it runs only where
        C allocations are counted, which is glibc too). */
    long long heapBytesInUse()
    {
#if defined(__GLIBC__)
        return static_cast<long long> (mallinfo2().uordblks);
#else
        return 0;
#endif
    }
} // namespace

TEST_F (EditorShell, ProcessorCreatesTheCustomEditor)
{
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());

    ASSERT_NE (dynamic_cast<VASHORNAudioProcessorEditor*> (created.get()), nullptr);
    EXPECT_EQ (created->getWidth(), 400);
    EXPECT_EQ (created->getHeight(), 400);

    // A host's wider or smaller frame, offered as hosts' wrappers offer it (through the editor's
    // constrainer, as the LV2 wrapper does for Ardour's 420-pixel window), leaves it at its size.
    EXPECT_FALSE (created->isResizable());
    for (const auto offered :
         { juce::Rectangle<int> (0, 0, 420, 400), juce::Rectangle<int> (0, 0, 300, 520) })
    {
        created->setBoundsConstrained (offered);
        EXPECT_EQ (created->getLocalBounds(), juce::Rectangle<int> (0, 0, 400, 400)) << offered.toString();
    }
}

TEST_F (EditorShell, IntroSweepGlidesUpWithoutChangingAnyParameter)
{
    setParameter (ParameterIDs::threshold, -38.0f);
    setParameter (ParameterIDs::frequency, 12000.0f);
    const auto stateBefore = savedState (processor);
    ParameterChangeCounter changes (processor);

    openEditor();
    auto editorState = inspect();

    struct Step
    {
        int ticksSoFar;
        double thresholdDb, frequencyHz;
        bool running;
    };

    // -38 - 9 (2/3)^2 = -42 dB; 12000 - 1200 (2/3)^2 = 11466.7 Hz, snapped to the 10 Hz interval.
    const Step steps[] = {
        { 0, -47.0, 10800.0, true },   { 5, -42.0, 11470.0, true },
        { 14, -38.0, 11990.0, true }, // -38.04 dB and 11994.7 Hz, snapped
        { 15, -38.0, 12000.0, false }, { 40, -38.0, 12000.0, false },
    };

    auto ticks = 0;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.ticksSoFar);
        editorState.tick (step.ticksSoFar - ticks);
        ticks = step.ticksSoFar;

        EXPECT_NEAR (editorState.thresholdSlider().getValue(), step.thresholdDb, 1.0e-4);
        EXPECT_EQ (editorState.frequencySlider().getValue(), step.frequencyHz);
        EXPECT_EQ (editorState.introActive(), step.running);
    }

    EXPECT_EQ (editorState.thresholdSlider().getValue(), -38.0) << "ends exactly on the parameter";
    EXPECT_EQ (editorState.frequencySlider().getValue(), 12000.0);
    EXPECT_EQ (changes.total(), 0);
    EXPECT_EQ (savedState (processor), stateBefore);
}

TEST_F (EditorShell, IntroSweepAtTheRangeMinimumStaysAtTheBottom)
{
    setParameter (ParameterIDs::threshold, -80.0f);
    setParameter (ParameterIDs::frequency, 1000.0f);
    openEditor();
    auto editorState = inspect();

    for (auto tick = 0; tick <= 15; ++tick)
    {
        EXPECT_EQ (editorState.thresholdSlider().getValue(), -80.0) << "tick " << tick;
        EXPECT_EQ (editorState.frequencySlider().getValue(), 1000.0) << "tick " << tick;
        editorState.tick();
    }
}

TEST_F (EditorShell, ChildrenAreAddedInOrderAtTheirBounds)
{
    openEditor();
    auto editorState = inspect();
    auto* overlay = editorState.overlay();
    ASSERT_NE (overlay, nullptr);

    const std::vector<juce::Component*> constructionOrder {
        &editorState.presetButton(),    &editorState.filterModeButton(),
        &editorState.meter(),           &editorState.thresholdSlider(),
        &editorState.frequencySlider(), &editorState.frequencyLabel(),
        &editorState.thresholdLabel(),  overlay,
    };
    ASSERT_EQ (editor->getNumChildComponents(), (int)constructionOrder.size());
    for (size_t i = 0; i < constructionOrder.size(); ++i)
        EXPECT_EQ (editor->getChildComponent ((int)i), constructionOrder[i]) << "child " << i;

    EXPECT_EQ (editorState.presetButton().getBounds(), juce::Rectangle<int> (157, 276, 35, 27));
    EXPECT_EQ (editorState.filterModeButton().getBounds(), juce::Rectangle<int> (210, 276, 35, 27));
    EXPECT_EQ (editorState.meter().getBounds(), juce::Rectangle<int> (272, 158, 20, 140));
    EXPECT_EQ (overlay->getBounds(), juce::Rectangle<int> (0, 0, 400, 400));
    EXPECT_TRUE (editorState.thresholdSlider().getBounds().isEmpty());
    EXPECT_TRUE (editorState.frequencySlider().getBounds().isEmpty());
    EXPECT_FALSE (editorState.frequencyLabel().isVisible());
    EXPECT_FALSE (editorState.thresholdLabel().isVisible());
    EXPECT_TRUE (overlay->pulseActive) << "the opening swell has started";
    EXPECT_TRUE (overlay->maskSource.isValid());

    // Clicks go through the overlay and the labels to the pads and to the editor itself.
    editor->setVisible (true);
    EXPECT_EQ (editor->getComponentAt (174, 290), &editorState.presetButton());
    EXPECT_EQ (editor->getComponentAt (227, 290), &editorState.filterModeButton());
    EXPECT_EQ (editor->getComponentAt (200, 200), editor.get());

    // A later layout brings the pads in front of the overlay.
    editor->resized();
    EXPECT_EQ (editor->getChildComponent (6), &editorState.presetButton());
    EXPECT_EQ (editor->getChildComponent (7), &editorState.filterModeButton());
    EXPECT_EQ (editor->getChildComponent (5), overlay);
}

TEST_F (EditorShell, NoPartTakesTheKeyboardFocusSoKeysReachTheHost)
{
    openEditor();
    editor->setVisible (true);

    // Neither the editor nor anything in it asks for keys or grabs them when clicked.
    std::function<void (juce::Component&)> check = [&] (juce::Component& component)
    {
        SCOPED_TRACE (typeid (component).name());
        EXPECT_FALSE (component.getWantsKeyboardFocus());
        EXPECT_FALSE (component.getMouseClickGrabsKeyboardFocus());

        for (auto* child : component.getChildren())
            check (*child);
    };
    check (*editor);

    // A click on the editor's face would hand the focus to the first part the traverser offers
    // (before, the preset pad, which Return then clicked); Tab would walk through the rest.
    const auto traverser = editor->createKeyboardFocusTraverser();
    ASSERT_NE (traverser, nullptr);
    EXPECT_EQ (traverser->getDefaultComponent (editor.get()), nullptr);
    EXPECT_TRUE (traverser->getAllComponents (editor.get()).empty());
}

TEST_F (EditorShell, TimerPlacesAndHidesTheReadouts)
{
    openEditor();
    auto editorState = inspect();
    editorState.finishIntro();

    move (200.0f, 200.0f); // knob
    EXPECT_FALSE (editorState.frequencyLabel().isVisible()) << "not before the next tick";
    editorState.tick();

    const auto font = EditorFonts::make (12.0f);
    const auto frequencyWidth = EditorFonts::stringWidth (font, "12.0 kHz") + 12;
    EXPECT_TRUE (editorState.frequencyLabel().isVisible());
    EXPECT_EQ (editorState.frequencyLabel().getBounds(),
               juce::Rectangle<int> ((int)(200.0f - (float)frequencyWidth * 0.5f), 137, frequencyWidth, 20));

    move (130.0f, 250.0f); // threshold track, away from the knob
    editorState.tick();

    // Handle centre at -38 dB: 298 - 125 x 0.6 = 223; box at 223 - 31.75 - 13.
    const auto thresholdWidth = EditorFonts::stringWidth (font, "-38.0 dB") + 12;
    EXPECT_FALSE (editorState.frequencyLabel().isVisible());
    EXPECT_TRUE (editorState.thresholdLabel().isVisible());
    EXPECT_EQ (editorState.thresholdLabel().getBounds(), juce::Rectangle<int> (139, 178, thresholdWidth, 20));

    move (380.0f, 380.0f);
    editorState.tick();
    EXPECT_FALSE (editorState.thresholdLabel().isVisible());
}

TEST_F (EditorShell, TimerFeedsTheMeterAndTheOverlay)
{
    // A loud 9 kHz tone above the default -38 dB threshold: reduction, and signal present.
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    testing_helpers::process (processor, testing_helpers::sine (9000.0, 48000.0, 0.5f), 4800, 512);
    ASSERT_LT (processor.getFirstChannelGainReductionDb(), -1.0f);
    ASSERT_TRUE (processor.signalPresent.load());

    openEditor();
    auto editorState = inspect();
    auto& overlay = *editorState.overlay();

    surroundings.mouseOnScreen = { 100.0f, 300.0f };
    overlay.needsRedraw = false;
    editorState.tick();

    EXPECT_EQ (editorState.meter().gainReductionDb, processor.getFirstChannelGainReductionDb());
    EXPECT_TRUE (overlay.breathing);
    EXPECT_EQ (overlay.glowCentre, juce::Point<float> (0.25f, 0.75f));
    EXPECT_TRUE (overlay.needsRedraw);

    struct PointerCase
    {
        juce::Point<float> screen;
        juce::Point<float> expectedCentre;
    };

    // Moves of at most 1 % of the window (4 px) leave the glow; larger ones, or leaving the
    // window (pinned to the edge), move it.
    const PointerCase cases[] = {
        { { 104.0f, 296.0f }, { 0.25f, 0.75f } },
        { { 105.0f, 300.0f }, { 105.0f / 400.0f, 0.75f } },
        { { -50.0f, 900.0f }, { 0.0f, 1.0f } },
    };

    for (const auto& c : cases)
    {
        overlay.needsRedraw = false;
        surroundings.mouseOnScreen = c.screen;
        editorState.tick();
        EXPECT_EQ (overlay.glowCentre, c.expectedCentre) << c.screen.toString();
    }

    processor.releaseResources();
    testing_helpers::process (
        processor, [] (int) { return 0.0f; }, 512, 512);
    editorState.tick();
    EXPECT_FALSE (overlay.breathing) << "silence";
}

TEST_F (EditorShell, UnpreparedProcessorShowsAnEmptyMeter)
{
    openEditor();
    auto editorState = inspect();
    editorState.meter().gainReductionDb = -12.0f;
    editorState.tick();
    EXPECT_EQ (editorState.meter().gainReductionDb, 0.0f);
}

TEST_F (EditorShell, OpeningAndClosingAHundredTimesLeaksNothingAndKeepsTheParameters)
{
    setParameter (ParameterIDs::threshold, -51.3f);
    setParameter (ParameterIDs::frequency, 8250.0f);
    setParameter (ParameterIDs::filterMode, 1.0f);
    const auto stateBefore = savedState (processor);

    const auto openTickAndClose = [this] (int ticks)
    {
        std::unique_ptr<juce::AudioProcessorEditor> opened (processor.createEditor());
        auto* ours = dynamic_cast<VASHORNAudioProcessorEditor*> (opened.get());
        ours->stopTimer();
        EditorInspector (*ours).tick (ticks);
        juce::Image window (juce::Image::ARGB, 400, 400, true);
        juce::Graphics g (window);
        opened->paintEntireComponent (g, false);
        opened.reset();

        // Lets the messages that components post on their way out be delivered and freed.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    };

    // Warm-up: the image cache, fonts, the framework's singletons and the allocator's own
    // caches fill up over the first rounds and then stay put.
    for (auto round = 0; round < 50; ++round)
        openTickAndClose (round % 20);

    const auto heapBefore = heapBytesInUse();

    for (auto round = 0; round < 100; ++round)
        openTickAndClose (round % 20); // closed before, during and after the sweep

    const auto heapGrowth = heapBytesInUse() - heapBefore;

    // One editor holds over 640 kB (its glow picture alone); anything of 320 bytes or more left
    // behind per round would show. Between rounds the heap in use wanders by about 9 kB here
    // without growing. Sanitizer builds keep their own heap; their leak checker does this job.
    if (ScopedAllocationCounter::countsCAllocations())
    {
        EXPECT_LT (heapGrowth, 32 * 1024) << "bytes still allocated after 100 editors";
    }

    EXPECT_EQ (savedState (processor), stateBefore);
}
