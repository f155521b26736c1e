/*
 * Builds the report as a tree of juce::var objects, then prints the tree with its own writer.
 * formatJsonReport fills the settings object, calls fileEntry for each result and hands the
 * finished root to writeJson, which recurses through objects and arrays and sends numbers to
 * jsonNumber. fileEntry draws on settingValues, framesJson and tradeJson for its nested parts.
 * Keys are printed in the order they were first set, so moving a setProperty call reorders the
 * report. An optional figure without a value is mostly kept as a null, while an optional file or
 * section is left out with its key.
 */
#include "JsonReport.h"

#include "DisplayPath.h"
#include "PlainVerdict.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Shares its three keys with framesJson, so a predicted trade and a measured one can be
    // compared key by key. The speech share is a fraction and is written as a percentage: 0.05
    // becomes 5.
    juce::var tradeJson (const VoiceTrade& trade)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("sibilantMedianReductionDb", trade.sibilantCutDb);
        object->setProperty ("speechP90ReductionDb", trade.voiceCostDb);
        object->setProperty ("speechPercentAbove1Db", 100.0 * trade.touchedSpeechShare);
        return juce::var (object);
    }

    /** A learned or saved setting's values by parameter ID, each as the report's settings spell it:
        a number, and the filter mode by its name ("Bandpass"). */
    juce::var settingValues (const SettingOverrides& values)
    {
        auto* object = new juce::DynamicObject();
        // The var takes its reference before the object is filled, so the object is owned from
        // here on and is freed with the last var that holds it.
        juce::var objectVar (object);
        // A whole processor is built to reach the filter mode's parameter, which knows the modes'
        // names. Each call builds its own, so a learned file that also has a saved setting builds
        // two.
        VASHORNAudioProcessor processor;

        for (const auto& [id, value] : values)
        {
            if (id == ParameterIDs::filterMode)
            {
                auto* parameter = processor.parameters.getParameter (id);
                // getText expects the parameter's normalised position from 0 to 1, while the
                // overrides hold the plain value, so the value is converted first; passed as it
                // is, it could name another mode.
                object->setProperty (id, parameter->getText (parameter->convertTo0to1 (value), 0));
            }
            else
            {
                object->setProperty (id, value);
            }
        }

        return objectVar;
    }

    // The measured counterpart of tradeJson. All three keys are set even when a figure has no
    // value: the empty var is printed as null, so a reader of the report can tell "not measured"
    // from 0.
    juce::var framesJson (const SpeechFrames::Figures& frames)
    {
        const auto optionalNumber = [] (const std::optional<double>& value)
        { return value.has_value() ? juce::var (*value) : juce::var(); };
        auto* object = new juce::DynamicObject();
        object->setProperty ("sibilantMedianReductionDb", optionalNumber (frames.sibilantReductionDb));
        object->setProperty ("speechP90ReductionDb", optionalNumber (frames.speechReductionP90Db));
        object->setProperty ("speechPercentAbove1Db", frames.speechShareAbove1Db.has_value()
                                                          ? juce::var (100.0 * *frames.speechShareAbove1Db)
                                                          : juce::var());
        return juce::var (object);
    }

    /** A number with at most three decimals and no trailing zeros, as JSON: 68.564, 48000, -4.2. */
    juce::String jsonNumber (double value)
    {
        // JSON has no spelling for infinity or NaN, and writing either as text would make the
        // whole report unparsable.
        if (! std::isfinite (value))
            return "null";

        // Three fixed decimals, then the padding goes: 48000 becomes "48000.000", loses its zeros
        // and then its point, and ends as "48000". The zeros have to go before the point, and the
        // check for a point keeps a text without one from losing zeros that count, as "100" would.
        auto text = juce::String (value, 3);

        if (text.containsChar ('.'))
            text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

        // A tiny negative value rounds to a signed zero: -0.0001 gives "-0.000", which is trimmed
        // to "-0" and written as "0".
        return text == "-0" ? "0" : text;
    }

    /** JSON text of a value; the framework's own writer prints doubles with 17 significant digits,
        which makes 68.564 read 68.56399999999999. */
    void writeJson (juce::String& out, const juce::var& value, int indent)
    {
        // `indent` is the depth of the line the value starts on: its members go two spaces deeper,
        // and its closing bracket returns to that depth. The caller has already written whatever
        // stands before the value on its line.
        const auto newLine = "\n" + juce::String::repeatedString (" ", indent + 2);
        const auto closingLine = "\n" + juce::String::repeatedString (" ", indent);

        // The branches go by the var's type. One that holds nothing matches none of them and
        // reaches the last branch, which is how an absent figure becomes null.
        if (auto* object = value.getDynamicObject())
        {
            out << "{";
            auto first = true;

            for (const auto& property : object->getProperties())
            {
                // The comma goes in front of each member but the first, so none trails after the
                // last one, which JSON forbids. Names are quoted and escaped by the framework's
                // writer.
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
            // Integers take the same way through double, which is exact up to 2^53, and come out
            // without a point: 2 is written "2".
            out << jsonNumber (static_cast<double> (value));
        }
        else if (value.isBool())
        {
            out << (static_cast<bool> (value) ? "true" : "false");
        }
        else if (value.isString())
        {
            // For a string the framework's writer is used as it is, since it adds the quotes and
            // the escapes; paths with backslashes depend on that.
            out << juce::JSON::toString (value);
        }
        else
        {
            out << "null";
        }
    }

    // One input's entry. A failed input's entry ends after its path and the error, so readers have
    // to look for "error" before they expect an output or figures.
    juce::var fileEntry (const RenderResult& result)
    {
        auto* entry = new juce::DynamicObject();
        juce::var entryVar (entry);
        const auto& outcome = result;
        entry->setProperty ("input", displayPath (result.input));

        if (! outcome.succeeded())
        {
            entry->setProperty ("error", outcome.error.message);
            return entryVar;
        }

        const auto& summary = outcome.summary;
        entry->setProperty ("output", displayPath (result.output));

        if (result.plot != juce::File())
            entry->setProperty ("plot", displayPath (result.plot));

        // The file written (the input itself for --compare): its format, codec, and bit depth or
        // bit rate.
        const auto& file = outcome.written.formatName.isNotEmpty() ? outcome.written : outcome.facts;
        entry->setProperty ("format", file.formatName);
        entry->setProperty ("codec", file.codec);
        entry->setProperty ("sampleRate", file.sampleRate);
        entry->setProperty ("channels", file.numChannels);

        // Bit depth is reported for lossless files and bit rate for the others, where it is known:
        // 127600 bits per second is written as 128. A lossy file whose rate is 0 gets neither key.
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
        const auto verdict = plainVerdict (result);
        entry->setProperty ("verdict", verdict.headline);

        if (verdict.inHost.isNotEmpty())
            entry->setProperty ("inHost", verdict.inHost);

        // Both keys appear just for a file that was left as it came, so their absence means that
        // it was processed or compared, not that the samples differ.
        if (result.leftAsItCame)
        {
            entry->setProperty ("leftAsItCame", true);
            entry->setProperty ("sameSamples", result.sameSamples);
        }

        entry->setProperty ("durationSeconds", summary.durationSeconds);

        // Another tool's output publishes no gain reduction of ours: only its frames are measured.
        if (! result.comparison)
        {
            // The share is a fraction from the summary and is written as a percentage, as the
            // speech share is further down.
            entry->setProperty ("peakReductionDb", summary.peakReductionDb);
            entry->setProperty ("averageReductionDb", summary.averageReductionDb);
            entry->setProperty ("percentOfTimeAbove1Db", (100.0 * summary.shareAbove1Db));
        }
        entry->setProperty ("energyChange4To10kHzDb", summary.energyChange4To10kHzDb.has_value()
                                                          ? juce::var (*summary.energyChange4To10kHzDb)
                                                          : juce::var());
        const auto optionalNumber = [] (const std::optional<double>& value)
        { return value.has_value() ? juce::var (*value) : juce::var(); };
        const auto& frames = summary.frames;
        entry->setProperty ("energyChange0To3kHzDb", optionalNumber (summary.energyChange0To3kHzDb));
        // The frame counts are written for a comparison too. They show how much material the
        // medians and percentiles below rest on, and explain a null among them when a count is 0.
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

            // Held in a local because the loop below walks the properties inside it. Calling
            // settingValues in the loop's own header would free the object before the first step.
            const auto values = settingValues (outcome.learned->values);

            // The learned values are copied straight into "learned", so the parameter IDs stand
            // beside keys such as "notes" and "tradeOff". A parameter ID equal to one of those
            // keys would be overwritten by it.
            for (const auto& property : values.getDynamicObject()->getProperties())
                learned->setProperty (property.name, property.value);

            learned->setProperty ("pluginSettings", pluginSettingsLine (result.settings));

            // What a host is given for a ridden file, and what it did rendered alone.
            if (const auto& saved = result.savedSetting; saved.has_value())
            {
                // Built like the learned values but kept in an object of its own, since it has the
                // same parameter IDs with other values.
                auto savedVar = settingValues (saved->overrides);
                savedVar.getDynamicObject()->setProperty ("pluginSettings",
                                                          pluginSettingsLine (saved->settings));
                savedVar.getDynamicObject()->setProperty ("renderedAlone", framesJson (saved->frames));
                learned->setProperty ("savedSetting", savedVar);
            }
            learned->setProperty ("notes", outcome.learned->notes);

            if (const auto& searched = outcome.learned->outcome; searched.has_value())
            {
                // Reached means the rendered file's own figures met the target within the budget.
                learned->setProperty ("targetReached", searched->targetReached
                                                           && outcome.learned->renderMetTarget
                                                           && outcome.learned->renderMetBudget);
                // The render's own result, independent of the search. A search that expected to
                // reach the target, with a render that missed it, gives predictedTargetReached
                // true and targetReached false.
                learned->setProperty ("withinBudget", outcome.learned->renderMetBudget);
                learned->setProperty ("predictedTargetReached", searched->targetReached);
                learned->setProperty ("predicted", tradeJson (searched->predicted));

                // The two keys come as a pair: the number of corrections is written when there is
                // an earlier threshold to set against the learned one.
                if (const auto before = outcome.learned->thresholdBeforeCorrection; before.has_value())
                {
                    learned->setProperty ("thresholdBeforeCorrection", *before);
                    learned->setProperty ("corrections", outcome.learned->corrections);
                }

                juce::Array<juce::var> rows;

                // Each row is a predicted trade with two more keys: the voice cost limit it was
                // found under and the settings that give it. The rows keep the order of the
                // search's table.
                for (const auto& row : searched->tradeOff)
                {
                    auto rowVar = tradeJson (row.predicted);
                    rowVar.getDynamicObject()->setProperty ("voiceCostLimitDb", row.voiceCostLimitDb);
                    rowVar.getDynamicObject()->setProperty ("settings", pluginSettingsLine (row.setting));
                    rows.add (rowVar);
                }

                learned->setProperty ("tradeOff", rows);

                if (const auto ride = outcome.learned->rideWouldDo; ride.has_value())
                    learned->setProperty ("rideWouldDo", tradeJson (*ride));

                // An empty ride means one setting for the whole file, and the three ride keys are
                // then left out.
                if (! searched->ride.empty())
                {
                    learned->setProperty ("ride", searched->ridesSyllables ? "syllables" : "phrases");
                    learned->setProperty ("rideChanges", static_cast<int> (searched->ride.size()));
                    // The reason is derived, not stored: a recorded result for a single setting
                    // means that one was tried and fell short; without it the ride is put down to
                    // the option.
                    learned->setProperty ("rideBecause", outcome.learned->singleSettingDid.has_value()
                                                             ? "one setting falls short"
                                                             : "asked for with --ride");
                }

                if (const auto single = outcome.learned->singleSettingDid; single.has_value())
                    learned->setProperty ("singleSettingWouldDo", tradeJson (*single));
            }
            entry->setProperty ("learned", learnedVar);
        }

        // A default-constructed juce::File stands for "not written", here and for the three files
        // after it, and its key is then left out instead of being written as an empty path.
        if (result.delta != juce::File())
            entry->setProperty ("delta", displayPath (result.delta));

        if (result.state != juce::File())
            entry->setProperty ("savedState", displayPath (result.state));

        if (result.rideAutomation != juce::File())
            entry->setProperty ("rideAutomation", displayPath (result.rideAutomation));

        if (result.ardourScript != juce::File())
            entry->setProperty ("ardourScript", displayPath (result.ardourScript));

        if (! result.presets.isEmpty())
        {
            juce::Array<juce::var> presets;

            for (const auto& preset : result.presets)
                presets.add (displayPath (preset));

            entry->setProperty ("presets", presets);
        }

        entry->setProperty ("processingSeconds", outcome.processingSeconds);
        entry->setProperty ("wallSeconds", outcome.wallSeconds);
        return entryVar;
    }
} // namespace

