/*
 * Turns a list of file entries into render jobs and runs them one at a time on a pool thread,
 * keeping each entry up to date. `exportInto` plans the batch, marks the entries as exporting and
 * queues one job each. A running job writes only progress figures into its entry; the outcome is
 * posted to the message thread, which sets the state and calls `onFinished`. Cancelling raises a
 * flag in the entry, so a cancelled job still ends through that same posted step.
 */
#include "Exporter.h"

#include "Learner.h"
#include "PlainVerdict.h"

// Shares ownership of its entry, so the entry outlives the render even if the list drops it. The
// exporter is held only weakly and reached only from the posted callback.
class Exporter::Job : public juce::ThreadPoolJob
{
public:
    Job (FileEntryPtr e, RenderJob j, std::weak_ptr<Exporter*> owner)
        : juce::ThreadPoolJob ("export " + e->file.getFileName())
        , entry (std::move (e))
        , job (std::move (j))
        , exporter (std::move (owner))
    {
    }

    JobStatus runJob() override
    {
        const RenderEngine engine (entry->cancelRequested);
        // A job cancelled while it waited in the queue skips the render but still reports, which
        // takes its entry from exporting back to ready.
        auto result = entry->cancelRequested.load()
                          ? RenderResult::failure (entry->file, { RenderError::Kind::cancelled, "cancelled" })
                          : engine.run (job,
                                        [this] (const RenderProgress& progress)
                                        {
                                            entry->progress.store (progress.done);
                                            // -1 stands for "no estimate", the same value
                                            // `exportInto` stores before the job starts.
                                            entry->secondsLeft.store (progress.secondsLeft.value_or (-1.0));
                                        });

        auto error = result.error;
        auto written = result.output;

        // What the file written got: the verdict on the render itself (an edited file's setting is
        // measured only here), and what the renderer's summary would add about it.
        const auto verdict = result.succeeded() ? verdictFor (result) : juce::String();
        juce::StringArray notes;

        if (result.succeeded())
        {
            notes.add (clippingNote (result));

            if (result.writtenAsOther.isNotEmpty())
                notes.add (result.writtenAsOther);

            if (result.inputNote.isNotEmpty())
                notes.add (result.inputNote);

            // An empty note would otherwise leave a blank line in the joined text.
            notes.removeEmptyStrings();
        }

        juce::MessageManager::callAsync (
            [owner = exporter, e = entry, error, written, verdict, notes]
            {
                // Empty once the exporter's destructor has reset `alive`; a callback that arrives
                // later then touches neither the entry nor the exporter.
                const auto x = owner.lock();

                if (x == nullptr)
                    return;

                e->progress.store (1.0);

                if (! error.failed())
                {
                    e->state = FileEntry::State::exported;
                    e->exportedTo = written;
                    e->message = {};
                    e->verdict = verdict;
                    e->exportNotes = notes.joinIntoString ("\n");
                }
                else if (error.kind == RenderError::Kind::cancelled)
                {
                    // A cancelled export is no failure: the entry can be exported again and shows
                    // no message.
                    e->state = FileEntry::State::ready;
                    e->message = {};
                }
                else
                {
                    e->state = FileEntry::State::failed;
                    e->message = error.message;
                }

                if ((*x)->onFinished)
                    (*x)->onFinished (e);
            });

        return jobHasFinished;
    }

private:
    FileEntryPtr entry;
    RenderJob job;
    std::weak_ptr<Exporter*> exporter;
};

Exporter::Exporter() : alive (std::make_shared<Exporter*> (this)) {}

Exporter::~Exporter()
{
    // Goes first, so that results posted while the jobs wind down are ignored. The flags are
    // raised next, and the pool then waits up to 60000 ms for the running job to stop.
    alive.reset();
    cancelAll();
    pool.removeAllJobs (true, 60000);
}

RenderJob Exporter::jobFor (const FileEntry& entry, RenderJob planned)
{
    if (entry.edited)
    {
        // As `--threshold X --frequency Y ...` would: every setting fixed, nothing learned.
        planned.settings = RenderSettings();
        planned.settings.parameterValues = entry.editedSettings;
        // Dropped so that the fixed settings alone decide the render.
        planned.learned.reset();
    }
    else if (entry.learned != nullptr && entry.learned->learned.has_value())
    {
        planned.learned = entry.learned->learned;
    }

    return planned;
}

std::vector<RenderJob> Exporter::planExports (const std::vector<FileEntryPtr>& entries,
                                              const juce::File& folder)
{
    BatchRequest request;
    request.output = folder;
    request.outputIsFolder = true;
    request.settings = Learner::learningSettings();

    std::vector<MediaInput::Checked> checked;

    for (const auto& entry : entries)
    {
        request.inputs.add (entry->file);
        checked.push_back (InputCheck::check (entry->file, request.streamIndex));
    }

    auto jobs = JobPlanning::planJobs (request, checked);

    // Pairs jobs with entries by index, so this relies on the plan holding one job per input in
    // input order.
    for (size_t i = 0; i < jobs.size(); ++i)
        jobs[i] = jobFor (*entries[i], std::move (jobs[i]));

    return jobs;
}

juce::String Exporter::exportInto (const std::vector<FileEntryPtr>& entries, const juce::File& folder)
{
    if (folder == juce::File())
        return "no folder chosen";

    if (! folder.isDirectory())
        if (const auto created = folder.createDirectory(); created.failed())
            return "cannot create the folder " + folder.getFullPathName() + ": " + created.getErrorMessage();

    auto jobs = planExports (entries, folder);

    for (size_t i = 0; i < jobs.size(); ++i)
    {
        const auto& entry = entries[i];
        entry->state = FileEntry::State::exporting;
        // Cleared before the job is queued, because a flag left from an earlier cancel would end
        // the new export at once.
        entry->cancelRequested.store (false);
        entry->progress.store (0.0);
        entry->secondsLeft.store (-1.0);
        queued.push_back (entry);
        // `true` lets the pool delete the job when it is done.
        pool.addJob (new Job (entry, std::move (jobs[i]), alive), true);
    }

    return {};
}

void Exporter::cancelAll()
{
    // Entries that have finished stay in `queued`, so the state check passes over them, and the
    // weak pointer passes over those already gone.
    for (const auto& weak : queued)
        if (const auto entry = weak.lock(); entry != nullptr && entry->state == FileEntry::State::exporting)
            entry->cancelRequested.store (true);

    queued.clear();
}
