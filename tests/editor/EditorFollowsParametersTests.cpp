// The editor shows, and drags from, the parameters' current values, whatever order a host uses:
// state restored before the editor exists, while its sweep runs, after it, or before its first
// paint; an editor made where the framework does not yet see its message thread (so that the
// attachments' first updates arrive late, as a VST3 editor's do when Ardour reopens a session);
// timers that start late. And a hover readout never outlives the pointer or the value it shows.

#include "EditorTestHelpers.h"
#include "Presets.h"

#include <thread>

using namespace editor_helpers;

namespace
{
    /** The state a host keeps in its project for these settings. */
    juce::MemoryBlock stateWith (float thresholdDb, float frequencyHz)
    {
        VASHORNAudioProcessor other;
        testing_helpers::setParameter (other, ParameterIDs::threshold, thresholdDb);
        testing_helpers::setParameter (other, ParameterIDs::frequency, frequencyHz);
        return testing_helpers::savedState (other);
    }

    // Stored settings far from the defaults and from the ranges' ends.
    constexpr float storedThresholdDb = -52.5f;
    constexpr float storedFrequencyHz = 5000.0f;

    class EditorFollowsParameters : public EditorFixture
    {
    protected:
        void restoreStoredState()
        {
            const auto state = stateWith (storedThresholdDb, storedFrequencyHz);
            processor.setStateInformation (state.getData(), (int)state.getSize());
        }

        /** Opens the editor while the framework takes another thread for its message thread, as the
            plug-in's own framework does in a VST3 whose host has not yet given the editor a window:
            the attachments then post the sliders' first values instead of setting them. The posted
            messages stay undelivered until the test runs the message loop. */
        void openEditorWithLateAttachments()
        {
            auto* messages = juce::MessageManager::getInstance();
            std::thread ([messages] { messages->setCurrentThreadAsMessageThread(); }).join();
            openEditor();
            messages->setCurrentThreadAsMessageThread();
        }

        void deliverPostedMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }

        void expectShowsStoredValues (const char* when)
        {
            SCOPED_TRACE (when);
            auto editorState = inspect();
            EXPECT_FALSE (editorState.introActive());
            EXPECT_NEAR (editorState.thresholdSlider().getValue(), storedThresholdDb, 1.0e-4);
            EXPECT_EQ (editorState.frequencySlider().getValue(), storedFrequencyHz);
        }
    };
} // namespace

TEST_F (EditorFollowsParameters, SweepEndsOnTheStoredValuesWhenTheyArriveAtAnyPoint)
{
    struct Order
    {
        const char* name;
        int ticksBeforeRestore; // -1: restored before the editor exists
    };

    const Order orders[] = {
        { "restored before the editor exists", -1 },
        { "restored between creation and the first tick", 0 },
        { "restored while the sweep runs", 7 },
        { "restored after the sweep", 30 },
    };

    for (const auto& order : orders)
    {
        SCOPED_TRACE (order.name);
        testing_helpers::setParameter (processor, ParameterIDs::threshold, -38.0f);
        testing_helpers::setParameter (processor, ParameterIDs::frequency, 12000.0f);

        if (order.ticksBeforeRestore < 0)
            restoreStoredState();

        openEditor();
        auto editorState = inspect();

        if (order.ticksBeforeRestore >= 0)
        {
            editorState.tick (order.ticksBeforeRestore);
            restoreStoredState();
        }

        editorState.tick (16);
        expectShowsStoredValues (order.name);
        editor.reset();
    }
}

TEST_F (EditorFollowsParameters, LateAttachmentUpdatesNeitherShowNorDragTheWrongValues)
{
    restoreStoredState();
    openEditorWithLateAttachments();
    auto editorState = inspect();

    // Before any update is delivered, the sweep runs and ends on the stored values.
    EXPECT_NEAR (editorState.thresholdSlider().getValue(), storedThresholdDb - 9.0f, 1.0e-4);
    EXPECT_EQ (editorState.frequencySlider().getValue(), storedFrequencyHz - 1200.0f);
    editorState.tick (15);
    expectShowsStoredValues ("sweep over, nothing delivered");

    move (200.0f, 200.0f);
    move (130.0f, 190.0f);
    editorState.tick();
    EXPECT_EQ (editorState.frequencyLabel().getText(), "5.0 kHz");
    EXPECT_EQ (editorState.thresholdLabel().getText(), "-52.5 dB");

    // The late updates change nothing, and a small drag moves from the stored value by a small step.
    deliverPostedMessages();
    editorState.tick();
    expectShowsStoredValues ("updates delivered");

    ParameterChangeCounter changes (processor);
    press (200.0f, 200.0f);
    drag (200.0f, 197.0f);
    release (200.0f, 197.0f);
    EXPECT_FLOAT_EQ (parameter (ParameterIDs::frequency), storedFrequencyHz + 290.0f)
        << "3 px of 95 Hz, snapped";
    EXPECT_FLOAT_EQ (parameter (ParameterIDs::threshold), storedThresholdDb);
    EXPECT_EQ (changes.of (ParameterIDs::threshold), 0);
}

