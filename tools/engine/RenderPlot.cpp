/*
 * Draws one render's analysis as a picture and encodes it as a PNG. encodePng calls draw, which
 * lays the image out from top to bottom by cutting strips off one rectangle: the header, the
 * waveform panel, for longer recordings a second waveform panel over the span mostReducedSpan
 * picks, and the spectrum panel in what is left. Each panel gets its frame and plot area from
 * drawPanel, builds its own mappings from values to pixels, and paints back to front, so the order
 * of the drawing calls decides what covers what. Calls on several threads share one lock while
 * they draw.
 */
#include "RenderPlot.h"

#include "EditorFonts.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

namespace
{
    namespace PlotColours
    {
        const juce::Colour background { 0xff101318 };
        const juce::Colour panel { 0xff171b22 };
        const juce::Colour grid { 0xff262c36 };
        const juce::Colour axisText { 0xff9aa4b2 };
        const juce::Colour title { 0xffe8ecf1 };
        const juce::Colour subtitle { 0xffb4bcc8 };
        const juce::Colour waveform { 0xff4a90d9 };
        // The same orange as `after` below, so that what the de-esser did has one colour in both
        // kinds of panel; change the two together.
        const juce::Colour reduction { 0xffff8c42 };
        const juce::Colour before { 0xff6fa8dc };
        const juce::Colour after { 0xffff8c42 };
        const juce::Colour band { 0xffffd166 };
        const juce::Colour threshold { 0xff7ee0a0 };
    } // namespace PlotColours

    // The ridden threshold's scale over the waveform panel's height, in dB: the parameter's range.
    constexpr float rideTopDb = ThresholdSteps::highestDb;
    // drawRide clamps to this range. The legend in drawWaveformPanel writes the range out as fixed
    // text, so a change of the limits has to be made there too.
    constexpr float rideBottomDb = ThresholdSteps::lowestDb;

    // The band the summary's energy change covers, in Hz.
    constexpr double bandLowHz = 4000.0;
    // These limits only place the shaded band. The figure written over it comes from the summary,
    // and its "4–10 kHz" is fixed text, so moving the limits changes neither.
    constexpr double bandHighHz = 10000.0;

    // The spectrum's axes: lowest frequency shown (Hz), highest (Hz, or half the sample rate if
    // lower), and the span of levels shown below the top grid line (dB).
    constexpr double spectrumLowHz = 20.0;
    constexpr double spectrumHighHz = 20000.0;
    // A multiple of the 10 dB grid step: with the top level rounded to a multiple of 10, the last
    // grid line falls exactly on the plot's bottom edge.
    constexpr double spectrumRangeDb = 90.0;

    // Spectra are smoothed over this fraction of an octave, so the curves read as shapes.
    constexpr double smoothingOctaves = 1.0 / 12.0;

    // Height of each extra header line (the learned target and trade-off), in pixels.
    constexpr float headerNoteHeight = 21.0f;

    // juce::String takes a plain char pointer as ASCII, so text with a dash or a middle dot has to
    // come through here to keep its multi-byte characters.
    juce::String utf8 (const char* text)
    {
        return juce::String (juce::CharPointer_UTF8 (text));
    }

    juce::Font plotFont (float heightPx, bool bold = false)
    {
        return EditorFonts::make (heightPx, bold ? juce::Font::bold : juce::Font::plain);
    }

    /** A step of 1, 2 or 5 times a power of ten that divides `range` into about `targetCount` parts. */
    double niceStep (double range, int targetCount)
    {
        // The rough step is rounded up to the next 1, 2 or 5, so there are never more steps than
        // asked for: 45 over 10 gives 4.5, power 1, and a step of 5. `range` must be above zero
        // for the logarithm.
        const auto rough = range / targetCount;
        const auto power = std::pow (10.0, std::floor (std::log10 (rough)));

        for (const auto multiple : { 1.0, 2.0, 5.0 })
            if (rough <= multiple * power)
                return multiple * power;

        // Reached when the rough step lies above 5 times its power: 60 over 10 gives 6, which
        // becomes 10.
        return 10.0 * power;
    }

    /** A step for time ticks that gives ten or fewer ticks: decimal steps below a minute, then
        steps that read well on a clock (10, 15, 20, 30 seconds; 1, 2, 5, 10, 15, 30 minutes; hours). */
    double timeStep (double durationSeconds)
    {
        if (durationSeconds <= 60.0)
            return niceStep (durationSeconds, 10);

        // The first step that divides the duration into ten parts or fewer: for 250 s, 20 s would
        // give 12.5 parts, so 30 s is taken. The list must stay in rising order.
        for (const auto step : { 10.0, 15.0, 20.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0 })
            if (durationSeconds / step <= 10.0)
                return step;

        // Beyond five hours the step is whole hours, one for each ten hours begun: 11 hours is
        // 39600 s, 39600 / 36000 rounds up to 2, and the ticks are two hours apart.
        return 3600.0 * std::ceil (durationSeconds / 36000.0);
    }

    juce::String timeLabel (double seconds, double step)
    {
        // Minutes and seconds are used for steps of a minute or more, and from ten minutes on
        // whatever the step is, so labels on one axis can change form at 600 s. There the fraction
        // is dropped by rounding: 754.3 s reads "12:34". Minutes run on past an hour: 7200 s is
        // "120:00".
        if (step >= 60.0 || seconds >= 600.0)
        {
            const auto whole = static_cast<int> (std::round (seconds));
            return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
        }

        // Steps below a second need the decimal, or neighbouring ticks would read alike. The zoom
        // panel's title passes a step of 0.1 to get it as well.
        return juce::String (seconds, step < 1.0 ? 1 : 0) + " s";
    }

