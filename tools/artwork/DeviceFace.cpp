/*
 * Draws the device's face in window units, while the transform given to the Canvas maps them to
 * the pixels of the image being made. A Palette carries the colours and switches that separate the
 * light and dark renderings, so both run through the same paint functions and their parts line up.
 * render paints from back to front: the optional ground, the body, then the logo, captions, slots,
 * knob and pads on top of it. renderIcon skips that sequence and paints the logo alone, enlarged
 * to fill the icon.
 */
#include "DeviceFace.h"

#include "EditorFonts.h"
#include "FaceLayout.h"
#include "Shading.h"

#include <cmath>

namespace DeviceFace
{
    namespace
    {
        using juce::Colour;
        using juce::Point;
        using juce::Rectangle;
        using Shading::Canvas;

        constexpr float pi = juce::MathConstants<float>::pi;

        /** Colours of one rendering of the device. */
        struct Palette
        {
            // Also decides whether paintLogo puts a drop shadow under its disc, which is why
            // renderIcon turns it off.
            bool withGround;  // light ground and the body's shadow around it
            // The extra width goes to the rim alone. The top face, the screws and everything on
            // the face keep the same window coordinates in both palettes.
            float bodyGrowth; // widens the body's outline, window pixels
            Colour groundTop, groundBottom;
            Colour rimTop, rimBottom; // the bevel around the body's top face
            Colour faceTop, faceBottom;
            Colour recessTop, recessBottom; // slots and pads
            Colour recessShadow;
            Colour lip;               // lower edge of a recess, catching the light
            Colour ink, inkHighlight; // engraved captions and ticks
            Colour capBase;           // knob cap
            Colour logoDisc, logoMark;
            // Strength of the noise laid over the face; at 0 paintBody leaves the step out.
            float grain;
        };

        // The values are matched to Palette's fields by position. Most neighbours are Colours, so
        // a field that is added or moved must be added or moved in both palettes, or the colours
        // shift to the wrong parts without a compiler error.
        Palette lightPalette()
        {
            return { true,
                     0.0f,
                     Colour (0xffe0d9d0),
                     Colour (0xffc9c1b6),
                     Colour (0xfffffdfa),
                     Colour (0xffb9ad9f),
                     Colour (0xfff6f2ec),
                     Colour (0xffe5ddd2),
                     Colour (0xff3a2c20),
                     Colour (0xff574434),
                     Colour (0xcc1a1008),
                     Colour (0xe6ffffff),
                     Colour (0xff6e5744),
                     Colour (0xb3ffffff),
                     Colour (0xfff4efe7),
                     Colour (0xff4f3d2d),
                     Colour (0xfff1e6d4),
                     0.035f };
        }

        Palette darkPalette()
        {
            // The two empty ground colours are transparent black and are not read, since
            // withGround is false. The recess colours are lighter than the face here, so slots and
            // pads show as pale hollows in a dark body.
            return { false,
                     0.75f, // a little wider than the light body, so its anti-aliased edge is covered too
                     {},
                     {},
                     Colour (0xff8a857f),
                     Colour (0xff3d3935),
                     Colour (0xff67625c),
                     Colour (0xff56514b),
                     Colour (0xffe9dfcf),
                     Colour (0xffd9ccb8),
                     Colour (0x80000000),
                     Colour (0x40ffffff),
                     Colour (0xffc9c2b8),
                     Colour (0x40000000),
                     Colour (0xffeadfcd),
                     Colour (0xff3b3733),
                     Colour (0xffeadfcd),
                     0.0f };
        }

        juce::Path roundedRectangle (Rectangle<float> area, float cornerRadius)
        {
            juce::Path path;
            path.addRoundedRectangle (area, cornerRadius);
            return path;
        }

        juce::Path circle (Point<float> centre, float radius)
        {
            juce::Path path;
            path.addEllipse (Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre));
            return path;
        }

