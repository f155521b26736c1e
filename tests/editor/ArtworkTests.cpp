// The embedded images, decoded as the editor decodes them, checked against the window positions
// at which the editor draws its live parts over them.

#include <BinaryData.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
    juce::Image decode (const char* data, int size)
    {
        return juce::ImageCache::getFromMemory (data, size);
    }

    /** The light face as the editor shows it: stretched over the 400 x 400 window. */
    juce::Image lightFaceInWindow()
    {
        juce::Image window (juce::Image::ARGB, 400, 400, true);
        juce::Graphics g (window);
        g.fillAll (juce::Colours::white);
        g.drawImage (decode (BinaryData::background_png, BinaryData::background_pngSize),
                     window.getBounds().toFloat());
        return window;
    }

    float luminance (juce::Colour c)
    {
        return 0.299f * c.getRed() + 0.587f * c.getGreen() + 0.114f * c.getBlue();
    }

    /** The device body as drawn in the window: a rounded square. */
    juce::Path deviceBody()
    {
        juce::Path body;
        body.addRoundedRectangle (44.0f, 44.0f, 312.0f, 312.0f, 56.0f);
        return body;
    }
} // namespace

TEST (Artwork, ImagesDecodeAtTheirSizes)
{
    struct ImageCase
    {
        const char* name;
        const char* data;
        int size;
        int pixels;
    };

    const ImageCase cases[] = {
        { "background", BinaryData::background_png, BinaryData::background_pngSize, 826 },
        { "pointer", BinaryData::pointer_png, BinaryData::pointer_pngSize, 234 },
        { "handle", BinaryData::handle_png, BinaryData::handle_pngSize, 127 },
        { "background_dark", BinaryData::background_dark_png, BinaryData::background_dark_pngSize, 326 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = decode (c.data, c.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.pixels);
        EXPECT_EQ (image.getHeight(), c.pixels);
    }
}

TEST (Artwork, RecessesLieUnderTheLiveParts)
{
    const auto window = lightFaceInWindow();
    const auto at = [&] (float x, float y) { return luminance (window.getPixelAt ((int)x, (int)y)); };

    // Dark recesses under the white button text, the white icon and the light meter dots.
    EXPECT_LT (at (174.5f, 290.5f), 110.0f) << "preset pad";
    EXPECT_LT (at (227.5f, 290.5f), 110.0f) << "filter-mode pad";

    for (auto dot = 0; dot < 20; ++dot)
        EXPECT_LT (at (282.0f, 158.0f + 7.0f * (float)dot + 2.0f), 110.0f) << "meter dot " << dot;

    // The threshold slot under the whole path of the handle's sphere.
    for (auto y = 168.0f; y <= 296.0f; y += 4.0f)
        EXPECT_LT (at (127.0f, y), 110.0f) << "threshold slot at y " << y;

    // A light knob cap under the dark pointer, all along its travel about (200, 204).
    for (auto degrees = 0; degrees <= 260; degrees += 20)
    {
        const auto angle = juce::degreesToRadians ((float)degrees - 130.0f);
        EXPECT_GT (at (200.0f + 27.0f * std::sin (angle), 204.0f - 27.0f * std::cos (angle)), 180.0f)
            << "knob cap at " << degrees << " degrees of travel";
    }

    // Light face around the controls.
    EXPECT_GT (at (200.0f, 130.0f), 200.0f);
    EXPECT_GT (at (200.0f, 335.0f), 200.0f);
}

TEST (Artwork, LogoLiesInsideTheLinkArea)
{
    const auto window = lightFaceInWindow();
    auto darkInside = 0;

    // The logo is the only dark mark across the top of the face, and it lies inside the area
    // whose release opens the catalogue page.
    for (auto y = 31; y <= 95; ++y)
    {
        for (auto x = 100; x < 300; ++x)
        {
            const auto dark = luminance (window.getPixelAt (x, y)) < 110.0f;
            const auto insideLink = x >= 180 && x <= 219;

            if (dark && ! insideLink)
                FAIL() << "dark pixel outside the logo link at " << x << ", " << y;

            darkInside += dark ? 1 : 0;
        }
    }

    EXPECT_GT (darkInside, 600);
}

TEST (Artwork, DarkFaceCoversTheBodyAndNothingBeyondIt)
{
    const auto dark = decode (BinaryData::background_dark_png, BinaryData::background_dark_pngSize);
    ASSERT_TRUE (dark.isValid());

    const auto body = deviceBody();
    juce::Path wellOutside;
    wellOutside.addRoundedRectangle (41.0f, 41.0f, 318.0f, 318.0f, 59.0f);

    for (auto y = 0; y < 400; ++y)
    {
        for (auto x = 0; x < 400; ++x)
        {
            const auto inMask = x >= 37 && y >= 37 && x < 37 + 326 && y < 37 + 326;
            const auto alpha = inMask ? dark.getPixelAt (x - 37, y - 37).getAlpha() : 0;
            const juce::Point<float> centre ((float)x + 0.5f, (float)y + 0.5f);

            if (body.contains (centre))
            {
                ASSERT_GE (alpha, 1) << "body pixel not masked at " << x << ", " << y;
            }
            else if (! wellOutside.contains (centre))
            {
                ASSERT_EQ (alpha, 0) << "ground pixel masked at " << x << ", " << y;
            }
        }
    }
}

TEST (Artwork, PointerIsAShortStrokeBelowLeftOfCentre)
{
    const auto pointer = decode (BinaryData::pointer_png, BinaryData::pointer_pngSize);
    ASSERT_TRUE (pointer.isValid());

    juce::Rectangle<int> stroke;
    for (auto y = 0; y < pointer.getHeight(); ++y)
        for (auto x = 0; x < pointer.getWidth(); ++x)
            if (pointer.getPixelAt (x, y).getAlpha() > 0)
                stroke =
                    stroke.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : stroke.getUnion ({ x, y, 1, 1 });

    EXPECT_GE (stroke.getWidth(), 20);
    EXPECT_LE (stroke.getWidth(), 40);
    EXPECT_GE (stroke.getHeight(), 20);
    EXPECT_LE (stroke.getHeight(), 40);
    EXPECT_LT (stroke.getRight(), 117) << "left of the centre";
    EXPECT_GT (stroke.getY(), 117) << "below the centre";

    // Half size on a knob cap of radius 39 about the pivot: the stroke stays on the cap.
    const auto farthest = juce::Point<int> (stroke.getX(), stroke.getBottom()).getDistanceFrom ({ 117, 117 });
    EXPECT_LT (farthest * 0.5f, 39.0f);

    const auto colour = pointer.getPixelAt (stroke.getCentreX(), stroke.getCentreY());
    EXPECT_LT (luminance (colour), 90.0f) << "dark brown";
}

TEST (Artwork, HandleIsAnOpaqueSphereInTheUpperLeft)
{
    const auto handle = decode (BinaryData::handle_png, BinaryData::handle_pngSize);
    ASSERT_TRUE (handle.isValid());

    auto area = 0, sumX = 0, sumY = 0;
    for (auto y = 0; y < handle.getHeight(); ++y)
        for (auto x = 0; x < handle.getWidth(); ++x)
            if (handle.getPixelAt (x, y).getAlpha() == 255)
            {
                ++area;
                sumX += x;
                sumY += y;
            }

    ASSERT_GT (area, 0);
    const auto centreX = (float)sumX / (float)area;
    const auto centreY = (float)sumY / (float)area;
    EXPECT_LT (centreX, 63.5f);
    EXPECT_LT (centreY, 63.5f);

    const auto radius = std::sqrt ((float)area / juce::MathConstants<float>::pi);
    EXPECT_GT (radius, 20.0f);
    EXPECT_LT (radius, 36.0f);

    EXPECT_GT (luminance (handle.getPixelAt ((int)centreX, (int)centreY)), 200.0f) << "pearl white";
    EXPECT_EQ (handle.getPixelAt (0, 0).getAlpha(), 0) << "transparent corner";
    EXPECT_GT (
        handle.getPixelAt (juce::roundToInt (centreX) + 45, juce::roundToInt (centreY) + 30).getAlpha(), 0)
        << "halo beside the sphere";
}
