#include "GlowOverlay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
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

    constexpr size_t maxStops = std::max (std::size (centreGlowStops), std::size (pointerGlowStops));

    juce::Colour stopColour (const GlowStop& stop, float strength, juce::Colour tint, juce::Colour rim)
    {
        const auto base = stop.tone == GlowStop::Tone::white  ? juce::Colours::white
                          : stop.tone == GlowStop::Tone::tint ? tint
                                                              : rim;
        return base.withAlpha (stop.alphaShare * strength);
    }

    /** A radial glow's gradient: centre colour at `centre`, rim colour at `radius` pixels to its
        right. */
    template <size_t numStops>
    juce::ColourGradient makeRadialGlow (juce::Point<float> centre, float radius,
                                         const GlowStop (&stops)[numStops], float strength, juce::Colour tint,
                                         juce::Colour rim)
    {
        juce::ColourGradient gradient (stopColour (stops[0], strength, tint, rim), centre,
                                       stopColour (stops[numStops - 1], strength, tint, rim),
                                       centre.translated (radius, 0.0f), true);

        for (size_t i = 1; i + 1 < numStops; ++i)
            gradient.addColour (stops[i].position, stopColour (stops[i], strength, tint, rim));

        return gradient;
    }

    /** The framework's software renderer fills a gradient with pixel centres on whole
        coordinates: it moves the gradient's points half a pixel up and to the left first. */
    juce::Point<float> asFilled (juce::Point<float> point)
    {
        point.applyTransform (juce::AffineTransform::translation (-0.5f, -0.5f));
        return point;
    }

    /** The size of the colour table the renderer makes for an untransformed gradient fill (as
        juce::ColourGradient::createLookupTable sizes it): three entries per pixel of radius, at
        most 256 per pair of neighbouring stops. */
    int colourTableSize (const juce::ColourGradient& gradient)
    {
        const juce::AffineTransform untransformed;
        const auto reach = gradient.point1.transformedBy (untransformed)
                               .getDistanceFrom (gradient.point2.transformedBy (untransformed));
        return juce::jlimit (1, juce::jmax (1, (gradient.getNumColours() - 1) << 8),
                             3 * static_cast<int> (reach));
    }

    /**
        Which entry of a radial gradient's colour table a pixel takes, worked out exactly as the
        framework's software renderer does for an untransformed radial gradient (the Radial pixel
        iterator of juce::RenderingHelpers, the same in JUCE 7 and 8): the distance from the centre
        in double precision, scaled to the table and rounded, and the last entry from the rim
        outwards. The table itself comes from the gradient (createLookupTable), so a pixel looked up
        here is the very pixel a gradient fill draws.
    */
    class RadialTableIndex
    {
    public:
        RadialTableIndex (const juce::ColourGradient& gradient, int tableSize)
            : centreX (gradient.point1.x), centreY (gradient.point1.y), lastEntry (tableSize - 1)
        {
            const auto toRim = gradient.point1 - gradient.point2;
            rimDistanceSquared = toRim.x * toRim.x + toRim.y * toRim.y; // in float, as the renderer does
            entriesPerPixel = lastEntry / std::sqrt (rimDistanceSquared);
        }

        void setRow (int y) noexcept
        {
            rowDistanceSquared = y - centreY;
            rowDistanceSquared *= rowDistanceSquared;
        }

        juce::uint16 at (int x) const noexcept
        {
            auto distanceSquared = x - centreX;
            distanceSquared *= distanceSquared;
            distanceSquared += rowDistanceSquared;

            return static_cast<juce::uint16> (
                distanceSquared >= rimDistanceSquared
                    ? lastEntry
                    : juce::roundToInt (std::sqrt (distanceSquared) * entriesPerPixel));
        }

    private:
        const double centreX, centreY;
        const int lastEntry;
        double rimDistanceSquared, entriesPerPixel, rowDistanceSquared = 0.0;
    };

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

