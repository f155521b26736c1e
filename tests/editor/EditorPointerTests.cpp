// Hover readouts, knob and threshold drags, the cursor over the logo and the logo link.

#include "EditorTestHelpers.h"

using namespace editor_helpers;

namespace
{
    class EditorPointer : public EditorFixture
    {
    protected:
        /** An editor whose opening sweep is over, so the sliders hold the parameters' values. */
        void openSettled()
        {
            openEditor();
            inspect().finishIntro();
        }
    };
} // namespace

TEST_F (EditorPointer, HoverShowsTheReadoutsOfTheAreasUnderThePointer)
{
    openSettled();
    auto editorState = inspect();

    struct HoverCase
    {
        juce::Point<float> position;
        bool frequency, threshold;
    };

    // Knob: 150 <= x < 250, 150 <= y < 250. Threshold: 95 <= x < 165, 133 <= y < 308.
    const HoverCase cases[] = {
        { { 150.0f, 150.0f }, true, true },   { { 249.9f, 249.9f }, true, false },
        { { 250.0f, 200.0f }, false, false }, { { 200.0f, 250.0f }, false, false },
        { { 155.0f, 200.0f }, true, true },   { { 149.9f, 200.0f }, false, true },
        { { 95.0f, 133.0f }, false, true },   { { 164.9f, 307.9f }, false, true },
        { { 94.9f, 200.0f }, false, false },  { { 130.0f, 132.9f }, false, false },
        { { 130.0f, 308.0f }, false, false }, { { 165.0f, 140.0f }, false, false },
    };

    for (const auto& c : cases)
    {
        move (c.position.x, c.position.y);
        EXPECT_EQ (editorState.showFrequencyReadout(), c.frequency) << c.position.toString();
        EXPECT_EQ (editorState.showThresholdReadout(), c.threshold) << c.position.toString();
    }

    move (200.0f, 200.0f);
    editor->mouseExit (mouseAt (*editor, { 200.0f, 200.0f }));
    EXPECT_FALSE (editorState.showFrequencyReadout());
}

TEST_F (EditorPointer, ReadoutsShowKilohertzAndDecibelsWithOneDecimal)
{
    openSettled();
    auto editorState = inspect();

    move (200.0f, 200.0f);
    move (130.0f, 230.0f);
    EXPECT_EQ (editorState.frequencyLabel().getText(), "12.0 kHz");
    EXPECT_EQ (editorState.thresholdLabel().getText(), "-38.0 dB");

    struct TextCase
    {
        float frequencyHz;
        const char* text;
    };

    const TextCase cases[] = { { 1000.0f, "1.0 kHz" }, { 7540.0f, "7.5 kHz" }, { 20000.0f, "20.0 kHz" } };

    for (const auto& c : cases)
    {
        setParameter (ParameterIDs::frequency, c.frequencyHz);
        move (200.0f, 200.0f);
        EXPECT_EQ (editorState.frequencyLabel().getText(), c.text);
    }

    setParameter (ParameterIDs::threshold, -80.0f);
    move (130.0f, 230.0f);
    EXPECT_EQ (editorState.thresholdLabel().getText(), "-80.0 dB");
}

TEST_F (EditorPointer, OnePixelKnobDragsStepByTheSnappedRange)
{
    struct DragCase
    {
        float pixelsUpPerEvent;
        std::vector<float> expectedHz;
    };

    // 0.005 of the 19000 Hz range is 95 Hz per pixel, snapped to 10 Hz (a half goes up).
    const DragCase cases[] = { { 1.0f, { 5100.0f, 5200.0f, 5300.0f } },
                               { -1.0f, { 4910.0f, 4820.0f, 4730.0f } } };

    for (const auto& c : cases)
    {
        setParameter (ParameterIDs::frequency, 5000.0f);
        openSettled();
        auto editorState = inspect();

        auto y = 200.0f;
        press (200.0f, y);
        EXPECT_TRUE (editorState.draggingFrequency());
        EXPECT_EQ (parameter (ParameterIDs::frequency), 5000.0f) << "a press alone changes nothing";

        for (const auto expected : c.expectedHz)
        {
            y -= c.pixelsUpPerEvent;
            drag (200.0f, y);
            EXPECT_EQ (editorState.frequencySlider().getValue(), expected);
            EXPECT_EQ (parameter (ParameterIDs::frequency), expected);
        }

        release (200.0f, y);
        EXPECT_FALSE (editorState.draggingFrequency());
    }
}

