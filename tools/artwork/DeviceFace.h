#pragma once

#include <juce_graphics/juce_graphics.h>

/** The pictured device: a rounded-square body with the logo and name at the top, the threshold
    slot on the left, the frequency knob in the middle, two pads under it and the attenuation
    slot on the right.

    The same drawing makes both faces the editor uses: the light one it shows, and the dark one
    whose alpha channel hides the glow behind the body. */
namespace DeviceFace
{
    /** The light face, 826 x 826, on a light ground with the body's shadow. */
    juce::Image renderLight();

    /** The dark face, 326 x 326: the body alone on a transparent ground, to be placed at (37, 37)
        in the window at its own pixel size. */
    juce::Image renderDark();

    /** The application icon, size x size pixels: our logo disc, filling the square but for a
        small margin, on a transparent ground. */
    juce::Image renderIcon (int size);
} // namespace DeviceFace
