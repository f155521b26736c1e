#pragma once

#include "RenderOptions.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <ostream>
#include <vector>

class RunFolder;

/**
    The whole vashorn-render run: parses the command line, checks the inputs, hands their jobs to
    the render engine (RenderBatch: one failure does not stop the others; with --jobs several at
    once), and prints the settings, the progress, the summaries and the errors, and the report's
    name; returns the exit status.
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

    /** One input's job, and what the command line knows of it besides. */
    struct Job
    {
        RenderJob job;
        bool refusalShown = false;     // the refusal was printed when the inputs were checked
        bool streamed = false;         // the input is a copy of standard input or a pipe
        bool toStandardOutput = false; // the output goes to standard output once complete
    };

    /** What checking an input found: why it cannot be rendered (empty when it can), what it holds,
        and whether it was read from a stream into a copy. */
    struct CheckedInput
    {
        juce::String problem;
        MediaInfo info;
        bool streamed = false;
    };

private:
    /** Opens and checks every input before anything is written, keeping a copy of each that can
        be read only once (standard input, a pipe) in `runFolder` and putting it in its place in
        `options`; prints each problem. */
    std::vector<CheckedInput> checkInputs (RenderOptions& options, RunFolder& runFolder) const;

    /** Renders the jobs (`workers` at once) and prints what becomes of each, in the inputs' order. */
    std::vector<RenderResult> renderJobs (const std::vector<Job>& jobs, int workers) const;

    const RenderOptions& parsedOptions() const { return *commandLine; }

    const std::atomic<bool>& interruptRequested;
    const RenderOptions* commandLine = nullptr; // the parsed options, set by run

    // Where the summaries go: standard output, or standard error when the audio goes there.
    std::ostream* messages = nullptr;
};