    juce::String frequencyLabel (double hz)
    {
        return hz >= 1000.0 ? juce::String (hz / 1000.0, 0) + "k" : juce::String (hz, 0);
    }

    juce::String signedDb (double value)
    {
        // A negative value brings its own minus sign, so only the plus is added; zero gets no
        // sign.
        return (value > 0.0 ? "+" : "") + juce::String (value, 1) + " dB";
    }

    /** Legend entries drawn right-aligned, ending at `right`, centred on `y`. */
    void drawLegend (juce::Graphics& g, float right, float y,
                     const std::vector<std::pair<juce::Colour, juce::String>>& entries)
    {
        const auto font = plotFont (15.0f);
        g.setFont (font);
        auto x = right;

        // Placed from the last entry back to the first, because only the right edge is known; on
        // the picture the entries still read from left to right in the order given.
        for (auto it = std::rbegin (entries); it != std::rend (entries); ++it)
        {
            // Measured with the font that draws the text, as the width decides where the swatch
            // and the next entry go.
            const auto width = static_cast<float> (EditorFonts::stringWidth (font, it->second));
            x -= width;
            g.setColour (PlotColours::subtitle);
            g.drawText (it->second, juce::Rectangle<float> (x, y - 10.0f, width + 2.0f, 20.0f),
                        juce::Justification::centredLeft, false);
            // Room for the 16 pixel swatch and 8 pixels between it and its text; the second step
            // of 24 is the gap to the entry on the left.
            x -= 24.0f;
            g.setColour (it->first);
            g.fillRoundedRectangle (x, y - 3.0f, 16.0f, 6.0f, 2.0f);
            x -= 24.0f;
        }
    }