TEST_F (EditorPointer, LongKnobDragCoversTheRangeAndStopsAtItsEnd)
{
    setParameter (ParameterIDs::frequency, 1000.0f);
    openSettled();
    auto editorState = inspect();

    press (200.0f, 240.0f);
    drag (200.0f, 40.0f);
    EXPECT_EQ (parameter (ParameterIDs::frequency), 20000.0f);
    EXPECT_EQ (editorState.frequencyLabel().getText(), "20.0 kHz");

    drag (200.0f, 10.0f);
    EXPECT_EQ (parameter (ParameterIDs::frequency), 20000.0f);

    // Downwards from the top end, with the readout kept while the pointer leaves the window.
    drag (200.0f, 410.0f);
    editor->mouseExit (mouseAt (*editor, { 200.0f, 410.0f }));
    EXPECT_TRUE (editorState.showFrequencyReadout());
    EXPECT_EQ (parameter (ParameterIDs::frequency), 1000.0f);

    release (200.0f, 480.0f);
    EXPECT_FALSE (editorState.showFrequencyReadout());
    EXPECT_TRUE (surroundings.openedPages.empty());
}

TEST_F (EditorPointer, ThresholdPressNearTheHandleGrabsItAndFartherAwayJumps)
{
    openSettled();
    auto editorState = inspect();
    ParameterChangeCounter changes (processor);

    // Default -38 dB: handle centre at 298 - 125 x 0.6 = 223.
    press (130.0f, 243.0f); // 20 px below the centre
    EXPECT_TRUE (editorState.draggingThreshold());
    EXPECT_EQ (parameter (ParameterIDs::threshold), -38.0f);
    EXPECT_EQ (changes.total(), 0);
    EXPECT_EQ (editorState.thresholdLabel().getText(), "-38.0 dB");

    // The handle keeps its offset from the pointer: 10 px up puts its centre at 213.
    drag (130.0f, 233.0f);
    EXPECT_NEAR (parameter (ParameterIDs::threshold), -80.0f + 70.0f * (1.0f - 40.0f / 125.0f), 0.051f);
    EXPECT_EQ (editorState.thresholdLabel().getText(), "-32.4 dB");

    // Held at the ends of the track whatever the pointer does.
    drag (130.0f, 0.0f);
    EXPECT_EQ (parameter (ParameterIDs::threshold), -10.0f);
    drag (130.0f, 400.0f);
    EXPECT_EQ (parameter (ParameterIDs::threshold), -80.0f);
    release (130.0f, 400.0f);

    // Now the handle sits at 298; a press 21 px above it jumps there at once, snapped to 0.1 dB.
    setParameter (ParameterIDs::threshold, -80.0f);
    press (130.0f, 277.0f);
    EXPECT_FLOAT_EQ (parameter (ParameterIDs::threshold), -68.2f);
    EXPECT_EQ (editorState.thresholdLabel().getText(), "-68.2 dB");
    release (130.0f, 277.0f);

    // A jump beyond the track's top is held at -10 dB.
    press (100.0f, 140.0f);
    EXPECT_EQ (parameter (ParameterIDs::threshold), -10.0f);
}

TEST_F (EditorPointer, PressInTheOverlapStartsAKnobDragOnly)
{
    openSettled();
    auto editorState = inspect();

    press (155.0f, 200.0f);
    EXPECT_TRUE (editorState.draggingFrequency());
    EXPECT_FALSE (editorState.draggingThreshold());

    // Elsewhere a press does nothing.
    release (155.0f, 200.0f);
    press (330.0f, 330.0f);
    EXPECT_FALSE (editorState.draggingFrequency());
    EXPECT_FALSE (editorState.draggingThreshold());
}

TEST_F (EditorPointer, PointingHandOverTheLogoOnly)
{
    openSettled();
    const juce::MouseCursor hand (juce::MouseCursor::PointingHandCursor);

    struct CursorCase
    {
        float x, y;
        bool hand;
    };

    const CursorCase cases[] = {
        { 180.0f, 31.0f, true },  { 219.0f, 95.0f, true },  { 219.4f, 60.0f, true },  // whole pixel 219
        { 179.0f, 60.0f, false }, { 220.0f, 60.0f, false }, { 219.6f, 60.0f, false }, // whole pixel 220
        { 200.0f, 30.0f, false }, { 200.0f, 96.0f, false },
    };

    for (const auto& c : cases)
    {
        move (c.x, c.y);
        EXPECT_EQ (editor->getMouseCursor() == hand, c.hand) << c.x << ", " << c.y;
    }
}

TEST_F (EditorPointer, ReleaseOverTheLogoOpensTheCatalogueAndEndsTheDrag)
{
    openSettled();
    auto editorState = inspect();

    press (200.0f, 60.0f);
    release (179.0f, 60.0f);
    EXPECT_TRUE (surroundings.openedPages.empty()) << "released beside the logo";

    // Knob drag that ends over the logo.
    press (200.0f, 200.0f);
    drag (200.0f, 80.0f);
    release (200.0f, 80.0f);

    ASSERT_EQ (surroundings.openedPages.size(), 1u);
    EXPECT_EQ (surroundings.openedPages.front(), VASHORN_CATALOGUE_URL);
    EXPECT_FALSE (editorState.draggingFrequency());
    EXPECT_FALSE (editorState.showFrequencyReadout());
}
