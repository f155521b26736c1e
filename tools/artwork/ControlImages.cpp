/*
 * Paints the knob's pointer and the threshold handle as square images on a transparent ground,
 * with sizes and positions from FaceLayout. The pointer is a single rounded stroke at its rest
 * angle, placed so that turning the image about its middle carries it round the dial. The handle
 * is built from back to front: halo, drop shadow, then the sphere, whose colour shadePearl works
 * out point by point.
 */
#include "ControlImages.h"

#include "FaceLayout.h"
#include "Shading.h"

#include <cmath>

namespace ControlImages
{
    namespace
    {
        using juce::Colour;
        using juce::Point;

        /** A direction or an RGB triple. */
        struct Vec3
        {
            // As a direction, y grows downwards and z points at the viewer. As a colour, 1 is full
            // strength, and sums may pass it until shadePearl clamps them.
            float x, y, z;

            Vec3 operator+ (Vec3 o) const { return { x + o.x, y + o.y, z + o.z }; }
            Vec3 operator* (float s) const { return { x * s, y * s, z * s }; }
            float dot (Vec3 o) const { return x * o.x + y * o.y + z * o.z; }
            // Needs a vector of non-zero length, because it divides by that length.
            Vec3 normalised() const { return *this * (1.0f / std::sqrt (dot (*this))); }
        };

        /** Pearl under a light from the upper left: diffuse and ambient light, a tight highlight,
            a faint rosy-to-cool sheen that grows towards the rim, and warm light bounced up from
            the face below. */
        Colour shadePearl (Point<float> position)
        {
            const auto radius = FaceLayout::sphereRadiusInHandle;
            const auto nx = (position.x - FaceLayout::sphereCentreInHandle.x) / radius;
            const auto ny = (position.y - FaceLayout::sphereCentreInHandle.y) / radius;
            // Just outside the sphere the term under the root turns negative; the clamp makes nz 0
            // there, so such points shade like the rim instead of giving NaN.
            const auto nz = std::sqrt (juce::jmax (0.0f, 1.0f - nx * nx - ny * ny));

            const Vec3 normal { nx, ny, nz };
            const auto light = Vec3 { -0.45f, -0.6f, 0.66f }.normalised();
            // Halfway between the light and a viewer straight ahead, about (-0.25, -0.33, 0.91),
            // so the highlight sits a quarter radius left of the centre and a third above it.
            const auto halfway = (light + Vec3 { 0.0f, 0.0f, 1.0f }).normalised();

            const auto diffuse = juce::jmax (0.0f, normal.dot (light));
            const auto highlight = std::pow (juce::jmax (0.0f, normal.dot (halfway)), 70.0f);
            const auto sheen = std::pow (1.0f - nz, 2.0f);
            const auto bounce = juce::jmax (0.0f, ny) * std::pow (1.0f - nz, 1.5f);

            const auto base = Vec3 { 0.955f, 0.94f, 0.92f };
            const auto rose = Vec3 { 0.06f, 0.0f, 0.03f };
            const auto cool = Vec3 { 0.0f, 0.02f, 0.06f };
            const auto warm = Vec3 { 0.30f, 0.20f, 0.08f };
            // With y downwards, nx < ny is the lower left half, which turns rosy; the upper right
            // turns cool. The sheen is 0 at the centre, so the two halves meet there without a
            // step.
            const auto tint = (nx < ny ? rose : cool) * sheen;

            auto colour = base * (0.62f + 0.42f * diffuse) + tint + warm * bounce
                          + Vec3 { 1.0f, 1.0f, 1.0f } * (0.85f * highlight);

            // The clamp comes before the cast because the highlight pushes channels past 1: 1.2
            // gives 306, which would wrap to 50 as a uint8.
            const auto channel = [] (float v)
            { return (juce::uint8)juce::jlimit (0, 255, juce::roundToInt (v * 255.0f)); };
            return Colour (channel (colour.x), channel (colour.y), channel (colour.z));
        }
    } // namespace

    juce::Image renderPointer()
    {
        const auto size = FaceLayout::pointerImageSize;
        juce::Image image (juce::Image::ARGB, size, size, true);
        juce::Graphics g (image);

        const auto centre = Point<float> ((float)size * 0.5f, (float)size * 0.5f);
        // Unit vector for an angle measured clockwise from straight up, with y growing downwards.
        const auto direction =
            Point<float> (std::sin (FaceLayout::pointerRestAngle), -std::cos (FaceLayout::pointerRestAngle));
        const juce::Line<float> stroke (centre + direction * FaceLayout::pointerStrokeInner,
                                        centre + direction * FaceLayout::pointerStrokeOuter);

        juce::Path path;
        path.startNewSubPath (stroke.getStart());
        path.lineTo (stroke.getEnd());

        g.setColour (Colour (0xff4a3422));
        g.strokePath (path,
                      juce::PathStrokeType (FaceLayout::pointerStrokeWidth, juce::PathStrokeType::curved,
                                            juce::PathStrokeType::rounded));
        return image;
    }

    juce::Image renderHandle()
    {
        const auto size = FaceLayout::handleImageSize;
        juce::Image image (juce::Image::ARGB, size, size, true);
        juce::Graphics g (image);
        Shading::Canvas canvas (g, {});

        const auto centre = FaceLayout::sphereCentreInHandle;
        const auto radius = FaceLayout::sphereRadiusInHandle;
        juce::Path sphere;
        sphere.addEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre));

        // The warm halo, centred a little below right of the sphere, fading out inside the frame.
        const auto haloCentre = centre + Point<float> (4.0f, 6.0f);
        // Same colour at each stop, with falling alpha: 0x80 at the centre, 0x5c at 27 pixels,
        // 0x1e at 45 and 0 from 60 outwards, so filling the whole image leaves no visible square.
        juce::ColourGradient halo (Colour (0x80e7c39a), haloCentre, Colour (0x00e7c39a),
                                   haloCentre + Point<float> (60.0f, 0.0f), true);
        halo.addColour (0.45, Colour (0x5ce7c39a));
        halo.addColour (0.75, Colour (0x1ee7c39a));
        g.setGradientFill (halo);
        g.fillRect (image.getBounds());

        Shading::drawDropShadow (canvas, sphere, 4.0f, { 3.0f, 6.0f }, Colour (0x8c2a1c10));
        Shading::fillWithShader (canvas, sphere, shadePearl);
        return image;
    }
} // namespace ControlImages
