// The editor keeps its pictures between frames (the stretched face, the controls over it, the glow):
// every frame it paints must still be, pixel for pixel, the frame it painted when it drew
// everything afresh (reference_painting, kept as it was). Real decoded pictures throughout.

#include "AllocationCounter.h"
#include "EditorTestHelpers.h"
#include "PaintingTestHelpers.h"
#include "ReferencePainting.h"

#include <optional>

using namespace editor_helpers;

namespace
{
    constexpr int windowSize = 400;

    juce::Image blankImage (juce::Image::PixelFormat format, int width, int height)
    {
        return juce::Image (format, width, height, true, juce::SoftwareImageType());
    }

    /** Where two images of the same size and format first differ, and in how many pixels. */
    struct Difference
    {
        juce::Point<int> first;
        int pixels = 0;
    };

    std::optional<Difference> compareStoredPixels (const juce::Image& a, const juce::Image& b)
    {
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
        std::optional<Difference> difference;

        for (auto y = 0; y < da.height; ++y)
            for (auto x = 0; x < da.width; ++x)
                if (std::memcmp (da.getPixelPointer (x, y), db.getPixelPointer (x, y),
                                 static_cast<size_t> (da.pixelStride))
                    != 0)
                {
                    if (! difference)
                        difference = Difference { { x, y }, 0 };

                    ++difference->pixels;
                }

        return difference;
    }

    ::testing::AssertionResult samePixels (const juce::Image& now, const juce::Image& before)
    {
        if (now.getBounds() != before.getBounds() || now.getFormat() != before.getFormat())
            return ::testing::AssertionFailure() << "different sizes or formats";

        if (const auto difference = compareStoredPixels (now, before))
        {
            const auto p = difference->first;
            return ::testing::AssertionFailure()
                   << difference->pixels << " pixels differ, the first at " << p.toString() << ": "
                   << juce::String::toHexString (now.getPixelAt (p.x, p.y).getARGB()) << " now, "
                   << juce::String::toHexString (before.getPixelAt (p.x, p.y).getARGB()) << " before";
        }

        return ::testing::AssertionSuccess();
    }

    class PaintingMatch : public EditorFixture
    {
    protected:
        /** One timer period: the editor's tick, then the meter's and the overlay's. */
        void frame (int frames = 1)
        {
            for (auto i = 0; i < frames; ++i)
            {
                auto editorState = inspect();
                editorState.tick();
                editorState.meter().timerCallback();
                editorState.overlay()->timerCallback();
            }
        }

        /** The window as the editor paints it now, and as it painted it before. */
        juce::Image windowNow (juce::Image::PixelFormat format)
        {
            auto image = blankImage (format, windowSize, windowSize);
            juce::Graphics g (image);
            editor->paintEntireComponent (g, false);
            return image;
        }

        juce::Image windowBefore (juce::Image::PixelFormat format)
        {
            auto image = blankImage (format, windowSize, windowSize);
            juce::Graphics g (image);
            reference_painting::paintWindow (*editor, inspect().look(), *inspect().overlay(), glowBefore, g);
            return image;
        }

        /** Compares the whole window in RGB, as an X11 window of depth 24 holds it, and unless told
            otherwise in ARGB too. */
        ::testing::AssertionResult windowMatches (bool alsoInArgb = true)
        {
            for (const auto format : { juce::Image::RGB, juce::Image::ARGB })
            {
                if (format == juce::Image::ARGB && ! alsoInArgb)
                    continue;

                if (auto result = samePixels (windowNow (format), windowBefore (format)); ! result)
                    return result << (format == juce::Image::RGB ? " (RGB)" : " (ARGB)");
            }

            return ::testing::AssertionSuccess();
        }

        void pointerAt (float x, float y) { surroundings.mouseOnScreen = { x, y }; }

        reference_painting::GlowPainter glowBefore;
    };
} // namespace

