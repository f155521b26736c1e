#include "RenderOptions.h"

#include "PresetFiles.h"
#include "Presets.h"
#include "RenderCommand.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <vector>

namespace
{
    /** A command line refused, with its one-line reason. Thrown from an option's callback, which
        runs as the option is read, so the first fault in the arguments is the one named. */
    struct Refusal : std::runtime_error
    {
        explicit Refusal (const juce::String& reason) : std::runtime_error (reason.toStdString()) {}
    };

    /** The options that set one parameter each, with the unit their value is given in. */
    struct ParameterOption
    {
        const char* flag;
        const char* parameterId;
        const char* valueName;

        /** What "auto" means for it, in the help; null where it cannot be learned. */
        const char* autoMeaning;
    };

    const ParameterOption parameterOptions[] = {
        { "--threshold", ParameterIDs::threshold, "DB",
          "or auto: learned from each recording, its sibilants to lose\nthe target reduction while the voice "
          "stays below it" },
        { "--frequency", ParameterIDs::frequency, "HZ",
          "or auto: learned from where each recording's sibilants lie" },
        { "--attack", ParameterIDs::attack, "MS", nullptr },
        { "--release", ParameterIDs::release, "MS", nullptr },
        { "--ratio", ParameterIDs::ratio, "R", nullptr },
        { "--filter-mode", ParameterIDs::filterMode, "MODE", "or auto, with --auto: learned too" },
    };

    // --jobs: at most this many inputs at once.
    constexpr int maximumJobs = 256;

    /** Inputs at once without --jobs: one per CPU this process may use. */
    int defaultJobs()
    {
        return juce::jlimit (1, maximumJobs, RenderBatch::defaultWorkers());
    }

    // --bitrate: the lowest and highest, in kb/s (each encoder holds it to what it takes).
    constexpr int lowestBitRateKbps = 6;
    constexpr int highestBitRateKbps = 512;

    // --stream: a file declares at most 100 streams (MediaLimits::mostStreams).
    constexpr int highestStreamIndex = 99;

    // Host-typical block sizes lie between these, in frames.
    constexpr int minimumBlockSize = 16;
    constexpr int maximumBlockSize = 8192;

    juce::String fromUtf8 (const std::string& text)
    {
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }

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

    /** A number of decibels from `lowest` to `highest`, or the refusal that names that range. */
    float decibelsWithin (const char* flag, const juce::String& text, float lowest, float highest)
    {
        const auto number = parseNumber (text);

        if (! number.has_value() || static_cast<float> (*number) < lowest
            || static_cast<float> (*number) > highest)
            throw Refusal (juce::String (flag) + " " + text.quoted() + " is not allowed; allowed: "
                           + juce::String (lowest, 1) + " to " + juce::String (highest, 1) + " dB");

        return static_cast<float> (*number);
    }

    /** A whole number from `lowest` to `highest`, or the refusal that names that range. */
    int wholeNumberWithin (const char* flag, const juce::String& text, int lowest, int highest)
    {
        const auto number = parseNumber (text);

        if (! number.has_value() || *number != std::floor (*number) || *number < lowest || *number > highest)
            throw Refusal (juce::String (flag) + " " + text.quoted()
                           + " is not allowed; allowed: whole numbers from " + juce::String (lowest) + " to "
                           + juce::String (highest));

        return static_cast<int> (*number);
    }

    juce::StringArray presetNameList()
    {
        juce::StringArray names;

        for (const auto& preset : presets)
            names.add (juce::String (preset.name.data(), preset.name.size()));

        return names;
    }

    /** "LM, L, H or HM". */
    juce::String presetNames()
    {
        const auto names = presetNameList();
        return names.joinIntoString (", ", 0, names.size() - 1) + " or " + names[names.size() - 1];
    }

    /** The preset of that name in any case ("l" is L), or -1. */
    int presetIndexNamed (const juce::String& text)
    {
        return presetNameList().indexOf (text.trim(), true);
    }

    /** How many single-character edits (one added, one removed, one changed, or two neighbours
        swapped) turn `a` into `b`, letters compared without their case. */
    int editDistance (const juce::String& a, const juce::String& b)
    {
        const auto x = a.toLowerCase(), y = b.toLowerCase();
        const auto n = static_cast<size_t> (x.length()), m = static_cast<size_t> (y.length());
        std::vector<std::vector<int>> d (n + 1, std::vector<int> (m + 1));

        for (size_t i = 0; i <= n; ++i)
            d[i][0] = static_cast<int> (i);

        for (size_t j = 0; j <= m; ++j)
            d[0][j] = static_cast<int> (j);

        for (size_t i = 1; i <= n; ++i)
        {
            for (size_t j = 1; j <= m; ++j)
            {
                const auto differs = x[static_cast<int> (i - 1)] != y[static_cast<int> (j - 1)] ? 1 : 0;
                d[i][j] = std::min ({ d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + differs });

                if (i > 1 && j > 1 && x[static_cast<int> (i - 1)] == y[static_cast<int> (j - 2)]
                    && x[static_cast<int> (i - 2)] == y[static_cast<int> (j - 1)])
                    d[i][j] = std::min (d[i][j], d[i - 2][j - 2] + 1);
            }
        }

        return d[n][m];
    }

