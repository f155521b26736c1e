#pragma once

#include "RenderJob.h"

/**
    What a render did to a recording in a listener's words, for every front end to show as it is
    (the command line's summary, the desktop application): whether the s sounds are softer and by
    how much, whether the rest of the voice kept its sound, or why nothing was done.

    The figures behind it are the render's own, 4-12 kHz: the sibilant frames' median reduction
    (how much softer the s sounds are) and the 90th percentile of the voice's frames far from any
    sibilant (how much of its brightness the rest of the voice lost).
*/
struct PlainVerdict
{
    /** One line: "the s sounds 6.1 dB softer; the rest of the voice unchanged (at most 0.1 dB)",
        "no s sounds in it: nothing to de-ess, left as it came (the same samples)". */
    juce::String headline;

    /** For a ridden render, one line on what a host gets: the ride's figure, what the saved single
        setting takes off on its own, and how to get the ride's in a host. Empty otherwise. */
    juce::String inHost;

    /** Whether the file sounds any different: false where it was left as it came, or the render
        took next to nothing off. */
    bool changed = true;
};

/** The verdict on a successful result (a failed one has none: its error says what happened). */
PlainVerdict plainVerdict (const RenderResult& result);

/** How much softer the s sounds must get (dB, the sibilants' median) to count as de-essed. */
inline constexpr double deEssedAtLeastDb = 1.0;

/** Up to this loss (dB, the voice's 90th percentile) the rest of the voice counts as unchanged. */
inline constexpr double voiceUnchangedUpToDb = 0.5;
