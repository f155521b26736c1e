#pragma once

#include "FileEntry.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

/**
    Writes the de-essed files into a folder, named and written as vashorn-render names and writes
    them into an output folder (the engine's JobPlanning: each input's name in its own format,
    never over an input), on a background thread, one file after another. A learned file is
    rendered with what was learned, to the same bytes as `vashorn-render FILE -o FOLDER/`; an
    edited one with its fixed settings, as the command line's setting options would give them.
*/
class Exporter
{
public:
    /** Told on the message thread when an entry's export ended; its state (exported, failed or
        cancelled back to ready), message and `exportedTo` are set by then. */
    std::function<void (const FileEntryPtr&)> onFinished;

    Exporter();
    ~Exporter();

    /** Queues the entries' exports into `folder` (each must be learned). Returns the reason none
        can be written (no folder), or empty. */
    juce::String exportInto (const std::vector<FileEntryPtr>& entries, const juce::File& folder);

    /** Stops every export, waiting or running; their unfinished files are removed. */
    void cancelAll();

    bool isBusy() const { return pool.getNumJobs() > 0; }

    /** The job the engine runs for an entry whose output `planned` names: the learned settings as
        learned, or the edited ones as fixed settings. */
    static RenderJob jobFor (const FileEntry& entry, RenderJob planned);

    /** The batch of entries into `folder`, planned by the engine's rules. */
    static std::vector<RenderJob> planExports (const std::vector<FileEntryPtr>& entries,
                                               const juce::File& folder);

private:
    class Job;

    std::vector<std::weak_ptr<FileEntry>> queued; // message thread only
    juce::ThreadPool pool { 1 };
    std::shared_ptr<Exporter*> alive;
};
