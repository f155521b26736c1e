#include "RenderReport.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Below this much off the sibilants (dB), a render has next to nothing to show.
    constexpr double barelyTouchedDb = 1.0;

    /** A searched setting as a line to type into the plug-in. */
    juce::String searchedSettingText (const SearchedSetting& setting)
    {
        VASHORNAudioProcessor processor;

        for (const auto& [id, value] : SettingsLearner::overridesFor (setting))
        {
            auto* parameter = processor.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        return pluginSettingsLine (currentSettings (processor));
    }

    juce::var tradeJson (const VoiceTrade& trade)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("sibilantMedianReductionDb", trade.sibilantCutDb);
        object->setProperty ("speechP90ReductionDb", trade.voiceCostDb);
        object->setProperty ("speechPercentAbove1Db", 100.0 * trade.touchedSpeechShare);
        return juce::var (object);
    }

    /** A number with at most three decimals and no trailing zeros, as JSON: 68.564, 48000, -4.2. */
    juce::String jsonNumber (double value)
    {
        if (! std::isfinite (value))
            return "null";

        auto text = juce::String (value, 3);

        if (text.containsChar ('.'))
            text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

        return text == "-0" ? "0" : text;
    }

    /** JSON text of a value; the framework's own writer prints doubles with 17 significant digits,
        which makes 68.564 read 68.56399999999999. */
    void writeJson (juce::String& out, const juce::var& value, int indent)
    {
        const auto newLine = "\n" + juce::String::repeatedString (" ", indent + 2);
        const auto closingLine = "\n" + juce::String::repeatedString (" ", indent);

        if (auto* object = value.getDynamicObject())
        {
            out << "{";
            auto first = true;

            for (const auto& property : object->getProperties())
            {
                out << (first ? "" : ",") << newLine << juce::JSON::toString (property.name.toString())
                    << ": ";
                writeJson (out, property.value, indent + 2);
                first = false;
            }

            out << closingLine << "}";
        }
        else if (auto* array = value.getArray())
        {
            out << "[";

            for (auto i = 0; i < array->size(); ++i)
            {
                out << (i == 0 ? "" : ",") << newLine;
                writeJson (out, array->getReference (i), indent + 2);
            }

            out << closingLine << "]";
        }
        else if (value.isDouble() || value.isInt() || value.isInt64())
        {
            out << jsonNumber (static_cast<double> (value));
        }
        else if (value.isBool())
        {
            out << (static_cast<bool> (value) ? "true" : "false");
        }
        else if (value.isString())
        {
            out << juce::JSON::toString (value);
        }
        else
        {
            out << "null";
        }
    }

    juce::String dB (double value)
    {
        return juce::String (value, 1) + " dB";
    }

    juce::var fileEntry (const FileReport& report)
    {
        auto* entry = new juce::DynamicObject();
        juce::var result (entry);
        const auto& outcome = report.result;
        entry->setProperty ("input", displayPath (report.input));

        if (! outcome.succeeded())
        {
            entry->setProperty ("error", outcome.error);
            return result;
        }

        const auto& summary = outcome.summary;
        entry->setProperty ("output", displayPath (report.output));

        if (report.plot != juce::File())
            entry->setProperty ("plot", displayPath (report.plot));

        // The file written (the input itself for --compare): its format, codec, and bit depth or
        // bit rate.
        const auto& file = outcome.written.formatName.isNotEmpty() ? outcome.written : outcome.facts;
        entry->setProperty ("format", file.formatName);
        entry->setProperty ("codec", file.codec);
        entry->setProperty ("sampleRate", file.sampleRate);
        entry->setProperty ("channels", file.numChannels);

        if (file.isLossless)
        {
            entry->setProperty ("bitsPerSample", file.bitsPerSample);
            entry->setProperty ("floatingPoint", file.isFloat);
        }
        else if (file.bitRate > 0)
        {
            entry->setProperty ("bitRateKbps",
                                juce::roundToInt (static_cast<double> (file.bitRate) / 1000.0));
        }
        entry->setProperty ("durationSeconds", summary.durationSeconds);
        entry->setProperty ("peakReductionDb", summary.peakReductionDb);
        entry->setProperty ("averageReductionDb", summary.averageReductionDb);
        entry->setProperty ("percentOfTimeAbove1Db", (100.0 * summary.shareAbove1Db));
        entry->setProperty ("energyChange4To10kHzDb", summary.energyChange4To10kHzDb.has_value()
                                                          ? juce::var (*summary.energyChange4To10kHzDb)
                                                          : juce::var());
        const auto optionalNumber = [] (const std::optional<double>& value)
        { return value.has_value() ? juce::var (*value) : juce::var(); };
        const auto& frames = summary.frames;
        entry->setProperty ("energyChange0To3kHzDb", optionalNumber (summary.energyChange0To3kHzDb));
        entry->setProperty ("sibilantFrames", frames.sibilantFrames);
        entry->setProperty ("speechFrames", frames.speechFrames);
        entry->setProperty ("speechFramesFarFromSibilants", frames.farSpeechFrames);
        entry->setProperty ("silenceFrames", frames.silenceFrames);
        entry->setProperty ("sibilantMedianReductionDb", optionalNumber (frames.sibilantReductionDb));
        entry->setProperty ("speechP90ReductionDb", optionalNumber (frames.speechReductionP90Db));
        entry->setProperty ("speechPercentAbove1Db", frames.speechShareAbove1Db.has_value()
                                                         ? juce::var (100.0 * *frames.speechShareAbove1Db)
                                                         : juce::var());

        if (outcome.learned.has_value())
        {
            auto* learned = new juce::DynamicObject();
            juce::var learnedVar (learned);

            for (const auto& [id, value] : outcome.learned->values)
                learned->setProperty (id, value);

            learned->setProperty ("pluginSettings", pluginSettingsLine (report.settings));
            learned->setProperty ("notes", outcome.learned->notes);

            if (const auto& searched = outcome.learned->outcome; searched.has_value())
            {
                // Reached means the rendered file's own figures met the target within the budget.
                learned->setProperty ("targetReached", searched->targetReached
                                                           && outcome.learned->renderMetTarget
                                                           && outcome.learned->renderMetBudget);
                learned->setProperty ("withinBudget", outcome.learned->renderMetBudget);
                learned->setProperty ("predictedTargetReached", searched->targetReached);
                learned->setProperty ("predicted", tradeJson (searched->predicted));

                if (const auto before = outcome.learned->thresholdBeforeCorrection; before.has_value())
                {
                    learned->setProperty ("thresholdBeforeCorrection", *before);
                    learned->setProperty ("corrections", outcome.learned->corrections);
                }

                juce::Array<juce::var> rows;

                for (const auto& row : searched->tradeOff)
                {
                    auto rowVar = tradeJson (row.predicted);
                    rowVar.getDynamicObject()->setProperty ("voiceCostLimitDb", row.voiceCostLimitDb);
                    rowVar.getDynamicObject()->setProperty ("settings", searchedSettingText (row.setting));
                    rows.add (rowVar);
                }

                learned->setProperty ("tradeOff", rows);

                if (const auto ride = outcome.learned->rideWouldDo; ride.has_value())
                    learned->setProperty ("rideWouldDo", tradeJson (*ride));

                if (! searched->ride.empty())
                {
                    learned->setProperty ("ride", searched->ridesSyllables ? "syllables" : "phrases");
                    learned->setProperty ("rideChanges", static_cast<int> (searched->ride.size()));
                    learned->setProperty ("rideBecause", outcome.learned->singleSettingDid.has_value()
                                                             ? "one setting falls short"
                                                             : "asked for with --ride");
                }

                if (const auto single = outcome.learned->singleSettingDid; single.has_value())
                    learned->setProperty ("singleSettingWouldDo", tradeJson (*single));
            }
            entry->setProperty ("learned", learnedVar);
        }

        if (report.delta != juce::File())
            entry->setProperty ("delta", displayPath (report.delta));

        if (report.state != juce::File())
            entry->setProperty ("savedState", displayPath (report.state));

        if (report.ride != juce::File())
            entry->setProperty ("rideAutomation", displayPath (report.ride));

        if (report.ardourScript != juce::File())
            entry->setProperty ("ardourScript", displayPath (report.ardourScript));

        if (! report.presets.isEmpty())
        {
            juce::Array<juce::var> presets;

            for (const auto& preset : report.presets)
                presets.add (displayPath (preset));

            entry->setProperty ("presets", presets);
        }

        entry->setProperty ("processingSeconds", outcome.processingSeconds);
        entry->setProperty ("wallSeconds", outcome.wallSeconds);
        return result;
    }
} // namespace

