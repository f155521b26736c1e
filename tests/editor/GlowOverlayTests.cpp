#include "GlowOverlay.h"
#include "PaintingTestHelpers.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace painting_helpers;

namespace
{
    constexpr int overlaySize = 400;
    constexpr int maskOffset = 37;   // where the overlay puts the mask source's top-left corner
    constexpr int sourceSize = 326;  // the dark device picture's size
    constexpr int squareBegin = 100; // the test silhouette: an opaque square of the source,
    constexpr int squareEnd = 200;   // from 100 up to (not including) 200 on both axes

    /** A 326 x 326 mask source: transparent, with an opaque square standing in for the device. */
    juce::Image squareSilhouette()
    {
        juce::Image source (juce::Image::ARGB, sourceSize, sourceSize, true, juce::SoftwareImageType());
        juce::Graphics g (source);
        g.setColour (juce::Colours::darkgrey);
        g.fillRect (squareBegin, squareBegin, squareEnd - squareBegin, squareEnd - squareBegin);
        return source;
    }

    /** An overlay as the editor sets it up, without the swell started. */
    struct Overlay
    {
        Overlay() { overlay.setBounds (0, 0, overlaySize, overlaySize); }

        void useMaskSource (const juce::Image& source)
        {
            overlay.maskSource = source;
            overlay.maskValid = false;
        }

        void light (float centre, float pointer)
        {
            overlay.centreLevel = centre;
            overlay.pointerLevel = pointer;
        }

        void tick (int ticks)
        {
            for (auto i = 0; i < ticks; ++i)
                overlay.timerCallback();
        }

        GlowOverlay overlay;
    };

    /** The overlay's pixel over source pixel (x, y). */
    juce::Point<int> overSource (int x, int y)
    {
        return { x + maskOffset, y + maskOffset };
    }

    /** Runs the opening swell, optionally with signal present, and returns the centre level after
        each tick (index 0 is tick 1). */
    std::vector<float> centreLevelsOfSwell (int ticks, bool signalPresent)
    {
        Overlay o;
        o.overlay.pulseActive = true;
        o.overlay.pulsePhase = 0.0f;
        o.overlay.breathing = signalPresent;

        std::vector<float> levels;

        for (auto t = 0; t < ticks; ++t)
        {
            o.tick (1);
            levels.push_back (o.overlay.centreLevel);
        }

        return levels;
    }

    int firstTickWhere (const std::vector<float>& levels, const std::function<bool (float)>& condition)
    {
        for (size_t i = 0; i < levels.size(); ++i)
            if (condition (levels[i]))
                return static_cast<int> (i) + 1;

        return -1;
    }
} // namespace

//==============================================================================
TEST (GlowOverlay, OpeningSwellPeaksThenDiesAway)
{
    const auto levels = centreLevelsOfSwell (60, false);

    const auto peak = std::max_element (levels.begin(), levels.end());
    EXPECT_EQ (peak - levels.begin() + 1, 21);
    EXPECT_NEAR (*peak, 0.457f, 0.002f);

    EXPECT_EQ (firstTickWhere (levels, [] (float level) { return level < 0.001f; }), 46);

    // The fall is the fall coefficient's: a quarter of the way to zero per tick.
    EXPECT_NEAR (levels[40] / levels[39], 0.75f, 1.0e-4f);
}

TEST (GlowOverlay, SwellRunsTwentySevenTicks)
{
    Overlay o;
    o.overlay.pulseActive = true;

    o.tick (26);
    EXPECT_TRUE (o.overlay.pulseActive);
    EXPECT_NEAR (o.overlay.pulsePhase, 26 * 0.12f, 1.0e-5f);

    o.tick (1);
    EXPECT_FALSE (o.overlay.pulseActive);
    EXPECT_EQ (o.overlay.pulsePhase, 0.0f);
}

TEST (GlowOverlay, PointerGlowFadesInTowardHalfStrength)
{
    Overlay o;
    std::vector<float> levels;

    for (auto t = 0; t < 200; ++t)
    {
        o.tick (1);
        levels.push_back (o.overlay.pointerLevel);
    }

    EXPECT_EQ (firstTickWhere (levels, [] (float level) { return level > 0.45f; }), 45);
    EXPECT_NEAR (levels.back(), 0.5f, 1.0e-3f);
    EXPECT_LE (*std::max_element (levels.begin(), levels.end()), 0.5f);
}

