/*
 * Paints soft shadows, per-pixel shading and grain onto a canvas by building a small image at the
 * target's own resolution and then drawing it back. Each effect works out the pixel rectangle that
 * covers the shape plus a margin, fills an image of that size, and hands it to one placement
 * helper. Shadows go through a white-on-black mask that is blurred and then tinted with the
 * context's colour. Shading and grain share one path that asks a callback for each pixel's colour.
 * Inputs are in window units, so blur widths are scaled to pixels before use.
 */
#include "Shading.h"

#include <cmath>
#include <vector>

namespace Shading
{
    namespace
    {
        /** The image-pixel rectangle covering `shape` widened by `margin` window units. */
        juce::Rectangle<int> pixelArea (const Canvas& canvas, juce::Rectangle<float> windowArea, float margin)
        {
            // The margin is added before the transform, so it is in window units and grows with
            // the picture. Rounding outwards to whole pixels lets the temporary image line up with
            // the target's pixel grid.
            return windowArea.expanded (margin).transformedBy (canvas.toPixels).getSmallestIntegerContainer();
        }

        /** Image pixels per window unit (the transforms here only scale and move). */
        float pixelsPerUnit (const Canvas& canvas)
        {
            // The determinant is the area scale, so its root is the length scale: 826 pixels over
            // 400 units gives 2.065. Taking the absolute value keeps a mirrored transform from
            // producing a NaN.
            return std::sqrt (std::abs (canvas.toPixels.getDeterminant()));
        }

        /** Draws an image made of image pixels with its corner at `area`'s origin. Single-channel
            images are filled with the current colour. */
        void drawPixels (Canvas& canvas, const juce::Image& image, juce::Rectangle<int> area)
        {
            // The context already applies toPixels, so its inverse is put after the translation to
            // cancel it. The image then lands one to one on the target's pixels instead of being
            // scaled a second time.
            const auto placement = juce::AffineTransform::translation ((float)area.getX(), (float)area.getY())
                                       .followedBy (canvas.toPixels.inverted());
            canvas.g.drawImageTransformed (image, placement, image.getFormat() == juce::Image::SingleChannel);
        }

        /** A single-channel image of `area` with `shape` (window units) filled white. */
        juce::Image renderMask (const Canvas& canvas, const juce::Path& shape, juce::Rectangle<int> area)
        {
            // The mask has to start cleared, since pixels the path leaves untouched must read as 0
            // in the blur.
            juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
            juce::Graphics mg (mask);
            mg.setColour (juce::Colours::white);
            // Shifting by the area's corner after scaling makes the area's top left pixel the
            // mask's (0, 0), matching the offset that drawPixels adds back.
            mg.fillPath (shape, canvas.toPixels.translated ((float)-area.getX(), (float)-area.getY()));
            return mask;
        }

        // Weights out to three sigmas each side: sigma 2 gives radius 6 and 13 weights. Sigma must
        // be above zero, because the exponent divides by its square.
        std::vector<float> gaussianKernel (float sigma)
        {
            const auto radius = juce::jmax (1, (int)std::ceil (sigma * 3.0f));
            std::vector<float> kernel (static_cast<size_t> (2 * radius + 1));
            auto sum = 0.0f;

            for (auto i = -radius; i <= radius; ++i)
            {
                const auto w = std::exp (-0.5f * (float)(i * i) / (sigma * sigma));
                kernel[static_cast<size_t> (i + radius)] = w;
                sum += w;
            }

            // Scaling the weights to a sum of 1 keeps flat areas at their level; without it the
            // cut-off tails and the missing Gaussian factor would change the shadow's strength.
            for (auto& w : kernel)
                w /= sum;

            return kernel;
        }

        /** One pass of the separable blur, along rows or along columns; edges are extended. */
        void convolve (const std::vector<float>& in, std::vector<float>& out, int width, int height,
                       bool alongRows, const std::vector<float>& kernel)
        {
            const auto radius = (int)kernel.size() / 2;
            const auto length = alongRows ? width : height;
            const auto lines = alongRows ? height : width;
            const auto indexOf = [&] (int line, int i)
            { return (size_t)(alongRows ? line * width + i : i * width + line); };

            for (auto line = 0; line < lines; ++line)
            {
                for (auto i = 0; i < length; ++i)
                {
                    auto sum = 0.0f;

                    // Positions beyond either end read the nearest edge value, so a mask that is
                    // white up to its border stays white there rather than fading.
                    for (auto k = -radius; k <= radius; ++k)
                        sum += in[indexOf (line, juce::jlimit (0, length - 1, i + k))]
                               * kernel[static_cast<size_t> (k + radius)];

                    out[indexOf (line, i)] = sum;
                }
            }
        }
    } // namespace