        // Half the shorter side as corner radius turns the short ends into semicircles: an area 20
        // wide and 200 high gets a radius of 10.
        juce::Path pill (Rectangle<float> area)
        {
            return roundedRectangle (area, juce::jmin (area.getWidth(), area.getHeight()) * 0.5f);
        }

        /** A point at a distance from a centre, in a direction measured clockwise from straight up. */
        Point<float> polar (Point<float> centre, float radius, float angle)
        {
            // Angle 0 gives the point above the centre and pi / 2 the point to its right. The
            // minus sign is needed because y grows downwards.
            return centre + Point<float> (std::sin (angle), -std::cos (angle)) * radius;
        }

        /** Text cut into the face: a light edge under dark ink. */
        void engrave (Canvas& canvas, const Palette& palette, const juce::String& text, Point<float> centre,
                      float height, int style = juce::Font::bold, float tracking = 0.12f)
        {
            auto& g = canvas.g;
            // The tracking is a share of the font height, added between letters: 0.12 at height 13
            // spreads them by about 1.6 units.
            g.setFont (EditorFonts::make (height, style).withExtraKerningFactor (tracking));
            // The box is far wider than the captions, so it serves to centre the text on the given
            // point and not to limit it.
            const auto area = Rectangle<float> (200.0f, height * 1.6f).withCentre (centre);

            // The edge goes down first, 0.6 units lower, so that the ink covers all but a sliver
            // along the bottom of the letters. In the dark palette the tones swap: pale ink over a
            // dark edge.
            g.setColour (palette.inkHighlight);
            g.drawText (text, area.translated (0.0f, 0.6f), juce::Justification::centred, false);
            g.setColour (palette.ink);
            g.drawText (text, area, juce::Justification::centred, false);
        }

        // Line counterpart of engrave, with the same 0.6 offset, so that ticks and captions look
        // cut to the same depth.
        void engraveLine (Canvas& canvas, const Palette& palette, juce::Line<float> line, float thickness)
        {
            auto& g = canvas.g;
            g.setColour (palette.inkHighlight);
            g.drawLine (line.getStart().x, line.getStart().y + 0.6f, line.getEnd().x, line.getEnd().y + 0.6f,
                        thickness);
            g.setColour (palette.ink);
            g.drawLine (line, thickness);
        }

        /** A hollow pressed into the face: lit lower lip, dark floor, shadow under the upper rim. */
        void paintRecess (Canvas& canvas, const Palette& palette, const juce::Path& shape)
        {
            auto& g = canvas.g;
            const auto bounds = shape.getBounds();

            // The lip is shifted down by 0.9 and the shadow up by 0.5. The floor painted over them
            // at the true position leaves just a thin bright edge below and a thin dark edge
            // above, so the floor has to come after both.
            g.setColour (palette.lip);
            g.fillPath (shape, juce::AffineTransform::translation (0.0f, 0.9f));
            g.setColour (palette.recessShadow.withMultipliedAlpha (0.5f));
            g.fillPath (shape, juce::AffineTransform::translation (0.0f, -0.5f));

            // The gradient runs over the shape's own height, so a small screw hole and a long slot
            // both pass through the full range from recessTop to recessBottom.
            g.setGradientFill (juce::ColourGradient::vertical (palette.recessTop, bounds.getY(),
                                                               palette.recessBottom, bounds.getBottom()));
            g.fillPath (shape);
            // Comes last because it darkens the floor itself; the fill above would hide it.
            Shading::drawInnerShadow (canvas, shape, 2.2f, { 0.0f, 2.0f }, palette.recessShadow);
        }

        // The corner radius grows by the same amount as the sides move out, which keeps the wider
        // outline at an even distance from the original one, round the corners too.
        juce::Path bodyOutline (const Palette& palette)
        {
            return roundedRectangle (FaceLayout::body.expanded (palette.bodyGrowth),
                                     FaceLayout::bodyCornerRadius + palette.bodyGrowth);
        }

