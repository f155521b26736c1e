#include "RenderOptions.h"

#include "Presets.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <stdexcept>

namespace
{
    /** A command line refused, with its one-line reason. Thrown from an option's callback, which
        runs as the option is read, so the first fault in the arguments is the one named. */
    struct Refusal : std::runtime_error
    {
        // The reason is stored as UTF-8, and parseCommandLine decodes what() the same way, so a
        // file name or value quoted in it keeps its accents.
        explicit Refusal (const juce::String& reason) : std::runtime_error (reason.toStdString()) {}
    };

    /** The options that set one parameter each, with the unit their value is given in. */
    struct ParameterOption
    {
        const char* flag;
        // Also decides which learning flag setParameterOption changes, by comparison with the
        // threshold, frequency and filter mode IDs.
        const char* parameterId;
        const char* valueName;

        /** What "auto" means for it, in the help; null where it cannot be learned. */
        const char* autoMeaning;
    };

    // The callbacks made in declareSettings keep references to these entries, so the table has to
    // live as long as the program. Where the last field is null, "auto" gets no special treatment:
    // "--ratio auto" is read as a number and refused as not being one.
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
    // Both limits are allowed values, and they serve the help text as well as the check of
    // --block-size.
    constexpr int maximumBlockSize = 8192;

    // The way back from the parser's std::string to juce::String; lastFirst encodes the arguments
    // as UTF-8 on the way in, so names outside ASCII survive the round trip.
    juce::String fromUtf8 (const std::string& text)
    {
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }

    // The ID must belong to the processor: the jassert reports a wrong one in debug builds only,
    // and the pointer is dereferenced either way. The processor keeps ownership of the parameter.
    juce::RangedAudioParameter& parameterFor (VASHORNAudioProcessor& processor, const char* id)
    {
        auto* parameter = processor.parameters.getParameter (id);
        jassert (parameter != nullptr);
        return *parameter;
    }

    /** A whole decimal number with nothing after it, or nothing. */
    std::optional<double> parseNumber (const juce::String& text)
    {
        // strtod skips blanks before a number but stops at those after it, so without the trim "6
        // " would fail the check of the end pointer.
        const auto utf8 = text.trim().toStdString();

        // For empty text strtod converts nothing and leaves `end` at the start, which is also the
        // end of the text. Without this test an empty value would pass as 0.
        if (utf8.empty())
            return {};

        char* end = nullptr;
        const auto value = std::strtod (utf8.c_str(), &end);

        // The whole text must be used up: "6dB" stops at the "d" and gives nothing, while "1e3"
        // gives 1000. strtod also accepts "inf" and "nan" and returns infinity for "1e999", which
        // is why the value must be finite too.
        if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
            return {};

        return value;
    }

    /** A number of decibels from `lowest` to `highest`, or the refusal that names that range. */
    float decibelsWithin (const char* flag, const juce::String& text, float lowest, float highest)
    {
        const auto number = parseNumber (text);

        // The value is compared as a float because the limits are floats. A limit of 0.1f is
        // slightly more than the double 0.1, so a double comparison would refuse the very number
        // the message offers. Both limits are allowed.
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

        // What counts is the value, not how it is written: "512.0" and "5.12e2" both pass as 512,
        // while "512.5" differs from its floor and is refused.
        if (! number.has_value() || *number != std::floor (*number) || *number < lowest || *number > highest)
            throw Refusal (juce::String (flag) + " " + text.quoted()
                           + " is not allowed; allowed: whole numbers from " + juce::String (lowest) + " to "
                           + juce::String (highest));

        // The conversion comes after the range check, so the number is known to fit an int.
        return static_cast<int> (*number);
    }

    // Used for the help of --preset and for its refusal, so both list the same names in the
    // table's order. The length is passed along with the characters, so a name need not end in a
    // zero byte.
    juce::String presetNames()
    {
        juce::StringArray names;

        for (const auto& preset : presets)
            names.add (juce::String (preset.name.data(), preset.name.size()));

        return names.joinIntoString (", ");
    }

