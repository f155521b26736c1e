#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/**
    A file that is written under a hidden temporary name in its final folder and only takes its
    final name, by an atomic rename, once it is complete. Until then nothing exists under the final
    name (an earlier file of that name stays untouched), so an interrupted or failed write never
    leaves a half-written file where a user or a script would take it for a finished one.

    Every kind of file the renderer writes goes through it: the audio and the delta through the
    stream it makes, the rest at once through writeWholeFile. Every write, seek and the closing of
    the file are checked, and the first failure, with the system's reason (a full disk, a read-only
    folder), is what commit() reports instead of renaming.

    The temporary file is deleted when the object goes away without having been committed.
*/
class PendingFile
{
public:
    /** Picks a temporary name beside `target`; creates nothing yet. Errors name `namedInErrors`
        where given (a file inside a folder that is itself pending), else the target. */
    explicit PendingFile (const juce::File& target, const juce::File& namedInErrors = {});
    ~PendingFile();

    /** The hidden file written to. */
    const juce::File& getTemporaryFile() const noexcept { return temporaryFile; }
    const juce::File& getTarget() const noexcept { return target; }

    /** Creates the temporary file and returns a buffered stream into it, or nothing with the
        reason in `error`. Call once; the stream must be gone (which closes the file) before
        commit(). */
    std::unique_ptr<juce::OutputStream> createStream (juce::String& error);

    /** The first write, seek or close that failed, as "cannot write NAME: reason"; empty while
        none has. */
    juce::String failure() const;

    /** Checks that every write succeeded, flushes the file to the disk (unless told not to: a
        scratch file removed at the end of the run) and renames it to the target, replacing any
        file of that name in one step. Returns an error message naming the target and the
        system's reason, or an empty string on success. */
    juce::String commit (bool flushToDisk = true);

    /** Writes a whole file this way at once; returns an error message, or an empty string. */
    static juce::String writeWholeFile (const juce::File& target, const juce::MemoryBlock& data,
                                        const juce::File& namedInErrors = {});

    /** Creates a folder, and its parents, that other processes may be creating at the same
        moment (renderers run side by side by a job runner into one output folder, or installing
        presets into one preset folder): a folder someone else made first is a success. */
    static juce::Result createSharedFolder (const juce::File& folder);

    /** What a stream shares with its file: the first failure's system error number. */
    struct Status;

private:
    juce::String cannotWrite (int errorNumber) const;

    juce::File target, temporaryFile, named;
    std::shared_ptr<Status> status;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (PendingFile)
};
