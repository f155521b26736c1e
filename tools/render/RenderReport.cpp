/*
 * Turns the results of a finished render into the text printed for it, and the settings of a run
 * into one comma-separated line. formatSummary sets the order: it adds the path line and the
 * verdict itself, then appends what the helpers return. A helper it appends returns whole lines,
 * each ending in a newline, or an empty string, so a part with nothing to say leaves no gap.
 * Labels are padded so that values start at column 20. Channels rendered apart go back through
 * formatSummary by way of channelSummary, which reworks the finished text. Nothing is stored
 * between calls.
 */
#include "RenderReport.h"

#include "PlotLabels.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Below this much off the sibilants (dB), a render has next to nothing to show.
    constexpr double barelyTouchedDb = 1.0;

    /** A figure to `places` decimals, never "-0.0": a change that rounds to nothing has no sign. */
    juce::String fixed (double value, int places)
    {
        // The sign is judged after rounding, on the text: -0.04 to one place gives "-0.0", whose
        // rest holds only zeros and the point, so "0.0" is returned; -0.26 gives "-0.3" and keeps
        // its minus.
        auto text = juce::String (value, places);
        return text.startsWithChar ('-') && text.substring (1).containsOnly ("0.") ? text.substring (1)
                                                                                   : text;
    }

    juce::String dB (double value)
    {
        return fixed (value, 1) + " dB";
    }

    /** What the search aimed for and got: the target line, the correction, and the trade-off table
        when the target was out of reach. */
    juce::String searchSummary (const LearnedSettings& learned, const SettingsSearch::Outcome& searched)
    {
        // Shares are fractions from 0 to 1, shown as whole percents: 0.034 reads "3 %".
        const auto percent = [] (double share)
        { return juce::String (juce::roundToInt (100.0 * share)) + " %"; };
        juce::String text;
        // The verdict is the render's own figures (the sibilants and voice lines above); the
        // prediction is shown beside it.
        juce::String verdict;

        // The first case that holds wins, so the order matters: a render that broke the voice's
        // budget and also fell short on the sibilants is reported for the voice alone. "reached"
        // is left for a render that met both, after a search that found the target within reach.
        if (! searched.targetReached)
            verdict = "out of reach within the budget";
        else if (! learned.renderMetBudget)
            verdict = "missed: the voice lost more than the budget";
        else if (! learned.renderMetTarget)
            verdict = "missed: the sibilants lost less than the target";
        else
            verdict = "reached";

        // Only the out-of-reach case needs this addition, because the chain above stopped there
        // before it looked at the budget. With the target in reach, a broken budget is already the
        // verdict.
        if (! searched.targetReached && ! learned.renderMetBudget)
            verdict << ", and the voice lost more than the budget";

        // Voice figures get two decimals where sibilants get one: a cost of 0.04 dB would read as
        // 0.0 otherwise.
        text << "  target            sibilants " << dB (learned.targetDb) << " less, the voice at most "
             << fixed (learned.voiceBudgetDb, 2) << " dB: " << verdict << " (predicted "
             << dB (searched.predicted.sibilantCutDb) << ", voice "
             << fixed (searched.predicted.voiceCostDb, 2) << " dB)\n";

        // Has a value only if the threshold was moved after a first render. The count is added
        // from the second correction on: 1 prints nothing more, 2 adds " (2 times)".
        if (const auto before = learned.thresholdBeforeCorrection; before.has_value())
            text << "  corrected         the render missed the prediction: threshold moved from "
                 << dB (*before) << " and rendered again"
                 << (learned.corrections > 1 ? " (" + juce::String (learned.corrections) + " times)"
                                             : juce::String())
                 << "\n";

        // This return also skips the --ride hint below the table, so both appear only for a target
        // out of reach with at least one row to show.
        if (searched.targetReached || searched.tradeOff.empty())
            return text;

        text << "  trade-off         voice at most | sibilants | voiced > 1 dB | setting\n";

        // The widths 13, 9 and 13 are the lengths of the headings "voice at most", "sibilants" and
        // "voiced > 1 dB"; a heading that changes needs its width changed too. "0.25 dB" has 7
        // characters and gets 6 spaces. Padding never cuts, so a longer text would push its row
        // out of line.
        for (const auto& row : searched.tradeOff)
            text << "                    " << (fixed (row.voiceCostLimitDb, 2) + " dB").paddedRight (' ', 13)
                 << " | " << dB (row.predicted.sibilantCutDb).paddedRight (' ', 9) << " | "
                 << percent (row.predicted.touchedSpeechShare).paddedRight (' ', 13) << " | "
                 << pluginSettingsLine (row.setting) << "\n";

        if (const auto ride = learned.rideWouldDo; ride.has_value())
            text << "  --ride            would take " << dB (ride->sibilantCutDb) << " off the sibilants at "
                 << fixed (ride->voiceCostDb, 2) << " dB of voice (predicted): the threshold "
                 << "ridden with the voice's level\n";

        return text;
    }

} // namespace