    /** Reads a parameter option's value in the parameter's own units and range. */
    float parseParameterValue (VASHORNAudioProcessor& reference, const ParameterOption& option,
                               const juce::String& text)
    {
        auto& parameter = parameterFor (reference, option.parameterId);

        // A choice parameter's real value is the index of its choice. The second choice therefore
        // comes back as 1.0, which applySettings can normalise just like a number in decibels or
        // milliseconds.
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
        {
            for (auto i = 0; i < choice->choices.size(); ++i)
                if (choice->choices[i].equalsIgnoreCase (text.trim()))
                    return static_cast<float> (i);

            throw Refusal (juce::String (option.flag) + " " + text.quoted()
                           + " is not one of the allowed values: " + choice->choices.joinIntoString (", "));
        }

        const auto& range = parameter.getNormalisableRange();
        // getText expects normalised positions, so 0 and 1 name the two ends of the range, worded
        // with the parameter's own formatting.
        const auto allowed = "allowed: " + parameter.getText (0.0f, 0) + " to " + parameter.getText (1.0f, 0);
        const auto number = parseNumber (text);

        if (! number.has_value())
            throw Refusal (juce::String (option.flag) + " " + text.quoted() + " is not a number; " + allowed);

        // The range ends are floats: 0.1 ms is stored as 0.100000001 and would refuse the "0.1"
        // the message offers, so the value is compared as the float the parameter will hold.
        const auto value = static_cast<float> (*number);

        if (value < range.start || value > range.end)
            throw Refusal (juce::String (option.flag) + " " + text + " is out of range; " + allowed);

        // This is still in the parameter's own units; applySettings converts it to the 0 to 1 that
        // the processor expects.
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

        // The file is read while the command line is parsed, so an unreadable state ends the run
        // before any input is rendered.
        if (! file.existsAsFile() || ! file.loadFileAsData (block))
            throw Refusal ("--state: cannot read " + file.getFullPathName());

        // The type of the processor's parameter tree is also the root tag of its saved XML, which
        // is what tells its states from those of other plug-ins.
        const auto stateType = reference.parameters.state.getType().toString();

        // getXmlFromBinary gives null unless the block has JUCE's binary header, so plain XML text
        // falls through to the second attempt. A match returns the file's bytes unchanged.
        if (auto xml =
                juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize())))
            if (xml->hasTagName (stateType))
                return block;

        if (auto xml = juce::parseXML (block.toString()))
        {
            if (xml->hasTagName (stateType))
            {
                // Plain XML is put into the binary form, so that applySettings can hand either
                // kind of file to setStateInformation without knowing which it was.
                juce::MemoryBlock wrapped;
                juce::AudioProcessor::copyXmlToBinary (*xml, wrapped);
                return wrapped;
            }
        }

        // Reached by data that is not XML in either form, and also by well-formed XML whose root
        // tag belongs to something else.
        throw Refusal ("--state: " + file.getFullPathName() + " is not a saved VASH ORN state");
    }

    // A relative path is taken from the working directory, while an absolute one replaces it. An
    // empty path gives the working directory itself.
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

    // Built from the live parameter, so a changed range, choice list or default shows up in the
    // help without an edit here.
    juce::String parameterDescription (VASHORNAudioProcessor& reference, const ParameterOption& option)
    {
        auto& parameter = parameterFor (reference, option.parameterId);
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter);
        const auto allowed = choice != nullptr
                                 ? choice->choices.joinIntoString (" or ")
                                 : parameter.getText (0.0f, 0) + " to " + parameter.getText (1.0f, 0);
        // getDefaultValue is normalised already, which is the form getText takes, so no conversion
        // is needed.
        const auto description =
            allowed + " (default " + parameter.getText (parameter.getDefaultValue(), 0) + ")";

        return option.autoMeaning != nullptr ? description + ",\n" + option.autoMeaning : description;
    }

    /** Declares an option that takes one value; `take` gets each as it is read, in order. */
    void addValueOption (CLI::App& app, const std::string& names, const std::string& valueName,
                         const juce::String& description, const std::string& group,
                         std::function<void (const juce::String&)> take)
    {
        // TakeLast lets an option be repeated, which the parser would otherwise refuse for an
        // option with one value. trigger_on_parse runs `take` at each occurrence instead of once
        // after the parse, so every value given is checked, even one that a later value replaces.
        // Anything `take` captured by reference must still exist during the parse.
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
        // The switch only ever turns `target` on, so giving it twice changes nothing.
        // disable_flag_override makes the parser reject a form such as --quiet=false, and
        // reasonFor words that refusal.
        app.add_flag_callback (
               names, [&target] { target = true; }, description.toStdString())
            ->group (group)
            ->disable_flag_override();
    }

    /** What an option that names an output file does with its value. */
    std::function<void (const juce::String&)> fileInto (const char* flag, juce::File& target)
    {
        // `target` is held by reference and `flag` as a bare pointer, so the file must outlive the
        // parse and the flag should be a string literal.
        return [flag, &target] (const juce::String& text) { target = namedFile (flag, text); };
    }

    // The text is both the heading in the help and the key that gathers the options under it, so
    // options meant to stand together must use the same constant. The order it promises is carried
    // out by applySettings.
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
        addValueOption (app, "--preset", "NAME", presetNames() + " (frequency and threshold)", settingsGroup,
                        [&options] (const juce::String& text)
                        {
                            options.settings.presetIndex = findPreset (text.toStdString());

                            if (options.settings.presetIndex < 0)
                                throw Refusal ("--preset " + text.quoted()
                                               + " is not a preset; allowed: " + presetNames());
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
                            options.outputIsFolder =
                                text.endsWithChar ('/') || text.endsWithChar (juce::File::getSeparatorChar());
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
        addValueOption (app, "--delta", "FILE", "what was removed, as audio (FILE-<input name> per input)",
                        outputGroup, fileInto ("--delta", options.deltaFile));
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

                            if (std::find (named.begin(), named.end(), format.toStdString()) == named.end())
                                throw Refusal (
                                    "--format " + text.quoted()
                                    + " is not one of the allowed values: wav, flac, aiff, mp3, m4a, "
                                      "opus, ogg");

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
                            + " (default: one per CPU this process may use)",
                        outputGroup,
                        [&options] (const juce::String& text)
                        { options.jobs = wholeNumberWithin ("--jobs", text, 1, maximumJobs); });
        addValueOption (app, "--compare", "FILE",
                        "render nothing: measure what another de-esser's output FILE\n"
                        "did to the one input, by the same frames and figures",
                        outputGroup, fileInto ("--compare", options.compareFile));
        addSwitch (app, "-q,--quiet", "no progress bar and no summary", outputGroup, options.quiet);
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

    /** The help's layout: the usage lines first, then what the program does, then the options. */
    class HelpFormatter : public CLI::Formatter
    {
    public:
        HelpFormatter() { column_width (24); }

        // Left empty because make_usage prints the description itself, after the usage lines;
        // otherwise it would appear twice.
        std::string make_description (const CLI::App*) const override { return {}; }

        std::string make_usage (const CLI::App* app, std::string) const override
        {
            return "usage: vashorn-render [options] IN... -o OUT_FOLDER\n"
                   "       vashorn-render [options] IN -o OUT_FILE\n"
                   "IN may be a folder (the audio files in it) or - (standard input); OUT_FILE may be\n"
                   "- (standard output, the summary then on standard error).\n\n"
                   + app->get_description() + "\n\n";
        }

        // One blank line between the groups: the one the formatter puts after each.
        std::string make_group (std::string group, bool isPositional,
                                std::vector<const CLI::Option*> opts) const override
        {
            // substr (1) drops the first character of the base formatter's text, which is expected
            // to be a line break. Should the library begin a group differently, this would eat the
            // first letter of the heading.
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
        app.footer (
            "exit status: 0 when every file was rendered, 1 when any failed, 2 for a bad command line,\n"
            "130 when interrupted. Every input is checked before anything is written.");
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
        // The list is filled only because allow_extras is set; without that the parser would throw
        // its own error first.
        for (const auto& argument : app.remaining())
        {
            const auto text = fromUtf8 (argument);

            // For a long option the value is cut off, so "--foo=3" is reported as "--foo". Text
            // without "=" is kept whole.
            if (text != "--")
                throw Refusal (
                    "unknown option "
                    + (text.startsWith ("--") ? text.upToFirstOccurrenceOf ("=", false, false) : text)
                    + " (see --help)");
        }
    }

    /** A structural fault the parser found, in this program's words where it has them. */
    juce::String reasonFor (const CLI::ParseError& error)
    {
        const auto message = fromUtf8 (error.what());
        // The name is what stands before the first colon or blank. A message such as "--report: 1
        // required FILE.json missing" yields "--report", and ends up as "--report needs a value".
        // A bare name gets its dashes back by length: "q" becomes "-q" and "quiet" becomes
        // "--quiet".
        auto option =
            message.upToFirstOccurrenceOf (":", false, false).upToFirstOccurrenceOf (" ", false, false);

        // A switch given a value is named without its dashes.
        if (! option.startsWithChar ('-'))
            option = (option.length() == 1 ? "-" : "--") + option;

        // This test and the next depend on the wording of CLI11's messages. If that changes, the
        // fault is still reported, in the parser's words, by the last line.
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

    /** The arguments as the parser takes them: UTF-8, last first. */
    std::vector<std::string> lastFirst (const juce::StringArray& args)
    {
        std::vector<std::string> reversed;

        // CLI11 takes arguments from the back of the vector, so "a b c" must be passed as "c b a";
        // in the natural order the options would be separated from their values. With no arguments
        // the loop does not run and the vector stays empty.
        for (auto i = args.size(); --i >= 0;)
            reversed.push_back (args[i].toStdString());

        return reversed;
    }
} // namespace

// Returns either the options with an empty reason, or default options with the reason for the
// refusal. `reference` is only read, for its parameters' ranges, names and defaults and for its
// state type. Exceptions other than a Refusal or a CLI::ParseError pass through to the caller.
ParsedCommandLine parseCommandLine (const juce::StringArray& args, VASHORNAudioProcessor& reference)
{
    RenderOptions options;
    // Set before the parse, so that --jobs can replace it.
    options.jobs = defaultJobs();
    CLI::App app;
    declareCommandLine (app, reference, options);

    try
    {
        // The order decides which fault is named. A bad value stops the parse itself, an unknown
        // option comes next, and only then are missing inputs or outputs looked for; a mistyped -o
        // is thus reported as unknown and not as "no output given".
        app.parse (lastFirst (args));
        refuseUnknownOptions (app);

        if (! (options.helpRequested || options.versionRequested))
            completeOptions (options);

        // The options are copied into the result, so nothing returned refers to `options` or
        // `app`, which end with this function.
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

// Declares the same options as a real run but parses nothing, so no callback runs and `unused` is
// there only for the callbacks to refer to.
juce::String usageText (VASHORNAudioProcessor& reference)
{
    RenderOptions unused;
    CLI::App app;
    declareCommandLine (app, reference, unused);
    return fromUtf8 (app.help());
}