TEST (GlowOverlay, BreathesWhileSignalIsPresent)
{
    // Under the swell the breath keeps its time but the swell alone sets the level.
    const auto quiet = centreLevelsOfSwell (26, false);
    const auto withSignal = centreLevelsOfSwell (26, true);
    EXPECT_EQ (quiet, withSignal);
    {
        Overlay swelling;
        swelling.overlay.pulseActive = swelling.overlay.breathing = true;
        swelling.tick (26);
        EXPECT_NEAR (swelling.overlay.breathPhase, 26 * 0.14f, 1.0e-4f);
    }

    Overlay o;
    o.overlay.breathing = true;

    std::vector<float> levels;
    for (auto t = 0; t < 450; ++t)
    {
        o.tick (1);
        levels.push_back (o.overlay.centreLevel);
        ASSERT_GE (o.overlay.breathPhase, 0.0f);
        ASSERT_LT (o.overlay.breathPhase, juce::MathConstants<float>::twoPi);
    }

    // One breath is 2 pi / 0.14 = 44.9 ticks: once settled, the level peaks every 44 or 45 ticks
    // and repeats itself from one breath to the next.
    std::vector<int> peaks;
    for (size_t i = 180; i + 1 < levels.size(); ++i)
        if (levels[i] > levels[i - 1] && levels[i] >= levels[i + 1])
            peaks.push_back (static_cast<int> (i));

    ASSERT_GE (peaks.size(), 5u);
    for (size_t i = 1; i < peaks.size(); ++i)
    {
        EXPECT_GE (peaks[i] - peaks[i - 1], 44);
        EXPECT_LE (peaks[i] - peaks[i - 1], 45);
        EXPECT_NEAR (levels[static_cast<size_t> (peaks[i])], levels[static_cast<size_t> (peaks[i - 1])],
                     0.01f);
    }

    // The level swings well inside the 0 to 0.9 range of its target.
    const auto [lowest, highest] = std::minmax_element (levels.begin() + 180, levels.end());
    EXPECT_GT (*highest, 0.4f);
    EXPECT_LT (*highest, 0.9f);
    EXPECT_GT (*lowest, 0.0f);
    EXPECT_LT (*lowest, *highest - 0.2f);

    // When the signal stops the centre glow falls a quarter of the way to zero per tick.
    o.overlay.breathing = false;
    for (auto t = 0; t < 10; ++t)
    {
        const auto before = o.overlay.centreLevel;
        o.tick (1);
        EXPECT_NEAR (o.overlay.centreLevel, before * 0.75f, 1.0e-6f);
    }
}

TEST (GlowOverlay, RepaintsWhileLitOrWhenAskedTo)
{
    Overlay o;
    auto& repaints = recordRepaints (o.overlay);

    // Dark and asked to redraw: one repaint, and the request is used up.
    o.overlay.pointerIntensity = 0.0f;
    o.overlay.needsRedraw = true;
    o.tick (1);
    EXPECT_EQ (repaints.wholeComponentRequests, 1);
    o.tick (3);
    EXPECT_EQ (repaints.requests(), 1);

    // Lit: a repaint on every tick.
    o.overlay.pointerIntensity = 0.5f;
    o.tick (5);
    EXPECT_EQ (repaints.wholeComponentRequests, 6);
}

//==============================================================================
TEST (GlowOverlay, GradientStopsAtTheirRadii)
{
    struct StopCase
    {
        const char* what;
        bool centreGlow; // else the pointer glow
        int radius;      // pixels right of the glow's centre
        float alphaShare;
        juce::Colour colour;
    };

    const auto tint = juce::Colour (0xFFFFF5EE);
    const StopCase cases[] = {
        { "centre 0.00", true, 0, 1.0f, juce::Colours::white },
        { "centre 0.15", true, 57, 0.95f, juce::Colours::white },
        { "centre 0.30", true, 114, 0.85f, tint },
        { "centre 0.50", true, 190, 0.6f, tint },
        { "pointer 0.00", false, 0, 1.0f, juce::Colours::white },
        { "pointer 0.20", false, 20, 0.9f, juce::Colours::white },
        { "pointer 0.40", false, 40, 0.6f, tint },
        { "pointer 0.65", false, 65, 0.25f, juce::Colours::white },
        { "pointer 0.85", false, 85, 0.05f, juce::Colours::white },
        { "pointer 1.00", false, 100, 0.0f, juce::Colours::white },
        { "pointer beyond its radius", false, 150, 0.0f, juce::Colours::white },
    };

    constexpr float strength = 0.8f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        Overlay o; // no mask source: nothing hides the glow
        o.overlay.glowCentre = { 0.25f, 0.25f };
        o.light (c.centreGlow ? strength : 0.0f, c.centreGlow ? 0.0f : strength);

        const auto image = paintToImage (o.overlay);
        const auto centre = c.centreGlow ? juce::Point<int> (200, 200) : juce::Point<int> (100, 100);
        const auto pixel = storedPixel (image, centre.x + c.radius, centre.y);

        EXPECT_NEAR (pixel.getAlpha(), c.alphaShare * strength * 255.0f, 3.0f);

        if (pixel.getAlpha() > 60)
        {
            const auto colour = pixel.getUnpremultiplied();
            EXPECT_NEAR (colour.getRed(), c.colour.getRed(), 3);
            EXPECT_NEAR (colour.getGreen(), c.colour.getGreen(), 3);
            EXPECT_NEAR (colour.getBlue(), c.colour.getBlue(), 3);
        }
    }
}

