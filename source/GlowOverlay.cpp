#include "GlowOverlay.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    // Strengths at or below this count as dark: nothing is drawn for them.
    constexpr float visibleLevel = 0.001f;

    // The centre glow reaches this share of the overlay's larger side beyond its centre.
    constexpr float centreGlowReach = 0.95f;

    // A mask-source pixel with at least this alpha hides the glow.
    constexpr int opaqueAlpha = 1;

    /** One stop of a radial glow: where it sits (0 centre, 1 rim), which colour it takes and
        what share of the glow's strength becomes its alpha. */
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

    // White in the middle, warming to the tint colour, fading out in the glow colour.
    constexpr GlowStop centreGlowStops[] = {
        { 0.00f, GlowStop::Tone::white, 1.00f }, { 0.15f, GlowStop::Tone::white, 0.95f },
        { 0.30f, GlowStop::Tone::tint, 0.85f },  { 0.50f, GlowStop::Tone::tint, 0.60f },
        { 0.70f, GlowStop::Tone::rim, 0.30f },   { 0.85f, GlowStop::Tone::rim, 0.10f },
        { 1.00f, GlowStop::Tone::rim, 0.00f },
    };

    // The pointer glow falls off sooner, so it reads as a small spot.
    constexpr GlowStop pointerGlowStops[] = {
        { 0.00f, GlowStop::Tone::white, 1.00f }, { 0.20f, GlowStop::Tone::white, 0.90f },
        { 0.40f, GlowStop::Tone::tint, 0.60f },  { 0.65f, GlowStop::Tone::rim, 0.25f },
        { 0.85f, GlowStop::Tone::rim, 0.05f },   { 1.00f, GlowStop::Tone::rim, 0.00f },
    };

    template <size_t numStops>
    juce::ColourGradient makeRadialGlow (juce::Point<float> centre, float radius,
                                         const GlowStop (&stops)[numStops], float strength, juce::Colour tint,
                                         juce::Colour rim)
    {
        const auto stopColour = [&] (const GlowStop& stop)
        {
            const auto base = stop.tone == GlowStop::Tone::white  ? juce::Colours::white
                              : stop.tone == GlowStop::Tone::tint ? tint
                                                                  : rim;
            return base.withAlpha (stop.alphaShare * strength);
        };

        juce::ColourGradient gradient (stopColour (stops[0]), centre, stopColour (stops[numStops - 1]),
                                       centre.translated (radius, 0.0f), true);

        for (size_t i = 1; i + 1 < numStops; ++i)
            gradient.addColour (stops[i].position, stopColour (stops[i]));

        return gradient;
    }

    /** The glow picture and the mask are touched pixel by pixel on every frame, so they live in
        plain memory rather than in a platform image that might sit on the GPU. */
    juce::Image makeSoftwareImage (juce::Image::PixelFormat format, int width, int height)
    {
        return juce::Image (format, width, height, true, juce::SoftwareImageType());
    }

    /** The largest rectangle of a single-channel mask that is zero throughout, found row by row
        as the largest rectangle under a histogram of zero runs. */
    juce::Rectangle<int> largestHiddenRectangle (const juce::Image::BitmapData& mask)
    {
        std::vector<int> zeroRunAbove (static_cast<size_t> (mask.width) + 1, 0); // the last stays 0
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

                while (! openColumns.empty() && zeroRunAbove[static_cast<size_t> (openColumns.back())] >= run)
                {
                    const auto height = zeroRunAbove[static_cast<size_t> (openColumns.back())];
                    openColumns.pop_back();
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

    void fillInPlace (juce::Image& image, juce::uint8 byteValue)
    {
        juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

        for (auto y = 0; y < data.height; ++y)
            std::memset (data.getLinePointer (y), byteValue,
                         static_cast<size_t> (data.width * data.pixelStride));
    }
} // namespace

GlowOverlay::GlowOverlay()
{
    setInterceptsMouseClicks (false, false);
    setOpaque (false);
    startTimerHz (frameRateHz);
}

GlowOverlay::~GlowOverlay()
{
    stopTimer();
}

void GlowOverlay::resized()
{
    // A collapsed overlay keeps its last picture, so it comes back without a blank frame.
    if (getWidth() > 0 && getHeight() > 0)
    {
        glowImage = makeSoftwareImage (juce::Image::ARGB, getWidth(), getHeight());
        needsRedraw = true;
    }
}

//==============================================================================
void GlowOverlay::advanceBreathPhase()
{
    breathPhase += breathRate;

    if (breathPhase >= juce::MathConstants<float>::twoPi)
        breathPhase -= juce::MathConstants<float>::twoPi;
}

float GlowOverlay::nextCentreTarget()
{
    if (pulseActive)
    {
        pulsePhase += pulseRate;

        if (pulsePhase >= juce::MathConstants<float>::pi)
        {
            pulseActive = false;
            pulsePhase = 0.0f;
        }
        else
        {
            // The breath keeps its own time under the swell, so breathing resumes mid-cycle.
            if (breathing)
                advanceBreathPhase();

            return std::sin (pulsePhase) * maxIntensity;
        }
    }

    if (breathing)
    {
        advanceBreathPhase();
        return minIntensity + (maxIntensity - minIntensity) * (std::sin (breathPhase) + 1.0f) / 2.0f;
    }

    return 0.0f;
}

void GlowOverlay::timerCallback()
{
    const auto centreTarget = nextCentreTarget();

    // The centre glow dies away faster than it builds up; the pointer glow only ever fades in.
    const auto centreCoefficient = centreLevel > centreTarget ? fallCoefficient : riseCoefficient;
    const auto newCentreLevel = centreLevel + centreCoefficient * (centreTarget - centreLevel);
    const auto newPointerLevel = pointerLevel + riseCoefficient * (pointerIntensity - pointerLevel);

    if (std::abs (newCentreLevel - centreLevel) > visibleLevel
        || std::abs (newPointerLevel - pointerLevel) > visibleLevel
        || newCentreLevel + newPointerLevel > visibleLevel || needsRedraw)
    {
        repaint();
        needsRedraw = false;
    }

    centreLevel = newCentreLevel;
    pointerLevel = newPointerLevel;
}

//==============================================================================
void GlowOverlay::paint (juce::Graphics& g)
{
    if ((centreLevel < visibleLevel && pointerLevel < visibleLevel) || ! glowImage.isValid())
        return;

    const auto masked = maskSource.isValid();

    if (masked && (! maskValid || ! maskImage.isValid() || maskImage.getBounds() != glowImage.getBounds()))
    {
        rebuildMask();
        maskValid = true;
    }

    renderGlow (masked ? hiddenArea : juce::Rectangle<int>());

    if (masked)
        applyMask();

    g.setOpacity (1.0f);
    g.drawImageAt (glowImage, 0, 0);
}

void GlowOverlay::renderGlow (juce::Rectangle<int> areaToSkip)
{
    fillInPlace (glowImage, 0); // transparent black, without reallocating the picture

    const auto width = static_cast<float> (glowImage.getWidth());
    const auto height = static_cast<float> (glowImage.getHeight());
    const auto largerSide = juce::jmax (width, height);

    juce::Graphics g (glowImage);

    if (! areaToSkip.isEmpty())
        g.excludeClipRegion (areaToSkip);

    if (centreLevel > visibleLevel)
    {
        g.setGradientFill (makeRadialGlow ({ width * 0.5f, height * 0.5f }, centreGlowReach * largerSide,
                                           centreGlowStops, centreLevel, glowTintColour, glowColour));
        g.fillAll();
    }

    if (pointerLevel > visibleLevel)
    {
        // Beyond its radius the gradient is fully transparent, so only the square round the circle
        // (with a pixel to spare) can change.
        const juce::Point<float> centre { glowCentre.x * width, glowCentre.y * height };
        const auto radius = pointerRadius * largerSide;
        const auto reach = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);

        g.setGradientFill (
            makeRadialGlow (centre, radius, pointerGlowStops, pointerLevel, glowTintColour, glowColour));
        g.fillRect (reach.getSmallestIntegerContainer().expanded (1));
    }
}

