#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/**
    A one-line progress bar on stderr, redrawn in place with a carriage return and cleared when
    the work is done. It draws nothing when disabled, so callers need no checks of their own.
*/
class ProgressBar
{
public:
    ProgressBar (const juce::String& label, bool enabled);
    ~ProgressBar();

    /** Shows the fraction done, 0 to 1, and the time left when there is an estimate ("1:05 left");
        redraws only when what it shows changes. */
    void update (double fractionDone, std::optional<double> secondsLeft = {});

    /** "0:42", "1:05:09": a time left in whole seconds. */
    static juce::String timeLeftText (double seconds);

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
    juce::String shownTimeLeft;
};