    /** The names among `known` that `given` is most likely a slip of the keyboard for: the nearest
        by editDistance when they are near enough for a name that long (one edit in a name of two to
        nine letters, two from ten), or else those it is the start of; none when nothing is near. */
    juce::StringArray nearestNames (const juce::String& given, const juce::StringArray& known)
    {
        const auto length = given.length();
        const auto allowedEdits = juce::jmin (length - 1, 1 + length / 10);
        auto nearest = allowedEdits + 1;
        juce::StringArray names;

        for (const auto& name : known)
        {
            const auto distance = editDistance (given, name);

            if (distance > allowedEdits)
                continue;

            if (distance < nearest)
            {
                nearest = distance;
                names.clear();
            }

            if (distance == nearest)
                names.add (name);
        }

        if (names.isEmpty() && length >= 3)
            for (const auto& name : known)
                if (name.startsWithIgnoreCase (given))
                    names.add (name);

        return names;
    }

    /** "did you mean --threshold?", "did you mean L or LM?"; empty for no names. */
    juce::String didYouMean (const juce::StringArray& names)
    {
        if (names.isEmpty())
            return {};

        auto listed = names;
        const auto last = listed[listed.size() - 1];
        listed.remove (listed.size() - 1);
        return "did you mean " + (listed.isEmpty() ? last : listed.joinIntoString (", ") + " or " + last)
               + "?";
    }

    /** A value that is none of `allowed`: the refusal names them, and the likeliest of them where
        the value looks like a slip. */
    Refusal notOneOf (const juce::String& flag, const juce::String& text, const juce::String& notWhat,
                      const juce::StringArray& allowed)
    {
        const auto suggestion = didYouMean (nearestNames (text.trim(), allowed));
        const auto list = allowed.joinIntoString (", ");
        return Refusal (
            flag + " " + text.quoted() + " is not " + notWhat
            + (suggestion.isEmpty() ? "; allowed: " + list : ": " + suggestion + " (allowed: " + list + ")"));
    }

    /** Reads a parameter option's value in the parameter's own units and range. */
    float parseParameterValue (VASHORNAudioProcessor& reference, const ParameterOption& option,
                               const juce::String& text)
    {
        auto& parameter = parameterFor (reference, option.parameterId);

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
        {
            for (auto i = 0; i < choice->choices.size(); ++i)
                if (choice->choices[i].equalsIgnoreCase (text.trim()))
                    return static_cast<float> (i);

            throw notOneOf (option.flag, text, "a " + parameter.getName (64).toLowerCase(), choice->choices);
        }

        const auto& range = parameter.getNormalisableRange();
        const auto allowed = "allowed: " + parameter.getText (0.0f, 0) + " to " + parameter.getText (1.0f, 0);
        const auto number = parseNumber (text);

        if (! number.has_value())
            throw Refusal (juce::String (option.flag) + " " + text.quoted() + " is not a number; " + allowed);

        // The range ends are floats: 0.1 ms is stored as 0.100000001 and would refuse the "0.1"
        // the message offers, so the value is compared as the float the parameter will hold.
        const auto value = static_cast<float> (*number);

        if (value < range.start || value > range.end)
            throw Refusal (juce::String (option.flag) + " " + text + " is out of range; " + allowed);

        return value;
    }

    /** Sets one parameter option, "auto" or a value; a later setting of the same parameter wins. */
    void setParameterOption (VASHORNAudioProcessor& reference, RenderOptions& options,
                             const ParameterOption& option, const juce::String& text)
    {
        const auto id = juce::String (option.parameterId);
        const auto learnsIt = option.autoMeaning != nullptr && text.trim().equalsIgnoreCase ("auto");

        options.settings.parameterValues.erase (
            std::remove_if (options.settings.parameterValues.begin(), options.settings.parameterValues.end(),
                            [&id] (const auto& entry) { return entry.first == id; }),
            options.settings.parameterValues.end());

        if (id == ParameterIDs::threshold)
            options.settings.learning.learnThreshold = learnsIt;
        else if (id == ParameterIDs::frequency)
            options.settings.learning.learnFrequency = learnsIt;
        else if (id == ParameterIDs::filterMode)
            options.settings.learning.learnFilterMode = learnsIt;

        if (! learnsIt)
            options.settings.parameterValues.emplace_back (option.parameterId,
                                                           parseParameterValue (reference, option, text));
    }

    /** A saved state block as getStateInformation writes it, or its XML text on its own. */
    juce::MemoryBlock readStateFile (const juce::File& file, VASHORNAudioProcessor& reference)
    {
        juce::MemoryBlock block;

        if (! file.existsAsFile() || ! file.loadFileAsData (block))
            throw Refusal ("--state: cannot read " + file.getFullPathName());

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

        throw Refusal ("--state: " + file.getFullPathName() + " is not a saved VASH ORN state");
    }

    juce::File fileFromArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    /** A file named by `flag`, which must name one. "-" is standard output for -o alone. */
    juce::File namedFile (const char* flag, const juce::String& text)
    {
        if (text.isEmpty())
            throw Refusal (juce::String (flag) + " needs a file name");

        if (text == "-")
            throw Refusal (juce::String (flag)
                           + " -: name a file (\"-\" stands for standard input as an input, and for "
                             "standard output after -o)");

        return fileFromArgument (text);
    }

    /** "out/": a path given as a folder's. */
    bool endsWithSeparator (const juce::String& path)
    {
        return path.endsWithChar ('/') || path.endsWithChar (juce::File::getSeparatorChar());
    }

    /** Where --install-presets puts the presets, as the help names them. */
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

    juce::String parameterDescription (VASHORNAudioProcessor& reference, const ParameterOption& option)
    {
        auto& parameter = parameterFor (reference, option.parameterId);
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter);
        const auto allowed = choice != nullptr
                                 ? choice->choices.joinIntoString (" or ")
                                 : parameter.getText (0.0f, 0) + " to " + parameter.getText (1.0f, 0);
        const auto description =
            allowed + " (default " + parameter.getText (parameter.getDefaultValue(), 0) + ")";