        void paintGround (Canvas& canvas, const Palette& palette)
        {
            auto& g = canvas.g;
            // The colours span the whole window height in window units, whatever the pixel size of
            // the image.
            g.setGradientFill (juce::ColourGradient::vertical (palette.groundTop, 0.0f, palette.groundBottom,
                                                               FaceLayout::windowSize));
            g.fillAll();

            // The body stands on the ground: a wide, soft shadow and a tight contact shadow.
            const auto outline = bodyOutline (palette);
            // Both shadows use the full body outline and also darken the area under it, so they
            // must be painted before paintBody covers that area.
            Shading::drawDropShadow (canvas, outline, 9.0f, { 0.0f, 8.0f }, Colour (0x5c2a1c10));
            Shading::drawDropShadow (canvas, outline, 1.8f, { 0.0f, 1.5f }, Colour (0x662a1c10));
        }

        void paintScrew (Canvas& canvas, const Palette& palette, Point<float> centre)
        {
            auto& g = canvas.g;
            const auto head = circle (centre, 4.2f);
            // The hole has a radius of 5 and the head 4.2, which leaves a ring of 0.8 units of the
            // recess visible around the head.
            paintRecess (canvas, palette, circle (centre, 5.0f));

            // Runs from upper left to lower right, so the head catches light from the same side as
            // the body's sheen.
            g.setGradientFill (juce::ColourGradient (palette.rimTop, centre.x - 3.0f, centre.y - 3.0f,
                                                     palette.rimBottom, centre.x + 3.0f, centre.y + 3.0f,
                                                     false));
            g.fillPath (head);
            g.setColour (palette.recessTop.withAlpha (0.55f));
            // The two ends lie opposite each other, half a turn apart, so the slot passes through
            // the centre. It is 6.4 units long and leans about 34 degrees clockwise from upright.
            g.drawLine (juce::Line<float> (polar (centre, 3.2f, 0.6f), polar (centre, 3.2f, 0.6f + pi)),
                        1.1f);
        }

        void paintBody (Canvas& canvas, const Palette& palette)
        {
            auto& g = canvas.g;
            const auto outline = bodyOutline (palette);
            const auto body = FaceLayout::body;

            // Fills the whole outline with the rim colours. The smaller face painted next covers
            // the middle, and what stays visible around it is the bevel.
            g.setGradientFill (juce::ColourGradient::vertical (palette.rimTop, body.getY(), palette.rimBottom,
                                                               body.getBottom()));
            g.fillPath (outline);

            const auto faceArea = body.reduced (FaceLayout::bodyBevelWidth);
            // Taking the bevel width off the corner radius as well keeps the bevel equally wide
            // along the sides and round the corners. The bevel must therefore be narrower than the
            // corner radius.
            const auto face =
                roundedRectangle (faceArea, FaceLayout::bodyCornerRadius - FaceLayout::bodyBevelWidth);
            g.setGradientFill (juce::ColourGradient::vertical (palette.faceTop, faceArea.getY(),
                                                               palette.faceBottom, faceArea.getBottom()));
            g.fillPath (face);

            // A broad sheen from the upper left, as from a soft box above the desk.
            g.setGradientFill (juce::ColourGradient (Colour (0x52ffffff), 110.0f, 70.0f, Colour (0x00ffffff),
                                                     110.0f + 300.0f, 70.0f, true));
            // The light has a radius of 300 units around (110, 70) and fades to nothing there;
            // filling the face path keeps it off the rim.
            g.fillPath (face);

            // The face's edge: a hairline of light along the top, of shade along the bottom.
            g.setGradientFill (juce::ColourGradient::vertical (Colour (0x99ffffff), faceArea.getY(),
                                                               Colour (0x33503c28), faceArea.getBottom()));
            // The stroke is centred on the edge, so 0.4 units fall on the face and 0.4 on the
            // bevel.
            g.strokePath (face, juce::PathStrokeType (0.8f));

            if (palette.grain > 0.0f)
                Shading::addGrain (canvas, face, palette.grain, 1);

            // Distance of the screws from the body's corners along both axes; the signs below turn
            // it inwards for each corner. The screws follow the sheen and grain so that neither
            // lies over them.
            const auto inset = 22.0f;
            for (auto corner : { body.getTopLeft() + Point<float> (inset, inset),
                                 body.getTopRight() + Point<float> (-inset, inset),
                                 body.getBottomLeft() + Point<float> (inset, -inset),
                                 body.getBottomRight() + Point<float> (-inset, -inset) })
                paintScrew (canvas, palette, corner);
        }