    void drawRotatedLabel (juce::Graphics& g, const juce::String& text, juce::Point<float> centre)
    {
        // Restores the transform when the function returns; without it everything drawn afterwards
        // would be rotated too.
        juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (
            juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, centre.x, centre.y));
        g.setColour (PlotColours::axisText);
        g.setFont (plotFont (14.0f));
        // The box is laid out before the rotation, so on the picture it is 20 pixels wide and 300
        // high, and the text reads from bottom to top.
        g.drawText (text, juce::Rectangle<float> (300.0f, 20.0f).withCentre (centre),
                    juce::Justification::centred, false);
    }

    /** The panel's background and title; returns the area left for the plot itself. */
    juce::Rectangle<float> drawPanel (juce::Graphics& g, juce::Rectangle<float> area,
                                      const juce::String& title)
    {
        g.setColour (PlotColours::panel);
        g.fillRoundedRectangle (area, 10.0f);
        g.setColour (PlotColours::title);
        g.setFont (plotFont (18.0f, true));
        g.drawText (title, area.reduced (24.0f, 0.0f).removeFromTop (40.0f), juce::Justification::centredLeft,
                    false);
        // The margins hold what the panels draw outside the plot: the level labels and rotated
        // title on the left, the reduction's on the right, the tick labels below. The spectrum
        // panel has no right-hand axis but takes the same margins, which keeps the plots of all
        // panels aligned.
        return area.withTrimmedLeft (86.0f)
            .withTrimmedRight (92.0f)
            .withTrimmedTop (48.0f)
            .withTrimmedBottom (44.0f);
    }

    //==============================================================================
    /** Per pixel column of the waveform panel: the input's extremes, and the deepest and the
        average reduction (positive dB) of the blocks that fall into it. */
    struct Column
    {
        // Starting from zero means a column's extremes always include the centre line: a block
        // between 0.2 and 0.5 is drawn from 0 to 0.5.
        float minimum = 0.0f, maximum = 0.0f, deepestReductionDb = 0.0f;
        double reductionSum = 0.0;
        int numBlocks = 0;

        float averageReductionDb() const
        {
            // A column no block reached counts as no reduction, which also avoids dividing by
            // zero. Each block weighs the same here, whatever its length.
            return numBlocks > 0 ? static_cast<float> (reductionSum / numBlocks) : 0.0f;
        }
    };

    /** The waveform's columns over the samples from `first` to `end`. */
    std::vector<Column> columnsOf (const RenderAnalysis& analysis, int numColumns, juce::int64 first,
                                   juce::int64 end)
    {
        std::vector<Column> columns (static_cast<size_t> (numColumns));
        const auto total = end - first;

        // An empty span leaves the columns blank; the column arithmetic below divides by `total`.
        if (total <= 0)
            return columns;

        // Blocks carry only their length, so their position in the file is found by adding up the
        // lengths from the start.
        juce::int64 start = 0;

        for (const auto& block : analysis.getBlocks())
        {
            const auto blockEnd = start + block.numSamples;

            // Any overlap counts; a block that crosses an end of the span is clipped to it below.
            if (blockEnd > first && start < end)
            {
                const auto from = std::max (start, first) - first;
                const auto to = std::min (blockEnd, end) - first;
                const auto firstColumn = static_cast<int> (from * numColumns / total);
                // The end is exclusive, so a block does not spill into the column where the next
                // one begins, and the maximum gives a block shorter than a column at least that
                // one. With 1000 samples on 100 columns, samples 250 to 300 fill columns 25 to 29,
                // and 250 to 255 only column 25.
                const auto lastColumn = static_cast<int> (
                    std::max<juce::int64> (from * numColumns / total, to * numColumns / total - 1));

                for (auto c = firstColumn; c <= std::min (lastColumn, numColumns - 1); ++c)
                {
                    auto& column = columns[static_cast<size_t> (c)];
                    // Each column a block touches takes the block's figures whole, as nothing
                    // finer is known: zoomed in far enough, the waveform shows steps of one block.
                    column.minimum = std::min (column.minimum, block.inputMinimum);
                    column.maximum = std::max (column.maximum, block.inputMaximum);
                    column.deepestReductionDb = std::max (column.deepestReductionDb, block.reductionDb);
                    column.reductionSum += block.reductionDb;
                    ++column.numBlocks;
                }
            }

            // Skipped blocks must advance the position too, or those after them would land too
            // early.
            start = blockEnd;
        }

        return columns;
    }

    /** The reduction shown at the bottom of the waveform panel, in dB: a multiple of 4, so its
        quarter-steps fall on the amplitude grid lines. */
    float reductionAxisDepth (double peakReductionDb)
    {
        // The smallest depth that holds the peak: 9.3 dB gives 12, with grid lines at 3, 6, 9 and
        // 12 dB. A peak above 64 dB falls through to 100.
        for (const auto depth : { 4.0f, 8.0f, 12.0f, 16.0f, 24.0f, 32.0f, 48.0f, 64.0f })
            if (peakReductionDb <= depth)
                return depth;

        return 100.0f;
    }

    /** The ridden threshold over the span shown: as steps, each held until the next change, where
        they are few enough to see; where more than one falls on a pixel column (a long file ridden
        syllable by syllable), as each column's average over its time. */
    template <typename XOf>
    void drawRide (juce::Graphics& g, juce::Rectangle<float> plot,
                   const std::vector<std::pair<double, float>>& ride, double fromSeconds, double toSeconds,
                   const XOf& xOf)
    {
        // No ride means nothing to draw, and the lookups below need at least one change.
        if (ride.empty())
            return;

        // The highest threshold lies on the top edge and the lowest on the bottom; on a scale from
        // -80 to -10 dB, -45 dB falls in the middle. Values outside are held at the edge.
        const auto yOf = [&] (double thresholdDb)
        {
            return plot.getY()
                   + static_cast<float> (
                         (rideTopDb - juce::jlimit<double> (rideBottomDb, rideTopDb, thresholdDb))
                         / (rideTopDb - rideBottomDb))
                         * plot.getHeight();
        };

        // The value in force at each moment: the first change's before it, as the render applies it.
        const auto first = std::lower_bound (ride.begin(), ride.end(), fromSeconds,
                                             [] (const auto& change, double t) { return change.first <= t; });
        // Both searches need the ride sorted by time. A change exactly at `fromSeconds` is left
        // out of the range, as it is already in force there, and so is one exactly at `toSeconds`.
        const auto last = std::lower_bound (first, ride.end(), toSeconds,
                                            [] (const auto& change, double t) { return change.first < t; });
        // With changes to -30 dB at 0.5 s and to -40 dB at 2 s, a span from 1 s starts at -30, the
        // change before it; a span from 0 s starts at -30 as well, from the first change to come.
        auto value = first == ride.begin() ? ride.front().second : std::prev (first)->second;
        const auto numColumns = static_cast<int> (plot.getWidth());
        juce::Path line;

        // Steps are drawn up to one change for every two pixel columns: on 1000 columns, 500
        // changes are drawn as steps and 501 as averages.
        if (std::distance (first, last) * 2 <= numColumns)
        {
            line.startNewSubPath (xOf (fromSeconds), yOf (value));

            for (auto change = first; change != last; ++change)
            {
                // Two points for each change: across at the old value up to the moment of the
                // change, then straight to the new one.
                const auto x = xOf (change->first);
                line.lineTo (x, yOf (value));
                value = change->second;
                line.lineTo (x, yOf (value));
            }

            line.lineTo (xOf (toSeconds), yOf (value));
        }
        else
        {
            const auto columnSeconds = (toSeconds - fromSeconds) / numColumns;
            // `change` and `value` carry over from column to column, so the ride is walked once
            // and a value set in one column still holds in the next.
            auto change = first;

            for (auto c = 0; c < numColumns; ++c)
            {
                const auto columnStart = fromSeconds + c * columnSeconds,
                           columnEnd = columnStart + columnSeconds;
                auto sum = 0.0, at = columnStart;

                for (; change != last && change->first < columnEnd; ++change)
                {
                    // Each value counts for as long as it held. In a column from 1.0 to 1.2 s with
                    // a change from -30 to -40 dB at 1.05 s: (-30 x 0.05 - 40 x 0.15) / 0.2 =
                    // -37.5 dB.
                    sum += value * (change->first - at);
                    at = change->first;
                    value = change->second;
                }

                // The rest of the column after its last change; a column without changes gets its
                // whole value from here.
                sum += value * (columnEnd - at);
                const auto point = juce::Point<float> (plot.getX() + static_cast<float> (c) + 0.5f,
                                                       yOf (sum / columnSeconds));

                if (c == 0)
                    line.startNewSubPath (point);
                else
                    line.lineTo (point);
            }
        }

        g.setColour (PlotColours::threshold);
        g.strokePath (line, juce::PathStrokeType (1.4f));
    }

    /** The waveform, the gain reduction, the sibilant and turned-down frames and the ridden
        threshold over the seconds from `fromSeconds` to `toSeconds`. */
    void drawWaveformPanel (juce::Graphics& g, juce::Rectangle<float> area, const RenderAnalysis& analysis,
                            const RenderSummary& summary, const RenderPlot::Labels& labels,
                            double fromSeconds, double toSeconds, const juce::String& title)
    {
        const auto plot = drawPanel (g, area, title);
        std::vector<std::pair<juce::Colour, juce::String>> legend {
            { PlotColours::band, "sibilant frames" },
            { PlotColours::reduction.darker (0.4f), "frames turned down > 1 dB" },
            { PlotColours::waveform, "input" },
            { PlotColours::reduction, "gain reduction" }
        };

        if (! labels.ride.empty())
            legend.push_back ({ PlotColours::threshold, "ridden threshold (-80 to -10 dB)" });

        drawLegend (g, area.getRight() - 24.0f, area.getY() + 20.0f, legend);

        // The depth follows the whole file's peak, not the span's, so the overview and the zoomed
        // panel share one reduction scale and can be compared by eye.
        const auto depthDb = reductionAxisDepth (summary.peakReductionDb);
        // Keeps the divisions by the duration, and the logarithm in niceStep, defined when the
        // span is empty.
        const auto duration = std::max (toSeconds - fromSeconds, 1.0e-6);
        const auto sampleRate = analysis.getSampleRate();
        const auto xOf = [&] (double seconds)
        { return plot.getX() + static_cast<float> ((seconds - fromSeconds) / duration) * plot.getWidth(); };
        g.setFont (plotFont (14.0f));

        // Five horizontal lines: amplitude +1 to -1 on the left, reduction 0 to -depth on the right.
        for (auto i = 0; i <= 4; ++i)
        {
            // One set of lines serves both axes: at a depth of 12 dB the amplitudes 1, 0.5, 0,
            // -0.5 and -1 stand level with 0, -3, -6, -9 and -12 dB. The middle line, silence, is
            // brighter.
            const auto y = plot.getY() + plot.getHeight() * static_cast<float> (i) / 4.0f;
            g.setColour (i == 2 ? PlotColours::grid.brighter (0.3f) : PlotColours::grid);
            g.drawHorizontalLine (juce::roundToInt (y), plot.getX(), plot.getRight());
            g.setColour (PlotColours::axisText);
            g.drawText (juce::String (1.0 - 0.5 * i, 1),
                        juce::Rectangle<float> (plot.getX() - 56.0f, y - 9.0f, 48.0f, 18.0f),
                        juce::Justification::centredRight, false);
            g.setColour (PlotColours::reduction.withAlpha (0.9f));
            g.drawText (i == 0 ? "0 dB" : "-" + juce::String (depthDb * static_cast<float> (i) / 4.0f, 0),
                        juce::Rectangle<float> (plot.getRight() + 8.0f, y - 9.0f, 60.0f, 18.0f),
                        juce::Justification::centredLeft, false);
        }

        const auto step = timeStep (duration);

        // Ticks fall on multiples of the step, not on offsets from the span's start: from 83.4 s
        // with a step of 2 the first is at 84 s. The small tolerance keeps the last tick when
        // repeated addition has drifted just past the end.
        for (auto t = std::ceil (fromSeconds / step) * step; t <= toSeconds + 1.0e-9; t += step)
        {
            const auto x = xOf (t);
            g.setColour (PlotColours::grid);
            g.drawVerticalLine (juce::roundToInt (x), plot.getY(), plot.getBottom());
            g.setColour (PlotColours::axisText);
            g.drawText (timeLabel (t, step),
                        juce::Rectangle<float> (x - 40.0f, plot.getBottom() + 6.0f, 80.0f, 18.0f),
                        juce::Justification::centredTop, false);
        }

        drawRotatedLabel (g, "input amplitude", { area.getX() + 22.0f, plot.getCentreY() });
        drawRotatedLabel (g, "gain reduction (dB)", { area.getRight() - 20.0f, plot.getCentreY() });

        // Sibilant frames shade the columns they fall into, behind the waveform.
        const auto& kinds = analysis.getFrameKinds();
        // Frame k starts k hops into the file, so the hop must be the one the analysis used at
        // this sample rate, or the marks would drift away from the waveform.
        const auto frameSeconds = static_cast<double> (FrameBandMeter::hopSizeFor (analysis.getSampleRate()))
                                  / analysis.getSampleRate();
        // The columns between two frames' starts, clipped to the panel; none when off it.
        const auto frameSpan = [&] (size_t first, size_t last) -> std::optional<std::pair<float, float>>
        {
            // `last` is included: the span runs to the start of the frame after it, so a single
            // frame is one hop wide.
            const auto from = static_cast<double> (first) * frameSeconds,
                       to = static_cast<double> (last + 1) * frameSeconds;

            if (to <= fromSeconds || from >= toSeconds)
                return {};

            return std::make_pair (xOf (std::max (from, fromSeconds)), xOf (std::min (to, toSeconds)));
        };

        for (size_t k = 0; k < kinds.size(); ++k)
        {
            if (kinds[k] != FrameKind::sibilant)
                continue;

            // A run of sibilant frames is filled as one rectangle. The shade is translucent and at
            // least a pixel wide, so filling frame by frame would overlap and darken it on long
            // files.
            auto last = k;
            while (last + 1 < kinds.size() && kinds[last + 1] == FrameKind::sibilant)
                ++last;

            const auto columnsSpanned = frameSpan (k, last);
            // Moved on before the panel test, so that a run outside the span is skipped whole and
            // not scanned again from each of its frames.
            k = last;

            if (! columnsSpanned.has_value())
                continue;

            const auto [x0, x1] = *columnsSpanned;
            // At least one pixel wide, so that a short run in a long file does not vanish.
            const auto span = juce::Rectangle<float>::leftTopRightBottom (
                x0, plot.getY(), std::max (x1, x0 + 1.0f), plot.getBottom());
            g.setColour (PlotColours::band.withAlpha (0.22f));
            g.fillRect (span);

            // A solid mark along the bottom edge, visible however thin the shade.
            g.setColour (PlotColours::band);
            g.fillRect (span.withTop (plot.getBottom() - 8.0f));
        }

        // Frames whose 4-12 kHz lost more than 1 dB: a strip along the top edge.
        const auto& turnedDown = analysis.getTurnedDownFrames();
        g.setColour (PlotColours::reduction.darker (0.4f));

        for (size_t k = 0; k < turnedDown.size(); ++k)
        {
            if (! turnedDown[k])
                continue;

            // Runs are joined as for the sibilant frames, and `k` jumps to the run's end whether
            // or not it was drawn.
            auto last = k;
            while (last + 1 < turnedDown.size() && turnedDown[last + 1])
                ++last;

            if (const auto columnsSpanned = frameSpan (k, last); columnsSpanned.has_value())
            {
                const auto [x0, x1] = *columnsSpanned;
                g.fillRect (juce::Rectangle<float>::leftTopRightBottom (
                    x0, plot.getY(), std::max (x1, x0 + 1.0f), plot.getY() + 8.0f));
            }

            k = last;
        }

        // One column for each whole pixel of the plot's width; the loops below use the index as
        // the pixel offset from the left edge.
        const auto columns = columnsOf (analysis, static_cast<int> (plot.getWidth()),
                                        static_cast<juce::int64> (fromSeconds * sampleRate),
                                        static_cast<juce::int64> (toSeconds * sampleRate));
        // Samples beyond full scale are held at the edge, so they cannot draw over the title or
        // the tick labels.
        const auto amplitudeToY = [&] (float amplitude)
        { return plot.getCentreY() - juce::jlimit (-1.0f, 1.0f, amplitude) * plot.getHeight() * 0.5f; };
        const auto reductionToY = [&] (float reductionDb)
        { return plot.getY() + juce::jlimit (0.0f, depthDb, reductionDb) / depthDb * plot.getHeight(); };

        g.setColour (PlotColours::waveform.withAlpha (0.9f));

        for (size_t c = 0; c < columns.size(); ++c)
        {
            // A column without audio stays empty, whereas silence is drawn as a line one pixel
            // high.
            if (columns[c].numBlocks == 0)
                continue;

            const auto top = amplitudeToY (columns[c].maximum);
            const auto bottom = amplitudeToY (columns[c].minimum);
            g.fillRect (plot.getX() + static_cast<float> (c), top, 1.0f, std::max (1.0f, bottom - top));
        }

        // The reduction hangs from the top edge: the deeper the orange reaches, the more was taken.
        // Where a pixel column holds many blocks (long files), the shade reaches the deepest
        // reduction among them and the line shows their average.
        juce::Path averageLine, deepestShade;
        // The outline starts at the top left corner, follows the deepest reductions and returns
        // along the top edge, where the reduction is zero, so the fill hangs from there.
        deepestShade.startNewSubPath (plot.getX(), plot.getY());

        for (size_t c = 0; c < columns.size(); ++c)
        {
            const auto x = plot.getX() + static_cast<float> (c) + 0.5f;
            const auto average = juce::Point<float> (x, reductionToY (columns[c].averageReductionDb()));

            if (c == 0)
                averageLine.startNewSubPath (average);
            else
                averageLine.lineTo (average);

            deepestShade.lineTo (x, reductionToY (columns[c].deepestReductionDb));
        }

        deepestShade.lineTo (plot.getRight(), plot.getY());
        deepestShade.closeSubPath();
        g.setColour (PlotColours::reduction.withAlpha (0.2f));
        g.fillPath (deepestShade);
        g.setColour (PlotColours::reduction);
        g.strokePath (averageLine, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved,
                                                         juce::PathStrokeType::rounded));

        // Drawn last, so that neither the waveform nor the reduction hides the line. It takes the
        // panel's own time mapping, which keeps it in step with them.
        drawRide (g, plot, labels.ride, fromSeconds, toSeconds, xOf);
    }

    //==============================================================================
    /** The spectrum in dB at a frequency, averaged over the bins within a fraction of an octave;
        where that span holds no whole bin (low frequencies), interpolated between the two nearest. */
    double smoothedLevelDb (const std::vector<double>& power, double sampleRate, double frequencyHz)
    {
        const auto binWidthHz = sampleRate / SpectrumAccumulator::frameSize;
        // A ratio, not a width in Hz: the span runs from the frequency divided by it to the
        // frequency times it, about 1.029 for a twelfth of an octave.
        const auto halfWidth = std::pow (2.0, smoothingOctaves / 2.0);
        const auto lastBin = static_cast<int> (power.size()) - 1;
        // Rounded inwards, so only bins wholly inside the span count. If bins were 10 Hz apart,
        // 1000 Hz would span about 971.5 to 1029.3 Hz and average bins 98 to 102.
        const auto firstBin = static_cast<int> (std::ceil (frequencyHz / halfWidth / binWidthHz));
        const auto endBin =
            std::min (lastBin, static_cast<int> (std::floor (frequencyHz * halfWidth / binWidthHz)));
        auto level = 0.0;

        // A single bin in the span is not averaged but goes to the interpolation, which keeps the
        // curve continuous at low frequencies where bins are sparse.
        if (endBin > firstBin)
        {
            for (auto bin = firstBin; bin <= endBin; ++bin)
                level += power[static_cast<size_t> (bin)];

            // The mean is taken of the powers and turned into dB afterwards; averaging dB values
            // would let quiet bins pull the level down.
            level /= endBin - firstBin + 1;
        }
        else
        {
            const auto position = juce::jlimit (0.0, static_cast<double> (lastBin), frequencyHz / binWidthHz);
            // Held one below the last bin so that `below + 1` stays valid: at the last bin the
            // fraction becomes 1 and that bin is read alone. The spectrum needs at least two bins.
            const auto below = std::min (static_cast<int> (position), lastBin - 1);
            const auto fraction = position - below;
            level = power[static_cast<size_t> (below)] * (1.0 - fraction)
                    + power[static_cast<size_t> (below + 1)] * fraction;
        }

        // The floor stops the logarithm at -200 dB for silence, the value drawSpectrumPanel starts
        // its search for the loudest level from.
        return 10.0 * std::log10 (std::max (level, 1.0e-20));
    }

    void drawSpectrumPanel (juce::Graphics& g, juce::Rectangle<float> area, const RenderAnalysis& analysis,
                            const RenderSummary& summary, float crossoverHz)
    {
        const auto plot = drawPanel (g, area, "Average spectrum before and after");
        drawLegend (g, area.getRight() - 24.0f, area.getY() + 20.0f,
                    { { PlotColours::before, "before" }, { PlotColours::after, "after" } });

        const auto sampleRate = analysis.getSampleRate();
        const auto highHz = std::min (spectrumHighHz, sampleRate / 2.0);
        // Equal frequency ratios take equal widths: on an axis from 20 Hz to 20 kHz, 200 Hz lies a
        // third of the way across.
        const auto frequencyToX = [&] (double hz)
        {
            return plot.getX()
                   + static_cast<float> (std::log (hz / spectrumLowHz) / std::log (highHz / spectrumLowHz))
                         * plot.getWidth();
        };

        const auto numColumns = static_cast<int> (plot.getWidth());
        std::vector<double> beforeDb, afterDb;
        auto loudest = -200.0;

        for (auto c = 0; c < numColumns; ++c)
        {
            // The inverse of `frequencyToX` at the column's centre, so that level c belongs at
            // pixel c + 0.5, where `curvePath` puts it.
            const auto hz = spectrumLowHz * std::pow (highHz / spectrumLowHz, (c + 0.5) / numColumns);
            beforeDb.push_back (smoothedLevelDb (analysis.getInputSpectrum(), sampleRate, hz));
            afterDb.push_back (smoothedLevelDb (analysis.getOutputSpectrum(), sampleRate, hz));
            loudest = std::max ({ loudest, beforeDb.back(), afterDb.back() });
        }

        // Rounded up to a grid line: a loudest level of -23.4 dB gives a scale from -20 to -110
        // dB. For silence the top is held at -110 dB, so the scale ends at the -200 dB floor.
        const auto topDb = std::ceil (std::max (loudest, -200.0 + spectrumRangeDb) / 10.0) * 10.0;
        const auto levelToY = [&] (double db)
        {
            return plot.getY()
                   + static_cast<float> (juce::jlimit (0.0, 1.0, (topDb - db) / spectrumRangeDb))
                         * plot.getHeight();
        };

        // The sibilance band, shaded, with the energy change written over it.
        if (bandLowHz < highHz)
        {
            // Cut at the axis's end, which a low sample rate can bring below 10 kHz; where the
            // axis ends at 4 kHz or lower, the band is left out altogether.
            const auto band = juce::Rectangle<float>::leftTopRightBottom (
                frequencyToX (bandLowHz), plot.getY(), frequencyToX (std::min (bandHighHz, highHz)),
                plot.getBottom());
            g.setColour (PlotColours::band.withAlpha (0.08f));
            g.fillRect (band);
            const auto change = summary.energyChange4To10kHzDb.has_value()
                                    ? signedDb (*summary.energyChange4To10kHzDb)
                                    : juce::String ("n/a");
            g.setColour (PlotColours::band);
            g.setFont (plotFont (15.0f, true));
            // The text box is wider than the band by 60 pixels on each side, so the label keeps
            // its room when the band is narrow.
            g.drawText (utf8 ("4\xe2\x80\x93") + "10 kHz  " + change,
                        band.withHeight (24.0f).translated (0.0f, 6.0f).expanded (60.0f, 0.0f),
                        juce::Justification::centredTop, false);
        }

        g.setFont (plotFont (14.0f));

        // Ten lines, the top and nine steps down; the tolerance keeps the lowest one despite
        // rounding.
        for (auto db = topDb; db >= topDb - spectrumRangeDb - 1.0e-9; db -= 10.0)
        {
            const auto y = levelToY (db);
            g.setColour (PlotColours::grid);
            g.drawHorizontalLine (juce::roundToInt (y), plot.getX(), plot.getRight());
            g.setColour (PlotColours::axisText);
            g.drawText (juce::String (db, 0),
                        juce::Rectangle<float> (plot.getX() - 56.0f, y - 9.0f, 48.0f, 18.0f),
                        juce::Justification::centredRight, false);
        }

        // Starts at 10 Hz although the axis begins at 20, because 20 and 50 Hz are multiples of
        // that decade; 10 Hz itself is skipped by the range check.
        for (auto decade = 10.0; decade < highHz; decade *= 10.0)
        {
            for (const auto multiple : { 1.0, 2.0, 5.0 })
            {
                const auto hz = decade * multiple;

                if (hz < spectrumLowHz || hz > highHz)
                    continue;

                const auto x = frequencyToX (hz);
                g.setColour (PlotColours::grid);
                g.drawVerticalLine (juce::roundToInt (x), plot.getY(), plot.getBottom());
                g.setColour (PlotColours::axisText);
                g.drawText (frequencyLabel (hz),
                            juce::Rectangle<float> (x - 30.0f, plot.getBottom() + 6.0f, 60.0f, 18.0f),
                            juce::Justification::centredTop, false);
            }
        }

        drawRotatedLabel (g, "level (dB full scale)", { area.getX() + 22.0f, plot.getCentreY() });
        g.setColour (PlotColours::axisText);
        g.drawText ("frequency (Hz)",
                    juce::Rectangle<float> (plot.getX(), plot.getBottom() + 24.0f, plot.getWidth(), 18.0f),
                    juce::Justification::centredTop, false);

        // The marker is drawn only strictly inside the axis, so a crossover of 0 leaves it out.
        if (crossoverHz > spectrumLowHz && crossoverHz < highHz)
        {
            const auto x = frequencyToX (crossoverHz);
            juce::Path line;
            line.startNewSubPath (x, plot.getY());
            line.lineTo (x, plot.getBottom());
            const float dashes[] = { 5.0f, 5.0f };
            juce::Path dashed;
            // The dashes come back as an outline of the stroke, which is why the result is filled
            // and not stroked.
            juce::PathStrokeType (1.0f).createDashedStroke (dashed, line, dashes, 2);
            g.setColour (PlotColours::subtitle.withAlpha (0.7f));
            g.fillPath (dashed);
            g.setFont (plotFont (13.0f));
            // The label ends 6 pixels left of the line, near the bottom edge.
            g.drawText ("crossover " + juce::String (crossoverHz, 0) + " Hz",
                        juce::Rectangle<float> (x - 170.0f, plot.getBottom() - 24.0f, 164.0f, 18.0f),
                        juce::Justification::centredRight, false);
        }

        const auto curvePath = [&] (const std::vector<double>& levels)
        {
            juce::Path path;

            for (size_t c = 0; c < levels.size(); ++c)
            {
                const auto point =
                    juce::Point<float> (plot.getX() + static_cast<float> (c) + 0.5f, levelToY (levels[c]));

                if (c == 0)
                    path.startNewSubPath (point);
                else
                    path.lineTo (point);
            }

            return path;
        };

        const auto beforePath = curvePath (beforeDb);
        // The fill works on a copy closed along the bottom edge. The curve itself stays open, or
        // its stroke would also trace the sides and the bottom.
        auto beforeArea = beforePath;
        beforeArea.lineTo (plot.getRight(), plot.getBottom());
        beforeArea.lineTo (plot.getX(), plot.getBottom());
        beforeArea.closeSubPath();

        g.setColour (PlotColours::before.withAlpha (0.14f));
        g.fillPath (beforeArea);
        g.setColour (PlotColours::before);
        g.strokePath (beforePath, juce::PathStrokeType (1.6f));
        g.setColour (PlotColours::after);
        // Drawn last and thicker, so where the de-esser changed nothing the "after" curve covers
        // the "before" one.
        g.strokePath (curvePath (afterDb), juce::PathStrokeType (2.0f));
    }

    void drawHeader (juce::Graphics& g, juce::Rectangle<float> area, const RenderSummary& summary,
                     const RenderPlot::Labels& labels)
    {
        const auto dot = utf8 ("  \xc2\xb7  ");
        g.setColour (PlotColours::title);
        g.setFont (plotFont (28.0f, true));
        // The four fixed lines take 40, 24, 26 and 22 pixels, 112 in all, out of the 120 that draw
        // reserves; a line added here needs more room there. The last argument shortens a long
        // file name with an ellipsis.
        g.drawText ("VASH ORN" + dot + labels.fileName, area.removeFromTop (40.0f),
                    juce::Justification::centredLeft, true);

        g.setColour (PlotColours::subtitle);
        g.setFont (plotFont (16.0f));
        g.drawText (labels.settings, area.removeFromTop (24.0f), juce::Justification::centredLeft, true);

        // What a de-esser did, first: the sibilants' figure and the voice's cost.
        const auto& frames = summary.frames;
        // Each sibilant frame counts as 10 ms, so 250 frames read "2.50 s". Without a median the
        // sentence says that none were found and gives no figure.
        const auto touched = frames.sibilantReductionDb.has_value()
                                 ? "sibilants " + juce::String (*frames.sibilantReductionDb, 1)
                                       + " dB less (median over "
                                       + juce::String (frames.sibilantFrames * 0.01, 2)
                                       + " s of sibilant frames, 4" + utf8 ("\xe2\x80\x93") + "12 kHz)"
                                 : juce::String ("no sibilant frames found");
        // A 90th percentile below zero, a slight gain, is shown as 0.0, as the sentence speaks of
        // a loss. Without the figure this part is left out.
        const auto voice = frames.speechReductionP90Db.has_value()
                               ? dot + "the voice far from them: 90 % lose at most "
                                     + juce::String (std::max (0.0, *frames.speechReductionP90Db), 1) + " dB"
                               : juce::String();
        g.setColour (PlotColours::band);
        g.setFont (plotFont (17.0f, true));
        g.drawText (touched + voice, area.removeFromTop (26.0f), juce::Justification::centredLeft, true);

        const auto energy = summary.energyChange4To10kHzDb.has_value()
                                ? signedDb (*summary.energyChange4To10kHzDb)
                                : juce::String ("n/a");
        g.setColour (PlotColours::reduction);
        g.setFont (plotFont (15.0f));
        g.drawText (juce::String (summary.durationSeconds, 1) + " s" + dot + "peak reduction "
                        + juce::String (summary.peakReductionDb, 1) + " dB" + dot + "average "
                        + juce::String (summary.averageReductionDb, 1) + " dB" + dot
                        + juce::String (100.0 * summary.shareAbove1Db, 1) + " % of the time above 1 dB" + dot
                        + utf8 ("4\xe2\x80\x93") + "10 kHz energy " + energy,
                    area.removeFromTop (22.0f), juce::Justification::centredLeft, true);

        g.setColour (PlotColours::subtitle);
        g.setFont (plotFont (15.0f));

        // One line for each note, of the height that draw reserves by the number of notes, so the
        // panels below move down to make room.
        for (const auto& note : labels.notes)
            g.drawText (note, area.removeFromTop (headerNoteHeight), juce::Justification::centredLeft, true);
    }
} // namespace