        return option.autoMeaning != nullptr ? description + ",\n" + option.autoMeaning : description;
    }

    /** Declares an option that takes one value; `take` gets each as it is read, in order. */
    void addValueOption (CLI::App& app, const std::string& names, const std::string& valueName,
                         const juce::String& description, const std::string& group,
                         std::function<void (const juce::String&)> take)
    {
        app.add_option_function<std::string> (
               names, [take = std::move (take)] (const std::string& text) { take (fromUtf8 (text)); },
               description.toStdString())
            ->type_name (valueName)
            ->group (group)
            ->multi_option_policy (CLI::MultiOptionPolicy::TakeLast)
            ->trigger_on_parse();
    }

    /** Declares an option that takes no value and sets `target` when given. */
    void addSwitch (CLI::App& app, const std::string& names, const juce::String& description,
                    const std::string& group, bool& target)
    {
        app.add_flag_callback (
               names, [&target] { target = true; }, description.toStdString())
            ->group (group)
            ->disable_flag_override();
    }

    /** What an option that names an output file does with its value. */
    std::function<void (const juce::String&)> fileInto (const char* flag, juce::File& target)
    {
        return [flag, &target] (const juce::String& text) { target = namedFile (flag, text); };
    }

    const std::string settingsGroup =
        "settings (applied in this order: --state, --preset, then the single settings)";
    const std::string outputGroup = "output";

    void declareSettings (CLI::App& app, VASHORNAudioProcessor& reference, RenderOptions& options)
    {
        for (const auto& option : parameterOptions)
            addValueOption (app, option.flag, option.valueName, parameterDescription (reference, option),
                            settingsGroup,
                            [&reference, &options, &option] (const juce::String& text)
                            { setParameterOption (reference, options, option, text); });

        addSwitch (app, "--auto",
                   "learn every setting from each recording (those given stay):\n"
                   "its sibilants lose the target at the least cost to the voice",
                   settingsGroup, options.settings.learning.learnAll);
        addSwitch (app, "--ride",
                   "with --auto: ride the threshold with the voice's level, phrase by\n"
                   "phrase or syllable by syllable, on every recording (without it,\n"
                   "only where one setting falls short; with --save-state, the\n"
                   "automation is written beside it)",
                   settingsGroup, options.settings.learning.ride);
        addSwitch (app, "--no-ride", "with --auto: one setting for the whole recording, never a ride",
                   settingsGroup, options.settings.learning.noRide);
        addValueOption (app, "--channels", "HOW",
                        "a stereo file's channels: together (linked, as the plug-in\n"
                        "runs) or apart (each learned and rendered as its own mono file,\n"
                        "with a setting per channel; default: apart where learning finds\n"
                        "two different voices on them)",
                        settingsGroup,
                        [&options] (const juce::String& text)
                        {
                            using Channels = RenderSettings::Channels;
                            const auto how = text.trim().toLowerCase();

                            if (how != "together" && how != "apart")
                                throw Refusal ("--channels " + text.quoted()
                                               + " is not one of the allowed values: together, apart");

                            options.settings.channels = how == "apart" ? Channels::apart : Channels::together;
                        });
        addValueOption (
            app, "--voice-budget", "DB",
            "with --auto: the most the voice far from sibilants may lose\n(90th percentile, 4-12 kHz), "
                + juce::String (minimumVoiceBudgetDb, 1) + " to " + juce::String (maximumVoiceBudgetDb, 0)
                + " dB (default 0.5)",
            settingsGroup,
            [&options] (const juce::String& text)
            {
                options.settings.learning.voiceBudgetDb =
                    decibelsWithin ("--voice-budget", text, minimumVoiceBudgetDb, maximumVoiceBudgetDb);
                options.budgetGiven = true;
            });
        addValueOption (app, "--target-reduction", "DB",
                        "what a learned threshold aims for, " + juce::String (minimumTargetReductionDb, 0)
                            + " to " + juce::String (maximumTargetReductionDb, 0) + " dB (default 6)",
                        settingsGroup,
                        [&options] (const juce::String& text)
                        {
                            options.settings.learning.targetReductionDb =
                                decibelsWithin ("--target-reduction", text, minimumTargetReductionDb,
                                                maximumTargetReductionDb);
                            options.targetGiven = true;
                        });
        addValueOption (app, "--preset", "NAME", presetNames() + " (any case): a frequency and a threshold",
                        settingsGroup,
                        [&options] (const juce::String& text)
                        {
                            options.settings.presetIndex = presetIndexNamed (text);

                            if (options.settings.presetIndex < 0)
                                throw notOneOf ("--preset", text, "a preset", presetNameList());
                        });
        addValueOption (app, "--state", "FILE", "a saved plug-in state block", settingsGroup,
                        [&reference, &options] (const juce::String& text)
                        { options.settings.state = readStateFile (fileFromArgument (text), reference); });
        addSwitch (app, "--defaults", "the plug-in's defaults, learning nothing", settingsGroup,
                   options.useDefaults);
    }

    void declareOutputs (CLI::App& app, RenderOptions& options)
    {
        addValueOption (app, "-o,--output", "PATH",
                        "output folder, or file for one input (-: its audio to standard\n"
                        "output, the summary to standard error)",
                        outputGroup,
                        [&options] (const juce::String& text)
                        {
                            options.outputToStandardOutput = text == "-";
                            options.output =
                                options.outputToStandardOutput ? juce::File() : namedFile ("-o", text);
                            options.outputIsFolder = endsWithSeparator (text);
                        });
        addValueOption (app, "--report", "FILE.json", "the summary as JSON", outputGroup,
                        fileInto ("--report", options.reportFile));
        addValueOption (app, "--plot", "FILE.png",
                        "waveform, gain reduction and spectra (one input; with\n"
                        "several, FILE-<input name>.png per input)",
                        outputGroup,
                        [&options] (const juce::String& text)
                        {
                            options.plotFile = namedFile ("--plot", text);

                            if (! options.plotFile.hasFileExtension ("png"))
                                throw Refusal ("--plot " + text.quoted() + " must name a .png file");
                        });
        addValueOption (app, "--delta", "PATH",
                        "what was removed, as audio: a file (with several inputs,\n"
                        "NAME-<input name>.EXT per input), or a folder for each input's",
                        outputGroup,
                        [&options] (const juce::String& text)
                        {
                            options.deltaFile = namedFile ("--delta", text);
                            options.deltaIsFolder = endsWithSeparator (text);
                        });
        addValueOption (app, "--save-state", "FILE",
                        "the settings used, as a plug-in state block (per input)", outputGroup,
                        fileInto ("--save-state", options.saveStateFile));
        addValueOption (
            app, "--save-preset", "FOLDER",
            "the settings used, as a VST3 preset and an LV2 preset bundle\nnamed after each input, in FOLDER",
            outputGroup, fileInto ("--save-preset", options.presetFolder));
        addSwitch (app, "--install-presets",
                   "the same presets where the hosts' preset browsers look\n(" + installedPresetFolders()
                       + ")",
                   outputGroup, options.installPresets);
        addValueOption (app, "--format", "FORMAT",
                        "write every output as wav, flac, aiff, mp3, m4a, opus or ogg\n"
                        "(default: as its input was; -o's extension names one too)",
                        outputGroup,
                        [&options] (const juce::String& text)
                        {
                            const auto& named = namedOutputFormats();
                            const auto format = text.trim().toLowerCase();

                            juce::StringArray allowed;

                            for (const auto& name : named)
                                allowed.add (fromUtf8 (name));

                            if (! allowed.contains (format))
                                throw notOneOf ("--format", text, "a format", allowed);

                            options.format = format;
                        });
        addValueOption (app, "--bitrate", "KBPS",
                        "a lossy output's bit rate in kb/s, " + juce::String (lowestBitRateKbps) + " to "
                            + juce::String (highestBitRateKbps) + "\n(default: the input's own)",
                        outputGroup,
                        [&options] (const juce::String& text)
                        {
                            options.bitRate = 1000
                                              * static_cast<std::int64_t> (wholeNumberWithin (
                                                  "--bitrate", text, lowestBitRateKbps, highestBitRateKbps));
                        });
        addValueOption (app, "--stream", "N",
                        "the audio stream to de-ess, by ffprobe's number (Stream #0:N;\n"
                        "default: the first audio stream)",
                        outputGroup,
                        [&options] (const juce::String& text) {
                            options.streamIndex = wholeNumberWithin ("--stream", text, 0, highestStreamIndex);
                        });
        addValueOption (app, "--block-size", "N",
                        "frames per block, " + juce::String (minimumBlockSize) + " to "
                            + juce::String (maximumBlockSize) + " (default 512)",
                        outputGroup,
                        [&options] (const juce::String& text)
                        {
                            options.settings.blockSize =
                                wholeNumberWithin ("--block-size", text, minimumBlockSize, maximumBlockSize);
                        });
        addValueOption (app, "-j,--jobs", "N",
                        "inputs rendered at once, 1 to " + juce::String (maximumJobs)
                            + "\n(default: one per CPU this process may use)",
                        outputGroup,
                        [&options] (const juce::String& text)
                        { options.jobs = wholeNumberWithin ("--jobs", text, 1, maximumJobs); });
        addValueOption (app, "--compare", "FILE",
                        "render nothing: measure what another de-esser's output FILE\n"
                        "did to the one input, by the same frames and figures",
                        outputGroup, fileInto ("--compare", options.compareFile));
        addSwitch (app, "-q,--quiet",
                   "no progress bar and no summary (errors, and a file cut short, still said)", outputGroup,
                   options.quiet);
        addSwitch (app, "-v,--verbose",
                   "the summary's figures too: frames, percentiles, the search, the trade-off", outputGroup,
                   options.verbose);
        addSwitch (app, "--version", "the program's name and version", outputGroup, options.versionRequested);
        addSwitch (app, "-h,--help", "this text", outputGroup, options.helpRequested);
    }

    /** An input as given: "-" is standard input, which can be read once. */
    void addInput (RenderOptions& options, const juce::String& path)
    {
        if (path == "-")
        {
            if (options.standardInputIndex >= 0)
                throw Refusal ("- (standard input) is given twice: it can be read once");

            options.standardInputIndex = options.inputs.size();
        }

        options.inputs.add (fileFromArgument (path));
    }

    /** A folder among the inputs stands for the audio files in it (not its subfolders), by name;
        one without any stays, to be reported. Returns whether there was a folder. */
    bool expandFolders (RenderOptions& options)
    {
        juce::Array<juce::File> inputs;
        auto folderGiven = false;

        auto standardInputIndex = -1;

        for (auto i = 0; i < options.inputs.size(); ++i)
        {
            const auto& input = options.inputs.getReference (i);
            const auto isFolder = i != options.standardInputIndex && input.isDirectory();
            const auto files = isFolder ? InputCheck::audioFilesIn (input) : juce::Array<juce::File>();

            if (i == options.standardInputIndex)
                standardInputIndex = inputs.size();

            folderGiven = folderGiven || isFolder;
            inputs.addArray (files.isEmpty() ? juce::Array<juce::File> { input } : files);
        }

        options.inputs = inputs;
        options.standardInputIndex = standardInputIndex;
        return folderGiven;
    }

    /** The ways to run it that the help and the manual page show, each with what it does. A command
        goes on at most 66 characters a line, so that the manual page's indented lines fit 80
        columns; a pipe goes on after its "|". */
    struct Example
    {
        const char* what;
        const char* command;
    };

    const Example examples[] = {
        { "Learn every setting from one recording, and render it with them:",
          "vashorn-render interview.wav -o interview-deessed.wav" },
        { "A folder of episodes, four at a time, into another folder:",
          "vashorn-render --jobs 4 episodes/ -o deessed/" },
        { "A built-in preset for every take, learning nothing:",
          "vashorn-render --preset L take1.wav take2.flac -o deessed/" },
        { "In a pipe, from one program into another (the summary on standard error):",
          "sox speech.flac -t wav - |\n  vashorn-render --preset L - -o - | ffmpeg -i - speech.m4a" },
        { "Learn the settings, and keep them as a VST3 and an LV2 preset for a DAW:",
          "vashorn-render --auto --save-preset presets/ take.wav -o out/" },
        { "What was taken out, to listen to:",
          "vashorn-render --preset L take.wav -o out.wav --delta removed.wav" },
    };

    /** What each exit status means. */
    const std::pair<int, const char*> exitStatuses[] = {
        { RenderCommand::success, "every file was rendered" },
        { RenderCommand::someFilesFailed,
          "a file failed: each one on standard error, with its reason; the others are still rendered" },
        { RenderCommand::badCommandLine,
          "a bad command line (an unknown option, a value out of range, names that contradict each "
          "other): nothing is rendered" },
        { RenderCommand::interrupted,
          "interrupted (Ctrl-C, SIGTERM, a closed terminal): every unfinished file is removed" },
    };

    // The help's lines are at most this long, in characters.
    constexpr int helpWidth = 92;

    /** `text` in lines of at most `width` characters, each after `indent` spaces but the first,
        which follows whatever comes before it. */
    juce::String wrapped (const juce::String& text, int indent, int width = helpWidth)
    {
        juce::String result, line;

        for (const auto& word : juce::StringArray::fromTokens (text, " ", {}))
        {
            if (line.isNotEmpty() && indent + line.length() + 1 + word.length() > width)
            {
                result << line << "\n" << juce::String::repeatedString (" ", indent);
                line.clear();
            }

            line << (line.isEmpty() ? "" : " ") << word;
        }

        return result + line;
    }

    /** The help's examples and exit statuses, after the options. */
    juce::String helpFooter()
    {
        juce::String text ("examples:\n");

        for (const auto& example : examples)
            text << "  " << wrapped (example.what, 2) << "\n    "
                 << juce::String (example.command).replace ("\n", "\n    ") << "\n";

        text << "\nexit status:\n";

        for (const auto& [status, meaning] : exitStatuses)
            text << "  " << juce::String (status).paddedRight (' ', 5) << wrapped (meaning, 7) << "\n";

        return text + "\nEvery input is checked before anything is written.";
    }

    /** The two ways of naming the output, after the program's name. */
    const char* const usageLines[] = { "[options] IN... -o OUT_FOLDER", "[options] IN -o OUT_FILE" };

    const char* const inputsAndOutputs =
        "IN may be a folder (the audio files in it) or - (standard input); OUT_FILE may be - (standard "
        "output, the summary then on standard error).";

    /** The help's layout: the usage lines first, then what the program does, then the options. */
    class HelpFormatter : public CLI::Formatter
    {
    public:
        HelpFormatter() { column_width (26); }

        std::string make_description (const CLI::App*) const override { return {}; }

        std::string make_usage (const CLI::App* app, std::string) const override
        {
            juce::String usage;

            for (const auto* line : usageLines)
                usage << (usage.isEmpty() ? "usage: " : "       ") << "vashorn-render " << line << "\n";

            return (usage + wrapped (inputsAndOutputs, 0) + "\n\n").toStdString() + app->get_description()
                   + "\n\n";
        }

        // One blank line between the groups: the one the formatter puts after each.
        std::string make_group (std::string group, bool isPositional,
                                std::vector<const CLI::Option*> opts) const override
        {
            return CLI::Formatter::make_group (std::move (group), isPositional, std::move (opts)).substr (1);
        }

        // "-o, --output", as such names read in other programs' help.
        std::string make_option_name (const CLI::Option* option, bool isPositional) const override
        {
            return juce::String (CLI::Formatter::make_option_name (option, isPositional))
                .replace (",", ", ")
                .toStdString();
        }
    };

    /** Every option, what it sets in `options` as it is read, and the help that describes them. */
    void declareCommandLine (CLI::App& app, VASHORNAudioProcessor& reference, RenderOptions& options)
    {
        app.description (
            "De-esses the speech in audio and video files (whatever FFmpeg reads: WAV, AIFF, FLAC, MP3,\n"
            "M4A, Opus, Ogg Vorbis, WMA, MP4, MKV...) with the VASH ORN processor. With no setting,\n"
            "preset or state given, it learns every setting from each recording (as --auto). Each file\n"
            "comes back as it came: in its format, sample rate and bit depth, a lossy one in its own\n"
            "codec at its own bit rate, a video with every other stream copied, its tags kept; --format\n"
            "(or -o's extension) names another. Inputs are never overwritten.");
        app.footer (helpFooter().toStdString());
        app.formatter (std::make_shared<HelpFormatter>());

        // -h and --help are declared with the outputs: asking for help still has the whole line
        // checked first, and the help is printed by the command.
        app.set_help_flag();

        // Unknown options are refused in this program's words (refuseUnknownOptions).
        app.allow_extras();

        // "/home/me/take.wav" is an input on every system, never an option.
        app.allow_windows_style_options (false);

        app.add_option_function<std::vector<std::string>> ("IN",
                                                           [&options] (const std::vector<std::string>& paths)
                                                           {
                                                               for (const auto& path : paths)
                                                                   addInput (options, fromUtf8 (path));
                                                           })
            ->group ({}); // in the usage lines, not among the options

        declareSettings (app, reference, options);
        declareOutputs (app, options);
    }

    /** An argument the command line did not take is an option it does not know; the parser keeps
        a "--" (after which every argument is an input) among them too. */
    void refuseUnknownOptions (const CLI::App& app)
    {
        for (const auto& argument : app.remaining())
        {
            const auto text = fromUtf8 (argument);

            if (text == "--")
                continue;

            const auto given = text.startsWith ("--") ? text.upToFirstOccurrenceOf ("=", false, false) : text;
            juce::StringArray longNames;

            for (const auto* option : app.get_options())
                for (const auto& name : option->get_lnames())
                    longNames.add (fromUtf8 (name));

            // "--threshhold", "-threshold", "--Threshold": each is compared without its dashes.
            auto nearest = nearestNames (given.trimCharactersAtStart ("-"), longNames);

            for (auto& name : nearest)
                name = "--" + name;

            const auto suggestion = didYouMean (nearest);
            throw Refusal ("unknown option " + given
                           + (suggestion.isEmpty() ? juce::String (" (see --help)") : ": " + suggestion));
        }
    }

    /** A structural fault the parser found, in this program's words where it has them. */
    juce::String reasonFor (const CLI::ParseError& error)
    {
        const auto message = fromUtf8 (error.what());
        auto option =
            message.upToFirstOccurrenceOf (":", false, false).upToFirstOccurrenceOf (" ", false, false);

        // A switch given a value is named without its dashes.
        if (! option.startsWithChar ('-'))
            option = (option.length() == 1 ? "-" : "--") + option;

        if (message.endsWith (" missing"))
            return option + " needs a value";

        if (message.endsWith ("disallowed flag override"))
            return option + " takes no value";

        return message + " (see --help)";
    }

    /** A file that -o or --delta names in a format it never writes (.ape, .ac3). */
    void refuseUnwritable (const char* flag, const juce::File& file)
    {
        if (AudioFileFormats::namesUnwritableMedia (file))
            throw Refusal (juce::String (flag) + " " + file.getFileName().quoted()
                           + ": vashorn-render cannot write "
                           + file.getFileExtension().substring (1).toUpperCase() + " files; it writes "
                           + AudioFileFormats::writableFormatsText());
    }

    /** A file named in a format --format contradicts; the output, in a lossless one with --bitrate. */
    void checkNameAgainstFormat (const char* flag, const juce::File& file, const RenderOptions& options)
    {
        const auto isOutput = juce::String (flag) == "-o";
        const auto named = AudioFileFormats::formatNamedBy (file);
        const auto quoted = file.getFileName().quoted();

        if (options.format.isNotEmpty() && AudioFileFormats::namesWritableMedia (file)
            && named != options.format)
            throw Refusal (juce::String (flag) + " " + quoted + " is named as "
                           + file.getFileExtension().substring (1).toUpperCase() + ", and --format "
                           + options.format + " asks for another format: give one or the other");

        if (isOutput && options.bitRate > 0 && options.format.isEmpty()
            && AudioFileFormats::isLosslessFormat (named))
            throw Refusal ("--bitrate sets a lossy output's bit rate, and " + juce::String (flag) + " "
                           + quoted + " names a lossless one, which keeps every sample");
    }

    /** --format, --bitrate and the names of the output and the delta together. */
    void checkFormatOptions (const RenderOptions& options)
    {
        if (options.bitRate > 0 && AudioFileFormats::isLosslessFormat (options.format))
            throw Refusal ("--bitrate sets a lossy output's bit rate, and --format " + options.format
                           + " is lossless: it keeps every sample");

        // An M4A's index comes after its audio: a reader of a pipe cannot go back for it.
        if (options.outputToStandardOutput && options.format == "m4a")
            throw Refusal (
                "-o - with --format m4a: an M4A cannot go through a pipe (its index comes after its "
                "audio); name an output file, or another --format (flac, wav, mp3, opus, ogg)");

        if (! options.outputToStandardOutput && options.output != juce::File())
            refuseUnwritable ("-o", options.output);

        if (options.deltaFile != juce::File())
        {
            refuseUnwritable ("--delta", options.deltaFile);

            if (! options.deltaIsFolder)
                checkNameAgainstFormat ("--delta", options.deltaFile, options);
        }
    }

    /** The checks of the options together, once every one is read; with no setting at all, every
        setting is learned, and an output that names no audio file is a folder. */
    void completeOptions (RenderOptions& options)
    {
        auto& learning = options.settings.learning;

        if (options.inputs.isEmpty())
            throw Refusal ("no input file given (see --help)");

        const auto learnsSomething = learning.learnsAnySetting();
        const auto givesSettings = ! options.settings.parameterValues.empty()
                                   || options.settings.presetIndex >= 0 || ! options.settings.state.isEmpty()
                                   || learnsSomething || learning.learnFilterMode;

        if (options.useDefaults && learnsSomething)
            throw Refusal ("--defaults renders at the plug-in's defaults, and cannot go with --auto or "
                           "\"auto\" settings");

        // With no setting, preset or state, every setting is learned from the recording: what a user
        // with a recording to fix wants, unless --defaults asks for the plug-in's defaults.
        if (! givesSettings && ! options.useDefaults && options.compareFile == juce::File())
            learning.learnAll = options.learnedByDefault = true;

        if (options.targetGiven && ! (learning.learnAll || learning.learnThreshold))
            throw Refusal (
                "--target-reduction needs learning: --auto, --threshold auto, or no settings at all");

        if (options.budgetGiven && ! learning.learnAll)
            throw Refusal (
                "--voice-budget needs --auto (or no settings at all, so that every setting is learned)");

        if (learning.learnFilterMode && ! learning.learnAll)
            throw Refusal ("--filter-mode auto needs --auto");

        if (learning.ride && ! learning.learnAll)
            throw Refusal ("--ride needs --auto");

        if (learning.noRide && ! learning.learnAll)
            throw Refusal ("--no-ride needs --auto");

        if (learning.ride && learning.noRide)
            throw Refusal ("--ride and --no-ride ask for opposite things: give one");

        const auto folderGiven = expandFolders (options);

        if (options.compareFile != juce::File())
        {
            if (options.inputs.size() != 1 || options.output != juce::File() || options.outputToStandardOutput
                || options.deltaFile != juce::File() || options.saveStateFile != juce::File()
                || options.presetFolder != juce::File() || options.installPresets || learnsSomething)
                throw Refusal ("--compare takes one input and renders nothing: no -o, --delta, --save-state, "
                               "--save-preset, --install-presets or auto");

            return;
        }

        // The delta is named as -o is: a name a file of a format it writes would have is that file
        // (one per input with several), anything else a folder.
        options.deltaIsFolder = options.deltaFile != juce::File()
                                && (options.deltaIsFolder || options.deltaFile.isDirectory()
                                    || ! AudioFileFormats::namesWritableMedia (options.deltaFile));

        checkFormatOptions (options);

        if (options.outputToStandardOutput)
        {
            if (options.inputs.size() != 1)
                throw Refusal ("-o - writes one input's audio to standard output, and "
                               + juce::String (options.inputs.size())
                               + " inputs are given: give one, or an output folder");

            return;
        }

        if (options.output == juce::File())
            throw Refusal ("no output given: use -o OUT_FOLDER, or -o OUT_FILE with one input");

        if (folderGiven && ! options.outputIsFolder && ! options.output.isDirectory()
            && AudioFileFormats::namesWritableMedia (options.output))
            throw Refusal ("-o " + options.output.getFileName().quoted()
                           + " names a file, and a folder is among the inputs: give an output folder");

        // One input and an output named like a file of a format it writes: that file. Anything else
        // is a folder.
        options.outputIsFolder = options.outputIsFolder || options.output.isDirectory()
                                 || options.inputs.size() > 1 || folderGiven
                                 || ! AudioFileFormats::namesWritableMedia (options.output);

        // A file's name says its format, which --format must not contradict.
        if (! options.outputIsFolder)
            checkNameAgainstFormat ("-o", options.output, options);
    }

    /** Text as roff prints it: its hyphens as hyphens (not breakable dashes), its backslashes as
        backslashes, its hand-made line breaks as spaces, and a leading dot or apostrophe as text. */
    juce::String roff (const juce::String& text)
    {
        const auto escaped = text.replace ("\\", "\\e").replace ("-", "\\-").replace ("\n", " ");
        return escaped.startsWithChar ('.') || escaped.startsWithChar ('\'') ? "\\&" + escaped : escaped;
    }

    /** Lines kept as they are (in .nf), each escaped as roff() escapes text. */
    juce::String roffLines (const juce::String& text)
    {
        juce::StringArray lines;

        for (const auto& line : juce::StringArray::fromLines (text))
            lines.add (roff (line));

        return lines.joinIntoString ("\n");
    }

    /** An option's names and value in bold and italics: "-o, --output PATH". */
    juce::String roffOptionTag (const CLI::Option& option)
    {
        juce::StringArray names;

        for (const auto& name : option.get_snames())
            names.add ("\\fB\\-" + roff (fromUtf8 (name)) + "\\fR");

        for (const auto& name : option.get_lnames())
            names.add ("\\fB\\-\\-" + roff (fromUtf8 (name)) + "\\fR");

        const auto value = fromUtf8 (option.get_type_name());
        return names.joinIntoString (", ")
               + (value.isEmpty() ? juce::String() : " \\fI" + roff (value) + "\\fR");
    }

    /** The options of the help, group by group, each with its name on a line of its own. */
    juce::String roffOptions (const CLI::App& app)
    {
        juce::String page (".SH OPTIONS\n");
        std::vector<std::string> groups;

        for (const auto* option : app.get_options())
            if (! option->get_group().empty()
                && std::find (groups.begin(), groups.end(), option->get_group()) == groups.end())
                groups.push_back (option->get_group());

        for (const auto& group : groups)
        {
            // "settings (applied in this order: ...)": a heading, and what the brackets say below it.
            const auto name = fromUtf8 (group);
            const auto heading = name.upToFirstOccurrenceOf (" (", false, false);
            const auto note = name.fromFirstOccurrenceOf (" (", false, false).dropLastCharacters (1);
            page << ".SS \"" << roff (heading.substring (0, 1).toUpperCase() + heading.substring (1))
                 << "\"\n";

            if (note.isNotEmpty())
                page << roff (note.substring (0, 1).toUpperCase() + note.substring (1)) << ".\n";

            for (const auto* option : app.get_options())
                if (option->get_group() == group)
                    page << ".TP\n"
                         << roffOptionTag (*option) << "\n.br\n"
                         << roff (fromUtf8 (option->get_description())) << "\n";
        }

        return page;
    }

    /** The page's sections that say what it does besides its options. */
    juce::String roffDescription (const CLI::App& app)
    {
        juce::String page (".SH SYNOPSIS\n");

        for (const auto* line : usageLines)
        {
            // "[options] IN... -o OUT_FOLDER": the option in bold, what the user names in italics.
            juce::StringArray words;

            for (const auto& word : juce::StringArray::fromTokens (line, " ", {}))
                words.add (word.startsWithChar ('-') ? "\\fB" + roff (word) + "\\fR"
                           : word.startsWithChar ('[')
                               ? "[\\fI" + roff (word.substring (1, word.length() - 1)) + "\\fR]"
                               : "\\fI" + roff (word.upToFirstOccurrenceOf ("...", false, false)) + "\\fR"
                                     + word.fromFirstOccurrenceOf ("...", true, false));

            page << (line == usageLines[0] ? "" : ".br\n") << ".B vashorn\\-render\n"
                 << words.joinIntoString (" ") << "\n";
        }

        page << ".SH DESCRIPTION\n"
             << roff (fromUtf8 (app.get_description())) << "\n.PP\n"
             << roff ("It drives the plug-in's own processor as a host does, so a file comes out as it "
                      "would from a DAW's offline bounce with the same settings. An interrupted render never "
                      "leaves a partial file under the final name.")
             << "\n.PP\n"
             << roff (inputsAndOutputs) << "\n.PP\n"
             << roff ("With --auto, or with no setting at all, it learns the settings from the recording "
                      "itself: the sibilants lose the target reduction (6 dB unless --target-reduction "
                      "says otherwise) at the least cost to the rest of the voice, and it prints what it "
                      "learned, to dial into the plug-in, or to keep as a plug-in state (--save-state) or "
                      "as presets for a DAW (--save-preset).")
             << "\n";
        return page;
    }

    juce::String roffExitStatus()
    {
        juce::String page (".SH \"EXIT STATUS\"\n");

        for (const auto& [status, meaning] : exitStatuses)
            page << ".TP\n.B " << status << "\n" << roff (meaning) << ".\n";

        return page;
    }

    juce::String roffExamples()
    {
        juce::String page (".SH EXAMPLES\n");

        for (const auto& example : examples)
            page << (&example == examples ? "" : ".PP\n") << roff (example.what) << "\n.RS\n.nf\n"
                 << roffLines (example.command) << "\n.fi\n.RE\n";

        return page;
    }

    juce::String roffFiles()
    {
        const auto vst3Folder = "~/.vst3/presets/" + PresetFiles::fileNameFor (JucePlugin_Manufacturer) + "/"
                                + PresetFiles::fileNameFor (JucePlugin_Name) + "/";
        const auto lv2Bundle = "~/.lv2/" + juce::String (JucePlugin_Name) + " - NAME.preset.lv2/";

        return ".SH FILES\n.TP\n.I " + roff (vst3Folder) + "\n.br\n"
               + roff ("Where --install-presets puts each input's VST3 preset, NAME.vstpreset, for the "
                       "hosts' preset browsers.")
               + "\n.TP\n.I " + roff (lv2Bundle) + "\n.br\n"
               + roff ("Where --install-presets puts each input's LV2 preset bundle.") + "\n.TP\n.I "
               + roff ("$TMPDIR/vashorn-render-XXXXXX/") + "\n.br\n"
               + roff ("The copy of standard input or of a pipe that learning reads more than once, and the "
                       "audio on its way to standard output (in /tmp without TMPDIR); removed when the run "
                       "ends, however it ends.")
               + "\n.TP\n.I " + roff (".NAME.part-XXXXXX") + "\n.br\n"
               + roff ("Each file while it is written, hidden beside its final name, which it takes only "
                       "once complete; removed when the write fails or is interrupted.")
               + "\n";
    }
    /** The arguments as the parser takes them: UTF-8, last first. */
    std::vector<std::string> lastFirst (const juce::StringArray& args)
    {
        std::vector<std::string> reversed;

        for (auto i = args.size(); --i >= 0;)
            reversed.push_back (args[i].toStdString());

        return reversed;
    }
} // namespace

