#pragma once

#include "RenderJob.h"
#include "RenderProgress.h"

#include <atomic>
#include <functional>
#include <vector>

class RenderEngine;

/**
    Runs several jobs, one after another or several at once on worker threads, and gives their
    results in the jobs' order, however they finish.

    With several at once, at most that many files are in flight, from their start until they are
    finished: a file done early waits, with its figures, for those before it, so memory stays
    within that many files' worth. What must follow the inputs' order (the presets, which never
    replace a name an earlier input took, and whatever a front end prints) happens on the calling
    thread, in that order. Cancelling stops every file in flight, each removing its unfinished
    files, and waits for them.
*/
class RenderBatch
{
public:
    struct Callbacks
    {
        /** A job's progress (its index among the jobs), from the thread rendering it: the calling
            thread's one after another, a worker's with several at once. */
        std::function<void (size_t job, const RenderProgress&)> onProgress;

        /** With several at once, on the calling thread: how many files are done, while it waits for
            the next result (about five times a second) and after each job is finished. */
        std::function<void (int filesDone, int total)> onBatchProgress;

        /** A job is rendered, on the calling thread in the jobs' order, before what is written in
            that order (its presets): where a front end takes the audio on (the command line sends
            it to standard output). An error set here becomes the job's, and nothing more is
            written for it. */
        std::function<void (size_t job, RenderResult& result)> onRendered;

        /** A job is finished, its presets written: on the calling thread, in the jobs' order. */
        std::function<void (size_t job, RenderResult& result)> onFinished;

        /** After a cancel, with several at once: each job that was in flight (or done and waiting
            for those before it), in the jobs' order, with nothing more written for it. */
        std::function<void (size_t job, const RenderResult& result)> onStopped;
    };

    /** `cancelRequested` is polled between blocks; set it (from any thread) to stop. */
    explicit RenderBatch (const std::atomic<bool>& cancelRequested);

    /** Runs the jobs on at most `workers` threads (1: one after another, on the calling thread).
        Returns their results in the jobs' order; after a cancel, those of the jobs that had
        started. */
    std::vector<RenderResult> run (const std::vector<RenderJob>& jobs, int workers,
                                   const Callbacks& callbacks = {}) const;

    /** Jobs at once by default: one per CPU this process may use (CpuCount). */
    static int defaultWorkers();

private:
    /** What follows a job's render in the jobs' order. */
    static void finish (const RenderEngine& engine, const RenderJob& job, size_t index, RenderResult& result,
                        const Callbacks& callbacks);

    std::vector<RenderResult> runOneByOne (const RenderEngine& engine, const std::vector<RenderJob>& jobs,
                                           const Callbacks& callbacks) const;
    std::vector<RenderResult> runInParallel (const RenderEngine& engine, const std::vector<RenderJob>& jobs,
                                             int workers, const Callbacks& callbacks) const;

    const std::atomic<bool>& cancelRequested;
};
