#include "RenderCommand.h"

#include "ProgressBar.h"
#include "RenderReport.h"
#include "StreamFiles.h"

#include <algorithm>
#include <iostream>
#include <memory>

namespace
{
    void printError (const juce::String& message)
    {
        std::cerr << "vashorn-render: " << message << std::endl;
    }

    using Job = RenderCommand::Job;

    /** Each input's job, named by the engine's rules (JobPlanning). Those whose check found a
        problem are refused with it; an output to standard output is first written into
        `standardOutputFolder`, a folder of the run's own. */
    std::vector<Job> planJobs (const RenderOptions& options,
                               const std::vector<RenderCommand::CheckedInput>& checked,
                               const juce::File& standardOutputFolder)
    {
        BatchRequest request;
        request.inputs = options.inputs;
        request.output = options.outputToStandardOutput ? standardOutputFolder : options.output;
        request.outputIsFolder = options.outputIsFolder || options.outputToStandardOutput;
        request.toStandardOutput = options.outputToStandardOutput;
        request.format = options.format;
        request.bitRate = options.bitRate;
        request.streamIndex = options.streamIndex;
        request.plot = options.plotFile;
        request.delta = options.deltaFile;
        request.state = options.saveStateFile;
        request.presetFolder = options.presetFolder;
        request.installPresets = options.installPresets;
        request.settings = options.settings;

        std::vector<MediaInput::Checked> checks;

        for (const auto& check : checked)
            checks.push_back ({ check.problem, check.info });

        std::vector<Job> jobs;
        auto index = size_t (0);

        for (auto& planned : JobPlanning::planJobs (request, checks))
        {
            const auto& check = checked[index++];
            Job job { std::move (planned), check.problem.isNotEmpty(), check.streamed,
                      options.outputToStandardOutput };

            // A comparison writes no audio: nothing of its output's naming stands in its way.
            if (options.compareFile != juce::File())
            {
                job.job.compareWith = options.compareFile;
                job.job.refusal = {};
            }

            jobs.push_back (std::move (job));
        }

        return jobs;
    }

    /** Makes sure the folders that outputs go into exist; returns an error message or nothing. */
    juce::String prepareOutputFolders (const RenderOptions& options)
    {
        // An output folder is needed itself; for a single output file, and for the extra files
        // below, it is the parent that must exist.
        auto folders =
            juce::Array<juce::File> { options.outputIsFolder ? options.output
                                                             : options.output.getParentDirectory() };

        for (const auto& extra :
             { options.reportFile, options.plotFile, options.deltaFile, options.saveStateFile })
            if (extra != juce::File())
                folders.add (extra.getParentDirectory());

        for (const auto& folder : folders)
        {
            if (folder == juce::File()) // --compare writes no audio
                continue;

            // The nearest part of the path that exists must be a folder.
            auto existing = folder;
            // Climbs until something exists, or until the root, which is its own parent. For
            // /a/b/c where /a is a file, the message can then name /a as the obstacle.
            while (! existing.exists() && existing != existing.getParentDirectory())
                existing = existing.getParentDirectory();

            if (existing.existsAsFile())
                return displayPath (existing) + " is a file, not a folder";

            if (folder.isDirectory())
                continue;

            if (const auto created = folder.createDirectory(); created.failed())
                return "cannot create the folder " + displayPath (folder) + ": " + created.getErrorMessage();
        }

        return {};
    }

