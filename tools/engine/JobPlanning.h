#pragma once

#include "MediaInput.h"
#include "RenderJob.h"

#include <vector>

/** What a batch asks of all its inputs at once: where their outputs go and what they are written
    as, the other files each writes (each named once for the whole batch), and the settings. */
struct BatchRequest
{
    juce::Array<juce::File> inputs;

    /** The output file (of one input), or the folder every input's output goes into. */
    juce::File output;
    bool outputIsFolder = false;

    /** Each output goes into a pipe once it is complete: `output` is then the folder it is written
        into first, and it is named "standard output" in what the user reads. */
    bool toStandardOutput = false;

    /** What every output (and delta) is written as: one of the named formats (wav, flac, aiff, mp3,
        m4a, opus, ogg), or empty for each input's own; a lossy one's bit rate in bits per second,
        0 for the input's own. */
    juce::String format;
    std::int64_t bitRate = 0;

    /** The audio stream read from each input (ffprobe's numbering); -1 for the first. */
    int streamIndex = -1;

    /** The plot, the delta and the saved state, named once: with several inputs each input's is
        NAME-<input name>.EXT (perInputFile); none where they are not written. */
    juce::File plot, delta, state;

    /** `delta` is a folder: each input's delta goes into it, named as its output would be in an
        output folder. */
    bool deltaIsFolder = false;

    /** Where each input's presets go (RenderJob). */
    juce::File presetFolder;
    bool installPresets = false;

    RenderSettings settings;
};

/**
    How a batch's files are named, the same wherever a batch is made.

    An input's output in a folder takes the input's name, with the extension of the format it is
    written in (AudioFileFormats::outputInFolder); a delta follows its output's rules (its name's
    extension asks for a format as the output's does; in a folder it is named as an output in a
    folder), and with several inputs the plot, the delta and the saved state are each named after
    their input. No file of a job may overwrite an input,
    its own output or a file of a job before it: inputs of the same name in other formats (take.wav,
    take.aiff) would name their plots alike, and the later one is refused.
*/
namespace JobPlanning
{
    /** A file named once for a whole batch, for one of its inputs: the name itself for a single
        input, NAME-<input name>.EXT for each of several; `extension` replaces the name's own when
        given. */
    juce::File perInputFile (const juce::File& named, bool severalInputs, const juce::File& input,
                             const juce::String& extension = {});

    /** One job per input, in the inputs' order, each with its files named and what they are
        written as. `checked` holds what checking each input found (MediaInput::check, through
        InputCheck::check): an input with a problem gets a job refused with it, and so does one
        whose output cannot be written as asked or whose files would overwrite another's. */
    std::vector<RenderJob> planJobs (const BatchRequest& request,
                                     const std::vector<MediaInput::Checked>& checked);

    /** True when both name the same file, through links too. */
    bool isSameFile (const juce::File& a, const juce::File& b);

    /** True when `file` is the same file as any of `files`. */
    bool isAnyOf (const juce::File& file, const juce::Array<juce::File>& files);
} // namespace JobPlanning
