/*
 * Draws the editor window independently of the editor's own paint and the overlay's own paint, as
 * a reference to compare them with. `paintWindow` paints the editor's surface from an
 * `EditorLook`, then its children in order, putting `GlowPainter` in the overlay's place.
 * `GlowPainter` renders the glow afresh on each visible frame, but keeps its mask until the source
 * picture, offset, feather or size changes. Building the mask also yields a hidden rectangle and a
 * column range per row, which let rendering and masking skip pixels; these must always describe
 * the current mask.
 */
#include "ReferencePainting.h"

#include "EditorFonts.h"

#include <cmath>
#include <cstring>

namespace reference_painting
{
    namespace
    {
        const juce::Colour readoutBoxColour { 0xD95A4632 };
        const juce::Colour missingBackgroundColour { 0xFFF0EBE5 };
        constexpr float readoutFontHeight = 12.0f;
        constexpr float readoutCornerSize = 4.0f;
        // The pointer's angle runs from 1 degree at the slider's minimum to 261 degrees at its
        // maximum, a travel of 260 degrees.
        constexpr float pointerTravelRadians = 4.537856f;
        constexpr float pointerStartRadians = 0.017453292f;

        // Position of the value within the slider's range, from 0 to 1, ignoring any skew the
        // slider has: on a range of 0 to 10, 2.5 gives 0.25. The maximum must differ from the
        // minimum, or this divides by zero.
        float linearProportion (const juce::Slider& slider)
        {
            const auto value = static_cast<float> (slider.getValue());
            const auto start = slider.getMinimum();
            return static_cast<float> ((value - start) / (slider.getMaximum() - start));
        }

        void paintBackground (const EditorLook& look, juce::Graphics& g)
        {
            if (look.background.isValid())
            {
                g.drawImage (look.background, look.bounds.toFloat(), juce::RectanglePlacement::stretchToFit);
                return;
            }

            g.fillAll (missingBackgroundColour);
            g.setColour (juce::Colours::red);
            g.drawText ("BACKGROUND PNG NOT FOUND", look.bounds, juce::Justification::centred, true);
        }

        void paintThresholdHandle (const EditorLook& look, juce::Graphics& g)
        {
            if (! look.handle.isValid())
                return;

            // Y grows downwards, so the minimum sits at the bottom of the track. With the track
            // from 100 to 300 and a proportion of 0.25, the handle's centre is at 300 - 200 * 0.25
            // = 250.
            const auto centreY = look.thresholdTrackBottom
                                 - (look.thresholdTrackBottom - look.thresholdTrackTop)
                                       * linearProportion (*look.thresholdSlider);
            const auto width = static_cast<float> (look.handle.getWidth());
            const auto height = static_cast<float> (look.handle.getHeight());

            // Drawn at half size, so a quarter of the picture's width and height leads back from
            // the centre to the corner: a picture 40 wide on a track at x = 50 covers 40 to 60.
            // Casts to int drop fractions of a pixel.
            g.drawImage (look.handle, static_cast<int> (look.thresholdTrackX - width * 0.25f),
                         static_cast<int> (centreY - height * 0.25f), static_cast<int> (width * 0.5f),
                         static_cast<int> (height * 0.5f), 0, 0, look.handle.getWidth(),
                         look.handle.getHeight());
        }

        void paintKnobPointer (const EditorLook& look, juce::Graphics& g)
        {
            if (! look.pointer.isValid())
                return;

            const auto angle =
                linearProportion (*look.frequencySlider) * pointerTravelRadians + pointerStartRadians;
            const auto centre = look.knobBounds.getCentre();
            // The order matters: the picture's centre goes to the origin first, so that scaling
            // and rotation turn it about its own middle; only then does it move to the knob, 4
            // pixels below the centre of its bounds.
            const auto transform =
                juce::AffineTransform::translation (-static_cast<float> (look.pointer.getWidth()) / 2.0f,
                                                    -static_cast<float> (look.pointer.getHeight()) / 2.0f)
                    .scaled (0.5f)
                    .rotated (angle)
                    .translated (centre.x, centre.y + 4.0f);
            g.drawImageTransformed (look.pointer, transform);
        }