//==============================================================================
void GlowOverlay::rebuildMask()
{
    const auto width = glowImage.getWidth();
    const auto height = glowImage.getHeight();

    if (maskImage.getBounds() != glowImage.getBounds())
        maskImage = makeSoftwareImage (juce::Image::SingleChannel, width, height);

    fillInPlace (maskImage, 255);

    // Which source pixels hide the glow, read once so the feather search below is plain lookups.
    const auto sourceWidth = maskSource.getWidth();
    const auto sourceHeight = maskSource.getHeight();
    std::vector<juce::uint8> opaque (static_cast<size_t> (sourceWidth * sourceHeight));
    {
        const juce::Image::BitmapData source (maskSource, juce::Image::BitmapData::readOnly);

        for (auto y = 0; y < sourceHeight; ++y)
            for (auto x = 0; x < sourceWidth; ++x)
                opaque[static_cast<size_t> (y * sourceWidth + x)] =
                    source.getPixelColour (x, y).getAlpha() >= opaqueAlpha;
    }

    juce::Image::BitmapData mask (maskImage, juce::Image::BitmapData::readWrite);
    const auto offsetX = static_cast<int> (maskOffset.x);
    const auto offsetY = static_cast<int> (maskOffset.y);

    // The mask pixel under a source pixel, or null where the source reaches beyond the overlay.
    const auto maskPixelUnder = [&] (int x, int y) -> juce::uint8*
    {
        const auto maskX = x + offsetX;
        const auto maskY = y + offsetY;

        if (! juce::isPositiveAndBelow (maskX, width) || ! juce::isPositiveAndBelow (maskY, height))
            return nullptr;

        return mask.getPixelPointer (maskX, maskY);
    };

    // No glow at all over the device body...
    for (auto y = 0; y < sourceHeight; ++y)
        for (auto x = 0; x < sourceWidth; ++x)
            if (auto* pixel = maskPixelUnder (x, y);
                pixel != nullptr && opaque[static_cast<size_t> (y * sourceWidth + x)])
                *pixel = 0;

    // ...and around it a soft edge: the alpha grows with the distance (pixels) to the nearest
    // opaque source pixel, reaching full strength at the feather radius.
    const auto radius = featherRadius;

    for (auto y = -radius; y < sourceHeight + radius; ++y)
    {
        for (auto x = -radius; x < sourceWidth + radius; ++x)
        {
            auto* pixel = maskPixelUnder (x, y);

            if (pixel == nullptr || *pixel == 0)
                continue;

            // The search window, limited to the source: outside it nothing is opaque.
            const auto firstRow = juce::jmax (y - radius, 0),
                       lastRow = juce::jmin (y + radius, sourceHeight - 1);
            const auto firstColumn = juce::jmax (x - radius, 0),
                       lastColumn = juce::jmin (x + radius, sourceWidth - 1);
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

            if (distance <= static_cast<float> (radius))
                *pixel = static_cast<juce::uint8> (distance / static_cast<float> (radius) * 255.0f);
        }
    }

    hiddenArea = largestHiddenRectangle (mask);
    maskedColumns.assign (static_cast<size_t> (height), {});

    for (auto y = 0; y < height; ++y)
    {
        auto& columns = maskedColumns[static_cast<size_t> (y)];

        for (auto x = 0; x < width; ++x)
            if (*mask.getPixelPointer (x, y) != 255)
                columns = columns.isEmpty() ? juce::Range<int> (x, x + 1) : columns.withEnd (x + 1);
    }
}

