#include "RenderEngine.h"

#include "ArdourScript.h"
#include "FileRenderer.h"
#include "PendingFile.h"
#include "PlotLabels.h"
#include "PresetFiles.h"
#include "PresetWriter.h"

namespace
{
    juce::MemoryBlock asUtf8 (const juce::String& text)
    {
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    /** The setting a host is given for the file: for a ridden one, the best single setting (a
        plug-in in a host holds one), else the one it was rendered with. */
    const SettingOverrides& hostOverrides (const RenderResult& result)
    {
        return result.savedSetting.has_value() ? result.savedSetting->overrides : result.overrides;
    }

    RenderError writing (const juce::String& what, const juce::String& error)
    {
        return { RenderError::Kind::writing, what + ": " + error };
    }
} // namespace

RenderEngine::RenderEngine (const std::atomic<bool>& cancel) : cancelRequested (cancel) {}

RenderResult RenderEngine::run (const RenderJob& job, const RenderProgressCallback& onProgress) const
{
    auto result = render (job, onProgress);
    writePresets (job, result);
    return result;
}

RenderResult RenderEngine::learn (const RenderJob& job, const RenderProgressCallback& onProgress) const
{
    auto learning = job;
    learning.learnOnly = true;
    return render (learning, onProgress);
}

RenderResult RenderEngine::render (const RenderJob& job, const RenderProgressCallback& onProgress) const
{
    if (job.refusal.failed())
        return RenderResult::failure (job.input, job.refusal);

    RenderResult result;
    result.input = job.input;
    const auto comparing = job.compareWith != juce::File();
    RenderProgressTracker progress (onProgress, 0.0);
    progress.plan (FileRenderer::learningUnits (job) + FileRenderer::renderUnits (job)
                   + FileRenderer::finishingUnits (job));
    FileRenderer renderer (job, cancelRequested, progress);

    if (comparing)
        renderer.compare (result);
    else
        renderer.render (result);

    if (result.succeeded())
    {
        progress.begin (RenderProgress::Stage::finishing, progress.current().renderNumber,
                        FileRenderer::finishingUnits (job));
        result.settings = settingsFor (job.settings, result.overrides);

        if (comparing)
            result.output = job.compareWith;
        else if (! job.learnOnly)
            result.output = job.output;

        if (job.delta != juce::File() && ! job.learnOnly)
            result.delta = job.delta;
    }

    if (! job.learnOnly)
    {
        if (result.succeeded() && job.state != juce::File())
            writeStateAndAutomation (job, result);

        if (result.succeeded() && job.plot != juce::File())
            writePlot (job, result);
    }

    if (! job.keepAnalysis)
        result.analysis.reset(); // a long batch keeps only the summaries

    if (result.succeeded())
        progress.finish();

    return result;
}

void RenderEngine::writeStateAndAutomation (const RenderJob& job, RenderResult& result) const
{
    // Each is written whole, and only the first failure is told; the audio output stays, as it is
    // complete.
    if (const auto error =
            PendingFile::writeWholeFile (job.state, stateBlockFor (job.settings, hostOverrides (result)));
        error.isNotEmpty())
    {
        result.error = writing ("saved state", error);
        return;
    }

    result.state = job.state;

    if (const auto automation = rideAutomationText (result); automation.isNotEmpty())
    {
        const auto rideFile = job.state.withFileExtension ("ride.txt");

        if (const auto error = PendingFile::writeWholeFile (rideFile, asUtf8 (automation));
            error.isNotEmpty())
        {
            result.error = writing ("ride automation", error);
            return;
        }

        result.rideAutomation = rideFile;
    }

    // Beside the saved state, the Ardour script that applies the setting the file was rendered
    // with and its ride, which together do in Ardour what the render did.
    VASHORNAudioProcessor processor;
    applySettings (processor, job.settings, result.overrides);
    const auto script = ArdourScript::make (processor, rideThresholds (result), job.input.getFileName());
    const auto file = job.state.withFileExtension ("ardour.lua");

    if (const auto error = PendingFile::writeWholeFile (file, asUtf8 (script)); error.isEmpty())
        result.ardourScript = file;
    else
        result.error = writing ("Ardour script", error);
}

void RenderEngine::writePlot (const RenderJob& job, RenderResult& result) const
{
    const auto png = RenderPlot::encodePng (*result.analysis, result.summary, plotLabelsFor (result));
    const auto error =
        png.isEmpty() ? juce::String ("cannot encode the plot") : PendingFile::writeWholeFile (job.plot, png);

    // The audio output stays: it is complete.
    if (error.isEmpty())
        result.plot = job.plot;
    else
        result.error = writing ("plot", error);
}

void RenderEngine::writePresets (const RenderJob& job, RenderResult& result) const
{
    if (! result.succeeded() || job.learnOnly || (job.presetFolder == juce::File() && ! job.installPresets))
        return;

    VASHORNAudioProcessor processor;
    applySettings (processor, job.settings, hostOverrides (result));
    const auto name = job.input.getFileNameWithoutExtension();
    std::vector<WrittenPresets> writes;

    // In the preset folder, each format in a folder of its own: an LV2 host told to look in one
    // finds only bundles there.
    if (job.presetFolder != juce::File())
        writes.push_back (PresetWriter::write (processor, name, job.presetFolder.getChildFile ("vst3"),
                                               job.presetFolder.getChildFile ("lv2")));

    if (job.installPresets)
        writes.push_back (PresetWriter::write (processor, name, PresetFiles::userVst3PresetFolder(),
                                               PresetFiles::userLv2Folder()));

    for (const auto& written : writes)
    {
        result.presets.addArray (written.vst3Presets);
        result.presets.addArray (written.lv2Bundles);
        result.presetNotes.addArray (written.notes);

        if (written.error.isNotEmpty())
            result.error = writing ("presets", written.error); // the audio output stays: it is complete
    }
}