TEST (GlowOverlay, PointerGlowIsRoundAndEndsAtItsRadius)
{
    Overlay o;
    o.overlay.glowCentre = { 0.5f, 0.5f };
    o.light (0.0f, 0.8f);
    const auto image = paintToImage (o.overlay);

    // 100 pixels: a quarter of the larger side. Just inside it the last stops still show.
    for (const auto& direction : { juce::Point<int> (1, 0), juce::Point<int> (-1, 0), juce::Point<int> (0, 1),
                                   juce::Point<int> (0, -1) })
    {
        const auto inside = juce::Point<int> (200, 200) + direction * 95;
        const auto outside = juce::Point<int> (200, 200) + direction * 101;
        EXPECT_GT (alphaAt (image, inside.x, inside.y), 0) << inside.toString();
        EXPECT_EQ (alphaAt (image, outside.x, outside.y), 0) << outside.toString();
    }
}

TEST (GlowOverlay, DrawsNothingWhenDarkOrBeforeItHasASize)
{
    {
        Overlay o;
        o.useMaskSource (squareSilhouette());
        o.light (0.0009f, 0.0009f);
        EXPECT_TRUE (isFullyTransparent (paintToImage (o.overlay)));
    }
    {
        GlowOverlay overlay; // never sized: no glow picture yet
        overlay.centreLevel = overlay.pointerLevel = 0.5f;
        juce::Image image (juce::Image::ARGB, overlaySize, overlaySize, true);
        juce::Graphics g (image);
        overlay.paint (g);
        EXPECT_TRUE (isFullyTransparent (image));
    }
}

//==============================================================================
TEST (GlowOverlay, MaskFeathersEightPixelsAroundTheSilhouette)
{
    struct FeatherCase
    {
        const char* what;
        int sourceX, sourceY; // a source pixel; the square spans 100 to 199 on both axes
        int maskAlpha;
    };

    const FeatherCase cases[] = {
        { "inside", 150, 150, 0 },
        { "on the edge", 199, 150, 0 },
        { "1 px out", 200, 150, 31 },
        { "2 px out", 201, 150, 63 },
        { "3 px out", 202, 150, 95 },
        { "4 px out", 203, 150, 127 },
        { "5 px out", 204, 150, 159 },
        { "6 px out", 205, 150, 191 },
        { "7 px out", 206, 150, 223 },
        { "8 px out", 207, 150, 255 },
        { "9 px out", 208, 150, 255 },
        { "1 px above", 150, 99, 31 },
        { "diagonal, sqrt 2 out", 200, 200, 45 },
        { "far out", 300, 300, 255 },
    };

    // The same glow unmasked and masked; both glows lit, the pointer's near the square's edge.
    Overlay o;
    o.overlay.glowCentre = { 0.6f, 0.47f };
    o.light (0.9f, 0.5f);
    const auto unmasked = paintToImage (o.overlay);

    o.useMaskSource (squareSilhouette());
    const auto masked = paintToImage (o.overlay);
    EXPECT_TRUE (o.overlay.maskValid);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto p = overSource (c.sourceX, c.sourceY);

        EXPECT_EQ (channelAt (o.overlay.maskImage, p.x, p.y), c.maskAlpha);

        // The mask scales the glow's alpha and keeps its colour.
        const auto before = storedPixel (unmasked, p.x, p.y);
        const auto after = storedPixel (masked, p.x, p.y);
        ASSERT_GT (before.getAlpha(), 60);
        EXPECT_EQ (after.getAlpha(), c.maskAlpha * before.getAlpha() / 255);

        if (after.getAlpha() > 100)
        {
            EXPECT_NEAR (after.getUnpremultiplied().getGreen(), before.getUnpremultiplied().getGreen(), 3);
            EXPECT_NEAR (after.getUnpremultiplied().getBlue(), before.getUnpremultiplied().getBlue(), 3);
        }
    }

    // Outside the source's reach (plus the feather) the glow is untouched.
    for (const auto& p : { juce::Point<int> (5, 5), juce::Point<int> (395, 200), juce::Point<int> (200, 20) })
        EXPECT_EQ (storedArgb (masked, p.x, p.y), storedArgb (unmasked, p.x, p.y)) << p.toString();
}

