#pragma once

#include <juce_graphics/juce_graphics.h>

/** The two live parts that the editor draws over the device face. */
namespace ControlImages
{
    /** 234 x 234, transparent but for the knob's pointer stroke below left of the centre. The
        editor draws it at half size, turned about the knob's centre. */
    juce::Image renderPointer();

    /** 127 x 127: the threshold handle, a glossy pearl sphere in the upper left with a soft warm
        halo. The editor draws it into a 63 x 63 box. */
    juce::Image renderHandle();
} // namespace ControlImages
