#pragma once

/**
    The render engine: everything vashorn-render does to a recording, for any front end (the
    command line, the desktop application). It takes a job, reports progress and honours
    cancellation through a callback and a flag, and returns its result as data; it never prints,
    exits, reads a command line or touches a terminal.

    - `RenderJob` is one input, what to write and where (the audio and what it is asked to be, the
      delta, the plot, the saved state with the ride's automation and the Ardour script, the
      presets), and the settings to use or learn (`RenderSettings`);
    - `RenderEngine` runs a job: it reads the input (through the media library, `MediaInput`),
      learns its settings (the learning engine, tools/learn), renders it through the plug-in's
      processor, checks what was learned against the render and corrects it, and writes every file
      under a temporary name until it is complete (`PendingFile`). It can also learn alone, and
      render later with what was learned, to the same bytes. A stereo file's channels go
      together (the plug-in's linked stereo) or apart, each as the mono file it would be, with its
      own settings, figures and files (`RenderSettings::channels`, `RenderResult::channels`);
    - `RenderProgress` is one file's progress: the whole of its work as one fraction, the stage,
      and the time left;
    - `RenderResult` is what became of a job: its error (`RenderError`, with its kind), the figures
      of what was done to the sibilants and the voice (`RenderSummary`), what was learned
      (`LearnedSettings`), the settings used and the files written;
    - `RenderBatch` runs several jobs, one after another or on worker threads, and gives their
      results in the jobs' order;
    - `JobPlanning` names a batch's files by the renderer's rules (an output in a folder, the
      delta, the per-input plots and states, no file overwriting another), `InputCheck` checks an
      input before anything is written;
    - `formatJsonReport` writes a batch's report (into a `PendingFile`, as every file is written),
      `ThresholdRide` drives a ridden threshold into a processor as the render does,
      `rideThresholds` gives the ride as time and threshold pairs, `displayPath` a file as the user
      names it.
*/

#include "DisplayPath.h"
#include "InputCheck.h"
#include "JobPlanning.h"
#include "JsonReport.h"
#include "PendingFile.h"
#include "RenderBatch.h"
#include "RenderJob.h"
#include "RenderProgress.h"
#include "RenderSettings.h"
#include "RideAutomation.h"

#include <atomic>

/** Runs jobs, one at a time per call; calls on several threads at once are safe. */
class RenderEngine
{
public:
    /** `cancelRequested` is polled between blocks; set it (from any thread) to stop the job in
        flight, which then removes its unfinished files and fails as cancelled. */
    explicit RenderEngine (const std::atomic<bool>& cancelRequested);

    /** Everything the job asks for: learns where its settings ask (or takes what it brings),
        renders, and writes its files, its presets included. Only complete files take their final
        names; a failure or a cancel leaves none of the file being written, and the files already
        written stay (the result names them). */
    RenderResult run (const RenderJob& job, const RenderProgressCallback& onProgress = {}) const;

    /** Learns the settings the job's settings ask for, with the renders that check them and their
        corrections, and writes nothing: the result holds what was learned (`learned`, with the
        ride), the settings as a render uses them, and the figures of that render. A job that
        brings these (`RenderJob::learned`) renders to the same bytes as `run` learning them; for channels
       learned apart, the channels' own (`RenderJob::learnedChannels`, from the result's `channels`). */
    RenderResult learn (const RenderJob& job, const RenderProgressCallback& onProgress = {}) const;

    /** As `run`, without the presets: the part of a job that may run beside others (RenderBatch
        writes the presets in the jobs' order). */
    RenderResult render (const RenderJob& job, const RenderProgressCallback& onProgress = {}) const;

    /** Writes a rendered job's presets, if it asks for any; a failure becomes the result's error. */
    void writePresets (const RenderJob& job, RenderResult& result) const;

private:
    /** The saved state, and beside it the ride's automation and the Ardour script, until one fails. */
    void writeStateAndAutomation (const RenderJob& job, RenderResult& result) const;
    void writePlot (const RenderJob& job, RenderResult& result) const;

    /** The presets of one setting (the file's, or a channel's), under `name`, into the result. */
    void writePresetsNamed (const RenderJob& job, const SettingOverrides& overrides, const juce::String& name,
                            RenderResult& result) const;

    const std::atomic<bool>& cancelRequested;
};