TEST_F (EditorFollowsParameters, AGestureDuringTheSweepStartsFromTheStoredValues)
{
    struct Gesture
    {
        const char* name;
        juce::Point<float> press, dragTo;
        float expectedThresholdDb, expectedFrequencyHz;
    };

    // Threshold: the handle of -52.5 dB sits at y = 298 - 125 x 27.5 / 70 = 248.9; a press on it
    // grabs it, and 5 px up is 2.8 dB. Knob: 2 px up is 190 Hz.
    const Gesture gestures[] = {
        { "threshold", { 130.0f, 249.0f }, { 130.0f, 244.0f }, storedThresholdDb + 2.8f, storedFrequencyHz },
        { "knob", { 200.0f, 200.0f }, { 200.0f, 198.0f }, storedThresholdDb, storedFrequencyHz + 190.0f },
    };

    for (const auto& gesture : gestures)
    {
        SCOPED_TRACE (gesture.name);
        restoreStoredState();
        openEditorWithLateAttachments();
        auto editorState = inspect();
        editorState.tick (3); // mid-sweep: the sliders show values below the stored ones

        press (gesture.press.x, gesture.press.y);
        EXPECT_FALSE (editorState.introActive()) << "a gesture ends the sweep";
        drag (gesture.dragTo.x, gesture.dragTo.y);
        editorState.tick (20);
        release (gesture.dragTo.x, gesture.dragTo.y);

        EXPECT_NEAR (parameter (ParameterIDs::threshold), gesture.expectedThresholdDb, 1.0e-4);
        EXPECT_FLOAT_EQ (parameter (ParameterIDs::frequency), gesture.expectedFrequencyHz);
        EXPECT_NEAR (editorState.thresholdSlider().getValue(), gesture.expectedThresholdDb, 1.0e-4);
        EXPECT_EQ (editorState.frequencySlider().getValue(), gesture.expectedFrequencyHz);
        editor.reset();
        deliverPostedMessages();
    }
}

TEST_F (EditorFollowsParameters, PresetPadStartsFromTheStoredValues)
{
    // The pad's next preset (HM, 7500 Hz and -43 dB) reaches the parameters even while the sliders
    // show a swept value and no attachment update has arrived.
    restoreStoredState();
    openEditorWithLateAttachments();
    auto editorState = inspect();
    editorState.tick (2);

    editorState.presetButton().triggerClick();
    deliverPostedMessages();
    editorState.tick (20);

    const auto& preset = presets[3];
    EXPECT_FLOAT_EQ (parameter (ParameterIDs::frequency), preset.frequencyHz);
    EXPECT_FLOAT_EQ (parameter (ParameterIDs::threshold), preset.thresholdDb);
    EXPECT_EQ (editorState.frequencySlider().getValue(), preset.frequencyHz);
    EXPECT_NEAR (editorState.thresholdSlider().getValue(), preset.thresholdDb, 1.0e-4);
}

TEST_F (EditorFollowsParameters, TimersThatStartLateStillEndOnTheCurrentValues)
{
    // An editor made while its window is hidden, painted before its timer first fires, and whose
    // host changes the settings before the timer starts.
    openEditorWithLateAttachments();
    editor->setVisible (false);
    juce::Image window (juce::Image::ARGB, 400, 400, true);
    {
        juce::Graphics g (window);
        editor->paintEntireComponent (g, false);
    }

    restoreStoredState();
    editor->setVisible (true);
    inspect().tick (15);
    expectShowsStoredValues ("first ticks after showing");
}

TEST_F (EditorFollowsParameters, HoverReadoutsFollowTheValueAndEndWhenThePointerHasLeft)
{
    openEditor();
    auto editorState = inspect();

    // The pointer rests on the knob as the window opens: the readout follows the sweep up to the
    // value, rather than keeping the value it first showed.
    editorState.tick();
    move (200.0f, 200.0f);
    const auto firstText = editorState.frequencyLabel().getText();
    editorState.tick (15);
    EXPECT_NE (firstText, "12.0 kHz");
    EXPECT_EQ (editorState.frequencyLabel().getText(), "12.0 kHz");

    // The host moves the value under a resting pointer.
    setParameter (ParameterIDs::frequency, 7540.0f);
    editorState.tick();
    EXPECT_EQ (editorState.frequencyLabel().getText(), "7.5 kHz");

    // The pointer leaves without the framework telling the editor (no move or exit event).
    surroundings.mouseOnScreen = { 600.0f, 200.0f };
    editorState.tick();
    EXPECT_FALSE (editorState.showFrequencyReadout());
    EXPECT_FALSE (editorState.frequencyLabel().isVisible());

    // A drag keeps its readout wherever the pointer goes, until the release.
    press (130.0f, 223.0f);
    surroundings.mouseOnScreen = { -50.0f, 223.0f };
    editorState.tick();
    EXPECT_TRUE (editorState.thresholdLabel().isVisible());
    release (-50.0f, 223.0f);
    editorState.tick();
    EXPECT_FALSE (editorState.thresholdLabel().isVisible());
}