//==============================================================================
/**
    The glow picture's contents, kept between frames.

    Only pixels that the mask lets through (every pixel when there is no mask) can glow; they are
    listed once per mask, in runs along the rows, with their mask alpha and their place in the
    centre glow's colour table. The others stay transparent black. A frame whose glows have the
    same stop colours, places and reach as the picture's leaves it as it is; otherwise every listed
    pixel is worked out again in one pass: the centre glow's table colour blended onto transparent
    black, the pointer glow's blended over it inside its square, then the mask applied, in the same
    pixel arithmetic that a gradient fill and the masking use.
*/
class GlowOverlay::Picture
{
public:
    /** Forgets everything: the next update lists the pixels again and redraws them all. */
    void forget() { pixelsListed = false; }

    /** Makes the overlay's glow picture show its current glows; returns the area outside which the
        picture is transparent. */
    juce::Rectangle<int> update (GlowOverlay& overlay, bool masked)
    {
        if (! pixelsListed || listedWithMask != masked || listedFor != overlay.glowImage.getBounds())
        {
            listPixels (overlay, masked);
            fillInPlace (overlay.glowImage, 0);
            pixelsListed = true;
            listedWithMask = masked;
            listedFor = overlay.glowImage.getBounds();
            shown = {};
        }

        const auto wanted = describeGlows (overlay);

        if (wanted.centre != shown.centre || wanted.pointer != shown.pointer)
        {
            prepare (wanted);
            draw (overlay.glowImage, wanted);
            shown = wanted;
        }

        if (shown.centre.lit)
            return listedBounds;

        return shown.pointer.lit ? listedBounds.getIntersection (shown.pointer.area) : juce::Rectangle<int>();
    }

private:
    /** One glow as the renderer would fill it: its gradient's points after the half-pixel move,
        its stop colours and the rectangle it is filled into. */
    struct Glow
    {
        bool lit = false;
        juce::Point<float> centre, rim;
        std::array<juce::uint32, maxStops> stopColours {};
        juce::Rectangle<int> square; // where it is filled...
        juce::Rectangle<int> area;   // ...as far as that lies in the picture

        bool operator!= (const Glow& other) const
        {
            if (lit != other.lit)
                return true;

            return lit
                   && (centre != other.centre || rim != other.rim || stopColours != other.stopColours
                       || area != other.area);
        }
    };

    struct Glows
    {
        Glow centre, pointer;
    };

    /** A row's run of pixels that can glow: columns begin to end (exclusive), and where the run's
        first pixel sits in the per-pixel lists. */
    struct Run
    {
        int y, begin, end;
        size_t firstPixel;
    };

    /** One glow's gradient and colour table, and where each pixel falls in that table. */
    struct Gradient
    {
        explicit Gradient (juce::ColourGradient stops) : gradient (std::move (stops)) {}

        juce::ColourGradient gradient;
        std::vector<juce::PixelARGB> colours;
        std::vector<juce::uint16> index; // per pixel; for which points and table size:
        juce::Point<float> indexedCentre, indexedRim;
        juce::Rectangle<int> indexedArea;
        int indexedTableSize = 0;
        bool indexValid = false;

        /** Sets the stop colours and points, and fills the colour table as the renderer does. */
        void setUp (const Glow& glow)
        {
            for (auto i = 0; i < gradient.getNumColours(); ++i)
                gradient.setColour (i, juce::Colour (glow.stopColours[static_cast<size_t> (i)]));

            gradient.point1 = glow.centre;
            gradient.point2 = glow.rim;
            gradient.multiplyOpacity (1.0f); // the renderer scales the stops by the opacity, 1 here

            const auto tableSize = colourTableSize (gradient);

            if (colours.size() < static_cast<size_t> (tableSize))
                colours.resize (static_cast<size_t> (tableSize));

            gradient.createLookupTable (colours.data(), tableSize);

            if (! indexValid || indexedCentre != glow.centre || indexedRim != glow.rim
                || indexedTableSize != tableSize || indexedArea != glow.area)
            {
                indexValid = false;
                indexedCentre = glow.centre;
                indexedRim = glow.rim;
                indexedTableSize = tableSize;
                indexedArea = glow.area;
            }
        }
    };