// The settings are read from `given`, the batch's request, and not from the results, so values
// learned per file appear in the files' entries. With no files at all, all_of is true of the empty
// list and "settings" is left out, as it is when each file is a comparison.
juce::String formatJsonReport (const juce::String& tool, int jobs, const RenderSettings& given,
                               const std::vector<RenderResult>& files)
{
    const auto settings = settingsFor (given);
    auto* settingsObject = new juce::DynamicObject();
    juce::var settingsVar (settingsObject);

    for (const auto& setting : settings)
    {
        // Learned is tested first, so a learned filter mode is written as "auto" too. Otherwise
        // the filter mode is written by its text and the other settings by their numbers, as
        // settingValues does for learned ones.
        const auto learned = isLearned (setting.id, given);
        settingsObject->setProperty (setting.id, learned ? juce::var ("auto")
                                                 : setting.id == ParameterIDs::filterMode
                                                     ? juce::var (setting.text)
                                                     : juce::var (setting.value));
    }

    // The target matters when the threshold or everything is learned, the voice budget below just
    // when everything is; a batch that learns neither carries neither key.
    if (given.learning.learnThreshold || given.learning.learnAll)
        settingsObject->setProperty ("targetReductionDb", given.learning.targetReductionDb);

    if (given.learning.learnAll)
        settingsObject->setProperty ("voiceBudgetDb", given.learning.voiceBudgetDb);

    settingsObject->setProperty ("blockSize", given.blockSize);

    juce::Array<juce::var> entries;

    for (const auto& file : files)
        entries.add (fileEntry (file));

    auto* root = new juce::DynamicObject();
    juce::var rootVar (root);
    root->setProperty ("tool", tool);
    root->setProperty ("jobs", jobs);

    // Measurements of other tools' outputs were made with none of these settings.
    if (! std::all_of (files.begin(), files.end(), [] (const RenderResult& file) { return file.comparison; }))
        root->setProperty ("settings", settingsVar);

    root->setProperty ("files", entries);
    juce::String json;
    // The root starts at depth 0, so its keys are indented by two spaces. The newline added after
    // it ends the text's last line.
    writeJson (json, rootVar, 0);
    return json + "\n";
}