        void paintFilterModeIcon (const EditorLook& look, juce::Graphics& g)
        {
            if (look.filterMode == nullptr)
                return;

            const auto c =
                look.filterModeButtonBounds.toFloat().getCentre() + juce::Point<float> (0.0f, 1.0f);
            juce::Path icon;
            icon.startNewSubPath (c.x - 9.0f, c.y + 3.0f);

            // The parameter's value is normalised, so 0.5 divides the two modes. Above it the line
            // rises and stays up; otherwise it rises and falls again, a symmetrical trapezium
            // about the centre.
            if (look.filterMode->getValue() > 0.5f)
            {
                icon.lineTo (c.x + 2.25f, c.y - 3.0f);
                icon.lineTo (c.x + 7.2f, c.y - 3.0f);
            }
            else
            {
                icon.lineTo (c.x - 2.7f, c.y - 3.0f);
                icon.lineTo (c.x + 2.7f, c.y - 3.0f);
                icon.lineTo (c.x + 9.0f, c.y + 3.0f);
            }

            g.setColour (juce::Colours::white);
            g.strokePath (icon, juce::PathStrokeType (1.5f));
        }

        void paintReadout (const EditorLook::Readout& readout, juce::Graphics& g)
        {
            const auto box = readout.bounds.toFloat();
            g.setColour (readoutBoxColour);
            g.fillRoundedRectangle (box, readoutCornerSize);
            g.setColour (juce::Colours::white);
            g.setFont (EditorFonts::make (readoutFontHeight));
            g.drawText (readout.text, box, juce::Justification::centred, true);
        }

        //==============================================================================
        constexpr float visibleLevel = 0.001f;
        // A fraction of the window's larger side: at 400 x 400 the radius is 380, beyond the
        // corners, which lie about 283 from the centre.
        constexpr float centreGlowReach = 0.95f;
        // Any alpha above zero counts as opaque, so even the faintest pixel of the mask source
        // hides the glow.
        constexpr int opaqueAlpha = 1;

        // One step of a radial gradient: `position` is the fraction of the radius, and
        // `alphaShare` is multiplied by the glow's level to give the alpha.
        struct GlowStop
        {
            enum class Tone
            {
                white,
                tint,
                rim
            };

            float position;
            Tone tone;
            float alphaShare;
        };

        // The stops must rise from 0 to 1, since `makeRadialGlow` takes the first and last entries
        // as the gradient's ends. The last has no alpha, so the glow fades out without an edge at
        // its radius.
        constexpr GlowStop centreGlowStops[] = {
            { 0.00f, GlowStop::Tone::white, 1.00f }, { 0.15f, GlowStop::Tone::white, 0.95f },
            { 0.30f, GlowStop::Tone::tint, 0.85f },  { 0.50f, GlowStop::Tone::tint, 0.60f },
            { 0.70f, GlowStop::Tone::rim, 0.30f },   { 0.85f, GlowStop::Tone::rim, 0.10f },
            { 1.00f, GlowStop::Tone::rim, 0.00f },
        };

        constexpr GlowStop pointerGlowStops[] = {
            { 0.00f, GlowStop::Tone::white, 1.00f }, { 0.20f, GlowStop::Tone::white, 0.90f },
            { 0.40f, GlowStop::Tone::tint, 0.60f },  { 0.65f, GlowStop::Tone::rim, 0.25f },
            { 0.85f, GlowStop::Tone::rim, 0.05f },   { 1.00f, GlowStop::Tone::rim, 0.00f },
        };

        template <size_t numStops>
        juce::ColourGradient makeRadialGlow (juce::Point<float> centre, float radius,
                                             const GlowStop (&stops)[numStops], float strength,
                                             juce::Colour tint, juce::Colour rim)
        {
            const auto stopColour = [&] (const GlowStop& stop)
            {
                const auto base = stop.tone == GlowStop::Tone::white  ? juce::Colours::white
                                  : stop.tone == GlowStop::Tone::tint ? tint
                                                                      : rim;
                // This replaces the base colour's own alpha: a share of 0.6 at strength 0.5 gives
                // 0.3. The strength has to stay within 0 to 1.
                return base.withAlpha (stop.alphaShare * strength);
            };

            juce::ColourGradient gradient (stopColour (stops[0]), centre, stopColour (stops[numStops - 1]),
                                           centre.translated (radius, 0.0f), true);

            // The constructor has already set both ends, so only the stops between them are added:
            // entries 1 to 5 of a table of seven.
            for (size_t i = 1; i + 1 < numStops; ++i)
                gradient.addColour (stops[i].position, stopColour (stops[i]));

            return gradient;
        }