    void listPixels (const GlowOverlay& overlay, bool masked)
    {
        runs.clear();
        maskAlphas.clear();
        listedBounds = {};
        centre.indexValid = false;
        pointer.indexValid = false;

        const auto& image = overlay.glowImage;
        std::unique_ptr<juce::Image::BitmapData> mask;

        if (masked)
            mask = std::make_unique<juce::Image::BitmapData> (overlay.maskImage,
                                                              juce::Image::BitmapData::readOnly);

        for (auto y = 0; y < image.getHeight(); ++y)
        {
            auto x = 0;

            while (x < image.getWidth())
            {
                const auto alphaAt = [&] (int column) -> juce::uint8
                { return mask != nullptr ? *mask->getPixelPointer (column, y) : 255; };

                if (alphaAt (x) == 0)
                {
                    ++x;
                    continue;
                }

                Run run { y, x, x, maskAlphas.size() };

                for (; x < image.getWidth() && alphaAt (x) != 0; ++x)
                    maskAlphas.push_back (alphaAt (x));

                run.end = x;
                runs.push_back (run);
                listedBounds = listedBounds.isEmpty()
                                   ? juce::Rectangle<int> (run.begin, y, run.end - run.begin, 1)
                                   : listedBounds.getUnion ({ run.begin, y, run.end - run.begin, 1 });
            }
        }
    }

    Glows describeGlows (const GlowOverlay& overlay) const
    {
        const auto& image = overlay.glowImage;
        const auto width = static_cast<float> (image.getWidth());
        const auto height = static_cast<float> (image.getHeight());
        const auto largerSide = juce::jmax (width, height);

        const auto describe = [&] (const auto& stops, float strength, juce::Point<float> middle, float radius)
        {
            Glow glow;
            glow.lit = strength > visibleLevel;
            glow.centre = asFilled (middle);
            glow.rim = asFilled (middle.translated (radius, 0.0f));

            for (size_t i = 0; i < std::size (stops); ++i)
                glow.stopColours[i] =
                    stopColour (stops[i], strength, overlay.glowTintColour, overlay.glowColour).getARGB();

            return glow;
        };

        Glows glows;
        glows.centre = describe (centreGlowStops, overlay.centreLevel, { width * 0.5f, height * 0.5f },
                                 centreGlowReach * largerSide);
        glows.centre.area = image.getBounds();

        // Beyond its radius the pointer glow is fully transparent, so it is filled only into the
        // square round its circle, with a pixel to spare.
        const juce::Point<float> pointerCentre { overlay.glowCentre.x * width,
                                                 overlay.glowCentre.y * height };
        const auto pointerReach = overlay.pointerRadius * largerSide;
        glows.pointer = describe (pointerGlowStops, overlay.pointerLevel, pointerCentre, pointerReach);
        glows.pointer.square = juce::Rectangle<float> (pointerReach * 2.0f, pointerReach * 2.0f)
                                   .withCentre (pointerCentre)
                                   .getSmallestIntegerContainer()
                                   .expanded (1);
        glows.pointer.area = glows.pointer.square.getIntersection (image.getBounds());
        return glows;
    }

