#pragma once

#include "Learning.h"
#include "PluginProcessor.h"

#include <optional>
#include <utility>
#include <vector>

/** Everything the command line asks for, validated. */
struct RenderOptions
{
    /** The files to render: those given, a folder given by the audio files in it. */
    juce::Array<juce::File> inputs;

    /** The index in `inputs` of "-", standard input, or -1 when it is not read. */
    int standardInputIndex = -1;

    /** The output file (one input) or folder (any number of inputs), as given with -o. */
    juce::File output;

    /** True when `output` is a folder: with several inputs, a folder among them, an existing
        folder, a path given with a trailing separator, or a name without an audio file extension. */
    bool outputIsFolder = false;

    /** -o -: the one input's audio goes to standard output, and the summary to standard error. */
    bool outputToStandardOutput = false;

    /** --format: what every output (and delta) is written as, one of the named formats (wav, flac,
        aiff, mp3, m4a, opus, ogg); empty for each input's own format, or the one the output's name
        asks for. */
    juce::String format;

    /** --bitrate: a lossy output's bit rate, in bits per second; 0 for the input's own. */
    std::int64_t bitRate = 0;

    /** --stream: the audio stream read from each input, as ffprobe numbers a file's streams
        ("Stream #0:N"); -1 for the first audio stream. */
    int streamIndex = -1;

    /** A saved plug-in state block to start from; empty when none was given. */
    juce::MemoryBlock state;

    /** Index into `presets`, or -1. */
    int presetIndex = -1;

    /** Parameter IDs and real values (dB, Hz, ms, ratio, choice index), in the order given. */
    SettingOverrides parameterValues;

    /** What is learned from each recording and what it aims for: "auto" settings, --auto and
        --filter-mode auto, --ride or --no-ride, --target-reduction and --voice-budget. Its block
        size, given values and given settings are the rest of these options' (learningOptionsFor). */
    LearningOptions learning;

    /** --defaults: the plug-in's defaults, rather than learning when no setting is given. Without
        it and without any setting, preset or state, every setting is learned (`learning.learnAll`), and
        `learnedByDefault` says so. */
    bool useDefaults = false, learnedByDefault = false;

    /** Whether --target-reduction and --voice-budget were given: they mean something only where
        something is learned. */
    bool targetGiven = false, budgetGiven = false;

    /** Frames per processBlock call. */
    int blockSize = 512;

    /** --jobs: how many inputs are rendered at once (parseCommandLine sets one per CPU this
        process may use, CpuCount, unless told otherwise). */
    int jobs = 1;

    bool quiet = false;
    juce::File reportFile, plotFile;

    /** What was removed, as audio (with several inputs, one file per input). */
    juce::File deltaFile;

    /** The settings each render used, as a saved plug-in state block (one per input). */
    juce::File saveStateFile;

    /** --save-preset: the folder that gets each input's setting as a VST3 preset and an LV2 preset
        bundle, named after the input; --install-presets: the same into the folders where hosts
        look for user presets. */
    juce::File presetFolder;
    bool installPresets = false;
    bool helpRequested = false;

    /** --version: print the program's name and version, render nothing. */
    bool versionRequested = false;

    /** --compare: measure what another processor's output (this file) did to the one input,
        instead of rendering. */
    juce::File compareFile;
};

/** A parsed command line, or the one-line reason it was refused. */
struct ParsedCommandLine
{
    std::optional<RenderOptions> options;
    juce::String error;
};

/** Parses and validates the arguments (without the program name). Parameter values are checked
    against the ranges of `reference`'s own parameters, so the tool always accepts exactly what the
    plug-in does. */
ParsedCommandLine parseCommandLine (const juce::StringArray& args, VASHORNAudioProcessor& reference);

/** Sets up a processor the way the options ask, in this order: the saved state, then the preset,
    then each parameter option, so a later, more specific setting wins. */
void applySettings (VASHORNAudioProcessor& processor, const RenderOptions& options);

/** As `applySettings`, then the overrides, in order. */
void applySettings (VASHORNAudioProcessor& processor, const RenderOptions& options,
                    const SettingOverrides& overrides);

/** What the options ask the learner for; it sets processors up with the options' own settings
    through `applySettings`, so `options` must outlive it. */
LearningOptions learningOptionsFor (const RenderOptions& options);

/** The lowest and highest --target-reduction, in dB. */
inline constexpr float minimumTargetReductionDb = 1.0f;
inline constexpr float maximumTargetReductionDb = 24.0f;

/** The lowest and highest --voice-budget, in dB. */
inline constexpr float minimumVoiceBudgetDb = 0.1f;
inline constexpr float maximumVoiceBudgetDb = 6.0f;

/** A per-input file name for an option that names one file: the name itself for a single input,
    NAME-<input name>.EXT for each of several; `extension` replaces the name's own when given. */
juce::File perInputFile (const juce::File& named, const RenderOptions& options, const juce::File& input,
                         const juce::String& extension = {});

/** The usage text for --help and for a command line with no input. */
juce::String usageText (VASHORNAudioProcessor& reference);
