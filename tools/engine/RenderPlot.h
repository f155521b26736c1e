#pragma once

#include "Learning.h"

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

        /** A ridden threshold, drawn over the waveform: each change's time (seconds) and the
            threshold from then on (dB). Empty for one setting. */
        std::vector<std::pair<double, float>> ride;
    };

    static constexpr int width = 1600;
    static constexpr int height = 1000;

    /** Recordings longer than this (seconds) get a second waveform panel, zoomed into the few
        seconds with the most reduction, so that actual words can be seen; the picture grows by
        `zoomPanelHeight` for it. */
    static constexpr double zoomAboveSeconds = 60.0;
    static constexpr double zoomSpanSeconds = 4.0;
    static constexpr int zoomPanelHeight = 330;

    /** The span the zoom panel shows: the `zoomSpanSeconds` whose blocks were turned down the most
        (in dB times their length), in seconds from the start. */
    static std::pair<double, double> mostReducedSpan (const RenderAnalysis& analysis);

    static juce::Image draw (const RenderAnalysis& analysis, const RenderSummary& summary,
                             const Labels& labels);

    /** Draws and encodes the picture as PNG; empty if encoding failed. */
    static juce::MemoryBlock encodePng (const RenderAnalysis& analysis, const RenderSummary& summary,
                                        const Labels& labels);
};