    void prepare (const Glows& glows)
    {
        if (glows.centre.lit)
        {
            centre.setUp (glows.centre);

            if (! centre.indexValid)
            {
                RadialTableIndex table (centre.gradient, centre.indexedTableSize);
                centre.index.resize (maskAlphas.size());

                for (const auto& run : runs)
                {
                    table.setRow (run.y);

                    for (auto x = run.begin; x < run.end; ++x)
                        centre.index[run.firstPixel + static_cast<size_t> (x - run.begin)] = table.at (x);
                }

                centre.indexValid = true;
            }
        }

        if (glows.pointer.lit)
        {
            pointer.setUp (glows.pointer);

            if (! pointer.indexValid)
            {
                const auto area = glows.pointer.area;
                RadialTableIndex table (pointer.gradient, pointer.indexedTableSize);

                // Room for the whole square, so that moving into a corner later needs no more.
                const auto square = static_cast<size_t> (glows.pointer.square.getWidth())
                                    * static_cast<size_t> (glows.pointer.square.getHeight());
                pointer.index.reserve (square);
                pointer.index.resize (static_cast<size_t> (area.getWidth() * area.getHeight()));
                auto* entry = pointer.index.data();

                for (auto y = area.getY(); y < area.getBottom(); ++y)
                {
                    table.setRow (y);

                    for (auto x = area.getX(); x < area.getRight(); ++x)
                        *entry++ = table.at (x);
                }

                pointer.indexValid = true;
            }
        }
    }

    void draw (juce::Image& image, const Glows& glows) const
    {
        juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
        const auto* centreColours = glows.centre.lit ? centre.colours.data() : nullptr;
        const auto pointerArea = glows.pointer.lit ? glows.pointer.area : juce::Rectangle<int>();

        for (const auto& run : runs)
        {
            auto* row = data.getLinePointer (run.y);

            // The pointer glow's square, as far as it overlaps this run, and where the run's row
            // starts in the square's table indices.
            auto pointerBegin = run.end, pointerEnd = run.end;
            size_t pointerRow = 0;

            if (pointerArea.getVerticalRange().contains (run.y))
            {
                pointerBegin = juce::jlimit (run.begin, run.end, pointerArea.getX());
                pointerEnd = juce::jlimit (pointerBegin, run.end, pointerArea.getRight());
                pointerRow = static_cast<size_t> ((run.y - pointerArea.getY()) * pointerArea.getWidth());
            }

            auto i = run.firstPixel;

            for (auto x = run.begin; x < run.end; ++x, ++i)
            {
                juce::PixelARGB pixel (0, 0, 0, 0);

                if (centreColours != nullptr)
                    pixel.blend (centreColours[centre.index[i]]);

                if (x >= pointerBegin && x < pointerEnd)
                {
                    const auto entry =
                        pointer.index[pointerRow + static_cast<size_t> (x - pointerArea.getX())];
                    pixel.blend (pointer.colours[entry]);
                }

                const auto maskAlpha = maskAlphas[i];

                // The mask scales the alpha with the colour held fixed: the picture is premultiplied.
                if (maskAlpha != 255)
                {
                    pixel.unpremultiply();
                    pixel.setAlpha (static_cast<juce::uint8> (maskAlpha * pixel.getAlpha() / 255));
                    pixel.premultiply();
                }

                *reinterpret_cast<juce::PixelARGB*> (row + x * data.pixelStride) = pixel;
            }
        }
    }

    bool pixelsListed = false, listedWithMask = false;
    juce::Rectangle<int> listedFor, listedBounds;
    std::vector<Run> runs;
    std::vector<juce::uint8> maskAlphas; // per listed pixel
    Gradient centre { makeRadialGlow ({}, 1.0f, centreGlowStops, 1.0f, {}, {}) };
    Gradient pointer { makeRadialGlow ({}, 1.0f, pointerGlowStops, 1.0f, {}, {}) };
    Glows shown;
};

//==============================================================================
GlowOverlay::GlowOverlay() : picture (std::make_unique<Picture>())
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
        picture->forget();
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

    const auto glowing = picture->update (*this, masked);

    // Drawing a transparent pixel leaves the window's pixel as it was, so only the part of the
    // picture that can glow is drawn: nothing over the device's hidden middle or far from the
    // pointer when the centre glow is out.
    const juce::Graphics::ScopedSaveState state (g);

    if (! g.reduceClipRegion (glowing))
        return;

    if (masked)
        g.excludeClipRegion (hiddenArea);

    g.setOpacity (1.0f);
    g.drawImageAt (glowImage, 0, 0);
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
    picture->forget();
}
