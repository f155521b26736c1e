#pragma once

#include "FileEntry.h"

#include <juce_events/juce_events.h>

#include <functional>

/**
    Learns each file's settings in the background, as vashorn-render does with no setting given
    (every setting learned, the threshold ridden where that serves): the render engine's
    learn-only run on worker threads, several files at once. The result comes back on the message
    thread; a cancelled file ends as cancelled and can be learned again.
*/
class Learner
{
public:
    /** Told on the message thread when an entry's learning ended (learned, failed or cancelled);
        its state, message, learned result, verdict and plot are set by then. */
    std::function<void (const FileEntryPtr&)> onFinished;

    /** Told on the message thread when a worker starts on an entry. */
    std::function<void (const FileEntryPtr&)> onStarted;

    explicit Learner (int workers = defaultWorkers());
    ~Learner();

    /** Queues the entry (its state becomes waiting). */
    void learn (const FileEntryPtr& entry);

    /** Stops the entry's learning, whether it waits or runs. */
    void cancel (const FileEntryPtr& entry);

    /** Stops every learning, waiting or running. */
    void cancelAll();

    /** True while any entry waits or is learned. */
    bool isBusy() const { return pool.getNumJobs() > 0; }

    /** What learning asks of the engine: every setting, as the command line's default. */
    static RenderSettings learningSettings();

    /** One per CPU this process may use, at most four: learning a file holds it in memory. */
    static int defaultWorkers();

private:
    class Job;

    std::vector<std::weak_ptr<FileEntry>> queued; // message thread only
    juce::ThreadPool pool;
    std::shared_ptr<Learner*> alive; // the workers' way back, emptied when the learner goes
};

/** The verdict on a learned or rendered file, as its list shows it: the engine's plain verdict. */
juce::String verdictFor (const RenderResult& result);