std::pair<double, double> RenderPlot::mostReducedSpan (const RenderAnalysis& analysis)
{
    // A window of blocks slid over the file: the reduction each holds, in dB times samples.
    const auto& blocks = analysis.getBlocks();
    const auto spanSamples = static_cast<juce::int64> (zoomSpanSeconds * analysis.getSampleRate());
    juce::int64 windowStart = 0, windowSamples = 0, bestStart = 0, start = 0;
    double windowSum = 0.0, bestSum = -1.0;
    size_t first = 0;

    for (const auto& block : blocks)
    {
        // Weighted by length, so that a short block at the end counts only for the time it lasts.
        windowSum += static_cast<double> (block.reductionDb) * block.numSamples;
        windowSamples += block.numSamples;

        // The first block is dropped only while the others still fill the span, so the window
        // stays as short as whole blocks allow. With a span of 1000 samples and blocks of 400,
        // three are kept (1200), and a fourth pushes out the first.
        while (windowSamples - blocks[first].numSamples >= spanSamples)
        {
            windowSum -= static_cast<double> (blocks[first].reductionDb) * blocks[first].numSamples;
            windowSamples -= blocks[first].numSamples;
            windowStart += blocks[first].numSamples;
            ++first;
        }

        // Only a larger sum replaces the best, so the earliest of equal windows wins; starting
        // from -1, a file without reduction gives the span at its beginning.
        if (windowSum > bestSum)
        {
            bestSum = windowSum;
            bestStart = windowStart;
        }

        start += block.numSamples;
    }

    const auto from = static_cast<double> (bestStart) / analysis.getSampleRate();
    // The span returned has the exact length, though the window of whole blocks may be a little
    // longer.
    return { from, from + zoomSpanSeconds };
}