std::vector<SettingValue> currentSettings (VASHORNAudioProcessor& processor)
{
    std::vector<SettingValue> settings;

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr || ranged->getParameterID() == ParameterIDs::bypass)
            continue;

        const auto value = processor.parameters.getRawParameterValue (ranged->getParameterID())->load();
        settings.push_back (
            { ranged->getParameterID(), ranged->getName (64), value, ranged->getCurrentValueAsText() });
    }

    return settings;
}

juce::String describeSettings (const std::vector<SettingValue>& settings)
{
    juce::StringArray parts;

    for (const auto& setting : settings)
        parts.add (setting.name.toLowerCase() + " " + setting.text);

    return parts.joinIntoString (", ");
}

bool isLearned (const juce::String& id, const RenderOptions& options)
{
    if (options.learning.learnAll)
    {
        if (id == ParameterIDs::filterMode)
            return options.learning.learnFilterMode;

        const auto given = std::any_of (options.parameterValues.begin(), options.parameterValues.end(),
                                        [&id] (const auto& entry) { return entry.first == id; });
        return id == ParameterIDs::threshold || ! given;
    }

    return (id == ParameterIDs::threshold && options.learning.learnThreshold)
           || (id == ParameterIDs::frequency && options.learning.learnFrequency);
}

juce::String describeSettings (const std::vector<SettingValue>& settings, const RenderOptions& options)
{
    juce::StringArray parts;

    for (const auto& setting : settings)
    {
        const auto learned = isLearned (setting.id, options);
        parts.add (setting.name.toLowerCase() + " " + (learned ? juce::String ("auto") : setting.text));
    }

    auto text = parts.joinIntoString (", ");

    if (options.learning.learnAll)
        text << " (learned per file: sibilants to lose "
             << juce::String (options.learning.targetReductionDb, 1) << " dB, the voice at most "
             << juce::String (options.learning.voiceBudgetDb, 2) << " dB)";
    else if (options.learning.learnThreshold)
        text << " (learned per file: sibilants to lose "
             << juce::String (options.learning.targetReductionDb, 1) << " dB)";

    return text;
}

