#include "RenderOptions.h"

#include "AudioFileFormats.h"
#include "Presets.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
    /** The options that set one parameter each, with the unit their value is given in. */
    struct ParameterOption
    {
        const char* flag;
        const char* parameterId;
        const char* valueName;
    };

    const ParameterOption parameterOptions[] = {
        { "--threshold", ParameterIDs::threshold, "DB" },
        { "--frequency", ParameterIDs::frequency, "HZ" },
        { "--attack", ParameterIDs::attack, "MS" },
        { "--release", ParameterIDs::release, "MS" },
        { "--ratio", ParameterIDs::ratio, "R" },
        { "--filter-mode", ParameterIDs::filterMode, "MODE" },
    };

    // --jobs: at most this many inputs at once.
    constexpr int maximumJobs = 256;

    /** Inputs at once without --jobs: one per core. */
    int defaultJobs()
    {
        return juce::jlimit (1, maximumJobs, juce::SystemStats::getNumCpus());
    }

    // Host-typical block sizes lie between these, in frames.
    constexpr int minimumBlockSize = 16;
    constexpr int maximumBlockSize = 8192;

    juce::RangedAudioParameter& parameterFor (VASHORNAudioProcessor& processor, const char* id)
    {
        auto* parameter = processor.parameters.getParameter (id);
        jassert (parameter != nullptr);
        return *parameter;
    }

    /** A whole decimal number with nothing after it, or nothing. */
    std::optional<double> parseNumber (const juce::String& text)
    {
        const auto utf8 = text.trim().toStdString();

        if (utf8.empty())
            return {};

        char* end = nullptr;
        const auto value = std::strtod (utf8.c_str(), &end);

        if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
            return {};

        return value;
    }

    juce::String presetNames()
    {
        juce::StringArray names;

        for (const auto& preset : presets)
            names.add (juce::String (preset.name.data(), preset.name.size()));

        return names.joinIntoString (", ");
    }

    /** Reads a parameter option's value in the parameter's own units and range. */
    std::optional<float> parseParameterValue (VASHORNAudioProcessor& reference, const ParameterOption& option,
                                              const juce::String& text, juce::String& error)
    {
        auto& parameter = parameterFor (reference, option.parameterId);

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
        {
            for (auto i = 0; i < choice->choices.size(); ++i)
                if (choice->choices[i].equalsIgnoreCase (text.trim()))
                    return static_cast<float> (i);

            error = juce::String (option.flag) + " " + text.quoted()
                    + " is not one of the allowed values: " + choice->choices.joinIntoString (", ");
            return {};
        }

        const auto& range = parameter.getNormalisableRange();
        const auto allowed = "allowed: " + parameter.getText (0.0f, 0) + " to " + parameter.getText (1.0f, 0);
        const auto number = parseNumber (text);

        if (! number.has_value())
        {
            error = juce::String (option.flag) + " " + text.quoted() + " is not a number; " + allowed;
            return {};
        }

        // The range ends are floats: 0.1 ms is stored as 0.100000001 and would refuse the "0.1"
        // the message offers, so the value is compared as the float the parameter will hold.
        const auto value = static_cast<float> (*number);

        if (value < range.start || value > range.end)
        {
            error = juce::String (option.flag) + " " + text + " is out of range; " + allowed;
            return {};
        }

        return value;
    }

    /** A saved state block as getStateInformation writes it, or its XML text on its own. */
    std::optional<juce::MemoryBlock> readStateFile (const juce::File& file, VASHORNAudioProcessor& reference,
                                                    juce::String& error)
    {
        juce::MemoryBlock block;

        if (! file.existsAsFile() || ! file.loadFileAsData (block))
        {
            error = "--state: cannot read " + file.getFullPathName();
            return {};
        }

        const auto stateType = reference.parameters.state.getType().toString();

        if (auto xml =
                juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize())))
            if (xml->hasTagName (stateType))
                return block;

        if (auto xml = juce::parseXML (block.toString()))
        {
            if (xml->hasTagName (stateType))
            {
                juce::MemoryBlock wrapped;
                juce::AudioProcessor::copyXmlToBinary (*xml, wrapped);
                return wrapped;
            }
        }

        error = "--state: " + file.getFullPathName() + " is not a saved VASH ORN state";
        return {};
    }

    juce::File fileFromArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    /** Walks the arguments; an option's value is the next argument, or follows '=' in the same one. */
    class ArgumentReader
    {
    public:
        explicit ArgumentReader (const juce::StringArray& argsToRead) : args (argsToRead) {}

        bool hasMore() const { return index < args.size(); }

        juce::String next() { return args[index++]; }

        /** The value of `flag`, taken from `inlineValue` or the next argument. */
        std::optional<juce::String> valueFor (const juce::String& flag,
                                              const std::optional<juce::String>& inlineValue,
                                              juce::String& error)
        {
            if (inlineValue.has_value())
                return inlineValue;

            if (hasMore())
                return next();

            error = flag + " needs a value";
            return {};
        }

    private:
        const juce::StringArray& args;
        int index = 0;
    };

    const ParameterOption* findParameterOption (const juce::String& flag)
    {
        for (const auto& option : parameterOptions)
            if (flag == option.flag)
                return &option;

        return nullptr;
    }

    bool parseOption (const juce::String& flag, const std::optional<juce::String>& inlineValue,
                      ArgumentReader& reader, VASHORNAudioProcessor& reference, RenderOptions& options,
                      juce::String& error)
    {
        const auto takesValue = [&]() { return reader.valueFor (flag, inlineValue, error); };
        const auto isSwitch =
            flag == "-h" || flag == "--help" || flag == "-q" || flag == "--quiet" || flag == "--version";

        if (isSwitch && inlineValue.has_value())
        {
            error = flag + " takes no value";
            return false;
        }

        if (flag == "-h" || flag == "--help")
        {
            options.helpRequested = true;
            return true;
        }

        if (flag == "--version")
        {
            options.versionRequested = true;
            return true;
        }

        if (flag == "--install-presets")
        {
            options.installPresets = true;
            return true;
        }

        if (flag == "--defaults")
        {
            options.useDefaults = true;
            return true;
        }

        if (flag == "-q" || flag == "--quiet")
        {
            options.quiet = true;
            return true;
        }

        if (flag == "--auto" || flag == "--ride" || flag == "--no-ride")
        {
            if (inlineValue.has_value())
            {
                error = flag + " takes no value";
                return false;
            }

            (flag == "--auto" ? options.learnAll : flag == "--ride" ? options.ride : options.noRide) = true;
            return true;
        }

        if (auto* option = findParameterOption (flag))
        {
            const auto text = takesValue();
            if (! text.has_value())
                return false;

            const auto id = juce::String (option->parameterId);
            const auto learnable = id == ParameterIDs::threshold || id == ParameterIDs::frequency;
            auto& learn = id == ParameterIDs::threshold ? options.learnThreshold : options.learnFrequency;

            // A later setting of the same parameter wins, "auto" or a value.
            options.parameterValues.erase (
                std::remove_if (options.parameterValues.begin(), options.parameterValues.end(),
                                [&id] (const auto& entry) { return entry.first == id; }),
                options.parameterValues.end());

            if (learnable && text->trim().equalsIgnoreCase ("auto"))
            {
                learn = true;
                return true;
            }

            if (learnable)
                learn = false;

            if (id == ParameterIDs::filterMode)
            {
                options.learnFilterMode = text->trim().equalsIgnoreCase ("auto");

                if (options.learnFilterMode)
                    return true;
            }

            const auto value = parseParameterValue (reference, *option, *text, error);
            if (! value.has_value())
                return false;

            options.parameterValues.emplace_back (option->parameterId, *value);
            return true;
        }

        if (flag == "--preset")
        {
            const auto text = takesValue();
            if (! text.has_value())
                return false;

            options.presetIndex = findPreset (text->toStdString());

            if (options.presetIndex < 0)
                error = "--preset " + text->quoted() + " is not a preset; allowed: " + presetNames();

            return options.presetIndex >= 0;
        }

        if (flag == "--state")
        {
            const auto text = takesValue();
            if (! text.has_value())
                return false;

            const auto state = readStateFile (fileFromArgument (*text), reference, error);
            if (! state.has_value())
                return false;

            options.state = *state;
            return true;
        }

        if (flag == "--target-reduction")
        {
            const auto text = takesValue();
            if (! text.has_value())
                return false;

            const auto number = parseNumber (*text);

            if (! number.has_value() || static_cast<float> (*number) < minimumTargetReductionDb
                || static_cast<float> (*number) > maximumTargetReductionDb)
            {
                error = "--target-reduction " + text->quoted()
                        + " is not allowed; allowed: " + juce::String (minimumTargetReductionDb, 1) + " to "
                        + juce::String (maximumTargetReductionDb, 1) + " dB";
                return false;
            }

            options.targetReductionDb = static_cast<float> (*number);
            options.targetGiven = true;
            return true;
        }

        if (flag == "--voice-budget")
        {
            const auto text = takesValue();
            if (! text.has_value())
                return false;

            const auto number = parseNumber (*text);

            if (! number.has_value() || static_cast<float> (*number) < minimumVoiceBudgetDb
                || static_cast<float> (*number) > maximumVoiceBudgetDb)
            {
                error = "--voice-budget " + text->quoted()
                        + " is not allowed; allowed: " + juce::String (minimumVoiceBudgetDb, 1) + " to "
                        + juce::String (maximumVoiceBudgetDb, 1) + " dB";
                return false;
            }

            options.voiceBudgetDb = static_cast<float> (*number);
            options.budgetGiven = true;
            return true;
        }

        if (flag == "--jobs" || flag == "-j")
        {
            const auto text = takesValue();
            if (! text.has_value())
                return false;

            const auto number = parseNumber (*text);

            if (! number.has_value() || *number != std::floor (*number) || *number < 1
                || *number > maximumJobs)
            {
                error = flag + " " + text->quoted() + " is not allowed; allowed: whole numbers from 1 to "
                        + juce::String (maximumJobs);
                return false;
            }

            options.jobs = static_cast<int> (*number);
            return true;
        }

        if (flag == "--block-size")
        {
            const auto text = takesValue();
            if (! text.has_value())
                return false;

            const auto number = parseNumber (*text);

            if (! number.has_value() || *number != std::floor (*number) || *number < minimumBlockSize
                || *number > maximumBlockSize)
            {
                error = "--block-size " + text->quoted() + " is not allowed; allowed: whole numbers from "
                        + juce::String (minimumBlockSize) + " to " + juce::String (maximumBlockSize);
                return false;
            }

            options.blockSize = static_cast<int> (*number);
            return true;
        }

        if (flag == "-o" || flag == "--output" || flag == "--report" || flag == "--plot" || flag == "--delta"
            || flag == "--save-state" || flag == "--save-preset" || flag == "--compare")
        {
            const auto text = takesValue();
            if (! text.has_value())
                return false;

            if (text->isEmpty())
            {
                error = flag + " needs a file name";
                return false;
            }

            const auto file = fileFromArgument (*text);

            if (flag == "--report")
                options.reportFile = file;
            else if (flag == "--plot")
                options.plotFile = file;
            else if (flag == "--delta")
                options.deltaFile = file;
            else if (flag == "--save-state")
                options.saveStateFile = file;
            else if (flag == "--save-preset")
                options.presetFolder = file;
            else if (flag == "--compare")
                options.compareFile = file;
            else
            {
                options.output = file;
                options.outputIsFolder =
                    text->endsWithChar ('/') || text->endsWithChar (juce::File::getSeparatorChar());
            }

            if (flag == "--plot" && ! file.hasFileExtension ("png"))
            {
                error = "--plot " + text->quoted() + " must name a .png file";
                return false;
            }

            return true;
        }

        error = "unknown option " + flag + " (see --help)";
        return false;
    }
} // namespace

