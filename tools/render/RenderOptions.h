#pragma once

#include "RenderEngine.h"

#include <optional>

/** Everything the command line asks for, validated: the settings the engine renders with, and what
    the command line makes of its inputs and outputs. */
struct RenderOptions
{
    /** --state, --preset, the single settings, what is learned ("auto" settings, --auto and
        --filter-mode auto, --ride or --no-ride, --target-reduction and --voice-budget) and
        --block-size. */
    RenderSettings settings;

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

    /** --defaults: the plug-in's defaults, rather than learning when no setting is given. Without
        it and without any setting, preset or state, every setting is learned
        (`settings.learning.learnAll`), and `learnedByDefault` says so. */
    bool useDefaults = false, learnedByDefault = false;

    /** Whether --target-reduction and --voice-budget were given: they mean something only where
        something is learned. */
    bool targetGiven = false, budgetGiven = false;

    /** --jobs: how many inputs are rendered at once (parseCommandLine sets one per CPU this
        process may use, CpuCount, unless told otherwise). */
    int jobs = 1;

    bool quiet = false;

    /** --verbose: the summary's engineering figures (frames, percentiles, the search and its
        corrections) after the plain verdict. */
    bool verbose = false;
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

/** The usage text for --help and for a command line with no input. */
juce::String usageText (VASHORNAudioProcessor& reference);
