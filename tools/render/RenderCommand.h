#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/**
    The whole vashorn-render run: parses the command line, renders every input (one failure does
    not stop the others), prints the summaries and writes the report and the plots.
*/
class RenderCommand
{
public:
    /** Exit statuses. */
    enum Status
    {
        success = 0,
        someFilesFailed = 1,
        badCommandLine = 2,
        interrupted = 130 // as a shell reports a command ended by Ctrl-C
    };

    /** `interruptRequested` is polled between blocks; set it (from a signal handler) to stop. */
    explicit RenderCommand (const std::atomic<bool>& interruptRequested);

    /** Runs with the arguments after the program name and returns the exit status. */
    int run (const juce::StringArray& args);

private:
    const std::atomic<bool>& interruptRequested;
};