TEST_F (PaintingMatch, HoldsThroughTheOpeningSweepSwellAndRest)
{
    openEditor();

    // Every frame of the sweep (15 ticks) and the swell (27), then the pointer glow fading in and
    // the window at rest.
    for (auto f = 0; f < 60; ++f)
    {
        ASSERT_TRUE (windowMatches (f % 5 == 0)) << "frame " << f;
        frame();
    }

    for (auto f = 60; f < 400; f += 20)
    {
        frame (20);
        ASSERT_TRUE (windowMatches()) << "frame " << f;
    }

    // At rest the same frame again and again.
    ASSERT_TRUE (windowMatches());
}

TEST_F (PaintingMatch, HoldsWhileHoveringAndDraggingWithReadouts)
{
    openEditor();
    frame (60);

    struct Step
    {
        const char* what;
        std::function<void()> act;
    };

    const Step steps[] = {
        { "over the knob", [this] { move (200.0f, 200.0f); } },
        { "over the threshold track", [this] { move (130.0f, 220.0f); } },
        { "over both", [this] { move (155.0f, 200.0f); } },
        { "knob pressed", [this] { press (200.0f, 200.0f); } },
        { "knob dragged up", [this] { drag (200.0f, 170.0f); } },
        { "knob dragged down", [this] { drag (200.0f, 260.0f); } },
        { "knob released", [this] { release (200.0f, 260.0f); } },
        { "threshold pressed away from the handle", [this] { press (130.0f, 290.0f); } },
        { "threshold dragged", [this] { drag (130.0f, 180.0f); } },
        { "threshold dragged past the top", [this] { drag (130.0f, 100.0f); } },
        { "threshold released", [this] { release (130.0f, 100.0f); } },
        { "over the logo", [this] { move (200.0f, 60.0f); } },
        { "away",
          [this] {
              editor->mouseExit (mouseAt (*editor, { 500.0f, 500.0f }));
          } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.act();
        ASSERT_TRUE (windowMatches()) << "before the tick";
        frame();
        ASSERT_TRUE (windowMatches()) << "after the tick";
    }
}

TEST_F (PaintingMatch, HoldsInBothFilterModesAndEveryPreset)
{
    openEditor();
    frame (30);

    for (const auto mode : { 1.0f, 0.0f, 1.0f })
    {
        setParameter (ParameterIDs::filterMode, mode);
        ASSERT_TRUE (windowMatches()) << "filter mode " << mode;
    }

    for (auto preset = 0; preset < 4; ++preset)
    {
        inspect().presetButton().triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        frame();
        ASSERT_TRUE (windowMatches()) << "preset " << inspect().currentPreset();
    }
}

TEST_F (PaintingMatch, HoldsWhileTheGlowBreathesAndDecays)
{
    // A loud 12 kHz tone through the processor, a timer period of it per frame: signal present,
    // so the glow breathes, and the meter shows the reduction. Under the swell, then through a
    // whole breath; then silence, and the glow and the meter die away.
    processor.prepareToPlay (48000.0, 512);
    openEditor();
    const auto tone = testing_helpers::sine (12000.0, 48000.0, 0.5f);
    const auto silence = [] (int) { return 0.0f; };
    constexpr int samplesPerFrame = 1584; // 33 ms at 48 kHz

    for (auto f = 0; f < 80; ++f)
    {
        testing_helpers::process (processor, tone, samplesPerFrame, 512);
        frame();
        ASSERT_TRUE (windowMatches (f % 5 == 0)) << "frame " << f;
    }

    EXPECT_GT (std::abs (processor.getFirstChannelGainReductionDb()), 3.0f) << "meter lit";

    for (auto f = 0; f < 30; ++f)
    {
        testing_helpers::process (processor, silence, samplesPerFrame, 512);
        frame();
        ASSERT_TRUE (windowMatches (f % 5 == 0)) << "decay frame " << f;
    }

    EXPECT_FALSE (processor.signalPresent.load());
}

TEST_F (PaintingMatch, PointerGlowFollowsThePointer)
{
    openEditor();
    frame (60);

    const juce::Point<float> positions[] = {
        { 20.0f, 20.0f },   // margin, top left
        { 380.0f, 200.0f }, // margin, right
        { 200.0f, 30.0f },  // over the device's edge
        { 200.0f, 200.0f }, // over the device's middle
        { 200.0f, 200.5f }, // too small a move to follow
        { 60.0f, 350.0f },  // bottom left
        { -50.0f, 200.0f }, // outside, pinned to the left edge
        { 450.0f, -30.0f }, // outside, pinned to the top right corner
        { 400.0f, 400.0f }, // the far corner
    };

    for (const auto& p : positions)
    {
        pointerAt (p.x, p.y);
        frame();
        ASSERT_TRUE (windowMatches()) << p.toString();
    }

    processor.signalPresent = true;

    for (const auto& p : positions)
    {
        pointerAt (p.x, p.y);
        frame (3);
        ASSERT_TRUE (windowMatches()) << p.toString() << ", breathing";
    }
}

TEST_F (PaintingMatch, HoldsWithMissingPictures)
{
    struct MissingCase
    {
        const char* what;
        std::vector<Picture> broken;
    };

    const MissingCase cases[] = {
        { "face", { Picture::background } },
        { "handle and pointer", { Picture::handle, Picture::pointer } },
        { "dark face: the glow unmasked", { Picture::darkBackground } },
        { "all four", { Picture::background, Picture::pointer, Picture::handle, Picture::darkBackground } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        surroundings = {};
        glowBefore = {};

        for (const auto picture : c.broken)
            surroundings.breakPicture (picture);

        openEditor();
        processor.signalPresent = true;
        pointerAt (60.0f, 350.0f);

        for (auto f = 0; f < 20; ++f)
        {
            frame();
            ASSERT_TRUE (windowMatches (f % 5 == 0)) << "frame " << f;
        }

        move (200.0f, 200.0f);
        frame();
        ASSERT_TRUE (windowMatches()) << "with a readout";

        editor.reset();
        processor.signalPresent = false;
    }
}

TEST_F (PaintingMatch, ScaledWindowIsDrawnDirectly)
{
    // A window at twice the pixel density resamples the face itself: the kept pictures are not
    // used there, and the frame is the one drawn directly at that scale.
    openEditor();
    processor.signalPresent = true;
    frame (40);
    move (200.0f, 200.0f);
    frame();

    const auto paintScaled = [] (auto&& paintWindow)
    {
        auto image = blankImage (juce::Image::ARGB, 2 * windowSize, 2 * windowSize);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        paintWindow (g);
        return image;
    };

    const auto now = paintScaled ([this] (juce::Graphics& g) { editor->paintEntireComponent (g, false); });
    const auto before = paintScaled (
        [this] (juce::Graphics& g) {
            reference_painting::paintWindow (*editor, inspect().look(), *inspect().overlay(), glowBefore, g);
        });
    EXPECT_TRUE (samePixels (now, before));
}

TEST_F (PaintingMatch, PartOfTheWindowShowsTheWholeFramesPixels)
{
    // A window system that asks for part of the window gets that part of the full frame, and
    // nothing outside it is touched. (Drawn afresh, the stretched face was sampled from the clip's
    // edges, which moved a few pixels by one level against the full frame.)
    openEditor();
    processor.signalPresent = true;
    frame (40);
    move (200.0f, 200.0f);
    frame();

    const auto full = windowNow (juce::Image::RGB);
    juce::RectangleList<int> asked;
    asked.add ({ 150, 140, 60, 80 }); // over the knob and the readout
    asked.add ({ 0, 300, 400, 20 });  // a band across the margin and the device
    asked.add ({ 390, 0, 10, 10 });

    auto partial = blankImage (juce::Image::RGB, windowSize, windowSize);
    partial.clear (partial.getBounds(), juce::Colours::magenta);
    {
        juce::LowLevelGraphicsSoftwareRenderer context (partial, {}, asked);
        juce::Graphics g (context);
        editor->paintEntireComponent (g, false);
    }

    auto outside = 0;

    for (auto y = 0; y < windowSize; ++y)
    {
        for (auto x = 0; x < windowSize; ++x)
        {
            if (asked.containsPoint ({ x, y }))
            {
                ASSERT_EQ (partial.getPixelAt (x, y), full.getPixelAt (x, y)) << x << ", " << y;
            }
            else if (partial.getPixelAt (x, y) != juce::Colours::magenta)
            {
                ++outside;
            }
        }
    }

    EXPECT_EQ (outside, 0);
}

TEST_F (PaintingMatch, GlowIsRedrawnWithoutAllocating)
{
    // The glow picture is worked out in memory it already has: a frame whose glow breathes on and
    // follows the pointer allocates no more than one that shows the picture unchanged (what the
    // framework needs to draw a picture at all).
    openEditor();
    processor.signalPresent = true;
    frame (60);

    auto window = blankImage (juce::Image::RGB, windowSize, windowSize);
    auto& overlay = *inspect().overlay();

    const auto allocationsOfPaint = [&]
    {
        juce::Graphics g (window);
        ScopedAllocationCounter counter;
        overlay.paint (g);
        return counter.allocations();
    };

    allocationsOfPaint();
    const auto unchanged = allocationsOfPaint();

    for (const auto& p : { juce::Point<float> (60.0f, 350.0f), juce::Point<float> (380.0f, 20.0f) })
    {
        pointerAt (p.x, p.y);
        frame();
        EXPECT_LE (allocationsOfPaint(), unchanged) << p.toString();
    }
}

//==============================================================================
TEST_F (PaintingMatch, GlowPictureMatchesOverAMaskWithSoftEdgesAndWithout)
{
    // A round silhouette with antialiased edges; both glows at many strengths and places, some
    // reaching beyond the picture.
    juce::Image disc (juce::Image::ARGB, 326, 326, true);
    {
        juce::Graphics g (disc);
        g.setColour (juce::Colours::black);
        g.fillEllipse (20.0f, 20.0f, 280.0f, 280.0f);
    }

    for (const auto& mask : { disc, juce::Image() })
    {
        GlowOverlay overlay;
        overlay.setBounds (0, 0, windowSize, windowSize);
        overlay.maskSource = mask;
        overlay.maskValid = false;
        reference_painting::GlowPainter before;

        for (auto step = 0; step < 40; ++step)
        {
            overlay.centreLevel = (step % 7 == 0) ? 0.0f : 0.023f * static_cast<float> (step);
            overlay.pointerLevel = (step % 5 == 0) ? 0.0005f : 0.5f - 0.01f * static_cast<float> (step % 9);
            overlay.glowCentre = { 0.97f * static_cast<float> ((step * 7) % 11) / 10.0f,
                                   static_cast<float> ((step * 3) % 8) / 7.0f };

            const auto paintWith = [&] (auto&& paint)
            {
                auto image = blankImage (juce::Image::ARGB, windowSize, windowSize);
                image.clear (image.getBounds(), juce::Colour (0xFF204060));
                juce::Graphics g (image);
                paint (g);
                return image;
            };

            const auto now = paintWith ([&] (juce::Graphics& g) { overlay.paint (g); });
            const auto asBefore = paintWith ([&] (juce::Graphics& g) { before.paint (overlay, g); });

            ASSERT_TRUE (samePixels (now, asBefore))
                << "step " << step << (mask.isValid() ? "" : ", no mask");

            // The overlay's own picture too, whenever a glow was drawn into it.
            const auto drawn = overlay.centreLevel >= 0.001f || overlay.pointerLevel >= 0.001f;

            if (drawn)
            {
                ASSERT_TRUE (samePixels (overlay.glowImage, before.picture())) << "picture, step " << step;
            }
        }
    }
}
