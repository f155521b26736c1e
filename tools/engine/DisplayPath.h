#pragma once

#include <juce_core/juce_core.h>

/** A path as the user would write it: relative when inside the working folder, else absolute; a
    file standing in for a stream (standard input, a pipe) by the name given to it with showAs. */
juce::String displayPath (const juce::File& file);

/** Has displayPath show `file` as `shownName` ("standard input", "/dev/fd/63"). Called before any
    render starts: the names are only read while files are rendered. */
void showAs (const juce::File& file, const juce::String& shownName);
