#pragma once

#include <juce_core/juce_core.h>

/**
    A one-line progress bar on stderr, redrawn in place with a carriage return and cleared when
    the work is done. It draws nothing when disabled, so callers need no checks of their own.
*/
class ProgressBar
{
public:
    ProgressBar (const juce::String& label, bool enabled);
    ~ProgressBar();

    /** Shows the fraction done, 0 to 1; redraws only when the shown percentage changes. */
    void update (double fractionDone);

    /** True when stderr is a terminal, so that carriage returns redraw a line. */
    static bool isStderrATerminal();

private:
    void clear();

    juce::String label;
    bool enabled;
    int shownPercent = -1;
};
