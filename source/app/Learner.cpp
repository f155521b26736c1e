/*
 * Learns the settings of files on a thread pool and brings each result back to the message thread.
 * `learn` resets an entry and queues a job, which checks the input, runs the engine and draws the
 * plot on the worker; the entry's state and results are then written by a callback on the message
 * thread. Workers write only the progress atomics directly. Cancelling sets a flag in the entry,
 * and the job then ends through the same path as the others.
 */
#include "Learner.h"

#include "PlainVerdict.h"
#include "PlotLabels.h"
#include "RenderPlot.h"

#include <algorithm>

// One entry's learning. It shares ownership of the entry, so an entry taken off the list stays
// alive until its job is done, but it holds the learner only weakly.
class Learner::Job : public juce::ThreadPoolJob
{
public:
    Job (FileEntryPtr e, std::weak_ptr<Learner*> owner)
        : juce::ThreadPoolJob ("learn " + e->file.getFileName())
        , entry (std::move (e))
        , learner (std::move (owner))
    {
    }

    JobStatus runJob() override
    {
        // An entry cancelled while it was still queued ends here, before its file is opened and
        // without `onStarted` being called.
        if (entry->cancelRequested.load())
            return finish (
                RenderResult::failure (entry->file, { RenderError::Kind::cancelled, "cancelled" }));

        tell (
            [] (Learner& l, const FileEntryPtr& e)
            {
                e->state = FileEntry::State::learning;
                if (l.onStarted)
                    l.onStarted (e);
            });

        // The renderer's own check of an input, with its words for what is wrong.
        const auto checked = InputCheck::check (entry->file, -1);

        if (checked.problem.isNotEmpty())
            return finish (
                RenderResult::failure (entry->file, { RenderError::Kind::input, checked.problem }));

        RenderJob job;
        job.input = entry->file;
        job.settings = learningSettings();
        job.keepAnalysis = true; // for the plot

        const RenderEngine engine (entry->cancelRequested);
        auto result = engine.learn (job,
                                    [this] (const RenderProgress& progress)
                                    {
                                        entry->progress.store (progress.done);
                                        // An unknown time is stored as -1, which the list shows as
                                        // no text.
                                        entry->secondsLeft.store (progress.secondsLeft.value_or (-1.0));
                                    });
        return finish (std::move (result));
    }

private:
    // Every way out of `runJob` passes here. Drawing the plot and wording the verdict happen on
    // the worker; only the assignment to the entry waits for the message thread.
    JobStatus finish (RenderResult result)
    {
        juce::Image plot;
        juce::String verdict;

        if (result.succeeded() && result.analysis != nullptr)
        {
            // The plot has to be drawn before the analysis is released on the next line, since the
            // result kept in the entry no longer holds it.
            plot = RenderPlot::draw (*result.analysis, result.summary, plotLabelsFor (result));
            result.analysis.reset(); // the picture is all the list shows of it
        }

        if (result.succeeded())
            verdict = verdictFor (result);

        // A `std::function` must be copyable, so the callback carries the result by shared
        // pointer; the entry then keeps that same object without a copy.
        auto shared = std::make_shared<RenderResult> (std::move (result));

        tell (
            [shared, plot, verdict] (Learner& l, const FileEntryPtr& e)
            {
                const auto& r = *shared;
                e->progress.store (r.succeeded() ? 1.0 : 0.0);

                if (r.succeeded())
                {
                    e->state = FileEntry::State::ready;
                    e->learned = shared;
                    e->verdict = verdict;
                    e->plot = plot;
                    e->message = {};
                }
                else if (r.error.kind == RenderError::Kind::cancelled)
                {
                    e->state = FileEntry::State::cancelled;
                    e->message = r.error.message;
                }
                else
                {
                    e->state = FileEntry::State::failed;
                    e->message = r.error.message;
                }

                if (l.onFinished)
                    l.onFinished (e);
            });

        return jobHasFinished;
    }

    /** Runs `what` on the message thread, if the learner is still there. */
    void tell (std::function<void (Learner&, const FileEntryPtr&)> what)
    {
        juce::MessageManager::callAsync (
            [owner = learner, e = entry, what = std::move (what)]
            {
                // The lock and the learner's destructor both belong to the message thread, so a
                // learner found here cannot go away while `what` runs.
                if (const auto l = owner.lock())
                    what (**l, e);
            });
    }

    FileEntryPtr entry;
    std::weak_ptr<Learner*> learner;
};

Learner::Learner (int workers) : pool (workers), alive (std::make_shared<Learner*> (this)) {}

Learner::~Learner()
{
    // Dropping `alive` first turns callbacks already posted into no-ops. The flags then ask
    // running jobs to stop, and the pool waits up to 60 seconds for them.
    alive.reset();
    cancelAll();
    pool.removeAllJobs (true, 60000);
}

void Learner::learn (const FileEntryPtr& entry)
{
    entry->state = FileEntry::State::waiting;
    entry->cancelRequested.store (false);
    entry->progress.store (0.0);
    entry->secondsLeft.store (-1.0);
    entry->message = {};
    // Drops references to entries that are gone or whose learning has ended, so the vector doesn't
    // grow with each file learned.
    queued.erase (std::remove_if (queued.begin(), queued.end(),
                                  [] (const auto& weak)
                                  {
                                      const auto e = weak.lock();
                                      return e == nullptr || e->state == FileEntry::State::ready
                                             || e->state == FileEntry::State::failed
                                             || e->state == FileEntry::State::cancelled;
                                  }),
                  queued.end());
    queued.push_back (entry);
    // The pool owns the job and deletes it when it finishes.
    pool.addJob (new Job (entry, alive), true);
}

void Learner::cancel (const FileEntryPtr& entry)
{
    entry->cancelRequested.store (true);
}

void Learner::cancelAll()
{
    // Each job's own flag is what the engine polls.
    for (const auto& weak : queued)
        if (const auto entry = weak.lock())
            entry->cancelRequested.store (true);

    // Only the references go. The jobs stay in the pool until they notice their flags, so `isBusy`
    // can remain true for a while.
    queued.clear();
}

RenderSettings Learner::learningSettings()
{
    RenderSettings settings;
    settings.learning.learnAll = true;
    return settings;
}

int Learner::defaultWorkers()
{
    // Kept between 1 and 4: a batch default of 16 gives 4, and 0 would give 1.
    return juce::jlimit (1, 4, RenderBatch::defaultWorkers());
}

juce::String verdictFor (const RenderResult& result)
{
    return plainVerdict (result).headline;
}