        /** Our mark: a disc with a wave whose loud crests are tamed towards the right. */
        void paintLogo (Canvas& canvas, const Palette& palette)
        {
            auto& g = canvas.g;
            const auto centre = FaceLayout::logoCentre;
            const auto radius = FaceLayout::logoRadius;
            const auto disc = circle (centre, radius);

            if (palette.withGround)
                Shading::drawDropShadow (canvas, disc, 1.2f, { 0.0f, 1.0f }, Colour (0x552a1c10));

            // Brighter at the top and darker at the bottom, which makes the flat disc look
            // slightly domed.
            g.setGradientFill (
                juce::ColourGradient::vertical (palette.logoDisc.brighter (0.25f), centre.y - radius,
                                                palette.logoDisc.darker (0.3f), centre.y + radius));
            g.fillPath (disc);
            // The rim light fades out 0.4 radii below the centre. The stroke is 1 unit wide around
            // radius - 0.7, so it ends 0.2 units inside the disc and does not widen it.
            g.setGradientFill (juce::ColourGradient::vertical (
                Colour (0x80ffffff), centre.y - radius, Colour (0x00ffffff), centre.y + radius * 0.4f));
            g.strokePath (circle (centre, radius - 0.7f), juce::PathStrokeType (1.0f));

            juce::Path wave;
            // Keeps the wave within 0.66 radii of the centre on both sides, so that its rounded
            // ends stay clear of the disc's edge.
            const auto halfWidth = radius * 0.66f;
            for (auto i = 0; i <= 120; ++i)
            {
                const auto x = -halfWidth + 2.0f * halfWidth * (float)i / 120.0f;
                // One period is 0.8 half widths, so the full width of two half widths holds 2.5
                // periods. The crests reach half the disc's radius before they are tamed.
                const auto loud = radius * 0.5f * std::sin (2.0f * pi * (x + halfWidth) / (halfWidth * 0.8f));
                // Rises from 0 at x = -0.1 radii to 1 at x = 0.25 radii and is clamped outside
                // that stretch, so the change is gradual and the line has no jump.
                const auto tamedShare = juce::jlimit (0.0f, 1.0f, (x + radius * 0.1f) / (radius * 0.35f));
                // At full taming 28 percent of the height is left: a crest of 0.5 radii shrinks to
                // 0.14 radii.
                const auto y = loud * (1.0f - 0.72f * tamedShare);
                const auto point = centre + Point<float> (x, y);
                if (i == 0)
                    wave.startNewSubPath (point);
                else
                    wave.lineTo (point);
            }

            g.setColour (palette.logoMark);
            g.strokePath (wave, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved,
                                                      juce::PathStrokeType::rounded));
        }

        void paintName (Canvas& canvas, const Palette& palette)
        {
            // More than twice engrave's default letter spacing, to set the name apart from the
            // captions.
            engrave (canvas, palette, "VASH ORN", FaceLayout::nameArea.getCentre(), 13.0f, juce::Font::bold,
                     0.28f);
        }

        /** Window y of the sphere's centre at a threshold in dB (-80 to -10). */
        float sphereYForThreshold (float thresholdDb)
        {
            // Linear in dB: -80 gives 0 and the bottom position, -45 gives 0.5 and the middle, -10
            // gives 1 and the top. The result is not clamped, so a threshold outside that range
            // lands beyond the sphere's travel.
            const auto proportion = (thresholdDb + 80.0f) / 70.0f;
            const auto top = FaceLayout::sphereCentreInWindow (FaceLayout::handleBoxTopAtMaximum).y;
            const auto bottom = FaceLayout::sphereCentreInWindow (FaceLayout::handleBoxTopAtMinimum).y;
            return bottom - (bottom - top) * proportion;
        }

        void paintThresholdSlot (Canvas& canvas, const Palette& palette)
        {
            const auto slot = FaceLayout::thresholdSlot();
            paintRecess (canvas, palette, pill (slot));

            // The rail the sphere rides on.
            auto& g = canvas.g;
            g.setColour (Colour (0x40000000));
            // Stops 8 units short of the slot at both ends, which keeps it clear of the rounded
            // ends.
            g.fillRoundedRectangle (slot.withSizeKeepingCentre (3.0f, slot.getHeight() - 16.0f), 1.5f);

            // Eight ticks, 10 dB apart, placed by the sphere's centre and not by the slot's ends,
            // so a tick shows where the middle of the sphere rests. The two end ticks are longer
            // because they carry the numbers.
            for (auto db = -80; db <= -10; db += 10)
            {
                const auto y = sphereYForThreshold ((float)db);
                const auto length = (db == -80 || db == -10) ? 6.0f : 3.5f;
                engraveLine (canvas, palette, { slot.getX() - 4.0f - length, y, slot.getX() - 4.0f, y },
                             1.0f);
            }

            // The labels are centred here. The end ticks reach 10 units left of the slot, so that
            // leaves another 10 units to the middle of the number.
            const auto labelX = slot.getX() - 20.0f;
            engrave (canvas, palette, "-10", { labelX, sphereYForThreshold (-10.0f) }, 6.5f,
                     juce::Font::plain, 0.0f);
            engrave (canvas, palette, "-80", { labelX, sphereYForThreshold (-80.0f) }, 6.5f,
                     juce::Font::plain, 0.0f);
            engrave (canvas, palette, "THRESHOLD", { slot.getCentreX(), FaceLayout::slotCaptionY },
                     FaceLayout::captionHeight);
        }

        void paintMeterSlot (Canvas& canvas, const Palette& palette)
        {
            const auto slot = FaceLayout::meterSlot;
            paintRecess (canvas, palette, pill (slot));

            const auto area = FaceLayout::meterArea;
            for (auto db = 0; db <= 20; db += 5)
            {
                // Ticks sit at 7 units per dB, on rows 0 to 19. There is no row 20, so the 20 dB
                // tick moves to the last one: y offsets are 2, 37, 72, 107 and then 135 instead of
                // 142.
                const auto dot = juce::jmin (db, 19);
                const auto y = area.getY() + 7.0f * (float)dot + 2.0f;
                const auto length = (db % 10 == 0) ? 6.0f : 3.5f;
                engraveLine (canvas, palette,
                             { slot.getRight() + 4.0f, y, slot.getRight() + 4.0f + length, y }, 1.0f);

                // 0, 10 and 20 get a long tick and a number at the same y; 5 and 15 get a short
                // tick alone.
                if (db % 10 == 0)
                    engrave (canvas, palette, juce::String (db), { slot.getRight() + 18.0f, y }, 6.0f,
                             juce::Font::plain, 0.0f);
            }

            engrave (canvas, palette, "ATTENUATION", { slot.getCentreX(), FaceLayout::slotCaptionY },
                     FaceLayout::captionHeight);
        }

        /** The cap's turned surface: a shallow dome lit from the upper left, with the two bright
            streaks that the fine concentric grooves of a lathe throw back. */
        Colour shadeKnobCap (Point<float> position, Colour base)
        {
            const auto offset = position - FaceLayout::knobCentre;
            const auto radius = FaceLayout::knobCapRadius;
            const auto r = offset.getDistanceFromOrigin();
            const auto angle = std::atan2 (offset.y, offset.x);

            // Projects the point on a direction to the upper left. The vector (0.6, 0.8) has
            // length 1, so the result reaches 1 at the lit edge of the cap and -1 at the opposite
            // one.
            const auto towardsLight = -(offset.x * 0.6f + offset.y * 0.8f) / radius; // -1 .. 1
            auto brightness = 0.93f + 0.07f * towardsLight;
            // The cosine peaks at -135 and 45 degrees, which puts one streak at the upper left and
            // one at the lower right. The absolute value produces the second streak, and the power
            // of 10 narrows both.
            brightness += 0.09f * std::pow (std::abs (std::cos (angle + 0.75f * pi)), 10.0f);
            // Darkens the outer tenth of the cap, by 0.025 at its very edge.
            brightness -= 0.25f * juce::jmax (0.0f, r / radius - 0.9f);

            // The clamp is needed where dome and streak add up: near the upper left edge
            // brightness reaches about 1.06, and a channel of 244 would become 258.
            const auto scaleChannel = [brightness] (juce::uint8 c)
            { return (juce::uint8)juce::jlimit (0, 255, juce::roundToInt ((float)c * brightness)); };
            return Colour (scaleChannel (base.getRed()), scaleChannel (base.getGreen()),
                           scaleChannel (base.getBlue()));
        }

        void paintKnob (Canvas& canvas, const Palette& palette)
        {
            auto& g = canvas.g;
            const auto centre = FaceLayout::knobCentre;

            // Dial: eleven ticks where the pointer can point, from 1 kHz to 20 kHz.
            for (auto i = 0; i <= 10; ++i)
            {
                // The rest angle is included because the pointer image already holds its stroke at
                // that angle, and turning the image adds to it. The ticks cut the travel into ten
                // equal angles; with frequency spread evenly, as in the preview, the middle tick
                // is at 10500 Hz.
                const auto angle = FaceLayout::pointerRestAngle + FaceLayout::pointerTravelStart
                                   + FaceLayout::pointerTravel * (float)i / 10.0f;
                const auto major = (i == 0 || i == 10);
                const auto outer = FaceLayout::dialTickOuterRadius + (major ? 1.5f : 0.0f);
                engraveLine (
                    canvas, palette,
                    { polar (centre, FaceLayout::dialTickInnerRadius, angle), polar (centre, outer, angle) },
                    major ? 1.3f : 1.0f);
            }

            // Same angles as the first and last tick. The numbers are pushed slightly outside the
            // travel, by 0.12 and 0.14 radians, so that they stand beside the end ticks and not on
            // top of them.
            const auto startAngle = FaceLayout::pointerRestAngle + FaceLayout::pointerTravelStart;
            const auto endAngle = startAngle + FaceLayout::pointerTravel;
            engrave (canvas, palette, "1k", polar (centre, 60.0f, startAngle - 0.12f), 6.5f,
                     juce::Font::plain, 0.0f);
            engrave (canvas, palette, "20k", polar (centre, 61.0f, endAngle + 0.14f), 6.5f, juce::Font::plain,
                     0.0f);
            engrave (canvas, palette, "Hz", { centre.x, FaceLayout::hertzCaptionY },
                     FaceLayout::captionHeight + 0.5f);

            const auto well = circle (centre, FaceLayout::knobWellRadius);
            paintRecess (canvas, palette, well);

            const auto cap = circle (centre, FaceLayout::knobCapRadius);
            {
                // The clip keeps the cap's shadow inside the well. The inner block restores the
                // previous clip when it ends; without it the pads, painted later through the same
                // Graphics, would be cut off as well.
                juce::Graphics::ScopedSaveState state (g);
                g.reduceClipRegion (well);
                Shading::drawDropShadow (canvas, cap, 3.0f, { 0.0f, 3.5f }, Colour (0xb3000000));
            }

            // The shader receives points in window units, as shadeKnobCap measures them from
            // FaceLayout::knobCentre. It goes over the shadow, which then shows around the cap
            // alone.
            Shading::fillWithShader (canvas, cap,
                                     [&] (Point<float> p) { return shadeKnobCap (p, palette.capBase); });

            // Bevelled rim of the cap: lit above, shaded below.
            g.setGradientFill (
                juce::ColourGradient::vertical (Colour (0xe6ffffff), centre.y - FaceLayout::knobCapRadius,
                                                Colour (0x66402c1c), centre.y + FaceLayout::knobCapRadius));
            // A stroke of 1.6 units around a radius 0.8 smaller than the cap's lies wholly on the
            // cap, with its outer side on the cap's edge.
            g.strokePath (circle (centre, FaceLayout::knobCapRadius - 0.8f), juce::PathStrokeType (1.6f));
        }

        void paintPads (Canvas& canvas, const Palette& palette)
        {
            // The pads are left as empty hollows with a caption; nothing is drawn inside them
            // here.
            paintRecess (canvas, palette, pill (FaceLayout::presetPad));
            paintRecess (canvas, palette, pill (FaceLayout::modePad));
            engrave (canvas, palette, "PRESET",
                     { FaceLayout::presetPad.getCentreX(), FaceLayout::padCaptionY }, 6.0f);
            engrave (canvas, palette, "MODE", { FaceLayout::modePad.getCentreX(), FaceLayout::padCaptionY },
                     6.0f);
        }

        juce::Image render (int size, const juce::AffineTransform& windowToPixels, const Palette& palette)
        {
            // Starts out fully transparent. Without a ground, whatever lies outside the body stays
            // that way, so the image can be laid over another one.
            juce::Image image (juce::Image::ARGB, size, size, true);
            juce::Graphics g (image);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            Canvas canvas (g, windowToPixels);

            if (palette.withGround)
                paintGround (canvas, palette);

            // Has to precede the other parts, because its fills cover the whole face and would
            // hide them.
            paintBody (canvas, palette);
            paintLogo (canvas, palette);
            paintName (canvas, palette);
            paintThresholdSlot (canvas, palette);
            paintMeterSlot (canvas, palette);
            paintKnob (canvas, palette);
            paintPads (canvas, palette);
            return image;
        }
    } // namespace

    juce::Image renderLight()
    {
        // Pixels per window unit; the window then fills the image exactly.
        const auto scale = (float)FaceLayout::lightFaceSize / FaceLayout::windowSize;
        return render (FaceLayout::lightFaceSize, juce::AffineTransform::scale (scale), lightPalette());
    }

    juce::Image renderIcon (int size)
    {
        // The disc's window-unit radius, scaled so that it spans all but 1/32 of the icon on each
        // side (desktops draw icons edge to edge, so the margin keeps its rim from touching).
        const auto pixelsPerWindowUnit = (float)size * (15.0f / 32.0f) / FaceLayout::logoRadius;
        // The order matters: the disc's centre moves to the origin first, so that scaling leaves
        // it in place, and then to the middle of the icon. Stroke widths scale along with the
        // disc, so the mark keeps its proportions at each size.
        const auto toPixels = juce::AffineTransform::translation (-FaceLayout::logoCentre)
                                  .scaled (pixelsPerWindowUnit)
                                  .translated ((float)size * 0.5f, (float)size * 0.5f);

        juce::Image image (juce::Image::ARGB, size, size, true);
        juce::Graphics g (image);
        Canvas canvas (g, toPixels);
        auto palette = lightPalette();
        palette.withGround = false; // no drop shadow: the icon stands on whatever the desktop shows
        paintLogo (canvas, palette);
        return image;
    }

    juce::Image renderDark()
    {
        // Moves without scaling, so one pixel is one window unit. The window point at
        // darkFaceOrigin on both axes becomes the image's top left corner, and darkFaceSize must
        // be large enough to hold the widened body from there.
        return render (
            FaceLayout::darkFaceSize,
            juce::AffineTransform::translation (-FaceLayout::darkFaceOrigin, -FaceLayout::darkFaceOrigin),
            darkPalette());
    }
} // namespace DeviceFace