namespace
{
    /** A channel rendered apart: its own summary (without the file's line) under its name, and
        where a DAW takes its setting. */
    juce::String channelSummary (const RenderResult& channel, bool verbose)
    {
        // The end is trimmed first so that the last newline does not yield an empty line of its
        // own. This is a recursion: formatSummary calls back here for the channels of the result
        // it is given, and ends at a result that has none.
        auto lines = juce::StringArray::fromLines (formatSummary (channel, verbose).trimEnd());
        // Relies on formatSummary printing the paths as exactly one line, and first; anything put
        // before it there would be dropped here in its place.
        lines.remove (0);
        juce::String text;
        text << "  " << channel.channelName
             << " channel (as its own mono file; in a DAW, on a track of its own"
             << " or in one instance of a dual-mono pair)\n";

        // Two more spaces on top of the summary's own two set the channel's lines under its
        // heading.
        for (const auto& line : lines)
            text << "  " << line << "\n";

        return text;
    }
} // namespace

juce::String describeSettings (const std::vector<SettingValue>& settings, const RenderSettings& given)
{
    juce::StringArray parts;

    for (const auto& setting : settings)
    {
        // The value in the list is replaced by "auto" for a learned setting, since it is not what
        // a file will be rendered with; the order of `settings` is kept.
        const auto learned = isLearned (setting.id, given);
        parts.add (setting.name.toLowerCase() + " " + (learned ? juce::String ("auto") : setting.text));
    }

    auto text = parts.joinIntoString (", ");

    // learnAll is tested first and wins if both flags are set. Learning the threshold alone prints
    // the target without a voice budget.
    if (given.learning.learnAll)
        text << " (learned per file: sibilants to lose " << fixed (given.learning.targetReductionDb, 1)
             << " dB, the voice at most " << fixed (given.learning.voiceBudgetDb, 2) << " dB)";
    else if (given.learning.learnThreshold)
        text << " (learned per file: sibilants to lose " << fixed (given.learning.targetReductionDb, 1)
             << " dB)";

    return text;
}

namespace
{
    /** What a render measured: its gain reduction (none for another tool's output, which
        publishes none of ours), the energy changes and the frames' figures. */
    juce::String measuredFigures (const RenderResult& result)
    {
        const auto& summary = result.summary;
        // A fall brings its own minus from the formatting, so only a rise needs a sign added: 1.5
        // reads "+1.5 dB", -1.5 reads "-1.5 dB".
        const auto energy =
            summary.energyChange4To10kHzDb.has_value()
                ? (*summary.energyChange4To10kHzDb > 0.0 ? "+" : "") + dB (*summary.energyChange4To10kHzDb)
                : juce::String ("n/a (no input energy in that band)");

        juce::String text;
        text << "  duration          " << fixed (summary.durationSeconds, 2) << " s ("
             << AudioFileFormats::describe (result.facts) << ")\n";

        if (! result.comparison)
            text << "  gain reduction    peak " << dB (summary.peakReductionDb) << ", average "
                 << dB (summary.averageReductionDb) << "\n"
                 << "  reducing > 1 dB   " << fixed (100.0 * summary.shareAbove1Db, 1) << " % of the time\n";

        text << "  4-10 kHz energy   " << energy << "\n";

        // Left out when there is no value, unlike the 4-10 kHz line, which then says why.
        if (summary.energyChange0To3kHzDb.has_value())
            text << "  0-3 kHz energy    " << (*summary.energyChange0To3kHzDb > 0.0 ? "+" : "")
                 << fixed (*summary.energyChange0To3kHzDb, 2) << " dB\n";

        const auto& frames = summary.frames;
        // Counts a frame as 10 ms: 250 frames read "2.50 s".
        const auto seconds = [] (int numFrames) { return fixed (numFrames * 0.01, 2) + " s"; };

        if (frames.sibilantReductionDb.has_value())
            text << "  sibilants         " << dB (*frames.sibilantReductionDb)
                 << " less (median, 4-12 kHz) over " << frames.sibilantFrames << " frames ("
                 << seconds (frames.sibilantFrames) << ")\n";
        else
            text << "  sibilants         none found\n";

        // The line says what the voice loses at most, so a negative figure, a gain, is shown as
        // 0.0: -0.3 becomes "0.0 dB".
        if (frames.speechReductionP90Db.has_value())
            text << "  voice             90 % of " << frames.farSpeechFrames
                 << " frames far from sibilants lose at most "
                 << dB (std::max (0.0, *frames.speechReductionP90Db)) << " (4-12 kHz)\n";

        if (frames.speechShareAbove1Db.has_value())
            text << "  voiced > 1 dB     " << fixed (100.0 * *frames.speechShareAbove1Db, 1) << " % of the "
                 << frames.speechFrames << " speech frames\n";

        return text;
    }