juce::String pluginSettingsLine (const std::vector<SettingValue>& settings)
{
    juce::StringArray parts;

    for (const auto& setting : settings)
        parts.add (setting.name + " " + setting.text);

    return parts.joinIntoString (", ");
}

float valueOf (const std::vector<SettingValue>& settings, const juce::String& id)
{
    for (const auto& setting : settings)
        if (setting.id == id)
            return setting.value;

    return 0.0f;
}

namespace
{
    juce::String searchSummary (const LearnedSettings& learned, const SettingsSearch::Outcome& searched)
    {
        const auto percent = [] (double share)
        { return juce::String (juce::roundToInt (100.0 * share)) + " %"; };
        juce::String text;
        // The verdict is the render's own figures (the sibilants and voice lines above); the
        // prediction is shown beside it.
        juce::String verdict;

        if (! searched.targetReached)
            verdict = "out of reach within the budget";
        else if (! learned.renderMetBudget)
            verdict = "missed: the voice lost more than the budget";
        else if (! learned.renderMetTarget)
            verdict = "missed: the sibilants lost less than the target";
        else
            verdict = "reached";

        if (! searched.targetReached && ! learned.renderMetBudget)
            verdict << ", and the voice lost more than the budget";

        text << "  target            sibilants " << dB (learned.targetDb) << " less, the voice at most "
             << juce::String (learned.voiceBudgetDb, 2) << " dB: " << verdict << " (predicted "
             << dB (searched.predicted.sibilantCutDb) << ", voice "
             << juce::String (searched.predicted.voiceCostDb, 2) << " dB)\n";

        if (const auto before = learned.thresholdBeforeCorrection; before.has_value())
            text << "  corrected         the render missed the prediction: threshold moved from "
                 << dB (*before) << " and rendered again"
                 << (learned.corrections > 1 ? " (" + juce::String (learned.corrections) + " times)"
                                             : juce::String())
                 << "\n";

        if (searched.targetReached || searched.tradeOff.empty())
            return text;

        text << "  trade-off         voice at most | sibilants | voiced > 1 dB | setting\n";

        for (const auto& row : searched.tradeOff)
            text << "                    "
                 << (juce::String (row.voiceCostLimitDb, 2) + " dB").paddedRight (' ', 13) << " | "
                 << dB (row.predicted.sibilantCutDb).paddedRight (' ', 9) << " | "
                 << percent (row.predicted.touchedSpeechShare).paddedRight (' ', 13) << " | "
                 << searchedSettingText (row.setting) << "\n";

        if (const auto ride = learned.rideWouldDo; ride.has_value())
            text << "  --ride            would take " << dB (ride->sibilantCutDb) << " off the sibilants at "
                 << juce::String (ride->voiceCostDb, 2) << " dB of voice (predicted): the threshold "
                 << "ridden with the voice's level\n";

        return text;
    }
} // namespace