ParsedCommandLine parseCommandLine (const juce::StringArray& args, VASHORNAudioProcessor& reference)
{
    RenderOptions options;
    options.jobs = defaultJobs();
    juce::String error;
    ArgumentReader reader (args);
    auto optionsEnded = false;

    while (reader.hasMore())
    {
        const auto arg = reader.next();

        if (optionsEnded || ! arg.startsWith ("-") || arg == "-")
        {
            options.inputs.add (fileFromArgument (arg));
            continue;
        }

        if (arg == "--")
        {
            optionsEnded = true;
            continue;
        }

        // "--threshold=-40" is read like "--threshold -40".
        const auto equals = arg.startsWith ("--") ? arg.indexOfChar ('=') : -1;
        const auto flag = equals > 0 ? arg.substring (0, equals) : arg;
        const auto inlineValue = equals > 0 ? std::optional<juce::String> (arg.substring (equals + 1))
                                            : std::optional<juce::String>();

        if (! parseOption (flag, inlineValue, reader, reference, options, error))
            return { {}, error };
    }

    if (options.helpRequested || options.versionRequested)
        return { options, {} };

    if (options.inputs.isEmpty())
        return { {}, "no input file given (see --help)" };

    const auto learnsSomething = options.learnAll || options.learnThreshold || options.learnFrequency;
    const auto givesSettings = ! options.parameterValues.empty() || options.presetIndex >= 0
                               || ! options.state.isEmpty() || learnsSomething || options.learnFilterMode;

    if (options.useDefaults && learnsSomething)
        return {
            {}, "--defaults renders at the plug-in's defaults, and cannot go with --auto or \"auto\" settings"
        };

    // With no setting, preset or state, every setting is learned from the recording: what a user
    // with a recording to fix wants, unless --defaults asks for the plug-in's defaults.
    if (! givesSettings && ! options.useDefaults && options.compareFile == juce::File())
        options.learnAll = options.learnedByDefault = true;

    if (options.targetGiven && ! (options.learnAll || options.learnThreshold))
        return { {}, "--target-reduction needs learning: --auto, --threshold auto, or no settings at all" };

    if (options.budgetGiven && ! options.learnAll)
        return { {},
                 "--voice-budget needs --auto (or no settings at all, so that every setting is learned)" };

    if (options.learnFilterMode && ! options.learnAll)
        return { {}, "--filter-mode auto needs --auto" };

    if (options.ride && ! options.learnAll)
        return { {}, "--ride needs --auto" };

    if (options.noRide && ! options.learnAll)
        return { {}, "--no-ride needs --auto" };

    if (options.ride && options.noRide)
        return { {}, "--ride and --no-ride ask for opposite things: give one" };

    if (options.compareFile != juce::File())
    {
        if (options.inputs.size() != 1 || options.output != juce::File() || options.deltaFile != juce::File()
            || options.saveStateFile != juce::File() || options.presetFolder != juce::File()
            || options.installPresets || options.learnAll || options.learnThreshold || options.learnFrequency)
            return { {},
                     "--compare takes one input and renders nothing: no -o, --delta, --save-state, "
                     "--save-preset, --install-presets or auto" };

        return { options, {} };
    }

    if (options.output == juce::File())
        return { {}, "no output given: use -o OUT_FOLDER, or -o OUT_FILE with one input" };

    if (AudioFileFormats::namesUnwritableAudio (options.output))
        return { {},
                 "-o " + options.output.getFileName().quoted() + ": vashorn-render cannot write "
                     + options.output.getFileExtension().substring (1).toUpperCase() + " files; it writes "
                     + AudioFileFormats::writableFormatsText() };

    // One input and an output named like an audio file it writes: that file. Anything else is a
    // folder.
    options.outputIsFolder = options.outputIsFolder || options.output.isDirectory()
                             || options.inputs.size() > 1
                             || ! AudioFileFormats::namesWritableAudio (options.output);
    return { options, {} };
}

