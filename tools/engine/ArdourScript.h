#pragma once

#include "PluginProcessor.h"

#include <utility>
#include <vector>

/**
    An Ardour Lua script (an editor action) that brings what vashorn-render did to a recording into
    an Ardour session: it sets the VASH ORN VST3 insert on each track selected in the editor to the
    processor's setting, and, for a ridden render, writes the ride into the insert's Threshold
    automation lane, as steps from the start of the track's first region, and sets the lane to
    "Play". Ardour sets a VST3's parameters by their normalised values, so the script carries those,
    with the real values beside them in comments.

    The script defines `vashorn_apply (route)`, which does the work for one track and returns an
    error message or nil, so that it can also be run on a named track (as the tests do).
*/
namespace ArdourScript
{
    /** The script for `recordingName`, with the processor's setting and the ride: each change's
        time in seconds from the recording's start and the threshold from then on, in dB. */
    juce::String make (VASHORNAudioProcessor& processor, const std::vector<std::pair<double, float>>& ride,
                       const juce::String& recordingName);
} // namespace ArdourScript