    juce::MemoryBlock asUtf8 (const juce::String& text)
    {
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    /** One bar per file, one file after another, labelled with its name: the whole of its work
        (learning, every render, the corrections) as one fraction, with the time left. Files
        shorter than 5 s get none. */
    class FileProgressBars
    {
    public:
        explicit FileProgressBars (bool shouldDraw) : enabled (shouldDraw) {}

        void show (const juce::File& input, const RenderProgress& progress)
        {
            if (progress.stage == RenderProgress::Stage::finishing && progress.done >= 1.0)
            {
                bar.reset();
                return;
            }

            if (bar == nullptr || input != shownInput)
            {
                bar.reset();
                shownInput = input;
                bar = std::make_unique<ProgressBar> (input.getFileName(),
                                                     enabled && progress.inputSeconds >= barMinimumSeconds);
            }

            bar->update (progress.done, progress.secondsLeft);
        }

        void clear() { bar.reset(); }

    private:
        // Files at least this long, in seconds, get progress bars.
        static constexpr double barMinimumSeconds = 5.0;

        bool enabled;
        std::unique_ptr<ProgressBar> bar;
        juce::File shownInput;
    };
} // namespace

// Only a reference to the flag is kept, so the caller's flag must outlive this object.
RenderCommand::RenderCommand (const std::atomic<bool>& interrupt) : interruptRequested (interrupt) {}

std::vector<RenderResult> RenderCommand::renderJobs (const std::vector<Job>& jobs, int workers) const
{
    const auto& options = parsedOptions();
    const auto showProgress = ! options.quiet && ProgressBar::isStderrATerminal();

    // Several at once: one bar, counting the files done.
    FileProgressBars fileBars (showProgress && workers == 1);
    ProgressBar batchBar ({}, showProgress && workers > 1);
    RenderBatch::Callbacks callbacks;

    callbacks.onProgress = [&] (size_t index, const RenderProgress& progress)
    {
        if (workers == 1)
            fileBars.show (jobs[index].job.input, progress);
    };

    callbacks.onBatchProgress = [&] (int filesDone, int total)
    {
        batchBar.setLabel (juce::String (filesDone) + " of " + juce::String (total) + " files done");
        batchBar.update (filesDone / static_cast<double> (total));
    };

    callbacks.onRendered = [&] (size_t index, RenderResult& result)
    {
        const auto& job = jobs[index];
        fileBars.clear();
        batchBar.clear();

        // A writer that cannot go back (a pipe) leaves a WAV's lengths as large placeholders: what
        // a streamed input holds is all there is, and no note says it holds less than it claims.
        if (job.streamed)
            result.inputNote = {};

        // The audio goes to standard output only once it is complete.
        if (result.succeeded() && job.toStandardOutput)
            result.error =
                RenderError::of (RenderError::Kind::writing,
                                 StreamFiles::sendToStandardOutput (job.job.output, interruptRequested));
    };

    callbacks.onFinished = [&] (size_t index, RenderResult& result)
    {
        if (result.succeeded())
        {
            if (! options.quiet)
                *messages << formatSummary (result, options.verbose) << "\n" << std::flush;
        }
        else if (! jobs[index].refusalShown)
        {
            printError (displayPath (result.input) + ": " + result.error.message);
        }
    };

    // Each file stopped is named, in the inputs' order, as one at a time would name it.
    callbacks.onStopped = [&] (size_t index, const RenderResult& result)
    {
        batchBar.clear();

        if (! result.succeeded() && ! jobs[index].refusalShown)
            printError (displayPath (result.input) + ": " + result.error.message);
    };

    std::vector<RenderJob> renderJobs;

    for (const auto& job : jobs)
        renderJobs.push_back (job.job);

    return RenderBatch (interruptRequested).run (renderJobs, workers, callbacks);
}

std::vector<RenderCommand::CheckedInput> RenderCommand::checkInputs (RenderOptions& options,
                                                                     RunFolder& runFolder) const
{
    std::vector<CheckedInput> checked;

    for (auto i = 0; i < options.inputs.size() && ! interruptRequested.load(); ++i)
    {
        auto& input = options.inputs.getReference (i);
        const auto fromStandardInput = i == options.standardInputIndex;
        CheckedInput check;

        // Learning reads a file more than once: a stream is read into a copy first, which is
        // shown by the stream's own name.
        if (fromStandardInput || StreamFiles::isStream (input))
        {
            const auto shown = fromStandardInput ? juce::String ("standard input") : displayPath (input);
            check.streamed = true;

            if (fromStandardInput && StreamFiles::isTerminal (0))
                check.problem = "is a terminal, not audio: send a file into it (cat in.wav | "
                                "vashorn-render - -o out/)";
            else if (const auto folder = runFolder.get (check.problem); folder != juce::File())
                if (auto copy = StreamFiles::keepCopy (fromStandardInput ? juce::File() : input,
                                                       fromStandardInput ? "stdin" : input.getFileName(),
                                                       folder, interruptRequested, check.problem);
                    copy != juce::File())
                    input = copy;

            showAs (input, shown);
        }

        if (check.problem.isEmpty())
        {
            auto found = InputCheck::check (input, options.streamIndex);
            check.problem = found.problem;
            check.info = std::move (found.info);
        }

        if (check.problem.isNotEmpty())
            printError (displayPath (input) + ": " + check.problem);

        checked.push_back (check);
    }

    return checked;
}

int RenderCommand::run (const juce::StringArray& args)
{
    VASHORNAudioProcessor reference;
    const auto parsed = parseCommandLine (args, reference);

    if (! parsed.options.has_value())
    {
        printError (parsed.error);
        return badCommandLine;
    }

    // A copy: an input read from a stream is replaced by the copy it is read into.
    auto options = *parsed.options;
    commandLine = &options;
    messages = options.outputToStandardOutput ? &std::cerr : &std::cout;

    if (options.helpRequested)
    {
        std::cout << usageText (reference);
        return success;
    }

    if (options.versionRequested)
    {
        // The release's version, from the CMake project (tools/render/CMakeLists.txt).
        std::cout << "vashorn-render " << VASHORN_VERSION << std::endl;
        return success;
    }

    if (JobPlanning::isAnyOf (options.reportFile, options.inputs))
    {
        printError ("the report " + displayPath (options.reportFile) + " would overwrite an input");
        return badCommandLine;
    }

    if (options.outputToStandardOutput && StreamFiles::isTerminal (1))
    {
        printError ("-o -: standard output is a terminal, and the audio would go there: send it into a "
                    "file or a pipe (-o - > out.wav, -o - | ...)");
        return badCommandLine;
    }

    // The run's own files (the copies of streams, the audio on its way to standard output) go
    // when it ends, however it ends.
    RunFolder runFolder;

    // Every input is opened and checked before anything is made or announced.
    const auto checked = checkInputs (options, runFolder);

    if (interruptRequested.load())
        return interrupted;

    if (std::none_of (checked.begin(), checked.end(),
                      [] (const auto& check) { return check.problem.isEmpty(); }))
        return someFilesFailed;

    juce::File standardOutputFolder;

    if (options.outputToStandardOutput)
    {
        juce::String folderError;
        standardOutputFolder = runFolder.get (folderError);

        if (standardOutputFolder == juce::File())
        {
            printError (folderError);
            return someFilesFailed;
        }
    }

    if (const auto folderError = prepareOutputFolders (options); folderError.isNotEmpty())
    {
        printError (folderError);
        return someFilesFailed;
    }

    // A comparison measures another tool's output: none of our settings made it.
    if (! options.quiet && options.compareFile == juce::File())
    {
        applySettings (reference, options.settings);

        if (options.learnedByDefault)
            *messages << "learning every setting from each recording, as no setting was given "
                         "(--defaults renders at the plug-in's defaults instead)\n";

        *messages << "settings: " << describeSettings (currentSettings (reference), options.settings)
                  << "\n\n"
                  << std::flush;
    }

    const auto jobs = planJobs (options, checked, standardOutputFolder);
    const auto workers = juce::jlimit (1, static_cast<int> (jobs.size()), options.jobs);
    const auto results = renderJobs (jobs, workers);
    const auto failures = std::count_if (results.begin(), results.end(),
                                         [] (const auto& result) { return ! result.succeeded(); });

    if (interruptRequested.load())
        return interrupted;

    const auto anyRendered = failures < static_cast<std::ptrdiff_t> (results.size());

    if (options.reportFile != juce::File() && anyRendered)
    {
        const auto json = formatJsonReport ("vashorn-render", options.jobs, options.settings, results);
        const auto error = PendingFile::writeWholeFile (options.reportFile, asUtf8 (json));

        if (error.isNotEmpty())
        {
            printError ("report: " + error);
            return someFilesFailed;
        }

        if (! options.quiet)
            *messages << "report: " << displayPath (options.reportFile) << "\n";
    }

    return failures == 0 ? success : someFilesFailed;
}