        juce::Image makeSoftwareImage (juce::Image::PixelFormat format, int width, int height)
        {
            return juce::Image (format, width, height, true, juce::SoftwareImageType());
        }

        // Finds the largest rectangle of zero mask pixels, or an empty one if there are none. Each
        // row is treated as a histogram whose bars are the runs of zeros ending there, and a stack
        // of columns with rising bars finds the widest rectangle for each height, so the work
        // grows with the number of pixels rather than of possible rectangles.
        juce::Rectangle<int> largestHiddenRectangle (const juce::Image::BitmapData& mask)
        {
            // The extra entry past the last column stays 0, so reaching it takes every remaining
            // bar off the stack.
            std::vector<int> zeroRunAbove (static_cast<size_t> (mask.width) + 1, 0);
            std::vector<int> openColumns;
            juce::Rectangle<int> largest;

            for (auto y = 0; y < mask.height; ++y)
            {
                for (auto x = 0; x < mask.width; ++x)
                {
                    auto& run = zeroRunAbove[static_cast<size_t> (x)];
                    run = *mask.getPixelPointer (x, y) == 0 ? run + 1 : 0;
                }

                openColumns.clear();

                for (auto x = 0; x <= mask.width; ++x)
                {
                    const auto run = zeroRunAbove[static_cast<size_t> (x)];

                    // A lower or equal bar ends the taller ones before it. With bars 2, 3, 1,
                    // column 2 closes the bar of 3 (1 wide, area 3) and then the bar of 2 (2 wide,
                    // area 4); the end column closes the bar of 1 (3 wide, area 3), so 4 wins.
                    while (! openColumns.empty()
                           && zeroRunAbove[static_cast<size_t> (openColumns.back())] >= run)
                    {
                        const auto height = zeroRunAbove[static_cast<size_t> (openColumns.back())];
                        openColumns.pop_back();
                        // The bar reaches left to just after the next lower one still on the
                        // stack, or to column 0 if there is none.
                        const auto left = openColumns.empty() ? 0 : openColumns.back() + 1;
                        const juce::Rectangle<int> candidate (left, y - height + 1, x - left, height);

                        if (candidate.getWidth() * candidate.getHeight()
                            > largest.getWidth() * largest.getHeight())
                            largest = candidate;
                    }

                    openColumns.push_back (x);
                }
            }

            return largest;
        }

        // Overwrites the existing pixels, so an image can be reused from frame to frame. Every
        // byte of a pixel gets the same value.
        void fillInPlace (juce::Image& image, juce::uint8 byteValue)
        {
            juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

            // Goes row by row because rows may be padded to a longer stride than their pixels take
            // up.
            for (auto y = 0; y < data.height; ++y)
                std::memset (data.getLinePointer (y), byteValue,
                             static_cast<size_t> (data.width * data.pixelStride));
        }
    } // namespace

    //==============================================================================
    void paintEditor (const EditorLook& look, juce::Graphics& g)
    {
        // From here on things are painted back to front. The white shows wherever the background
        // picture is transparent.
        g.fillAll (juce::Colours::white);
        paintBackground (look, g);
        paintThresholdHandle (look, g);
        paintKnobPointer (look, g);
        paintFilterModeIcon (look, g);

        if (look.frequencyReadout.shown)
            paintReadout (look.frequencyReadout, g);

        if (look.thresholdReadout.shown)
            paintReadout (look.thresholdReadout, g);
    }