void applySettings (VASHORNAudioProcessor& processor, const RenderOptions& options)
{
    const auto setRealValue = [&processor] (const juce::String& id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };

    if (! options.state.isEmpty())
        processor.setStateInformation (options.state.getData(), static_cast<int> (options.state.getSize()));

    if (options.presetIndex >= 0)
    {
        const auto& preset = presets[static_cast<size_t> (options.presetIndex)];
        setRealValue (ParameterIDs::frequency, preset.frequencyHz);
        setRealValue (ParameterIDs::threshold, preset.thresholdDb);
    }

    for (const auto& [id, value] : options.parameterValues)
        setRealValue (id, value);
}

void applySettings (VASHORNAudioProcessor& processor, const RenderOptions& options,
                    const SettingOverrides& overrides)
{
    applySettings (processor, options);
    applyOverrides (processor, overrides);
}

LearningOptions learningOptionsFor (const RenderOptions& options)
{
    LearningOptions learning;
    learning.learnThreshold = options.learnThreshold;
    learning.learnFrequency = options.learnFrequency;
    learning.learnAll = options.learnAll;
    learning.learnFilterMode = options.learnFilterMode;
    learning.ride = options.ride;
    learning.noRide = options.noRide;
    learning.targetReductionDb = options.targetReductionDb;
    learning.voiceBudgetDb = options.voiceBudgetDb;
    learning.blockSize = options.blockSize;
    learning.givenValues = options.parameterValues;
    learning.applyGivenSettings = [&options] (VASHORNAudioProcessor& processor)
    { applySettings (processor, options); };
    return learning;
}