    /** The setting to dial into the plug-in, labelled with what it takes off on its own where that
        is not what the file got (a ridden render). */
    juce::String learnedLine (const RenderResult& result)
    {
        if (! result.learned.has_value() || result.learned->values.empty())
            return {};

        // Must come before the cases below: with a ride, result.settings is not what a single
        // saved setting does, so the line takes both the setting and its reduction from
        // savedSetting. A missing median counts as 0.0.
        if (const auto& saved = result.savedSetting; saved.has_value())
            return "  learned           " + pluginSettingsLine (saved->settings)
                   + " (one setting, for a plug-in: alone it takes "
                   + dB (std::max (0.0, saved->frames.sibilantReductionDb.value_or (0.0)))
                   + " off the s sounds)\n";

        // Nothing learned from a file with nothing to de-ess: what a host is given is said as what
        // it is, the plug-in's defaults (or the settings given).
        if (result.learned->nothingToDeEss.has_value())
            return "  learned           nothing: the state and presets hold "
                   + pluginSettingsLine (result.settings) + "\n";

        return "  learned           " + pluginSettingsLine (result.settings) + "\n";
    }

    /** The channels' decision, its measures only with --verbose: "the two channels carry different
        voices: learned apart". */
    juce::String channelsLine (const RenderResult& result, bool verbose)
    {
        auto decision = result.channelsDecision;
        // Cuts from the space before the bracket up to and including ")", and keeps the colon: in
        // "voices (x): apart", open is 6 and close is 9, which leaves "voices" and ": apart".
        // Without a bracket, open is -1 and the text stays whole.
        const auto open = decision.indexOf (" (");
        const auto close = decision.indexOf (open, "):");

        if (! verbose && open > 0 && close > open)
            decision = decision.substring (0, open) + decision.substring (close + 1);

        return "  channels          " + decision + "\n";
    }

    /** The search's side of a learned render: the target, the correction, the trade-off, the ride,
        and what the saved single setting measured. */
    juce::String searchDetails (const RenderResult& result)
    {
        juce::String text;
        // `learned` is read without a test, so the caller must have made sure it has a value, as
        // formatSummary does.
        const auto& searched = result.learned->outcome;

        if (! searched.has_value())
            return text;

        text << searchSummary (*result.learned, *searched);

        // An empty description means the file was not ridden; the lines on why a ride was chosen
        // and on the saved setting then go unprinted too.
        if (const auto ride = rideDescription (result); ride.isNotEmpty())
        {
            text << "  ride              " << ride
                 << (result.rideAutomation != juce::File()
                         ? ", in " + displayPath (result.rideAutomation)
                               + " (enter them in the host's Threshold automation lane)"
                         : juce::String (" (--save-state writes them beside the state)"))
                 << "\n";

            if (const auto single = result.learned->singleSettingDid; single.has_value())
                text << "  why a ride        one setting would take only " << dB (single->sibilantCutDb)
                     << " off the sibilants at " << fixed (single->voiceCostDb, 2)
                     << " dB of voice (predicted); riding the threshold comes closer to the "
                        "target (--no-ride keeps one setting)\n";

            if (const auto& saved = result.savedSetting; saved.has_value())
                text << "  saved setting     rendered alone: sibilants "
                     << dB (saved->frames.sibilantReductionDb.value_or (0.0)) << " less, the voice at most "
                     << dB (std::max (0.0, saved->frames.speechReductionP90Db.value_or (0.0)))
                     << " (the state and the presets hold it)\n";
        }

        return text;
    }