    //==============================================================================
    void GlowPainter::paint (const GlowOverlay& overlay, juce::Graphics& g)
    {
        // The image is replaced only when the size changes. Until the overlay has had an area
        // there is no valid image, and the check below returns.
        if (overlay.getWidth() > 0 && overlay.getHeight() > 0
            && glowImage.getBounds() != overlay.getLocalBounds())
            glowImage = makeSoftwareImage (juce::Image::ARGB, overlay.getWidth(), overlay.getHeight());

        // With both glows too faint to see, the frame ends before any mask is built; the mask then
        // waits for the first visible frame.
        if ((overlay.centreLevel < visibleLevel && overlay.pointerLevel < visibleLevel)
            || ! glowImage.isValid())
            return;

        const auto masked = overlay.maskSource.isValid();

        // Images compare equal when they share the same pixel data, so a new picture triggers a
        // rebuild, but drawing into the current one does not.
        if (masked
            && (maskBuiltFrom != overlay.maskSource || maskBuiltAt != overlay.maskOffset
                || maskBuiltWithFeather != overlay.featherRadius || ! maskImage.isValid()
                || maskImage.getBounds() != glowImage.getBounds()))
        {
            rebuildMask (overlay);
            maskBuiltFrom = overlay.maskSource;
            maskBuiltAt = overlay.maskOffset;
            maskBuiltWithFeather = overlay.featherRadius;
        }

        // Without a mask nothing may be skipped, and `hiddenArea` may still describe an earlier
        // one, so an empty rectangle is passed instead.
        renderGlow (overlay, masked ? hiddenArea : juce::Rectangle<int>());

        if (masked)
            applyMask();

        // The context's current opacity also applies to drawn images, so it is set to full first.
        g.setOpacity (1.0f);
        g.drawImageAt (glowImage, 0, 0);
    }