juce::Image RenderPlot::draw (const RenderAnalysis& analysis, const RenderSummary& summary,
                              const Labels& labels)
{
    // One picture at a time: --jobs draws the plots of several files at once, and the framework's
    // typefaces, shared by every thread, load their glyphs and kerning on first use without a lock
    // (two threads growing one kerning table wrote past its end).
    static std::mutex drawing;
    // Static, so one lock serves every call in the process; it is held until the finished image is
    // returned.
    const std::scoped_lock oneAtATime (drawing);

    const auto zoomed = summary.durationSeconds > zoomAboveSeconds;
    // The zoomed panel makes the picture taller and does not squeeze the others into the same
    // height.
    juce::Image image (juce::Image::ARGB, width, height + (zoomed ? zoomPanelHeight : 0), true);
    juce::Graphics g (image);
    g.fillAll (PlotColours::background);

    auto area = image.getBounds().toFloat().reduced (32.0f, 24.0f);
    drawHeader (g, area.removeFromTop (120.0f + headerNoteHeight * static_cast<float> (labels.notes.size())),
                summary, labels);
    area.removeFromTop (12.0f);

    // A share of the height without the zoomed panel: the waveform and the spectrum keep the same
    // sizes whether or not that panel is drawn.
    const auto waveformArea =
        area.removeFromTop ((area.getHeight() - (zoomed ? zoomPanelHeight : 0)) * 0.55f);
    area.removeFromTop (20.0f);
    drawWaveformPanel (g, waveformArea, analysis, summary, labels, 0.0, summary.durationSeconds,
                       "Input waveform and gain reduction");

    if (zoomed)
    {
        const auto [from, to] = mostReducedSpan (analysis);
        // The panel and the gap after it together take exactly the height added to the image.
        const auto zoomArea = area.removeFromTop (static_cast<float> (zoomPanelHeight) - 20.0f);
        area.removeFromTop (20.0f);
        // The label's step of 0.1 is there for its format only: the start reads to a tenth of a
        // second, or as minutes and seconds from ten minutes on.
        drawWaveformPanel (g, zoomArea, analysis, summary, labels, from, to,
                           "The " + juce::String (zoomSpanSeconds, 0) + " s turned down the most, from "
                               + timeLabel (from, 0.1) + " on");
    }

    // Takes all the height left, so a change to a strip above changes this panel's size.
    drawSpectrumPanel (g, area, analysis, summary, labels.crossoverHz);
    return image;
}

juce::MemoryBlock RenderPlot::encodePng (const RenderAnalysis& analysis, const RenderSummary& summary,
                                         const Labels& labels)
{
    juce::MemoryOutputStream png;

    // The image is complete and the drawing lock released before encoding starts, so several files
    // can be compressed at once. An empty block tells the caller that the encoding failed.
    if (! juce::PNGImageFormat().writeImageToStream (draw (analysis, summary, labels), png))
        return {};

    return png.getMemoryBlock();
}
