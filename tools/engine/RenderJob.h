#pragma once

#include "AudioFileFormats.h"
#include "Learning.h"
#include "RenderSettings.h"

#include <memory>
#include <optional>
#include <vector>

/** Why a job failed: what kind of fault, and the reason as a user reads it after the input's name
    ("no such file", "plot: cannot write out/p.png: No space left on device"). */
struct RenderError
{
    enum class Kind
    {
        none,      // no fault
        input,     // the input cannot be rendered: missing, empty, not audio, not readable
        output,    // an output cannot be made as asked: a format its input cannot go in, a name taken
        reading,   // the input failed while it was read
        writing,   // a file could not be written (the system's reason in the message)
        cancelled, // the cancel flag was set
    };

    Kind kind = Kind::none;
    juce::String message;

    bool failed() const noexcept { return kind != Kind::none; }

    /** A failure of `kind`; none at all when `message` is empty (a step that succeeded). */
    static RenderError of (Kind kind, const juce::String& message)
    {
        return message.isEmpty() ? RenderError() : RenderError { kind, message };
    }
};

/**
    One input and what to make of it: the files to write (each left out when none is named), with
    what the audio is asked to be, and the settings to use or learn.
*/
struct RenderJob
{
    juce::File input;

    /** The audio stream read, as ffprobe numbers a file's streams ("Stream #0:N"); -1 for the first
        audio stream. */
    int streamIndex = -1;

    /** The de-essed audio, and what it is asked to be written as. */
    juce::File output;
    AudioFileFormats::Request outputRequest;

    /** What was removed, as audio. */
    juce::File delta;
    AudioFileFormats::Request deltaRequest;

    /** The plot (PNG). */
    juce::File plot;

    /** The settings used, as a plug-in state block; beside it the ride's automation (the same name
        with the extension .ride.txt, for a ridden render) and the Ardour script (.ardour.lua). */
    juce::File state;

    /** The setting as a VST3 preset and an LV2 preset bundle named after the input: into this
        folder (in "vst3" and "lv2" beneath it), and with `installPresets` where the hosts' preset
        browsers look. Written in the inputs' order (RenderBatch), so that names taken by earlier
        inputs are never replaced. */
    juce::File presetFolder;
    bool installPresets = false;

    /** Instead of rendering, the output of another de-esser to measure against the input (the
        same length, rate and channels): the figures are a render's, from the same frames, and
        only the plot is written. */
    juce::File compareWith;

    /** The settings to use, and what to learn from the input. */
    RenderSettings settings;

    /** Settings learned before (RenderEngine::learn): the input is rendered with them, as they were
        learned, and nothing is learned again. */
    std::optional<LearnedSettings> learned;

    /** Learn the settings (with the check renders and their corrections), and write nothing. */
    bool learnOnly = false;

    /** Keep the render's analysis (the blocks, the spectra, the frames) in the result, for a front
        end's own picture; otherwise it goes once the plot is drawn, as a long batch keeps only
        what its summaries show. */
    bool keepAnalysis = false;

    /** Set where planning the batch refused the job (its input failed the check, or a file of it
        would overwrite another): it is not run, and this is its result's error. */
    RenderError refusal;
};

/** What became of one job: its error, or what it did to the file, the settings it used and learned,
    and the files it wrote. */
struct RenderResult
{
    juce::File input;
    RenderError error;

    bool succeeded() const noexcept { return ! error.failed(); }

    /** What the input holds; what the output was written as, and why that is not the input's own
        encoding (empty when it is). */
    AudioFileFacts facts, written;
    juce::String writtenAsOther;

    /** What the user should know of the input as it was opened (a file cut short); empty if nothing. */
    juce::String inputNote;

    /** What the render did: the figures of the summary, and (with `keepAnalysis`) their blocks,
        spectra and frames. */
    RenderSummary summary;
    std::unique_ptr<RenderAnalysis> analysis;

    /** What was learned from the file, when the settings asked for learning (or the job brought it). */
    std::optional<LearnedSettings> learned;

    /** The setting a host is given for a ridden file (the saved state, the presets), which is not
        what the file was rendered with: the best single setting, and the figures of a render of
        the file with it alone, measured, not predicted. */
    struct SingleSetting
    {
        SettingOverrides overrides;
        std::vector<SettingValue> settings;
        SpeechFrames::Figures frames;
    };

    /** Set where the render rode the threshold. */
    std::optional<SingleSetting> savedSetting;

    /** The file had nothing to de-ess (`learned->nothingToDeEss`) and its audio was written as it
        came, not through the processor; `sameSamples` when the output holds exactly the input's
        samples (a lossless format at the input's rate and depth). */
    bool leftAsItCame = false, sameSamples = false;

    /** A measurement of another de-esser's output (RenderJob::compareWith): only the figures of
        the frames are its own; no setting of ours made it, and its gain reduction is unknown. */
    bool comparison = false;

    /** The file's own settings over the job's (the learned ones), and every setting as the render
        used it. */
    SettingOverrides overrides;
    std::vector<SettingValue> settings;

    /** The files written, each none when it was not. `output` is the audio (the file measured, for
        a comparison); `rideAutomation` and `ardourScript` go beside the saved state. */
    juce::File output, delta, plot, state, rideAutomation, ardourScript;

    /** The presets written (.vstpreset files and LV2 preset bundles), and what the user should know
        about their names (one taken before, so the new one is "NAME (2)"). */
    juce::Array<juce::File> presets;
    juce::StringArray presetNotes;

    double processingSeconds = 0.0; // time spent inside processBlock
    double wallSeconds = 0.0;       // the whole file: reading, processing, analysing, writing

    /** A result that failed before anything was done. */
    static RenderResult failure (const juce::File& input, RenderError error)
    {
        RenderResult result;
        result.input = input;
        result.error = std::move (error);
        return result;
    }
};
