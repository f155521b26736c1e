#include "RenderCommand.h"

#include "ArdourScript.h"
#include "AudioFileFormats.h"
#include "FileRenderer.h"
#include "InputCheck.h"
#include "PendingFile.h"
#include "PresetFiles.h"
#include "PresetWriter.h"
#include "ProgressBar.h"
#include "RenderPlot.h"
#include "RenderReport.h"
#include "StreamFiles.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <future>
#include <iostream>

namespace
{
    void printError (const juce::String& message)
    {
        std::cerr << "vashorn-render: " << message << std::endl;
    }

    /** True when both name the same file, through links too. */
    bool isSameFile (const juce::File& a, const juce::File& b)
    {
        if (a == b)
            return true;

        std::error_code error;
        return std::filesystem::equivalent (a.getFullPathName().toStdString(),
                                            b.getFullPathName().toStdString(), error);
    }

    bool isAnyOf (const juce::File& file, const juce::Array<juce::File>& files)
    {
        for (const auto& other : files)
            if (isSameFile (file, other))
                return true;

        return false;
    }

    using Job = RenderCommand::Job;
    /** Why a job must not run because one of its files would overwrite an input, its output or
        a file of a job before it (inputs of the same name in other formats, take.wav and
        take.flac, name their plots and states alike); nothing when none would. */
    juce::String overwriteRefusal (const Job& job, const RenderOptions& options,
                                   const juce::Array<juce::File>& planned)
    {
        if (isAnyOf (job.output, options.inputs))
            return "the output " + displayPath (job.output)
                   + " would overwrite an input; choose another output folder or name";

        if (planned.contains (job.output))
            return "another input already renders to " + displayPath (job.output);

        const std::pair<const char*, juce::File> extras[] = { { "plot", job.plot },
                                                              { "delta", job.delta },
                                                              { "state", job.state } };

        for (const auto& [what, file] : extras)
        {
            if (file == juce::File())
                continue;

            if (isAnyOf (file, options.inputs) || isSameFile (file, job.output))
                return "the " + juce::String (what) + " " + displayPath (file)
                       + " would overwrite an input or the output";

            if (planned.contains (file))
                return "another input already writes " + displayPath (file);
        }

        return {};
    }

    /** What an output or a delta of the options is asked to be; `named` is the file the user
        named, or none. */
    AudioFileFormats::Request requestFor (const RenderOptions& options, const juce::File& named,
                                          bool toStandardOutput)
    {
        return { options.format, options.bitRate, named, toStandardOutput };
    }

    /** Names a job's output and delta from what each is written as (an input's output in a
        folder takes the extension of its format), or sets the job's refusal. */
    void nameOutputs (Job& job, const RenderOptions& options, const MediaInfo& info, const juce::File& folder)
    {
        const auto inFolder = options.outputIsFolder || options.outputToStandardOutput;
        job.outputRequest =
            requestFor (options, inFolder ? juce::File() : options.output, job.toStandardOutput);
        juce::String error;

        if (const auto output = AudioFileFormats::choose (info, job.outputRequest, error))
            job.output = inFolder ? AudioFileFormats::outputInFolder (folder, job.input, output->plan)
                                  : options.output;
        else
            job.refusal = (inFolder ? "" : "the output ") + error;

        if (options.deltaFile == juce::File() || job.refusal.isNotEmpty())
            return;

        // The delta follows the output's rules: its name's extension asks for a format as -o's does,
        // and with several inputs each is named after its input, with its format's extension.
        const auto namesFormat = AudioFileFormats::namesWritableMedia (options.deltaFile);
        job.deltaRequest = namesFormat ? requestFor (options, options.deltaFile, false) : job.outputRequest;
        job.deltaRequest.toStandardOutput = false;

        if (const auto delta = AudioFileFormats::choose (info, job.deltaRequest, error))
            job.delta = perInputFile (options.deltaFile, options, job.input,
                                      options.inputs.size() > 1 ? "." + juce::String (delta->plan.extension)
                                                                : juce::String());
        else
            job.refusal = "the delta " + error;

        if (job.deltaRequest.named != juce::File())
            job.deltaRequest.named = job.delta;
    }

