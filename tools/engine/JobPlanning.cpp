#include "JobPlanning.h"

#include "DisplayPath.h"

#include <filesystem>

namespace
{
    using Kind = RenderError::Kind;

    /** Why a job must not run because one of its files would overwrite an input, its output or a
        file of a job before it; nothing when none would. */
    RenderError overwriteRefusal (const RenderJob& job, const juce::Array<juce::File>& inputs,
                                  const juce::Array<juce::File>& planned)
    {
        if (JobPlanning::isAnyOf (job.output, inputs))
            return { Kind::output, "the output " + displayPath (job.output)
                                       + " would overwrite an input; choose another output folder or name" };

        if (planned.contains (job.output))
            return { Kind::output, "another input already renders to " + displayPath (job.output) };

        const std::pair<const char*, juce::File> extras[] = { { "plot", job.plot },
                                                              { "delta", job.delta },
                                                              { "state", job.state } };

        for (const auto& [what, file] : extras)
        {
            if (file == juce::File())
                continue;

            if (JobPlanning::isAnyOf (file, inputs) || JobPlanning::isSameFile (file, job.output))
                return { Kind::output, "the " + juce::String (what) + " " + displayPath (file)
                                           + " would overwrite an input or the output" };

            if (planned.contains (file))
                return { Kind::output, "another input already writes " + displayPath (file) };
        }

        return {};
    }

    /** Names a job's output and delta from what each is written as (an input's output in a folder
        takes the extension of its format), or sets the job's refusal. */
    void nameOutputs (RenderJob& job, const BatchRequest& request, const MediaInfo& info)
    {
        const auto inFolder = request.outputIsFolder;
        job.outputRequest = { request.format, request.bitRate, inFolder ? juce::File() : request.output,
                              request.toStandardOutput };
        juce::String error;

        if (const auto output = AudioFileFormats::choose (info, job.outputRequest, error))
            job.output = inFolder ? AudioFileFormats::outputInFolder (request.output, job.input, output->plan)
                                  : request.output;
        else
            job.refusal = { Kind::output, (inFolder ? "" : "the output ") + error };

        if (request.delta == juce::File() || job.refusal.failed())
            return;

        // The delta follows the output's rules. Named as a file, its name's extension asks for a
        // format as the output's does, and with several inputs each is NAME-<input name> with that
        // extension; in a folder, it is written as the output is and named as an output in a folder.
        const auto severalInputs = request.inputs.size() > 1;
        job.deltaRequest = request.deltaIsFolder
                               ? job.outputRequest
                               : AudioFileFormats::Request { request.format, request.bitRate, request.delta };
        job.deltaRequest.toStandardOutput = false;

        if (const auto delta = AudioFileFormats::choose (info, job.deltaRequest, error))
            job.delta = request.deltaIsFolder
                            ? AudioFileFormats::outputInFolder (request.delta, job.input, delta->plan)
                            : JobPlanning::perInputFile (request.delta, severalInputs, job.input);
        else
            job.refusal = { Kind::output, "the delta " + error };

        if (job.deltaRequest.named != juce::File())
            job.deltaRequest.named = job.delta;
    }
} // namespace

juce::File JobPlanning::perInputFile (const juce::File& named, bool severalInputs, const juce::File& input,
                                      const juce::String& extension)
{
    const auto ext = extension.isNotEmpty() ? extension : named.getFileExtension();

    if (named == juce::File() || ! severalInputs)
        return named == juce::File() ? named : named.withFileExtension (ext);

    // Several inputs: plot.png becomes plot-<input name>.png for each.
    return named.getSiblingFile (named.getFileNameWithoutExtension() + "-"
                                 + input.getFileNameWithoutExtension() + ext);
}

std::vector<RenderJob> JobPlanning::planJobs (const BatchRequest& request,
                                              const std::vector<MediaInput::Checked>& checked)
{
    std::vector<RenderJob> jobs;
    juce::Array<juce::File> planned;
    const auto severalInputs = request.inputs.size() > 1;

    for (auto i = 0; i < request.inputs.size(); ++i)
    {
        const auto& input = request.inputs.getReference (i);
        const auto& check = checked[static_cast<size_t> (i)];
        RenderJob job;
        job.input = input;
        job.streamIndex = request.streamIndex;
        job.output =
            request.outputIsFolder ? request.output.getChildFile (input.getFileName()) : request.output;
        job.plot = perInputFile (request.plot, severalInputs, input);
        job.state = perInputFile (request.state, severalInputs, input);
        job.presetFolder = request.presetFolder;
        job.installPresets = request.installPresets;
        job.settings = request.settings;
        job.refusal = RenderError::of (Kind::input, check.problem);

        if (! job.refusal.failed())
            nameOutputs (job, request, check.info);

        if (request.toStandardOutput)
            showAs (job.output, "standard output");

        if (! job.refusal.failed())
            job.refusal = overwriteRefusal (job, request.inputs, planned);

        // A refused job's names stay taken, as they would have been had it run.
        for (const auto& file : { job.output, job.plot, job.delta, job.state })
            if (file != juce::File())
                planned.add (file);

        jobs.push_back (std::move (job));
    }

    return jobs;
}

bool JobPlanning::isSameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;

    std::error_code error;
    return std::filesystem::equivalent (a.getFullPathName().toStdString(), b.getFullPathName().toStdString(),
                                        error);
}

bool JobPlanning::isAnyOf (const juce::File& file, const juce::Array<juce::File>& files)
{
    for (const auto& other : files)
        if (isSameFile (file, other))
            return true;

    return false;
}
