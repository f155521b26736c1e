#pragma once

#include "AudioFileFormats.h"
#include "Learning.h"
#include "MediaInput.h"
#include "PendingFile.h"
#include "RenderOptions.h"

#include <atomic>
#include <memory>

/** The outcome of rendering one file: an error, or the summary and the analysis behind it. */
struct FileRenderResult
{
    juce::String error; // empty on success
    AudioFileFacts facts;

    /** What the output was written as, and why that is not the input's own encoding (empty when
        it is). */
    AudioFileFacts written;
    juce::String writtenAsOther;

    /** What the user should know of the input as it was opened (a file cut short); empty if
        nothing. */
    juce::String inputNote;
    RenderSummary summary;
    std::unique_ptr<RenderAnalysis> analysis;

    /** What was learned from the file, when the options asked for learning. */
    std::optional<LearnedSettings> learned;

    /** The settings this file's render used over the options' own (the learned ones). */
    SettingOverrides overrides;
    double processingSeconds = 0.0; // time spent inside processBlock
    double wallSeconds = 0.0;       // the whole file: reading, processing, analysing, writing

    bool succeeded() const noexcept { return error.isEmpty(); }

    static FileRenderResult failure (const juce::String& reason)
    {
        FileRenderResult result;
        result.error = reason;
        return result;
    }
};

/** Where a render goes: the output and the delta (none when not asked for), each with what it is
    asked to be. */
struct RenderDestination
{
    juce::File output, delta;
    AudioFileFormats::Request outputRequest, deltaRequest;
};

/**
    Renders audio files through a new VASHORNAudioProcessor each, driven as a host drives a plug-in
    offline: settings first, then prepareToPlay, processBlock for every block of `blockSize`
    frames (the last one shorter), releaseResources. Mono files go through the stereo processor
    with the one channel on both inputs and come back as mono. Files are read and written through
    the media library (tools/media): the output is its input's own format unless asked otherwise,
    with everything else the input holds (tags, cover art, chapters, a video's other streams).

    The output is written under a temporary name in its folder and renamed when complete and
    verified, after the last of its renders (a learned setting's corrections included), so an
    interrupted or failed render leaves no file under the output's name.
*/
class FileRenderer
{
public:
    FileRenderer (const RenderOptions& options, const std::atomic<bool>& interruptRequested);

    /** Renders `input` into the destination's output, and what was removed into its delta unless
        that is empty; they are already checked not to be the same file. Settings are learned from
        the input first when the options ask for it. */
    FileRenderResult render (const juce::File& input, const RenderDestination& destination,
                             bool showProgress);

    /** Measures what another processor did to `input`: `processed` holds its output, the same
        length, rate and channels. The figures are the render's own, from the same frames. */
    FileRenderResult compare (const juce::File& input, const juce::File& processed);

private:
    /** The last render's output and delta: complete and read back, but under their temporary
        names until every render of the file (corrections included) is done. */
    struct PendingOutputs
    {
        std::unique_ptr<PendingFile> output, delta;

        /** Gives both their final names; returns an error message, or nothing. */
        juce::String commit();
    };

    /** What the output and the delta of one input are written as. */
    struct Plans
    {
        OutputPlan output;
        std::optional<OutputPlan> delta;
    };

    juce::String renderInto (MediaFileReader& reader, const Plans& plans,
                             const RenderDestination& destination, const juce::String& label,
                             bool showProgress, PendingOutputs& outputs, FileRenderResult& result);

    /** With --auto: renders again with a corrected threshold while the render's own figures miss
        the search's prediction (a few times at most), then records whether they met the target
        and the budget. */
    void correctUntilChecked (MediaFileReader& reader, const Plans& plans,
                              const RenderDestination& destination, const juce::String& label,
                              bool showProgress, PendingOutputs& outputs, FileRenderResult& result);

    /** With --auto: a threshold that meets the target and the budget when the render missed the
        search's prediction; nothing when it met them. */
    std::optional<float> correctedThreshold (const FileRenderResult& result) const;

    /** Reads a written file back: its audio stream (`audioStream`) must open as `plan` says, a
        lossless one holding `frames` frames. Returns an error message, or nothing. */
    static juce::String verifyWrittenFile (const juce::File& file, const OutputPlan& plan, int audioStream,
                                           juce::int64 frames);

    const RenderOptions& options;
    const std::atomic<bool>& interruptRequested;
};