void GlowOverlay::applyMask()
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

            if (maskAlpha == 255)
                continue;

            auto& pixel = *reinterpret_cast<juce::PixelARGB*> (glowRow + x * glow.pixelStride);

            if (maskAlpha == 0)
            {
                pixel.setARGB (0, 0, 0, 0);
                continue;
            }

            // Scale the alpha with the colour held fixed: the picture is premultiplied.
            pixel.unpremultiply();
            pixel.setAlpha (static_cast<juce::uint8> (maskAlpha * pixel.getAlpha() / 255));
            pixel.premultiply();
        }
    };

    for (auto y = 0; y < glow.height; ++y)
    {
        const auto columns = maskedColumns[static_cast<size_t> (y)];

        // The hidden rectangle was left out of the drawing, so it is still clear.
        if (hiddenArea.getVerticalRange().contains (y))
        {
            const auto hidden = hiddenArea.getHorizontalRange();
            applyToColumns (y, columns.withEnd (juce::jmax (
                                   columns.getStart(), juce::jmin (columns.getEnd(), hidden.getStart()))));
            applyToColumns (y, columns.withStart (juce::jmin (
                                   columns.getEnd(), juce::jmax (columns.getStart(), hidden.getEnd()))));
        }
        else
        {
            applyToColumns (y, columns);
        }
    }
}