namespace
{
    /** Which ride was kept, its number of changes and the threshold's range; empty without one. */
    juce::String rideText (const FileReport& report)
    {
        const auto& learned = report.result.learned;

        if (! learned.has_value() || ! learned->outcome.has_value() || learned->outcome->ride.empty())
            return {};

        const auto& searched = *learned->outcome;
        const auto base = valueOf (report.settings, ParameterIDs::threshold);
        auto lowest = 0.0f, highest = 0.0f;

        for (const auto& change : searched.ride)
        {
            lowest = std::min (lowest, change.second);
            highest = std::max (highest, change.second);
        }

        const auto threshold = [base] (float offset)
        { return dB (juce::jlimit (ThresholdSteps::lowestDb, ThresholdSteps::highestDb, base + offset)); };

        return juce::String ("the threshold rides the voice's level ")
               + (searched.ridesSyllables ? "syllable by syllable: " : "phrase by phrase: ")
               + juce::String (searched.ride.size()) + " changes, " + threshold (lowest) + " to "
               + threshold (highest);
    }
} // namespace

std::vector<std::pair<double, float>> rideThresholds (const FileReport& report)
{
    std::vector<std::pair<double, float>> thresholds;
    const auto& learned = report.result.learned;

    if (! learned.has_value() || ! learned->outcome.has_value())
        return thresholds;

    const auto base = valueOf (report.settings, ParameterIDs::threshold);

    for (const auto& [seconds, offset] : learned->outcome->ride)
        thresholds.emplace_back (
            seconds, juce::jlimit (ThresholdSteps::lowestDb, ThresholdSteps::highestDb, base + offset));

    return thresholds;
}

juce::String rideAutomationText (const FileReport& report)
{
    const auto thresholds = rideThresholds (report);

    if (thresholds.empty())
        return {};

    juce::String text;
    text << "# VASH ORN threshold automation for " << report.input.getFileName()
         << ": time from the file's start (s), Threshold (dB)\n";

    for (const auto& [seconds, thresholdDb] : thresholds)
        text << juce::String (seconds, 3) << " " << juce::String (thresholdDb, 1) << "\n";

    return text;
}

juce::StringArray learnedLines (const FileReport& report)
{
    juce::StringArray lines;
    const auto& learned = report.result.learned;

    if (learned.has_value() && learned->outcome.has_value())
        for (const auto& line : juce::StringArray::fromLines (searchSummary (*learned, *learned->outcome)))
            if (line.trim().isNotEmpty())
                lines.add (line.trim().replace ("  ", " "));

    if (const auto ride = rideText (report); ride.isNotEmpty())
        lines.add ("ride: " + ride);

    return lines;
}