    void GlowPainter::renderGlow (const GlowOverlay& overlay, juce::Rectangle<int> areaToSkip)
    {
        // The gradients blend over what is there, so the last frame's glow has to go first. It
        // also leaves zeros in the skipped area, which `applyMask` relies on.
        fillInPlace (glowImage, 0);

        const auto width = static_cast<float> (glowImage.getWidth());
        const auto height = static_cast<float> (glowImage.getHeight());
        const auto largerSide = juce::jmax (width, height);

        juce::Graphics g (glowImage);

        // The mask would blank these pixels anyway, so filling them would be wasted work.
        if (! areaToSkip.isEmpty())
            g.excludeClipRegion (areaToSkip);

        if (overlay.centreLevel > visibleLevel)
        {
            g.setGradientFill (makeRadialGlow ({ width * 0.5f, height * 0.5f }, centreGlowReach * largerSide,
                                               centreGlowStops, overlay.centreLevel, overlay.glowTintColour,
                                               overlay.glowColour));
            g.fillAll();
        }

        if (overlay.pointerLevel > visibleLevel)
        {
            // `glowCentre` is a fraction of the size: { 0.85, 0.2 } in a 400 x 400 image lies at
            // (340, 80).
            const juce::Point<float> centre { overlay.glowCentre.x * width, overlay.glowCentre.y * height };
            const auto radius = overlay.pointerRadius * largerSide;
            const auto reach = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);

            g.setGradientFill (makeRadialGlow (centre, radius, pointerGlowStops, overlay.pointerLevel,
                                               overlay.glowTintColour, overlay.glowColour));
            // The glow is fully transparent from its radius outwards, so filling its bounding
            // square, rounded outwards with a pixel to spare, is enough.
            g.fillRect (reach.getSmallestIntegerContainer().expanded (1));
        }
    }

    // Builds one byte per pixel: 0 hides the glow, 255 leaves it as it is, and values between form
    // the feather around the source's opaque pixels. `glowImage` must already have its final size,
    // since the mask copies it.
    void GlowPainter::rebuildMask (const GlowOverlay& overlay)
    {
        const auto width = glowImage.getWidth();
        const auto height = glowImage.getHeight();

        if (maskImage.getBounds() != glowImage.getBounds())
            maskImage = makeSoftwareImage (juce::Image::SingleChannel, width, height);

        // Pixels beyond the reach of the source and its feather keep this value and show the glow
        // in full.
        fillInPlace (maskImage, 255);

        const auto& maskSource = overlay.maskSource;
        const auto sourceWidth = maskSource.getWidth();
        const auto sourceHeight = maskSource.getHeight();
        // A flat map, row after row, spares the nested search below a colour lookup for each pixel
        // it tests.
        std::vector<juce::uint8> opaque (static_cast<size_t> (sourceWidth * sourceHeight));
        {
            const juce::Image::BitmapData source (maskSource, juce::Image::BitmapData::readOnly);

            for (auto y = 0; y < sourceHeight; ++y)
                for (auto x = 0; x < sourceWidth; ++x)
                    opaque[static_cast<size_t> (y * sourceWidth + x)] =
                        source.getPixelColour (x, y).getAlpha() >= opaqueAlpha;
        }

        juce::Image::BitmapData mask (maskImage, juce::Image::BitmapData::readWrite);
        // The cast drops the fraction towards zero, so an offset of 3.7 moves the mask by 3
        // pixels.
        const auto offsetX = static_cast<int> (overlay.maskOffset.x);
        const auto offsetY = static_cast<int> (overlay.maskOffset.y);

        // Takes source coordinates, which may lie outside the source itself while feathering, and
        // returns null where they fall outside the mask.
        const auto maskPixelUnder = [&] (int x, int y) -> juce::uint8*
        {
            const auto maskX = x + offsetX;
            const auto maskY = y + offsetY;

            if (! juce::isPositiveAndBelow (maskX, width) || ! juce::isPositiveAndBelow (maskY, height))
                return nullptr;

            return mask.getPixelPointer (maskX, maskY);
        };

        // Opaque pixels are zeroed before the feathering, which recognises them by that value and
        // skips them.
        for (auto y = 0; y < sourceHeight; ++y)
            for (auto x = 0; x < sourceWidth; ++x)
                if (auto* pixel = maskPixelUnder (x, y);
                    pixel != nullptr && opaque[static_cast<size_t> (y * sourceWidth + x)])
                    *pixel = 0;

        const auto radius = overlay.featherRadius;

        // Starts and ends a radius outside the source, because the feather spreads beyond the
        // picture's edges too.
        for (auto y = -radius; y < sourceHeight + radius; ++y)
        {
            for (auto x = -radius; x < sourceWidth + radius; ++x)
            {
                auto* pixel = maskPixelUnder (x, y);

                if (pixel == nullptr || *pixel == 0)
                    continue;

                // The search window is cut to the source, so `opaque` is never read out of bounds.
                const auto firstRow = juce::jmax (y - radius, 0),
                           lastRow = juce::jmin (y + radius, sourceHeight - 1);
                const auto firstColumn = juce::jmax (x - radius, 0),
                           lastColumn = juce::jmin (x + radius, sourceWidth - 1);
                // Stands for "nothing found": its root is radius + 1, which fails the test below
                // and leaves the pixel at 255. Comparing squares needs just one square root per
                // pixel.
                auto nearestSquared = (radius + 1) * (radius + 1);

                for (auto sy = firstRow; sy <= lastRow; ++sy)
                {
                    const auto* opaqueRow = opaque.data() + static_cast<size_t> (sy * sourceWidth);

                    for (auto sx = firstColumn; sx <= lastColumn; ++sx)
                        if (opaqueRow[sx] != 0)
                            nearestSquared =
                                juce::jmin (nearestSquared, (sx - x) * (sx - x) + (sy - y) * (sy - y));
                }

                const auto distance = std::sqrt (static_cast<float> (nearestSquared));

                // The glow grows with distance: at radius 10, an opaque pixel 5 away gives 5 / 10
                // * 255, cut to 127. At radius 0 the distance is 1 here, so the division by zero
                // is never reached.
                if (distance <= static_cast<float> (radius))
                    *pixel = static_cast<juce::uint8> (distance / static_cast<float> (radius) * 255.0f);
            }
        }

        // Both summaries read the finished mask, so they have to follow the feathering.
        hiddenArea = largestHiddenRectangle (mask);
        maskedColumns.assign (static_cast<size_t> (height), {});

        for (auto y = 0; y < height; ++y)
        {
            // The range runs from the first to the last pixel that is not 255: changes at columns
            // 3 and 9 give 3 up to, but not including, 10. A row without any stays empty and costs
            // `applyMask` nothing.
            auto& columns = maskedColumns[static_cast<size_t> (y)];

            for (auto x = 0; x < width; ++x)
                if (*mask.getPixelPointer (x, y) != 255)
                    columns = columns.isEmpty() ? juce::Range<int> (x, x + 1) : columns.withEnd (x + 1);
        }
    }

    // Multiplies the mask into the glow's alpha. It must run once per rendering, as a second pass
    // would darken the feather again.
    void GlowPainter::applyMask()
    {
        const juce::Image::BitmapData mask (maskImage, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData glow (glowImage, juce::Image::BitmapData::readWrite);

        const auto applyToColumns = [&] (int y, juce::Range<int> columns)
        {
            const auto* maskRow = mask.getLinePointer (y);
            auto* glowRow = glow.getLinePointer (y);

            for (auto x = columns.getStart(); x < columns.getEnd(); ++x)
            {
                const auto maskAlpha = static_cast<int> (maskRow[x * mask.pixelStride]);

                // Unchanged pixels can lie between masked ones, because a row's range has no gaps.
                if (maskAlpha == 255)
                    continue;

                auto& pixel = *reinterpret_cast<juce::PixelARGB*> (glowRow + x * glow.pixelStride);

                if (maskAlpha == 0)
                {
                    pixel.setARGB (0, 0, 0, 0);
                    continue;
                }

                // Colours are stored multiplied by alpha, so they are divided out before the alpha
                // changes and multiplied back after it; otherwise they would stay too bright for
                // the new alpha. A mask of 127 on an alpha of 200 gives 99.
                pixel.unpremultiply();
                pixel.setAlpha (static_cast<juce::uint8> (maskAlpha * pixel.getAlpha() / 255));
                pixel.premultiply();
            }
        };

        for (auto y = 0; y < glow.height; ++y)
        {
            const auto columns = maskedColumns[static_cast<size_t> (y)];

            // Rows crossing the hidden rectangle are done in two parts, left and right of it. With
            // columns 0 to 400 and 100 to 300 hidden, these are 0 to 100 and 300 to 400. The
            // clamps keep both parts within the row's range, empty if need be.
            if (hiddenArea.getVerticalRange().contains (y))
            {
                const auto hidden = hiddenArea.getHorizontalRange();
                applyToColumns (
                    y, columns.withEnd (juce::jmax (columns.getStart(),
                                                    juce::jmin (columns.getEnd(), hidden.getStart()))));
                applyToColumns (y, columns.withStart (juce::jmin (
                                       columns.getEnd(), juce::jmax (columns.getStart(), hidden.getEnd()))));
            }
            else
            {
                applyToColumns (y, columns);
            }
        }
    }

    //==============================================================================
    void paintWindow (juce::Component& editor, const EditorLook& look, const GlowOverlay& overlay,
                      GlowPainter& glow, juce::Graphics& g)
    {
        // As juce::Component::paintComponentAndChildren does it: the component's own paint in a
        // saved state, then each visible child clipped to its bounds, at its origin.
        const auto clipBounds = g.getClipBounds();

        {
            // Restores the context afterwards, so that the editor's colours and fonts do not carry
            // over to the children.
            const juce::Graphics::ScopedSaveState editorState (g);
            paintEditor (look, g);
        }

        // Children are listed from back to front, so later ones cover earlier ones.
        for (auto* child : editor.getChildren())
        {
            if (! child->isVisible() || ! clipBounds.intersects (child->getBounds()))
                continue;

            const juce::Graphics::ScopedSaveState childState (g);

            // Clipping comes before the move of the origin because the child's bounds are in the
            // editor's coordinates. It returns false when nothing is left to paint.
            if (! g.reduceClipRegion (child->getBounds()))
                continue;

            g.setOrigin (child->getPosition());

            // The overlay is recognised by address, so it must be a direct child of the editor to
            // be replaced; its own paint is not called.
            if (child == &overlay)
            {
                const juce::Graphics::ScopedSaveState overlayState (g);
                glow.paint (overlay, g);
            }
            else
            {
                child->paintEntireComponent (g, false);
            }
        }
    }
} // namespace reference_painting