    void blur (juce::Image& singleChannel, float sigma)
    {
        const auto width = singleChannel.getWidth();
        const auto height = singleChannel.getHeight();
        // Both passes work on floats, so rounding to 8 bits happens once at the end and doesn't
        // build up between them.
        std::vector<float> values (static_cast<size_t> (width * height)), scratch (values.size());
        const juce::Image::BitmapData data (singleChannel, juce::Image::BitmapData::readWrite);

        for (auto y = 0; y < height; ++y)
            for (auto x = 0; x < width; ++x)
                values[static_cast<size_t> (y * width + x)] = *data.getPixelPointer (x, y);

        const auto kernel = gaussianKernel (sigma);
        convolve (values, scratch, width, height, true, kernel);
        convolve (scratch, values, width, height, false, kernel);

        for (auto y = 0; y < height; ++y)
            for (auto x = 0; x < width; ++x)
                *data.getPixelPointer (x, y) = (juce::uint8)juce::jlimit (
                    0, 255, juce::roundToInt (values[static_cast<size_t> (y * width + x)]));
    }

    void drawDropShadow (Canvas& canvas, const juce::Path& shape, float sigma, juce::Point<float> offset,
                         juce::Colour colour)
    {
        juce::Path moved (shape);
        moved.applyTransform (juce::AffineTransform::translation (offset));

        // Three sigmas match the reach of the blur kernel and the extra unit covers rounding, so
        // the shadow fades out before the image's border instead of being cut off there.
        const auto area = pixelArea (canvas, moved.getBounds(), sigma * 3.0f + 1.0f);
        auto mask = renderMask (canvas, moved, area);
        blur (mask, sigma * pixelsPerUnit (canvas));

        // The mask carries only coverage, so this colour and its alpha set the shadow's tint and
        // strength. It stays the context's current colour after the call.
        canvas.g.setColour (colour);
        drawPixels (canvas, mask, area);
    }

    void drawInnerShadow (Canvas& canvas, const juce::Path& recess, float sigma, juce::Point<float> offset,
                          juce::Colour colour)
    {
        // The offset's length is included so that the moved rim and its whole blur fit in the area
        // whichever way the shadow is shifted. Sigma 2 with offset (0, 3) gives 6 + 3 + 2 = 11
        // units.
        const auto margin = sigma * 3.0f + offset.getDistanceFromOrigin() + 2.0f;
        const auto area = pixelArea (canvas, recess.getBounds(), margin);

        // Everything outside the moved recess, so that its rim throws the shadow inwards.
        juce::Path outside;
        // The rectangle reaches twice the margin, well past the mask's area, so the mask is solid
        // white up to its borders and the blur's edge extension continues that white.
        outside.addRectangle (recess.getBounds().expanded (margin * 2.0f));
        outside.addPath (recess, juce::AffineTransform::translation (offset));
        // With the even-odd rule the moved recess, lying inside the rectangle, becomes a hole
        // whatever direction its outline runs in.
        outside.setUsingNonZeroWinding (false);

        auto mask = renderMask (canvas, outside, area);
        blur (mask, sigma * pixelsPerUnit (canvas));

        // The saved state undoes both the clip and the colour on return, so the clip to the recess
        // doesn't affect later drawing.
        juce::Graphics::ScopedSaveState state (canvas.g);
        canvas.g.reduceClipRegion (recess);
        canvas.g.setColour (colour);
        drawPixels (canvas, mask, area);
    }

    void fillWithShader (Canvas& canvas, const juce::Path& shape, const Shader& shader)
    {
        // One unit of margin gives the partly covered pixels on the shape's edge a shader colour
        // too, rather than transparent black that would darken the rim.
        const auto area = pixelArea (canvas, shape.getBounds(), 1.0f);
        const auto toWindow = canvas.toPixels.inverted();
        juce::Image pixels (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);

        {
            const juce::Image::BitmapData data (pixels, juce::Image::BitmapData::writeOnly);

            // The shader runs row by row for the whole rectangle, including pixels outside the
            // shape, so it must cope with positions slightly beyond the outline. Adding 0.5
            // samples each pixel at its centre.
            for (auto y = 0; y < area.getHeight(); ++y)
                for (auto x = 0; x < area.getWidth(); ++x)
                    data.setPixelColour (x, y,
                                         shader (juce::Point<float> ((float)(area.getX() + x) + 0.5f,
                                                                     (float)(area.getY() + y) + 0.5f)
                                                     .transformedBy (toWindow)));
        }

        juce::Graphics::ScopedSaveState state (canvas.g);
        canvas.g.reduceClipRegion (shape);
        canvas.g.setOpacity (1.0f); // images are drawn at the opacity of the current colour
        drawPixels (canvas, pixels, area);
    }

    void addGrain (Canvas& canvas, const juce::Path& shape, float strength, juce::int64 seed)
    {
        // One generator is shared by all the pixels and advances once per pixel in row order. The
        // pattern therefore repeats only for the same seed and the same pixel area.
        juce::Random random (seed);

        fillWithShader (canvas, shape,
                        [&] (juce::Point<float>)
                        {
                            // Maps 0..1 to -strength..strength; the sign picks white or black and
                            // the size becomes the alpha. With strength 0.04, a draw of 0.75 gives
                            // 0.02, a white pixel at 2 % opacity.
                            const auto amount = (random.nextFloat() * 2.0f - 1.0f) * strength;
                            return (amount > 0.0f ? juce::Colours::white : juce::Colours::black)
                                .withAlpha (std::abs (amount));
                        });
    }
} // namespace Shading