juce::String formatSummary (const FileReport& report)
{
    const auto& outcome = report.result;
    const auto& summary = outcome.summary;
    const auto energy =
        summary.energyChange4To10kHzDb.has_value()
            ? (*summary.energyChange4To10kHzDb > 0.0 ? "+" : "") + dB (*summary.energyChange4To10kHzDb)
            : juce::String ("n/a (no input energy in that band)");

    juce::String text;
    text << displayPath (report.input) << " -> " << displayPath (report.output) << "\n"
         << "  duration          " << juce::String (summary.durationSeconds, 2) << " s ("
         << AudioFileFormats::describe (outcome.facts) << ")\n"
         << "  gain reduction    peak " << dB (summary.peakReductionDb) << ", average "
         << dB (summary.averageReductionDb) << "\n"
         << "  reducing > 1 dB   " << juce::String (100.0 * summary.shareAbove1Db, 1) << " % of the time\n"
         << "  4-10 kHz energy   " << energy << "\n";

    if (outcome.inputNote.isNotEmpty())
        text << "  note              " << outcome.inputNote << "\n";

    if (outcome.writtenAsOther.isNotEmpty())
        text << "  written as        " << AudioFileFormats::describe (outcome.written) << ": "
             << outcome.writtenAsOther << "\n";

    if (summary.energyChange0To3kHzDb.has_value())
        text << "  0-3 kHz energy    " << (*summary.energyChange0To3kHzDb > 0.0 ? "+" : "")
             << juce::String (*summary.energyChange0To3kHzDb, 2) << " dB\n";

    const auto& frames = summary.frames;
    const auto seconds = [] (int numFrames) { return juce::String (numFrames * 0.01, 2) + " s"; };

    if (frames.sibilantReductionDb.has_value())
        text << "  sibilants         " << dB (*frames.sibilantReductionDb) << " less (median, 4-12 kHz) over "
             << frames.sibilantFrames << " frames (" << seconds (frames.sibilantFrames) << ")\n";
    else
        text << "  sibilants         none found\n";

    // A render that barely touched the sibilants says so, with what to try.
    if (frames.sibilantReductionDb.has_value() && *frames.sibilantReductionDb < barelyTouchedDb)
        text << "  note              the sibilants lost only "
             << dB (std::max (0.0, *frames.sibilantReductionDb)) << ": next to nothing was de-essed; "
             << (outcome.learned.has_value()
                     ? "the voice's budget held it back (try --ride, --filter-mode Highpass or a larger "
                       "--voice-budget)"
                     : "let the renderer learn the settings (give none, or --auto), or lower --threshold")
             << "\n";

    if (frames.speechReductionP90Db.has_value())
        text << "  voice             90 % of " << frames.farSpeechFrames
             << " frames far from sibilants lose at most "
             << dB (std::max (0.0, *frames.speechReductionP90Db)) << " (4-12 kHz)\n";

    if (frames.speechShareAbove1Db.has_value())
        text << "  voiced > 1 dB     " << juce::String (100.0 * *frames.speechShareAbove1Db, 1)
             << " % of the " << frames.speechFrames << " speech frames\n";

    if (outcome.learned.has_value())
    {
        if (! outcome.learned->values.empty())
            text << "  learned           " << pluginSettingsLine (report.settings) << "\n";

        for (const auto& note : outcome.learned->notes)
            text << "  note              " << note << "\n";

        if (const auto& searched = outcome.learned->outcome; searched.has_value())
        {
            text << searchSummary (*outcome.learned, *searched);

            if (const auto ride = rideText (report); ride.isNotEmpty())
            {
                text << "  ride              " << ride
                     << (report.ride != juce::File()
                             ? ", in " + displayPath (report.ride)
                                   + " (enter them in the host's Threshold automation lane)"
                             : juce::String (" (--save-state writes them beside the state)"))
                     << "\n";

                if (const auto single = outcome.learned->singleSettingDid; single.has_value())
                    text << "  why a ride        one setting would take only " << dB (single->sibilantCutDb)
                         << " off the sibilants at " << juce::String (single->voiceCostDb, 2)
                         << " dB of voice (predicted); riding the threshold comes closer to the "
                            "target (--no-ride keeps one setting)\n";
            }
        }
    }

    if (report.delta != juce::File())
        text << "  delta             " << displayPath (report.delta) << "\n";

    if (report.state != juce::File())
        text << "  saved state       " << displayPath (report.state) << "\n";

    if (report.ardourScript != juce::File())
        text << "  Ardour script     " << displayPath (report.ardourScript)
             << (report.ride != juce::File() ? " (sets VASH ORN on the selected track, and writes the ride "
                                               "into its Threshold lane)"
                                             : " (sets VASH ORN on the selected track)")
             << "\n";

    for (const auto& preset : report.presets)
        text << (preset.hasFileExtension ("vstpreset") ? "  VST3 preset       " : "  LV2 preset        ")
             << displayPath (preset) << "\n";

    for (const auto& note : report.presetNotes)
        text << "  note              " << note << "\n";

    if (report.plot != juce::File())
        text << "  plot              " << displayPath (report.plot) << "\n";

    return text;
}

juce::String formatJsonReport (const std::vector<SettingValue>& settings, const RenderOptions& options,
                               const std::vector<FileReport>& files)
{
    auto* settingsObject = new juce::DynamicObject();
    juce::var settingsVar (settingsObject);

    for (const auto& setting : settings)
    {
        const auto learned = isLearned (setting.id, options);
        settingsObject->setProperty (setting.id, learned ? juce::var ("auto")
                                                 : setting.id == ParameterIDs::filterMode
                                                     ? juce::var (setting.text)
                                                     : juce::var (setting.value));
    }

    if (options.learning.learnThreshold || options.learning.learnAll)
        settingsObject->setProperty ("targetReductionDb", options.learning.targetReductionDb);

    if (options.learning.learnAll)
        settingsObject->setProperty ("voiceBudgetDb", options.learning.voiceBudgetDb);

    settingsObject->setProperty ("blockSize", options.blockSize);

    juce::Array<juce::var> entries;

    for (const auto& file : files)
        entries.add (fileEntry (file));

    auto* root = new juce::DynamicObject();
    juce::var rootVar (root);
    root->setProperty ("tool", "vashorn-render");
    root->setProperty ("jobs", options.jobs);
    root->setProperty ("settings", settingsVar);
    root->setProperty ("files", entries);
    juce::String json;
    writeJson (json, rootVar, 0);
    return json + "\n";
}
