// What the editor paints: the handle and pointer at the parameters' values, the filter-mode
// icon, the readout boxes, and the fallbacks for pictures that fail to decode.

#include "EditorTestHelpers.h"

#include <cmath>

using namespace editor_helpers;

namespace
{
    const juce::Colour grey { 0xFF808080 };
    const juce::Colour readoutBox { 0xD95A4632 };

    juce::Image solidPicture (int size, juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, size, size, true);
        juce::Graphics (image).fillAll (colour);
        return image;
    }

    /** A pointer picture with one small blue mark 60 px right of its centre: drawn at half size
        and turned by the pointer's angle, the mark shows that angle around the pivot. */
    juce::Image markedPointer()
    {
        juce::Image image (juce::Image::ARGB, 234, 234, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::blue);
        g.fillRect (117 + 60 - 3, 117 - 3, 6, 6);
        return image;
    }

    /** The editor's own painting, without its children. */
    juce::Image paintEditor (juce::Component& editor)
    {
        juce::Image image (juce::Image::ARGB, 400, 400, true);
        juce::Graphics g (image);
        editor.paint (g);
        return image;
    }

    juce::Rectangle<int> boundsOf (const juce::Image& image, std::function<bool (juce::Colour)> matches)
    {
        juce::Rectangle<int> found;
        for (auto y = 0; y < image.getHeight(); ++y)
            for (auto x = 0; x < image.getWidth(); ++x)
                if (matches (image.getPixelAt (x, y)))
                    found =
                        found.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : found.getUnion ({ x, y, 1, 1 });
        return found;
    }

    bool isRed (juce::Colour c)
    {
        return c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60;
    }

    /** Angle in degrees, clockwise from the +x axis, of the blue mark around the pivot (200, 204). */
    double pointerAngleDegrees (const juce::Image& image)
    {
        double sumX = 0.0, sumY = 0.0, weight = 0.0;
        for (auto y = 0; y < image.getHeight(); ++y)
            for (auto x = 0; x < image.getWidth(); ++x)
                if (const auto c = image.getPixelAt (x, y); c.getBlue() > 100 && c.getRed() < 100)
                {
                    const auto w = c.getBlue() / 255.0;
                    sumX += (x + 0.5) * w;
                    sumY += (y + 0.5) * w;
                    weight += w;
                }

        const auto degrees =
            juce::radiansToDegrees (std::atan2 (sumY / weight - 204.0, sumX / weight - 200.0));
        return degrees < 0.0 ? degrees + 360.0 : degrees;
    }

    int brightness (const juce::Image& image, int x, int y)
    {
        const auto c = image.getPixelAt (x, y);
        return (c.getRed() + c.getGreen() + c.getBlue()) / 3;
    }

    class EditorPainting : public EditorFixture
    {
    protected:
        /** Plain pictures that make positions easy to read back: a grey face, a red handle and a
            pointer with one blue mark. */
        void openWithMarkedPictures()
        {
            surroundings.pictures[Picture::background] = solidPicture (826, grey);
            surroundings.pictures[Picture::handle] = solidPicture (127, juce::Colours::red);
            surroundings.pictures[Picture::pointer] = markedPointer();
            openEditor();
            inspect().finishIntro();
        }
    };
} // namespace

TEST_F (EditorPainting, HandleFollowsTheThresholdLinearly)
{
    openWithMarkedPictures();

    struct HandleCase
    {
        float thresholdDb;
        int top; // the 63 x 63 box's top edge: handle centre minus 31.75, truncated
    };

    const HandleCase cases[] = {
        { -80.0f, 266 }, // range minimum: centre 298
        { -10.0f, 141 }, // range maximum: centre 173
        { -45.0f, 203 }, // middle of the range: centre 235.5
        { -38.0f, 191 }, // default: centre 223
    };

    for (const auto& c : cases)
    {
        setParameter (ParameterIDs::threshold, c.thresholdDb);
        EXPECT_EQ (boundsOf (paintEditor (*editor), isRed), juce::Rectangle<int> (98, c.top, 63, 63))
            << c.thresholdDb << " dB";
    }
}

TEST_F (EditorPainting, PointerTurnsWithTheFrequencyLinearly)
{
    openWithMarkedPictures();

    struct PointerCase
    {
        float frequencyHz;
        double angleDegrees; // 1 degree at the minimum, 260 degrees of travel
    };

    const PointerCase cases[] = {
        { 1000.0f, 1.0 },
        { 20000.0f, 261.0 },
        { 10500.0f, 131.0 },                     // middle of the linear range
        { 12000.0f, 1.0 + 260.0 * 11.0 / 19.0 }, // default, about 151.5 degrees
    };

    for (const auto& c : cases)
    {
        setParameter (ParameterIDs::frequency, c.frequencyHz);
        EXPECT_NEAR (pointerAngleDegrees (paintEditor (*editor)), c.angleDegrees, 1.0)
            << c.frequencyHz << " Hz";
    }
}

TEST_F (EditorPainting, HandleAndPointerGlideDuringTheIntroSweep)
{
    surroundings.pictures[Picture::background] = solidPicture (826, grey);
    surroundings.pictures[Picture::handle] = solidPicture (127, juce::Colours::red);
    surroundings.pictures[Picture::pointer] = markedPointer();
    openEditor();

    // Shown 9 dB and 1200 Hz below the parameters: -47 dB puts the centre at 298 - 125 x 33/70.
    const auto startTop = (int)(298.0f - 125.0f * 33.0f / 70.0f - 31.75f);
    auto window = paintEditor (*editor);
    EXPECT_EQ (boundsOf (window, isRed).getY(), startTop);
    EXPECT_NEAR (pointerAngleDegrees (window), 1.0 + 260.0 * 9800.0 / 19000.0, 1.0);

    inspect().finishIntro();
    window = paintEditor (*editor);
    EXPECT_EQ (boundsOf (window, isRed).getY(), 191);
    EXPECT_NEAR (pointerAngleDegrees (window), 1.0 + 260.0 * 11.0 / 19.0, 1.0);
}