    /** Each input's job. Those whose check found a problem are refused with it; an output to
        standard output is first written into `standardOutputFolder`, a folder of the run's own. */
    std::vector<Job> planJobs (const RenderOptions& options,
                               const std::vector<RenderCommand::CheckedInput>& checked,
                               const juce::File& standardOutputFolder)
    {
        std::vector<Job> jobs;
        juce::Array<juce::File> planned;

        for (auto i = 0; i < options.inputs.size(); ++i)
        {
            const auto& input = options.inputs.getReference (i);
            const auto& check = checked[static_cast<size_t> (i)];
            const auto folder = options.outputToStandardOutput ? standardOutputFolder : options.output;
            Job job { input,
                      options.outputIsFolder || options.outputToStandardOutput
                          ? folder.getChildFile (input.getFileName())
                          : options.output,
                      perInputFile (options.plotFile, options, input),
                      {},
                      perInputFile (options.saveStateFile, options, input),
                      {},
                      {},
                      check.problem,
                      check.problem.isNotEmpty(),
                      check.streamed,
                      options.outputToStandardOutput };

            if (job.refusal.isEmpty())
                nameOutputs (job, options, check.info, folder);

            if (job.toStandardOutput)
                showAs (job.output, "standard output");

            if (job.refusal.isEmpty())
                job.refusal = overwriteRefusal (job, options, planned);

            for (const auto& file : { job.output, job.plot, job.delta, job.state })
                if (file != juce::File())
                    planned.add (file);

            jobs.push_back (job);
        }

        return jobs;
    }

