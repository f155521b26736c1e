#pragma once

#include "RenderAnalysis.h"

#include <juce_graphics/juce_graphics.h>

/**
    The picture of one render: the input's waveform with the gain-reduction curve over it, and the
    input's and output's average spectra with the 4 to 10 kHz band marked. Drawn with the framework's
    graphics into an image, so it needs no display.
*/
class RenderPlot
{
public:
    struct Labels
    {
        juce::String fileName;
        juce::String settings;   // one line describing the parameters used
        float crossoverHz = 0;   // marked on the spectrum
        juce::StringArray notes; // more header lines: what was learned, the target, the trade-off
    };

    static constexpr int width = 1600;
    static constexpr int height = 1000;

    static juce::Image draw (const RenderAnalysis& analysis, const RenderSummary& summary,
                             const Labels& labels);

    /** Draws and encodes the picture as PNG; empty if encoding failed. */
    static juce::MemoryBlock encodePng (const RenderAnalysis& analysis, const RenderSummary& summary,
                                        const Labels& labels);
};
