#pragma once

#include "RenderEngine.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <memory>

/**
    One file in the application's list: what is known of it and what became of it. The message
    thread owns it; a learning job on a worker thread writes only the atomics (its progress) and
    reads the cancel flag, and hands its result back to the message thread.
*/
struct FileEntry
{
    enum class State
    {
        waiting,   // queued for learning
        learning,  // a worker is learning its settings
        ready,     // learned: it can be played and exported
        exporting, // its de-essed file is being written
        exported,  // written (`exportedTo`)
        failed,    // the renderer's message in `message`
        cancelled  // learning was cancelled; it can be learned again
    };

    explicit FileEntry (const juce::File& f) : file (f) {}

    juce::File file;
    State state = State::waiting;

    /** The work done, 0 to 1, and the seconds left (negative while unknown), from the worker. */
    std::atomic<double> progress { 0.0 }, secondsLeft { -1.0 };

    /** Set to stop the learning or export in flight. */
    std::atomic<bool> cancelRequested { false };

    /** Why it failed, in the renderer's words. */
    juce::String message;

    /** What learning found (the settings, the ride, the figures), the plain verdict on it and its
        plot. */
    std::shared_ptr<const RenderResult> learned;
    juce::String verdict;
    juce::Image plot;

    /** The user changed a setting on the editor while listening: the export then renders these
        fixed settings (parameter IDs and real values), as the command line's options would. */
    bool edited = false;
    SettingOverrides editedSettings;

    juce::File exportedTo;

    /** What the last export said of the file it wrote (samples clipped, a lossy file encoded
        again), in the renderer's words; empty when nothing. */
    juce::String exportNotes;

    static juce::String stateName (State state);

    JUCE_DECLARE_NON_COPYABLE (FileEntry)
};

using FileEntryPtr = std::shared_ptr<FileEntry>;
