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

    /** Shows the fraction done, 0 to 1; redraws only when the shown percentage or label changes. */
    void update (double fractionDone);

    /** Shows another label from the next update on. */
    void setLabel (const juce::String& newLabel);

    /** Blanks the line, so that other output can follow; the next update draws it again. */
    void clear();

    /** True when stderr is a terminal, so that carriage returns redraw a line. */
    static bool isStderrATerminal();

private:
    juce::String label;
    bool enabled;
    int shownPercent = -1;
};
