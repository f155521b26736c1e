#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

/** Lighting effects that JUCE's Graphics lacks, rendered at the image's own resolution.

    Shapes are given in window units (pixels of the editor's 400 x 400 window). A Canvas pairs a
    Graphics context with the transform from window units to the image's pixels, which the
    context also applies; blurs and per-pixel shading are computed in image pixels, so they stay
    smooth however far the picture is scaled up. */
namespace Shading
{
    struct Canvas
    {
        Canvas (juce::Graphics& context, const juce::AffineTransform& windowToPixels)
            : g (context), toPixels (windowToPixels)
        {
            g.addTransform (toPixels);
        }

        juce::Graphics& g;
        juce::AffineTransform toPixels;
    };

    /** Separable Gaussian blur of a single-channel image, sigma in pixels. */
    void blur (juce::Image& singleChannel, float sigma);

    /** A soft shadow of `shape` moved by `offset` and blurred by `sigma` (window units). */
    void drawDropShadow (Canvas& canvas, const juce::Path& shape, float sigma, juce::Point<float> offset,
                         juce::Colour colour);

    /** Shadow cast into a recess by its rim: the outside of `recess`, moved by `offset` and
        blurred by `sigma`, drawn inside `recess` only. */
    void drawInnerShadow (Canvas& canvas, const juce::Path& recess, float sigma, juce::Point<float> offset,
                          juce::Colour colour);

    /** A colour for a pixel centre given in window units. */
    using Shader = std::function<juce::Colour (juce::Point<float> windowPosition)>;

    /** Fills `shape` with a colour computed per image pixel; the clip anti-aliases the edge. */
    void fillWithShader (Canvas& canvas, const juce::Path& shape, const Shader& shader);

    /** Grain over `shape`: each pixel lightened or darkened at random by up to `strength` (0 to
        1), from a fixed seed so that the artwork regenerates identically. */
    void addGrain (Canvas& canvas, const juce::Path& shape, float strength, juce::int64 seed);
} // namespace Shading