TEST (GlowOverlay, MaskedFrameIsTheUnmaskedFrameScaledByTheMask)
{
    // A round silhouette with antialiased edges, and the pointer glow straddling its rim.
    juce::Image disc (juce::Image::ARGB, sourceSize, sourceSize, true);
    {
        juce::Graphics g (disc);
        g.setColour (juce::Colours::black);
        g.fillEllipse (20.0f, 20.0f, 280.0f, 280.0f);
    }

    Overlay o;
    o.overlay.glowCentre = { 0.2f, 0.45f };
    o.light (0.7f, 0.5f);
    const auto unmasked = paintToImage (o.overlay);

    o.useMaskSource (disc);
    const auto masked = paintToImage (o.overlay);

    auto hiddenPixels = 0;

    for (auto y = 0; y < overlaySize; ++y)
    {
        for (auto x = 0; x < overlaySize; ++x)
        {
            const auto maskAlpha = channelAt (o.overlay.maskImage, x, y);
            auto expected = storedPixel (unmasked, x, y);

            if (maskAlpha == 0)
            {
                expected.setARGB (0, 0, 0, 0);
                ++hiddenPixels;
            }
            else if (maskAlpha < 255)
            {
                expected.unpremultiply();
                expected.setAlpha (static_cast<juce::uint8> (maskAlpha * expected.getAlpha() / 255));
                expected.premultiply();
            }

            ASSERT_EQ (storedArgb (masked, x, y), expected.getNativeARGB()) << x << ", " << y;
        }
    }

    // Every opaque or partly covered pixel of the disc hides the glow.
    EXPECT_GT (hiddenPixels, 280 * 280 * 3 / 4);
}

TEST (GlowOverlay, TheEditorsDarkFaceHidesTheDeviceBody)
{
    const auto darkFace = juce::ImageFileFormat::loadFrom (
        BinaryData::background_dark_png, static_cast<size_t> (BinaryData::background_dark_pngSize));
    ASSERT_EQ (darkFace.getBounds(), juce::Rectangle<int> (sourceSize, sourceSize));

    Overlay o;
    o.useMaskSource (darkFace);
    o.light (0.9f, 0.5f);
    const auto image = paintToImage (o.overlay);

    // No glow over any pixel the device covers; full glow in the window's corners.
    auto covered = 0;
    for (auto y = 0; y < sourceSize; ++y)
    {
        for (auto x = 0; x < sourceSize; ++x)
        {
            if (darkFace.getPixelAt (x, y).getAlpha() == 0)
                continue;

            ++covered;
            const auto p = overSource (x, y);
            ASSERT_EQ (alphaAt (image, p.x, p.y), 0) << p.toString();
        }
    }

    EXPECT_GT (covered, sourceSize * sourceSize / 2);
    EXPECT_EQ (channelAt (o.overlay.maskImage, 3, 3), 255);
    EXPECT_GT (alphaAt (image, 3, 3), 20);
    EXPECT_GT (alphaAt (image, 396, 396), 20);
}

TEST (GlowOverlay, DrawsUnmaskedWithoutAUsableMaskSource)
{
    juce::Image transparent (juce::Image::ARGB, sourceSize, sourceSize, true);
    const char notAnImage[] = "this is not a PNG";

    struct SourceCase
    {
        const char* what;
        juce::Image source;
    };

    const SourceCase cases[] = {
        { "no source", juce::Image() },
        { "source that failed to decode", juce::ImageFileFormat::loadFrom (notAnImage, sizeof (notAnImage)) },
        { "source without an opaque pixel", transparent },
    };

    juce::Image reference;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        Overlay o;
        o.useMaskSource (c.source);
        o.light (0.9f, 0.0f);
        const auto image = paintToImage (o.overlay);

        // Lit over the whole window, the device area included: white at 0.9 in the centre.
        EXPECT_NEAR (alphaAt (image, 200, 200), 0.9f * 255.0f, 2.0f);
        for (const auto& p :
             { juce::Point<int> (0, 0), juce::Point<int> (150, 150), juce::Point<int> (399, 399) })
            EXPECT_GT (alphaAt (image, p.x, p.y), 20) << p.toString();

        if (reference.isNull())
            reference = image;
        else
            EXPECT_TRUE (samePixels (image, reference));
    }

    // Whereas a source that is opaque everywhere hides the centre entirely.
    juce::Image opaque (juce::Image::ARGB, sourceSize, sourceSize, false);
    opaque.clear (opaque.getBounds(), juce::Colours::black);
    Overlay o;
    o.useMaskSource (opaque);
    o.light (0.9f, 0.0f);
    EXPECT_EQ (alphaAt (paintToImage (o.overlay), 200, 200), 0);
}

