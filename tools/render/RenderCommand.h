#pragma once

#include "RenderReport.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <ostream>
#include <vector>

class RunFolder;

/**
    The whole vashorn-render run: parses the command line, renders every input (one failure does
    not stop the others; with --jobs several at once), prints the summaries and writes the report,
    the plots, the saved states and the presets.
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

    /** One input and the files it is to produce. */
    struct Job
    {
        juce::File input, output, plot, delta, state;
        AudioFileFormats::Request outputRequest, deltaRequest; // what the output and the delta are written as
        juce::String refusal;                                  // set when the job must not run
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

    /** Renders one input and writes what belongs to it alone: the output, the delta, the saved
        state with its automation and Ardour script, the plot. Safe to run for several inputs at
        once. */
    FileReport renderJob (const Job& job, bool showProgress) const;

    /** What follows a render in the inputs' order: the presets, then the summary or the error. */
    void finishJob (const Job& job, FileReport& report) const;

    std::vector<FileReport> renderOneByOne (const std::vector<Job>& jobs) const;
    std::vector<FileReport> renderInParallel (const std::vector<Job>& jobs, int workers) const;

    const RenderOptions& parsedOptions() const { return *commandLine; }

    const std::atomic<bool>& interruptRequested;
    const RenderOptions* commandLine = nullptr; // the parsed options, set by run

    // Where the summaries go: standard output, or standard error when the audio goes there.
    std::ostream* messages = nullptr;
};
