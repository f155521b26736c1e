/*
 * Keeps one stderr line current by overwriting it from its first column with padded fields.
 * update() derives a percentage, a bar and a time text, and prints only if the percentage or time
 * text changed. A shownPercent of -1 marks the line as needing a draw: setLabel() and clear() set
 * it, and clear() prints nothing while it holds.
 */
#include "ProgressBar.h"

#include <cstdio>

#if JUCE_WINDOWS
#include <io.h>
#else
#include <unistd.h>
#endif

namespace
{
    constexpr int barWidth = 32; // characters
    constexpr int labelWidth = 30;
    constexpr int timeLeftWidth = 14; // "1:05:09 left", and room for it to shrink without leftovers
} // namespace

namespace
{
    juce::String shortened (const juce::String& label)
    {
        // A longer label keeps its first 27 characters plus "...", so it fills exactly labelWidth.
        return label.length() > labelWidth ? label.substring (0, labelWidth - 3) + "..." : label;
    }
} // namespace

ProgressBar::ProgressBar (const juce::String& labelText, bool shouldDraw)
    : label (shortened (labelText)), enabled (shouldDraw)
{
}

void ProgressBar::setLabel (const juce::String& newLabel)
{
    if (shortened (newLabel) != label)
    {
        label = shortened (newLabel);
        shownPercent = -1; // redraw
    }
}

ProgressBar::~ProgressBar()
{
    clear();
}

bool ProgressBar::isStderrATerminal()
{
#if JUCE_WINDOWS
    return _isatty (_fileno (stderr)) != 0;
#else
    return isatty (STDERR_FILENO) != 0;
#endif
}

juce::String ProgressBar::timeLeftText (double seconds)
{
    const auto whole = juce::jmax (0, juce::roundToInt (seconds));
    const auto twoDigits = [] (int value) { return juce::String (value).paddedLeft ('0', 2); };

    // 3909 seconds gives 1, 65 % 60 = 5 and 9: "1:05:09".
    if (whole >= 3600)
        return juce::String (whole / 3600) + ":" + twoDigits (whole / 60 % 60) + ":" + twoDigits (whole % 60);

    return juce::String (whole / 60) + ":" + twoDigits (whole % 60);
}

void ProgressBar::update (double fractionDone, std::optional<double> secondsLeft)
{
    if (! enabled)
        return;

    const auto fraction = juce::jlimit (0.0, 1.0, fractionDone);
    // The cast truncates, so 0.999 shows 99% and only a full 1.0 shows 100%.
    const auto percent = static_cast<int> (fraction * 100.0);
    const auto timeLeft = secondsLeft.has_value() ? timeLeftText (*secondsLeft) + " left" : juce::String();

    if (percent == shownPercent && timeLeft == shownTimeLeft)
        return;

    shownPercent = percent;
    shownTimeLeft = timeLeft;
    const auto filled = static_cast<int> (fraction * barWidth);
    const auto bar =
        juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", barWidth - filled);
    // Besides label, bar and time, this prints nine characters (" [", "] ", three digits, "%", a
    // space); clear() adds that 9 to blank 85 columns, so change both together.
    std::fprintf (stderr, "\r%s [%s] %3d%% %s", label.paddedRight (' ', labelWidth).toRawUTF8(),
                  bar.toRawUTF8(), percent, timeLeft.paddedRight (' ', timeLeftWidth).toRawUTF8());
    std::fflush (stderr);
}

void ProgressBar::clear()
{
    if (! enabled || shownPercent < 0)
        return;

    // Blank the whole line, then return to its start, so the summary that follows starts clean.
    std::fprintf (stderr, "\r%s\r",
                  juce::String::repeatedString (" ", labelWidth + barWidth + 9 + timeLeftWidth).toRawUTF8());
    std::fflush (stderr);
    shownPercent = -1;
}