juce::File perInputFile (const juce::File& named, const RenderOptions& options, const juce::File& input,
                         const juce::String& extension)
{
    const auto ext = extension.isNotEmpty() ? extension : named.getFileExtension();

    if (named == juce::File() || options.inputs.size() == 1)
        return named == juce::File() ? named : named.withFileExtension (ext);

    // Several inputs: plot.png becomes plot-<input name>.png for each.
    return named.getSiblingFile (named.getFileNameWithoutExtension() + "-"
                                 + input.getFileNameWithoutExtension() + ext);
}

namespace
{
    /** Where --install-presets puts the presets, as the usage text names them. */
    juce::String installedPresetFolders()
    {
#if JUCE_WINDOWS
        return "Documents\\VST3 Presets";
#elif JUCE_MAC
        return "~/Library/Audio/Presets";
#else
        return "~/.vst3/presets, ~/.lv2";
#endif
    }
} // namespace

juce::String usageText (VASHORNAudioProcessor& reference)
{
    juce::String text;
    text << "usage: vashorn-render [options] IN... -o OUT_FOLDER\n"
         << "       vashorn-render [options] IN -o OUT_FILE\n\n"
         << "De-esses WAV, AIFF, FLAC, MP3 and Ogg Vorbis files with the VASH ORN processor. With no\n"
         << "setting, preset or state given, it learns every setting from each recording (as --auto).\n"
         << "WAV, AIFF and FLAC come out in the format, sample rate and bit depth they came in; MP3 and\n"
         << "Ogg Vorbis, which lose some of the sound, as 24-bit FLAC (or WAV or AIFF, when -o names\n"
         << "one). Inputs are never overwritten.\n\n"
         << "settings (applied in this order: --state, --preset, then the single settings):\n";

    for (const auto& option : parameterOptions)
    {
        auto& parameter = parameterFor (reference, option.parameterId);
        const auto allowed =
            dynamic_cast<juce::AudioParameterChoice*> (&parameter) != nullptr
                ? dynamic_cast<juce::AudioParameterChoice&> (parameter).choices.joinIntoString (" or ")
                : parameter.getText (0.0f, 0) + " to " + parameter.getText (1.0f, 0);
        const auto defaultText = parameter.getText (parameter.getDefaultValue(), 0);
        text << "  " << (juce::String (option.flag) + " " + option.valueName).paddedRight (' ', 22) << allowed
             << " (default " << defaultText << ")\n";
    }

    text << "  " << juce::String ("--auto").paddedRight (' ', 22)
         << "learn every setting from each recording (those given stay):\n"
         << juce::String().paddedRight (' ', 24)
         << "its sibilants lose the target at the least cost to the voice\n"
         << "  " << juce::String ("--filter-mode auto").paddedRight (' ', 22)
         << "with --auto: learn the mode too\n"
         << "  " << juce::String ("--ride").paddedRight (' ', 22)
         << "with --auto: ride the threshold with the voice's level, phrase by\n"
         << juce::String().paddedRight (' ', 24)
         << "phrase or syllable by syllable, on every recording (without it,\n"
         << juce::String().paddedRight (' ', 24)
         << "only where one setting falls short; with --save-state, the\n"
         << juce::String().paddedRight (' ', 24) << "automation is written beside it)\n"
         << "  " << juce::String ("--no-ride").paddedRight (' ', 22)
         << "with --auto: one setting for the whole recording, never a ride\n"
         << "  " << juce::String ("--voice-budget DB").paddedRight (' ', 22)
         << "with --auto: the most the voice far from sibilants may lose\n"
         << juce::String().paddedRight (' ', 24) << "(90th percentile, 4-12 kHz), "
         << juce::String (minimumVoiceBudgetDb, 1) << " to " << juce::String (maximumVoiceBudgetDb, 0)
         << " dB (default 0.5)\n";
    text << "  " << juce::String ("--threshold auto").paddedRight (' ', 22)
         << "learn the threshold from each recording: its sibilants lose\n"
         << juce::String().paddedRight (' ', 24) << "the target reduction while the voice stays below it\n"
         << "  " << juce::String ("--frequency auto").paddedRight (' ', 22)
         << "learn the crossover from where each recording's sibilants lie\n"
         << "  " << juce::String ("--target-reduction DB").paddedRight (' ', 22)
         << "what a learned threshold aims for, " << juce::String (minimumTargetReductionDb, 0) << " to "
         << juce::String (maximumTargetReductionDb, 0) << " dB (default 6)\n"
         << "  " << juce::String ("--preset NAME").paddedRight (' ', 22) << presetNames()
         << " (frequency and threshold)\n"
         << "  " << juce::String ("--state FILE").paddedRight (' ', 22) << "a saved plug-in state block\n"
         << "  " << juce::String ("--defaults").paddedRight (' ', 22)
         << "the plug-in's defaults, learning nothing\n\n"
         << "output:\n"
         << "  " << juce::String ("-o, --output PATH").paddedRight (' ', 22)
         << "output folder, or file for one input\n"
         << "  " << juce::String ("--report FILE.json").paddedRight (' ', 22) << "the summary as JSON\n"
         << "  " << juce::String ("--plot FILE.png").paddedRight (' ', 22)
         << "waveform, gain reduction and spectra (one input; with\n"
         << juce::String().paddedRight (' ', 24) << "several, FILE-<input name>.png per input)\n"
         << "  " << juce::String ("--delta FILE").paddedRight (' ', 22)
         << "what was removed, as audio (FILE-<input name> per input)\n"
         << "  " << juce::String ("--save-state FILE").paddedRight (' ', 22)
         << "the settings used, as a plug-in state block (per input)\n"
         << "  " << juce::String ("--save-preset FOLDER").paddedRight (' ', 22)
         << "the settings used, as a VST3 preset and an LV2 preset bundle\n"
         << juce::String().paddedRight (' ', 24) << "named after each input, in FOLDER\n"
         << "  " << juce::String ("--install-presets").paddedRight (' ', 22)
         << "the same presets where the hosts' preset browsers look (" << installedPresetFolders() << ")\n"
         << "  " << juce::String ("--block-size N").paddedRight (' ', 22) << "frames per block, "
         << minimumBlockSize << " to " << maximumBlockSize << " (default 512)\n"
         << "  " << juce::String ("-j, --jobs N").paddedRight (' ', 22) << "inputs rendered at once, 1 to "
         << maximumJobs << " (default: one per core, " << defaultJobs() << " here)\n"
         << "  " << juce::String ("--compare FILE").paddedRight (' ', 22)
         << "render nothing: measure what another de-esser's output FILE\n"
         << juce::String().paddedRight (' ', 24) << "did to the one input, by the same frames and figures\n"
         << "  " << juce::String ("-q, --quiet").paddedRight (' ', 22) << "no progress bar and no summary\n"
         << "  " << juce::String ("--version").paddedRight (' ', 22) << "the program's name and version\n"
         << "  " << juce::String ("-h, --help").paddedRight (' ', 22) << "this text\n\n"
         << "exit status: 0 when every file was rendered, 1 when any failed, 2 for a bad command line.\n";
    return text;
}