ParsedCommandLine parseCommandLine (const juce::StringArray& args, VASHORNAudioProcessor& reference)
{
    RenderOptions options;
    options.jobs = defaultJobs();
    CLI::App app;
    declareCommandLine (app, reference, options);

    try
    {
        app.parse (lastFirst (args));
        refuseUnknownOptions (app);

        if (! (options.helpRequested || options.versionRequested))
            completeOptions (options);

        return { options, {} };
    }
    catch (const Refusal& refusal)
    {
        return { {}, fromUtf8 (refusal.what()) };
    }
    catch (const CLI::ParseError& error)
    {
        return { {}, reasonFor (error) };
    }
}

juce::String usageText (VASHORNAudioProcessor& reference)
{
    RenderOptions unused;
    CLI::App app;
    declareCommandLine (app, reference, unused);
    return fromUtf8 (app.help());
}

juce::String manualPage (VASHORNAudioProcessor& reference, const juce::String& version,
                         const juce::String& date)
{
    RenderOptions unused;
    CLI::App app;
    declareCommandLine (app, reference, unused);

    return ".TH VASHORN\\-RENDER 1 \"" + roff (date) + "\" \"vashorn\\-render " + roff (version)
           + "\" \"User Commands\"\n.nh\n.SH NAME\nvashorn\\-render \\- "
           + roff ("de-ess the speech in audio and video files with " + juce::String (JucePlugin_Name)) + "\n"
           + roffDescription (app) + roffOptions (app) + roffExitStatus() + roffExamples() + roffFiles()
           + ".SH \"SEE ALSO\"\n.BR vash\\-orn (1),\n.BR ffmpeg (1)\n.SH AUTHOR\n"
           + roff (JucePlugin_Manufacturer) + ".\n.SH COPYRIGHT\n"
           + roff ("Copyright (C) 2026 " + juce::String (JucePlugin_Manufacturer)
                   + ". Licence GPL-3.0-or-later: the GNU General Public License, version 3 or any later "
                     "version.")
           + "\n";
}
