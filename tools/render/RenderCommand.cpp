#include "RenderCommand.h"

#include "FileRenderer.h"
#include "PendingFile.h"
#include "ProgressBar.h"
#include "RenderPlot.h"
#include "RenderReport.h"

#include <filesystem>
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

    /** One input and the files it is to produce. */
    struct Job
    {
        juce::File input, output, plot;
        juce::String refusal; // set when the job must not run
    };

    juce::File plotFileFor (const RenderOptions& options, const juce::File& input)
    {
        if (options.plotFile == juce::File() || options.inputs.size() == 1)
            return options.plotFile;

        // Several inputs: plot.png becomes plot-<input name>.png for each.
        return options.plotFile.getSiblingFile (options.plotFile.getFileNameWithoutExtension() + "-"
                                                + input.getFileNameWithoutExtension() + ".png");
    }

    std::vector<Job> planJobs (const RenderOptions& options)
    {
        std::vector<Job> jobs;
        juce::Array<juce::File> planned;

        for (const auto& input : options.inputs)
        {
            Job job { input,
                      options.outputIsFolder ? options.output.getChildFile (input.getFileName())
                                             : options.output,
                      plotFileFor (options, input),
                      {} };

            if (isAnyOf (job.output, options.inputs))
                job.refusal = "the output " + displayPath (job.output)
                              + " would overwrite an input; choose another output folder or name";
            else if (job.plot != juce::File() && isAnyOf (job.plot, options.inputs))
                job.refusal = "the plot " + displayPath (job.plot) + " would overwrite an input";
            else if (planned.contains (job.output))
                job.refusal = "another input already renders to " + displayPath (job.output);

            planned.add (job.output);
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

        for (const auto& extra : { options.reportFile, options.plotFile })
            if (extra != juce::File())
                folders.add (extra.getParentDirectory());

        for (const auto& folder : folders)
        {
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

int RenderCommand::run (const juce::StringArray& args)
{
    VASHORNAudioProcessor reference;
    const auto parsed = parseCommandLine (args, reference);

    if (! parsed.options.has_value())
    {
        printError (parsed.error);
        return badCommandLine;
    }

    const auto& options = *parsed.options;

    if (options.helpRequested)
    {
        std::cout << usageText (reference);
        return success;
    }

    if (isAnyOf (options.reportFile, options.inputs))
    {
        printError ("the report " + displayPath (options.reportFile) + " would overwrite an input");
        return badCommandLine;
    }

    if (const auto folderError = prepareOutputFolders (options); folderError.isNotEmpty())
    {
        printError (folderError);
        return someFilesFailed;
    }

    applySettings (reference, options);
    const auto settings = currentSettings (reference);
    const auto crossoverHz = reference.parameters.getRawParameterValue (ParameterIDs::frequency)->load();

    if (! options.quiet)
        std::cout << "settings: " << describeSettings (settings) << "\n\n" << std::flush;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    FileRenderer renderer (options, formats, interruptRequested);
    const auto showProgress = ! options.quiet && ProgressBar::isStderrATerminal();

    std::vector<FileReport> reports;
    auto failures = 0;

    for (const auto& job : planJobs (options))
    {
        FileReport report { job.input, job.output, {}, {} };
        report.result = job.refusal.isNotEmpty() ? FileRenderResult::failure (job.refusal)
                                                 : renderer.render (job.input, job.output, showProgress);

        if (report.result.succeeded() && job.plot != juce::File())
        {
            const RenderPlot::Labels labels { job.input.getFileName(), describeSettings (settings),
                                              crossoverHz };

            if (const auto plotError = writePlot (job.plot, report.result, labels); plotError.isEmpty())
                report.plot = job.plot;
            else
                report.result.error = "plot: " + plotError; // the audio output stays: it is complete
        }

        if (report.result.succeeded())
        {
            if (! options.quiet)
                std::cout << formatSummary (report) << "\n" << std::flush;
        }
        else
        {
            ++failures;
            printError (displayPath (job.input) + ": " + report.result.error);
        }

        report.result.analysis.reset(); // a long batch keeps only the summaries
        reports.push_back (std::move (report));

        if (interruptRequested.load())
            return interrupted;
    }

    const auto anyRendered = failures < static_cast<int> (reports.size());

    if (options.reportFile != juce::File() && anyRendered)
    {
        const auto json = formatJsonReport (settings, options.blockSize, reports);
        const auto error = PendingFile::writeWholeFile (options.reportFile, asUtf8 (json));

        if (error.isNotEmpty())
        {
            printError ("report: " + error);
            return someFilesFailed;
        }

        if (! options.quiet)
            std::cout << "report: " << displayPath (options.reportFile) << "\n";
    }

    return failures == 0 ? success : someFilesFailed;
}