TEST_F (EditorPainting, FilterModeIconFollowsTheParameter)
{
    surroundings.pictures[Picture::background] = solidPicture (826, juce::Colours::black);
    openEditor();

    // Centre (227.5, 290.5). The highpass plateau crosses pixel (232, 287); the bandpass hump's
    // falling side crosses pixel (234, 291).
    setParameter (ParameterIDs::filterMode, 0.0f);
    auto window = paintEditor (*editor);
    EXPECT_GT (brightness (window, 234, 291), 150) << "bandpass hump";
    EXPECT_LT (brightness (window, 232, 287), 60);
    EXPECT_GT (brightness (window, 227, 287), 150) << "flat top";

    setParameter (ParameterIDs::filterMode, 1.0f);
    window = paintEditor (*editor);
    EXPECT_GT (brightness (window, 232, 287), 150) << "highpass plateau";
    EXPECT_LT (brightness (window, 234, 291), 60);
}

TEST_F (EditorPainting, ReadoutBoxesAppearOnceTheTimerShowsTheLabel)
{
    surroundings.pictures[Picture::background] = solidPicture (826, grey);
    openEditor();
    auto editorState = inspect();
    editorState.finishIntro();

    move (200.0f, 200.0f);
    EXPECT_EQ (paintEditor (*editor).getPixelAt (200, 147), grey) << "no box before the tick";

    editorState.tick();
    const auto box = editorState.frequencyLabel().getBounds();
    const auto window = paintEditor (*editor);
    const auto expected = grey.overlaidWith (readoutBox);
    const auto inside = window.getPixelAt (box.getX() + 2, box.getCentreY());

    EXPECT_NEAR (inside.getRed(), expected.getRed(), 2);
    EXPECT_NEAR (inside.getGreen(), expected.getGreen(), 2);
    EXPECT_NEAR (inside.getBlue(), expected.getBlue(), 2);
    EXPECT_EQ (window.getPixelAt (box.getX() - 1, box.getCentreY()), grey);
    EXPECT_FALSE (
        boundsOf (window.getClippedImage (box), [] (juce::Colour c) { return c.getBrightness() > 0.9f; })
            .isEmpty())
        << "white text in the box";

    // The box is drawn whatever its text; the next tick writes the text again from the knob.
    editorState.frequencyLabel().setText ({}, juce::dontSendNotification);
    EXPECT_NE (paintEditor (*editor).getPixelAt (200, 147), grey);
    editorState.tick();
    EXPECT_EQ (editorState.frequencyLabel().getText(), "12.0 kHz");
}

TEST_F (EditorPainting, MissingBackgroundShowsPlainGroundAndMessageAndTheRest)
{
    surroundings.breakPicture (Picture::background);
    surroundings.pictures[Picture::handle] = solidPicture (127, juce::Colours::blue);
    setParameter (ParameterIDs::threshold, -80.0f); // handle at the bottom, clear of the message
    openEditor();
    inspect().finishIntro();

    const auto window = paintEditor (*editor);
    EXPECT_EQ (window.getPixelAt (5, 5), juce::Colour (0xFFF0EBE5));
    EXPECT_EQ (window.getPixelAt (395, 395), juce::Colour (0xFFF0EBE5));

    // The red message across the middle, and the handle still in place.
    const auto message = boundsOf (window.getClippedImage ({ 0, 185, 400, 30 }),
                                   [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 120; });
    EXPECT_GT (message.getWidth(), 100);
    EXPECT_NEAR (message.getCentreX(), 200, 6);
    EXPECT_EQ (boundsOf (window, [] (juce::Colour c) { return c.getBlue() > 200 && c.getRed() < 60; }),
               juce::Rectangle<int> (98, 266, 63, 63));
}

TEST_F (EditorPainting, MissingHandleAndPointerAreSkipped)
{
    surroundings.breakPicture (Picture::handle);
    surroundings.breakPicture (Picture::pointer);
    surroundings.breakPicture (Picture::darkBackground);
    openEditor();
    auto editorState = inspect();
    editorState.finishIntro();

    // Exactly the face, except where the filter-mode icon is drawn.
    juce::Image faceOnly (juce::Image::ARGB, 400, 400, true);
    {
        juce::Graphics g (faceOnly);
        g.fillAll (juce::Colours::white);
        g.drawImage (VASHORNAudioProcessorEditor::loadEmbeddedPicture (Picture::background),
                     { 0.0f, 0.0f, 400.0f, 400.0f });
    }

    const auto window = paintEditor (*editor);
    const juce::Rectangle<int> icon { 215, 284, 25, 14 };
    auto differing = 0;
    for (auto y = 0; y < 400; ++y)
        for (auto x = 0; x < 400; ++x)
            if (! icon.contains (x, y) && window.getPixelAt (x, y) != faceOnly.getPixelAt (x, y))
                ++differing;
    EXPECT_EQ (differing, 0);

    // The readouts are placed as if the pictures had no size.
    move (155.0f, 200.0f); // over the knob and the threshold track at once
    editorState.tick();
    EXPECT_EQ (editorState.frequencyLabel().getY(), 196);
    EXPECT_EQ (editorState.thresholdLabel().getPosition(), juce::Point<int> (108, 210));

    EXPECT_FALSE (editorState.overlay()->maskSource.isValid()) << "glow unmasked";
}