    /** Makes sure the folders that outputs go into exist; returns an error message or nothing. */
    juce::String prepareOutputFolders (const RenderOptions& options)
    {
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

    /** The plug-in's state block for the options with a file's own settings over them. */
    juce::MemoryBlock stateBlockFor (const RenderOptions& options, const SettingOverrides& overrides)
    {
        VASHORNAudioProcessor processor;
        applySettings (processor, options, overrides);
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    /** The settings a file's render used: the options' own with the file's learned ones over them. */
    std::vector<SettingValue> settingsFor (const RenderOptions& options, const SettingOverrides& overrides)
    {
        VASHORNAudioProcessor processor;
        applySettings (processor, options, overrides);
        return currentSettings (processor);
    }

    /** Writes the saved state, and beside it the ride's automation and the Ardour script, until
        one fails. Errors go into the report; the audio output stays, as it is complete. */
    void writeArdourScript (const RenderOptions& options, const Job& job, FileReport& report);

    void writeStateAndAutomation (const RenderOptions& options, const Job& job, FileReport& report)
    {
        const auto error =
            PendingFile::writeWholeFile (job.state, stateBlockFor (options, report.result.overrides));

        if (error.isNotEmpty())
        {
            report.result.error = "saved state: " + error;
            return;
        }

        report.state = job.state;

        if (const auto automation = rideAutomationText (report); automation.isNotEmpty())
        {
            const auto rideFile = job.state.withFileExtension ("ride.txt");

            if (const auto rideError = PendingFile::writeWholeFile (rideFile, asUtf8 (automation));
                rideError.isNotEmpty())
            {
                report.result.error = "ride automation: " + rideError;
                return;
            }

            report.ride = rideFile;
        }

        writeArdourScript (options, job, report);
    }

    /** Writes, beside the saved state, the Ardour script that applies the file's setting and ride. */
    void writeArdourScript (const RenderOptions& options, const Job& job, FileReport& report)
    {
        VASHORNAudioProcessor processor;
        applySettings (processor, options, report.result.overrides);
        const auto script = ArdourScript::make (processor, rideThresholds (report), job.input.getFileName());
        const auto file = job.state.withFileExtension ("ardour.lua");

        if (const auto error = PendingFile::writeWholeFile (file, asUtf8 (script)); error.isEmpty())
            report.ardourScript = file;
        else
            report.result.error = "Ardour script: " + error;
    }

    /** Writes a rendered file's setting as presets, named after the file: into the --save-preset
        folder, and with --install-presets where the hosts look. */
    void writePresets (const RenderOptions& options, const juce::File& input, FileReport& report)
    {
        VASHORNAudioProcessor processor;
        applySettings (processor, options, report.result.overrides);
        const auto name = input.getFileNameWithoutExtension();
        std::vector<WrittenPresets> writes;

        // In the --save-preset folder, each format in a folder of its own: an LV2 host told to look
        // in one finds only bundles there.
        if (options.presetFolder != juce::File())
            writes.push_back (PresetWriter::write (processor, name,
                                                   options.presetFolder.getChildFile ("vst3"),
                                                   options.presetFolder.getChildFile ("lv2")));

        if (options.installPresets)
            writes.push_back (PresetWriter::write (processor, name, PresetFiles::userVst3PresetFolder(),
                                                   PresetFiles::userLv2Folder()));

        for (const auto& written : writes)
        {
            report.presets.addArray (written.vst3Presets);
            report.presets.addArray (written.lv2Bundles);
            report.presetNotes.addArray (written.notes);

            if (written.error.isNotEmpty())
                report.result.error = "presets: " + written.error; // the audio output stays: it is complete
        }
    }

    /** Draws a rendered file's plot and writes it; returns an error message, or nothing. */
    juce::String writePlot (const juce::File& file, const FileRenderResult& result,
                            const RenderPlot::Labels& labels)
    {
        const auto png = RenderPlot::encodePng (*result.analysis, result.summary, labels);
        return png.isEmpty() ? juce::String ("cannot encode the plot")
                             : PendingFile::writeWholeFile (file, png);
    }
} // namespace

RenderCommand::RenderCommand (const std::atomic<bool>& interrupt) : interruptRequested (interrupt) {}

FileReport RenderCommand::renderJob (const Job& job, bool showProgress) const
{
    const auto& options = parsedOptions();
    FileRenderer renderer (options, interruptRequested);

    const auto comparing = options.compareFile != juce::File();
    FileReport report;
    report.input = job.input;
    report.output = comparing ? options.compareFile : job.output;
    report.result =
        comparing ? renderer.compare (job.input, options.compareFile)
        : job.refusal.isNotEmpty()
            ? FileRenderResult::failure (job.refusal)
            : renderer.render (job.input, { job.output, job.delta, job.outputRequest, job.deltaRequest },
                               showProgress);

    // A writer that cannot go back (a pipe) leaves a WAV's lengths as large placeholders: what a
    // streamed input holds is all there is, and no note says it holds less than it claims.
    if (job.streamed)
        report.result.inputNote = {};

    if (report.result.succeeded())
    {
        report.settings = settingsFor (options, report.result.overrides);

        if (job.delta != juce::File())
            report.delta = job.delta;
    }

    if (report.result.succeeded() && job.state != juce::File())
        writeStateAndAutomation (options, job, report);

    if (report.result.succeeded() && job.plot != juce::File())
    {
        const RenderPlot::Labels labels { job.input.getFileName(), describeSettings (report.settings),
                                          valueOf (report.settings, ParameterIDs::frequency),
                                          learnedLines (report), rideThresholds (report) };

        if (const auto plotError = writePlot (job.plot, report.result, labels); plotError.isEmpty())
            report.plot = job.plot;
        else
            report.result.error = "plot: " + plotError; // the audio output stays: it is complete
    }

    report.result.analysis.reset(); // a long batch keeps only the summaries
    return report;
}

void RenderCommand::finishJob (const Job& job, FileReport& report) const
{
    const auto& options = parsedOptions();

    // The audio goes to standard output only once it is complete.
    if (report.result.succeeded() && job.toStandardOutput)
        report.result.error = StreamFiles::sendToStandardOutput (job.output, interruptRequested);

    // Presets are named after their inputs and never replace one another: they are written in the
    // inputs' order, so that a batch names them the same whatever else ran at the same time.
    if (report.result.succeeded() && (options.presetFolder != juce::File() || options.installPresets))
        writePresets (options, job.input, report);

    if (report.result.succeeded())
    {
        if (! options.quiet)
            *messages << formatSummary (report) << "\n" << std::flush;
    }
    else if (! job.refusalShown)
    {
        printError (displayPath (job.input) + ": " + report.result.error);
    }
}

std::vector<FileReport> RenderCommand::renderOneByOne (const std::vector<Job>& jobs) const
{
    const auto showProgress = ! parsedOptions().quiet && ProgressBar::isStderrATerminal();
    std::vector<FileReport> reports;

    for (const auto& job : jobs)
    {
        reports.push_back (renderJob (job, showProgress));
        finishJob (job, reports.back());

        if (interruptRequested.load())
            break;
    }

    return reports;
}

std::vector<FileReport> RenderCommand::renderInParallel (const std::vector<Job>& jobs, int workers) const
{
    // At most `workers` files are in flight, from their start until their summary is printed: a
    // finished file waits, with its figures, for those before it, so memory stays within that many
    // files' worth. Summaries, presets and the report come in the inputs' order.
    std::deque<std::future<FileReport>> inFlight;
    std::atomic<int> filesDone { 0 };
    size_t next = 0;

    const auto start = [&]
    {
        const auto& job = jobs[next++];
        inFlight.push_back (std::async (std::launch::async,
                                        [this, &job, &filesDone]
                                        {
                                            auto report = renderJob (job, false);
                                            ++filesDone;
                                            return report;
                                        }));
    };

    while (next < jobs.size() && inFlight.size() < static_cast<size_t> (workers))
        start();

    const auto total = static_cast<int> (jobs.size());
    ProgressBar progress ({}, ! parsedOptions().quiet && ProgressBar::isStderrATerminal());
    const auto showProgress = [&]
    {
        progress.setLabel (juce::String (filesDone.load()) + " of " + juce::String (total) + " files done");
        progress.update (filesDone.load() / static_cast<double> (total));
    };

    std::vector<FileReport> reports;

    for (size_t index = 0; index < jobs.size(); ++index)
    {
        // Ctrl-C: every file in flight stops and removes its unfinished files; each is waited for.
        while (inFlight.front().wait_for (std::chrono::milliseconds (200)) != std::future_status::ready)
            showProgress();

        reports.push_back (inFlight.front().get());
        inFlight.pop_front();

        if (interruptRequested.load())
        {
            // Each file stopped is named, in the inputs' order, as one at a time would name it;
            // nothing more is written for those that finished.
            progress.clear();
            const auto sayIfStopped = [&] (size_t at, const FileReport& report)
            {
                if (! report.result.succeeded() && ! jobs[at].refusalShown)
                    printError (displayPath (jobs[at].input) + ": " + report.result.error);
            };

            sayIfStopped (index, reports.back());

            for (auto& running : inFlight)
            {
                reports.push_back (running.get());
                sayIfStopped (reports.size() - 1, reports.back());
            }

            break;
        }

        if (next < jobs.size())
            start();

        progress.clear();
        finishJob (jobs[index], reports.back());
        showProgress();
    }

    return reports;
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

    if (isAnyOf (options.reportFile, options.inputs))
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

    applySettings (reference, options);
    const auto settings = currentSettings (reference);

    if (! options.quiet)
    {
        if (options.learnedByDefault)
            *messages << "learning every setting from each recording, as no setting was given "
                         "(--defaults renders at the plug-in's defaults instead)\n";

        *messages << "settings: " << describeSettings (settings, options) << "\n\n" << std::flush;
    }

    const auto jobs = planJobs (options, checked, standardOutputFolder);
    const auto workers = juce::jlimit (1, static_cast<int> (jobs.size()), options.jobs);
    auto reports = workers > 1 ? renderInParallel (jobs, workers) : renderOneByOne (jobs);
    auto failures = 0;

    for (const auto& report : reports)
        if (! report.result.succeeded())
            ++failures;

    if (interruptRequested.load())
        return interrupted;

    const auto anyRendered = failures < static_cast<int> (reports.size());

    if (options.reportFile != juce::File() && anyRendered)
    {
        const auto json = formatJsonReport (settings, options, reports);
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