    /** The files written, one line each. */
    juce::String filesWritten (const RenderResult& result)
    {
        juce::String text;

        // A default-constructed File stands for a file that was not written, here and in the tests
        // below.
        if (result.delta != juce::File())
            text << "  delta             " << displayPath (result.delta) << "\n";

        if (result.state != juce::File())
            text << "  saved state       " << displayPath (result.state) << "\n";

        if (result.ardourScript != juce::File())
            text << "  Ardour script     " << displayPath (result.ardourScript)
                 << (result.rideAutomation != juce::File()
                         ? " (sets VASH ORN on the selected track, and writes the ride "
                           "into its Threshold lane)"
                         : " (sets VASH ORN on the selected track)")
                 << "\n";

        // Any extension other than vstpreset is labelled LV2, so a third kind of preset would need
        // its own case.
        for (const auto& preset : result.presets)
            text << (preset.hasFileExtension ("vstpreset") ? "  VST3 preset       " : "  LV2 preset        ")
                 << displayPath (preset) << "\n";

        for (const auto& note : result.presetNotes)
            text << "  note              " << note << "\n";

        if (result.plot != juce::File())
            text << "  plot              " << displayPath (result.plot) << "\n";

        return text;
    }

    /** What to try when a render barely touched the sibilants; empty when it did more. */
    juce::String barelyTouchedNote (const RenderResult& result)
    {
        const auto& frames = result.summary.frames;

        // Without a median there were no sibilants to lose anything, so there is no advice to
        // give. The limit itself counts as enough: 1.0 dB gives no note, 0.9 dB does.
        if (result.comparison || ! frames.sibilantReductionDb.has_value()
            || *frames.sibilantReductionDb >= barelyTouchedDb)
            return {};

        // The advice depends on who chose the settings: after learning, loosen what limited it;
        // with settings given by hand, let them be learned or lower the threshold.
        return juce::String ("  note              the sibilants lost only ")
               + dB (std::max (0.0, *frames.sibilantReductionDb)) + ": next to nothing was de-essed; "
               + (result.learned.has_value()
                      ? "the voice's budget held it back (try --ride, --filter-mode Highpass or a larger "
                        "--voice-budget)"
                      : "let the renderer learn the settings (give none, or --auto), or lower --threshold")
               + "\n";
    }
} // namespace

juce::String formatSummary (const RenderResult& result, bool verbose)
{
    const auto verdict = plainVerdict (result);
    juce::String text;

    // Either way one line, the first of the text: channelSummary removes it by position.
    if (result.comparison)
        text << displayPath (result.output) << " (measured against " << displayPath (result.input) << ")\n";
    else
        text << displayPath (result.input) << " -> " << displayPath (result.output) << "\n";

    text << "  " << verdict.headline << "\n";

    if (verdict.inHost.isNotEmpty())
        text << "  in a DAW          " << verdict.inHost << "\n";

    // A comparison is all figures: they are what it was asked for.
    if (verbose || result.comparison)
        text << measuredFigures (result);

    if (result.inputNote.isNotEmpty())
        text << "  note              " << result.inputNote << "\n";

    if (const auto clipping = clippingNote (result); clipping.isNotEmpty())
        text << "  note              " << clipping << "\n";

    if (result.writtenAsOther.isNotEmpty())
        text << "  written as        " << AudioFileFormats::describe (result.written) << ": "
             << result.writtenAsOther << "\n";

    text << barelyTouchedNote (result);

    // Guards the calls inside: searchDetails reads `learned` unchecked.
    if (result.learned.has_value())
    {
        text << learnedLine (result);

        // Nothing to de-ess is the verdict's own news; the other notes say what to do.
        if (verbose || ! result.learned->nothingToDeEss.has_value())
            for (const auto& note : result.learned->notes)
                text << "  note              " << note << "\n";

        if (verbose)
            text << searchDetails (result);
    }

    text << filesWritten (result);

    if (result.channelsDecision.isNotEmpty())
        text << channelsLine (result, verbose);

    // Comes last, so a channel's whole summary stands below the lines of the file it belongs to,
    // with the same `verbose`.
    for (const auto& channel : result.channels)
        text << channelSummary (channel, verbose);

    return text;
}
