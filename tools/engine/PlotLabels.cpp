/*
 * Turns a finished render's result into the text a plot shows. The main function gathers notes
 * from two helpers: one lays out what the search aimed for, predicted and got, the other sums up
 * the ride in one sentence. Both depend on the learned outcome, so a render without one gets no
 * notes. Nothing here keeps state or changes the result.
 */
#include "PlotLabels.h"

#include "RideAutomation.h"

#include <algorithm>

namespace
{
    // Keeps the sign, since thresholds pass through here as well as reductions: -33.32 becomes
    // "-33.3 dB".
    juce::String dB (double value)
    {
        return juce::String (value, 1) + " dB";
    }

    /** What the search aimed for and got, as the plot's header has always put it: laid out as
        columns of the renderer's summary, then every line trimmed and each run of two spaces made
        one. */
    juce::StringArray searchLines (const LearnedSettings& learned, const SettingsSearch::Outcome& searched)
    {
        const auto percent = [] (double share)
        { return juce::String (juce::roundToInt (100.0 * share)) + " %"; };
        juce::String text;
        // The verdict is the render's own figures; the prediction is shown beside it.
        juce::String verdict;

        // The order decides which miss is named: a search that found no setting comes first, then
        // a broken budget, then a missed target. A render that misses both budget and target is
        // reported for the budget alone.
        if (! searched.targetReached)
            verdict = "out of reach within the budget";
        else if (! learned.renderMetBudget)
            verdict = "missed: the voice lost more than the budget";
        else if (! learned.renderMetTarget)
            verdict = "missed: the sibilants lost less than the target";
        else
            verdict = "reached";

        // The first branch above hides a budget miss, so it is added here.
        if (! searched.targetReached && ! learned.renderMetBudget)
            verdict << ", and the voice lost more than the budget";

        text << "target            sibilants " << dB (learned.targetDb) << " less, the voice at most "
             << juce::String (learned.voiceBudgetDb, 2) << " dB: " << verdict << " (predicted "
             << dB (searched.predicted.sibilantCutDb) << ", voice "
             << juce::String (searched.predicted.voiceCostDb, 2) << " dB)\n";

        if (const auto before = learned.thresholdBeforeCorrection; before.has_value())
            text << "corrected         the render missed the prediction: threshold moved from "
                 << dB (*before) << " and rendered again"
                 << (learned.corrections > 1 ? " (" + juce::String (learned.corrections) + " times)"
                                             : juce::String())
                 << "\n";

        // The ride's prediction sits inside this block, so it appears only beneath a table with
        // rows.
        if (! searched.targetReached && ! searched.tradeOff.empty())
        {
            text << "trade-off         voice at most | sibilants | voiced > 1 dB | setting\n";

            // The padding matches the widths of the headings: 13, 9 and 13 characters.
            for (const auto& row : searched.tradeOff)
                text << (juce::String (row.voiceCostLimitDb, 2) + " dB").paddedRight (' ', 13) << " | "
                     << dB (row.predicted.sibilantCutDb).paddedRight (' ', 9) << " | "
                     << percent (row.predicted.touchedSpeechShare).paddedRight (' ', 13) << " | "
                     << pluginSettingsLine (row.setting) << "\n";

            if (const auto ride = learned.rideWouldDo; ride.has_value())
                text << "--ride            would take " << dB (ride->sibilantCutDb)
                     << " off the sibilants at " << juce::String (ride->voiceCostDb, 2)
                     << " dB of voice (predicted): the threshold "
                     << "ridden with the voice's level\n";
        }

        juce::StringArray lines;

        // The replacement halves a gap in one pass: the 12 spaces after "target" become 6.
        for (const auto& line : juce::StringArray::fromLines (text))
            if (line.trim().isNotEmpty())
                lines.add (line.trim().replace ("  ", " "));

        return lines;
    }

} // namespace

RenderPlot::Labels plotLabelsFor (const RenderResult& result)
{
    juce::StringArray notes;

    if (result.learned.has_value() && result.learned->outcome.has_value())
        notes = searchLines (*result.learned, *result.learned->outcome);

    if (const auto ride = rideDescription (result); ride.isNotEmpty())
        notes.add ("ride: " + ride);

    return { result.input.getFileName(), describeSettings (result.settings),
             valueOf (result.settings, ParameterIDs::frequency), notes, rideThresholds (result) };
}

juce::String rideDescription (const RenderResult& result)
{
    const auto& learned = result.learned;

    // Must come before the outcome is dereferenced below; an empty ride also ends here.
    if (! learned.has_value() || ! learned->outcome.has_value() || learned->outcome->ride.empty())
        return {};

    const auto& searched = *learned->outcome;
    const auto base = valueOf (result.settings, ParameterIDs::threshold);
    // Starting at zero keeps the base threshold within the range even when every offset lies on
    // one side: offsets of 2 and 5 on a base of -40 read "-40.0 dB to -35.0 dB", if the limits
    // allow.
    auto lowest = 0.0f, highest = 0.0f;

    for (const auto& change : searched.ride)
    {
        lowest = std::min (lowest, change.second);
        highest = std::max (highest, change.second);
    }

    // Offsets are relative to the base setting, and the sum is clamped, so the text never names a
    // threshold outside the permitted steps.
    const auto threshold = [base] (float offset)
    { return dB (juce::jlimit (ThresholdSteps::lowestDb, ThresholdSteps::highestDb, base + offset)); };

    return juce::String ("the threshold rides the voice's level ")
           + (searched.ridesSyllables ? "syllable by syllable: " : "phrase by phrase: ")
           + juce::String (searched.ride.size()) + " changes, " + threshold (lowest) + " to "
           + threshold (highest);
}
