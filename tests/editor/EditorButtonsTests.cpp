// The preset and filter-mode pads and their look-and-feel.

#include "EditorTestHelpers.h"

using namespace editor_helpers;

namespace
{
    /** Clicks the button as a user would, and returns once the click has been handled. The
        framework delivers a click as a message; how soon the message loop hands it over differs
        between platforms (on Windows the clock the loop stops by ticks in steps of about 16 ms),
        so the loop runs until the button reports the click, not for a fixed time: under Wine on a
        loaded machine it has been seen to take more than 5 s. */
    void click (juce::Button& button)
    {
        struct ClickWatcher : juce::Button::Listener
        {
            void buttonClicked (juce::Button*) override { clicked = true; }
            bool clicked = false;
        } watcher;

        button.addListener (&watcher);
        button.triggerClick();
        const auto deliverItAt = juce::Time::getMillisecondCounter() + 20000;

        while (! watcher.clicked && juce::Time::getMillisecondCounter() < deliverItAt)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        // Under Wine on a loaded machine the framework's wake-up for its message queue has been
        // lost (the queue then waits for good, as seen in 2 of about 30 runs with 13 Wine
        // processes at once). The click is what is under test, not the message loop: it is then
        // handed to the button as the message would have handed it (Button's click command).
        constexpr int buttonClickCommand = 0x2f3f4f99;

        if (! watcher.clicked)
            static_cast<juce::Component&> (button).handleCommandMessage (buttonClickCommand);

        button.removeListener (&watcher);
        ASSERT_TRUE (watcher.clicked) << "the click was not delivered";
    }

    juce::Image paintButton (juce::Button& button)
    {
        juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
        juce::Graphics g (image);
        button.paintEntireComponent (g, false);
        return image;
    }

    class EditorButtons : public EditorFixture
    {
    protected:
        /** The parameters a preset must leave alone, in real units. */
        std::vector<float> untouchedParameters()
        {
            return { parameter (ParameterIDs::attack), parameter (ParameterIDs::release),
                     parameter (ParameterIDs::ratio), parameter (ParameterIDs::bypass),
                     parameter (ParameterIDs::filterMode) };
        }
    };
} // namespace

TEST_F (EditorButtons, PresetPadCyclesFromHighThroughAllFour)
{
    setParameter (ParameterIDs::frequency, 3330.0f); // the name shown does not follow the parameters
    setParameter (ParameterIDs::attack, 12.0f);
    setParameter (ParameterIDs::ratio, 3.0f);
    setParameter (ParameterIDs::filterMode, 1.0f);
    const auto others = untouchedParameters();

    openEditor();
    auto editorState = inspect();
    EXPECT_EQ (editorState.presetButton().getButtonText(), "H");

    struct Step
    {
        const char* name;
        float frequencyHz, thresholdDb;
    };

    const Step cycle[] = {
        { "HM", 7500.0f, -43.0f },
        { "LM", 6700.0f, -44.0f },
        { "L", 5500.0f, -40.0f },
        { "H", 12000.0f, -42.0f },
    };

    for (const auto& step : cycle)
    {
        ParameterChangeCounter changes (processor);
        click (editorState.presetButton());

        EXPECT_EQ (editorState.presetButton().getButtonText(), step.name);
        EXPECT_EQ (parameter (ParameterIDs::frequency), step.frequencyHz) << step.name;
        EXPECT_FLOAT_EQ (parameter (ParameterIDs::threshold), step.thresholdDb) << step.name;
        EXPECT_EQ (changes.total(),
                   changes.of (ParameterIDs::frequency) + changes.of (ParameterIDs::threshold));
        EXPECT_EQ (untouchedParameters(), others) << step.name;
    }

    // A new editor starts again at "H" and changes nothing.
    click (editorState.presetButton());
    const auto state = testing_helpers::savedState (processor);
    editor.reset();
    openEditor();
    EXPECT_EQ (inspect().presetButton().getButtonText(), "H");
    EXPECT_EQ (inspect().currentPreset(), 2);
    EXPECT_EQ (testing_helpers::savedState (processor), state);
}

TEST_F (EditorButtons, FilterModePadTogglesWithOneNotificationPerClick)
{
    openEditor();
    auto editorState = inspect();
    ParameterChangeCounter changes (processor);
    EXPECT_EQ (editorState.filterModeButton().getButtonText(), "");

    click (editorState.filterModeButton());
    EXPECT_EQ (parameter (ParameterIDs::filterMode), 1.0f) << "Highpass";
    EXPECT_EQ (changes.of (ParameterIDs::filterMode), 1);

    click (editorState.filterModeButton());
    EXPECT_EQ (parameter (ParameterIDs::filterMode), 0.0f) << "back to Bandpass";
    EXPECT_EQ (changes.of (ParameterIDs::filterMode), 2);
    EXPECT_EQ (changes.total(), 2);
}

TEST_F (EditorButtons, PadsDrawOnlyTheirTextAndAFaintPillWhileHeld)
{
    openEditor();
    auto& button = inspect().presetButton();

    // Up: nothing but white text, inside the text area (7, 5, 21, 19).
    const auto up = paintButton (button);
    juce::Rectangle<int> textPixels;
    for (auto y = 0; y < up.getHeight(); ++y)
        for (auto x = 0; x < up.getWidth(); ++x)
            if (const auto c = up.getPixelAt (x, y); c.getAlpha() > 0)
            {
                EXPECT_EQ (c.getRed(), 255);
                EXPECT_EQ (c.getBlue(), 255);
                textPixels = textPixels.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                                  : textPixels.getUnion ({ x, y, 1, 1 });
            }

    EXPECT_FALSE (textPixels.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (7, 5, 21, 19).contains (textPixels)) << textPixels.toString();

    // Held down: a white pill at alpha 0x1A over (0, 1.75, 35, 25.5), rounded to its ends.
    button.setState (juce::Button::buttonDown);
    const auto down = paintButton (button);
    EXPECT_EQ (down.getPixelAt (3, 14).getAlpha(), 0x1A);
    EXPECT_EQ (down.getPixelAt (17, 24).getAlpha(), 0x1A);
    EXPECT_EQ (down.getPixelAt (0, 0).getAlpha(), 0) << "rounded corner";
    EXPECT_EQ (down.getPixelAt (17, 0).getAlpha(), 0) << "starts 1.75 px down";
    EXPECT_EQ (down.getPixelAt (1, 3).getAlpha(), 0);
    button.setState (juce::Button::buttonNormal);

    const auto font = inspect().padLookAndFeel().getTextButtonFont (button, 27);
    EXPECT_EQ (font.getHeight(), 12.0f);
    EXPECT_TRUE (font.isBold());
}
