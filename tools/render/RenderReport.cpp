#include "RenderReport.h"

#include <cmath>

namespace
{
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

        entry->setProperty ("format", outcome.facts.formatName);
        entry->setProperty ("sampleRate", outcome.facts.sampleRate);
        entry->setProperty ("channels", outcome.facts.numChannels);
        entry->setProperty ("bitsPerSample", outcome.facts.bitsPerSample);
        entry->setProperty ("floatingPoint", outcome.facts.isFloat);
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

        if (outcome.learned.has_value())
        {
            auto* learned = new juce::DynamicObject();
            juce::var learnedVar (learned);

            for (const auto& [id, value] : outcome.learned->values)
                learned->setProperty (id, value);

            learned->setProperty ("pluginSettings", pluginSettingsLine (report.settings));
            learned->setProperty ("notes", outcome.learned->notes);
            entry->setProperty ("learned", learnedVar);
        }

        if (report.delta != juce::File())
            entry->setProperty ("delta", displayPath (report.delta));

        if (report.state != juce::File())
            entry->setProperty ("savedState", displayPath (report.state));

        entry->setProperty ("processingSeconds", outcome.processingSeconds);
        entry->setProperty ("wallSeconds", outcome.wallSeconds);
        return result;
    }
} // namespace

juce::String displayPath (const juce::File& file)
{
    const auto here = juce::File::getCurrentWorkingDirectory();
    return file.isAChildOf (here) ? file.getRelativePathFrom (here) : file.getFullPathName();
}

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

juce::String describeSettings (const std::vector<SettingValue>& settings, const RenderOptions& options)
{
    juce::StringArray parts;

    for (const auto& setting : settings)
    {
        const auto learned = (setting.id == ParameterIDs::threshold && options.learnThreshold)
                             || (setting.id == ParameterIDs::frequency && options.learnFrequency);
        parts.add (setting.name.toLowerCase() + " " + (learned ? juce::String ("auto") : setting.text));
    }

    auto text = parts.joinIntoString (", ");

    if (options.learnThreshold)
        text << " (learned per file: sibilants to lose " << juce::String (options.targetReductionDb, 1)
             << " dB)";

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
         << FileRenderer::describe (outcome.facts) << ")\n"
         << "  gain reduction    peak " << dB (summary.peakReductionDb) << ", average "
         << dB (summary.averageReductionDb) << "\n"
         << "  reducing > 1 dB   " << juce::String (100.0 * summary.shareAbove1Db, 1) << " % of the time\n"
         << "  4-10 kHz energy   " << energy << "\n";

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

    if (frames.speechReductionP90Db.has_value())
        text << "  voice             90 % of " << frames.farSpeechFrames
             << " frames far from sibilants lose at most "
             << dB (std::max (0.0, *frames.speechReductionP90Db)) << " (4-12 kHz)\n";

    if (outcome.learned.has_value())
    {
        if (! outcome.learned->values.empty())
            text << "  learned           " << pluginSettingsLine (report.settings) << "\n";

        for (const auto& note : outcome.learned->notes)
            text << "  note              " << note << "\n";
    }

    if (report.delta != juce::File())
        text << "  delta             " << displayPath (report.delta) << "\n";

    if (report.state != juce::File())
        text << "  saved state       " << displayPath (report.state) << "\n";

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
        const auto learned = (setting.id == ParameterIDs::threshold && options.learnThreshold)
                             || (setting.id == ParameterIDs::frequency && options.learnFrequency);
        settingsObject->setProperty (setting.id, learned ? juce::var ("auto")
                                                 : setting.id == ParameterIDs::filterMode
                                                     ? juce::var (setting.text)
                                                     : juce::var (setting.value));
    }

    if (options.learnThreshold)
        settingsObject->setProperty ("targetReductionDb", options.targetReductionDb);

    settingsObject->setProperty ("blockSize", options.blockSize);

    juce::Array<juce::var> entries;

    for (const auto& file : files)
        entries.add (fileEntry (file));

    auto* root = new juce::DynamicObject();
    juce::var rootVar (root);
    root->setProperty ("tool", "vashorn-render");
    root->setProperty ("settings", settingsVar);
    root->setProperty ("files", entries);
    juce::String json;
    writeJson (json, rootVar, 0);
    return json + "\n";
}
