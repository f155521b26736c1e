#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/**
    The run's own folder in the system's temporary folder (TMPDIR or /tmp; on Windows %TEMP%): it
    holds the copy of each input that can be read only once (standard input, a pipe), since
    learning reads a file more than once, and the audio on its way to standard output, which is
    sent only once it is complete. Made on first use, readable by its owner alone, and removed
    with everything in it when the run ends, whether it finished or was interrupted.
*/
class RunFolder
{
public:
    RunFolder() = default;
    ~RunFolder();

    /** The folder, made on first use; nothing, with the reason in `error`, if it cannot be made. */
    juce::File get (juce::String& error);

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (RunFolder)
};

/** Inputs read from standard input or a pipe, and the audio written to standard output. */
namespace StreamFiles
{
    /** Whether an input can be read only once, as a stream: anything that exists and is neither a
        regular file nor a folder (a FIFO, a process substitution's /dev/fd/N, /dev/stdin on a pipe,
        a device). */
    bool isStream (const juce::File& input);

    /** Whether standard input (0) or standard output (1) is a terminal. */
    bool isTerminal (int standardStream);

    /** Copies everything that standard input (`source` empty) or the stream `source` holds into a
        new file in `folder`, named `name` with the extension its first bytes call for (".wav",
        ".flac", ...); returns that file, or nothing with the reason in `error`. Stops, with the
        error "interrupted", once `interrupt` is set. */
    juce::File keepCopy (const juce::File& source, const juce::String& name, const juce::File& folder,
                         const std::atomic<bool>& interrupt, juce::String& error);

    /** Writes a finished file to standard output; returns an error message, or nothing. */
    juce::String sendToStandardOutput (const juce::File& file, const std::atomic<bool>& interrupt);
} // namespace StreamFiles
