#pragma once

#include <juce_core/juce_core.h>

/**
    A file that is written under a hidden temporary name in its final folder and only takes its
    final name, by an atomic rename, once it is complete. Until then nothing exists under the final
    name (an earlier file of that name stays untouched), so an interrupted or failed write never
    leaves a half-written file where a user or a script would take it for a finished one.

    The temporary file is deleted when the object goes away without having been committed.
*/
class PendingFile
{
public:
    /** Picks a temporary name beside `target`; creates nothing yet. */
    explicit PendingFile (const juce::File& target);
    ~PendingFile();

    /** The hidden file to write to. */
    const juce::File& getTemporaryFile() const noexcept { return temporaryFile; }
    const juce::File& getTarget() const noexcept { return target; }

    /** Flushes the temporary file to the disk and renames it to the target, replacing any file of
        that name in one step. Returns an error message, or an empty string on success. */
    juce::String commit();

    /** Writes a whole file this way at once; returns an error message, or an empty string. */
    static juce::String writeWholeFile (const juce::File& target, const juce::MemoryBlock& data);

private:
    juce::File target, temporaryFile;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (PendingFile)
};
