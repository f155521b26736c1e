#pragma once

#include "AudioFileFormats.h"
#include "Learning.h"
#include "MediaInput.h"
#include "PendingFile.h"
#include "RenderJob.h"
#include "RenderProgress.h"

#include <atomic>
#include <memory>

/**
    One job's audio: renders its input through a new VASHORNAudioProcessor each time, driven as a
    host drives a plug-in offline: settings first, then prepareToPlay, processBlock for every block
    of the settings' block size (the last one shorter), releaseResources. Mono files go through the
    stereo processor with the one channel on both inputs and come back as mono. Files are read and
    written through the media library (tools/media): the output is its input's own format unless
    asked otherwise, with everything else the input holds (tags, cover art, chapters, a video's
    other streams).

    The output is written under a temporary name in its folder and renamed when complete and
    verified, after the last of its renders (a learned setting's corrections included), so an
    interrupted or failed render leaves no file under the output's name.
*/
class FileRenderer
{
public:
    FileRenderer (const RenderJob& job, const std::atomic<bool>& cancelRequested,
                  RenderProgressTracker& progress);

    /** Renders the job's input into its output, and what was removed into its delta unless it has
        none; they are already checked not to be the same file. Settings are learned from the input
        first when the job's settings ask for it, unless the job brings them; with `learnOnly` the
        renders that check what was learned write nothing. Fills in what the render did, or the
        error. */
    void render (RenderResult& result);

    /** Measures what another processor did to the input: the job's `compareWith` holds its output,
        the same length, rate and channels. The figures are the render's own, from the same frames. */
    void compare (RenderResult& result);

    /** A job's stages, in units of one render of the file (the progress tracker's plan): learning
        (none when nothing is learned), each render, and what is written after the last. */
    static double learningUnits (const RenderJob& job);
    static double renderUnits (const RenderJob& job);
    static double finishingUnits (const RenderJob& job);

private:
    /** The last render's output and delta: complete and read back, but under their temporary
        names until every render of the file (corrections included) is done. */
    struct PendingOutputs
    {
        std::unique_ptr<PendingFile> output, delta;

        /** Gives both their final names. */
        RenderError commit();
    };

    /** What the output and the delta of one input are written as. */
    struct Plans
    {
        OutputPlan output;
        std::optional<OutputPlan> delta;
    };

    /** One render of the file with the result's settings; into `outputs` unless it is null (a
        render that only checks what was learned). */
    RenderError renderInto (MediaFileReader& reader, const Plans& plans, PendingOutputs* outputs,
                            RenderResult& result);

    /** Having learned every setting: renders again with a corrected threshold while the render's
        own figures miss the search's prediction (a few times at most), then records whether they
        met the target and the budget. */
    void correctUntilChecked (MediaFileReader& reader, const Plans& plans, PendingOutputs* outputs,
                              RenderResult& result);

    /** After a ridden render: the single setting a host is given (the one without the ride),
        rendered writing nothing, and what it did kept in the result (unless the learned settings
        the job brought hold it already). */
    void measureSavedSetting (MediaFileReader& reader, const Plans& plans, RenderResult& result);

    /** Having learned every setting: a threshold that meets the target and the budget when the
        render missed the search's prediction; nothing when it met them. */
    std::optional<float> correctedThreshold (const RenderResult& result) const;

    /** Reads a written file back: its audio stream (`audioStream`) must open as `plan` says, a
        lossless one holding `frames` frames. Returns an error message, or nothing. */
    static juce::String verifyWrittenFile (const juce::File& file, const OutputPlan& plan, int audioStream,
                                           juce::int64 frames);

    const RenderJob& job;
    const std::atomic<bool>& cancelRequested;
    RenderProgressTracker& progress;

    /** The file holds nothing to de-ess: its audio is written as it came, not through the processor. */
    bool leavingAsItCame = false;
};