TEST (GlowOverlay, MaskIsRebuiltOnlyForANewSourceOrSize)
{
    auto source = squareSilhouette();
    Overlay o;
    o.useMaskSource (source);
    o.light (0.9f, 0.5f);

    const auto inside = overSource (150, 150);
    EXPECT_EQ (alphaAt (paintToImage (o.overlay), inside.x, inside.y), 0);
    const auto* glowPixels = pixelStorage (o.overlay.glowImage);
    const auto* maskPixels = pixelStorage (o.overlay.maskImage);

    // Wipe the silhouette out of the shared source behind the overlay's back: later frames keep
    // using the cached mask, and reuse both pictures in place.
    source.clear (source.getBounds());

    for (auto frame = 0; frame < 3; ++frame)
    {
        EXPECT_EQ (alphaAt (paintToImage (o.overlay), inside.x, inside.y), 0);
        EXPECT_EQ (pixelStorage (o.overlay.glowImage), glowPixels);
        EXPECT_EQ (pixelStorage (o.overlay.maskImage), maskPixels);
    }

    // The owner marks the source as changed: the next frame builds the mask again from it.
    o.overlay.maskValid = false;
    EXPECT_GT (alphaAt (paintToImage (o.overlay), inside.x, inside.y), 100);
    EXPECT_EQ (channelAt (o.overlay.maskImage, inside.x, inside.y), 255);

    // A new size makes a new picture and a new mask on the next frame.
    o.useMaskSource (squareSilhouette());
    paintToImage (o.overlay);
    o.overlay.setSize (300, 250);
    EXPECT_NE (pixelStorage (o.overlay.glowImage), glowPixels);
    EXPECT_TRUE (o.overlay.maskValid);

    paintToImage (o.overlay);
    EXPECT_EQ (o.overlay.maskImage.getBounds(), juce::Rectangle<int> (300, 250));
    EXPECT_EQ (channelAt (o.overlay.maskImage, inside.x, inside.y), 0);
    const auto edge = overSource (200, 150);
    EXPECT_EQ (channelAt (o.overlay.maskImage, edge.x, edge.y), 31);
}

TEST (GlowOverlay, ZeroSizeKeepsThePreviousPicture)
{
    Overlay o;
    o.useMaskSource (squareSilhouette());
    o.light (0.9f, 0.5f);
    paintToImage (o.overlay);
    const auto* glowPixels = pixelStorage (o.overlay.glowImage);

    for (const auto& size :
         { juce::Rectangle<int> (0, 400), juce::Rectangle<int> (400, 0), juce::Rectangle<int>() })
    {
        o.overlay.needsRedraw = false;
        o.overlay.setSize (size.getWidth(), size.getHeight());

        EXPECT_EQ (pixelStorage (o.overlay.glowImage), glowPixels) << size.toString();
        EXPECT_EQ (o.overlay.glowImage.getBounds(), juce::Rectangle<int> (overlaySize, overlaySize));
        EXPECT_FALSE (o.overlay.needsRedraw);
    }

    o.overlay.setSize (overlaySize, overlaySize);
    EXPECT_NE (pixelStorage (o.overlay.glowImage), glowPixels);
    EXPECT_TRUE (o.overlay.needsRedraw);
}

TEST (GlowOverlay, ClicksPassThroughToTheComponentBelow)
{
    juce::Component window, below;
    GlowOverlay overlay;
    window.setBounds (0, 0, overlaySize, overlaySize);
    below.setBounds (window.getLocalBounds());
    overlay.setBounds (window.getLocalBounds());
    window.setVisible (true);
    window.addAndMakeVisible (below);
    window.addAndMakeVisible (overlay);
    overlay.toFront (false);

    for (const auto& p : { juce::Point<int> (1, 1), juce::Point<int> (200, 200), juce::Point<int> (398, 20) })
        EXPECT_EQ (window.getComponentAt (p), &below) << p.toString();

    EXPECT_FALSE (overlay.isOpaque());
}
