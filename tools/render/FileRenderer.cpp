#include "FileRenderer.h"

#include "AudioFileFormats.h"
#include "InputFile.h"

#include "AudioFormatWriting.h"
#include "DisplayPath.h"
#include "ProgressBar.h"

#include <cmath>

namespace
{
    using namespace AudioFileFormats;

    // The processor's main buses are stereo; it accepts no other layout.
    constexpr int processorChannels = 2;

    // FLAC's own default compression level; the format is lossless at every level.
    constexpr int flacQualityIndex = 5;

    // Files at least this long, in seconds, get a progress bar.
    constexpr double progressBarMinimumSeconds = 5.0;

    double secondsSince (juce::int64 startTicks)
    {
        return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks);
    }

    // How far a render's figures may miss the search's prediction, in dB, before the threshold is
    // corrected and the file rendered again; and how much of the voice's budget an out-of-reach
    // target may leave unused.
    constexpr double targetToleranceDb = 0.5;
    constexpr double voiceCostToleranceDb = 0.05;
    constexpr double spareBudgetDb = 0.15;

    // Spare budget is only worth another render when it moves the threshold by at least this (dB):
    // a smaller move changes the figures by less than the check can tell apart.
    constexpr double smallestWorthwhileMoveDb = 0.3;

    // How far past the search's limit on the share of the voice's frames losing more than 1 dB
    // (a fraction) a render may go, where the search held the setting to that limit.
    constexpr double touchedShareTolerance = 0.005;

    /** Whether a render's far voice lost at most the budget, within the check's tolerance. */
    bool metBudget (const LearnedSettings& learned, const SpeechFrames::Figures& frames)
    {
        return ! frames.speechReductionP90Db.has_value()
               || *frames.speechReductionP90Db <= learned.voiceBudgetDb + voiceCostToleranceDb;
    }

    /** Whether a render's sibilants lost the target, within the check's tolerance. */
    bool metTarget (const LearnedSettings& learned, const SpeechFrames::Figures& frames)
    {
        return frames.sibilantReductionDb.has_value()
               && *frames.sibilantReductionDb >= learned.targetDb - targetToleranceDb;
    }

    /** Whether a render turned down more of the voice's frames than the search allowed: only a
        target out of reach is held to the limit (one within reach may touch more, at a cost). */
    bool touchedTooMuch (const SettingsSearch::Outcome& outcome, const SpeechFrames::Figures& frames)
    {
        return ! outcome.targetReached
               && frames.speechShareAbove1Db.value_or (0.0)
                      > SettingsSearch::touchedSpeechShareLimit + touchedShareTolerance;
    }

    // Renders after the first one, at most, that move the threshold to meet the check.
    constexpr int maxCorrections = 3;

    float valueOfOverride (const SettingOverrides& overrides, const char* id)
    {
        for (const auto& [parameterId, value] : overrides)
            if (parameterId == id)
                return value;

        return 0.0f;
    }

    void setOverride (SettingOverrides& overrides, const char* id, float value)
    {
        for (auto& [parameterId, existing] : overrides)
            if (parameterId == id)
                existing = value;
    }

    /** Why a write into a pending file failed: the system's reason where it gave one. */
    juce::String writeFailure (const PendingFile& file)
    {
        const auto failure = file.failure();
        return failure.isNotEmpty() ? failure : "cannot write " + displayPath (file.getTarget());
    }

    /** The deepest reduction the processor published for the file's channels, in positive dB. */
    float publishedReductionDb (const VASHORNAudioProcessor& processor, int numFileChannels)
    {
        auto deepest = 0.0f;

        for (auto ch = 0; ch < numFileChannels && ch < static_cast<int> (processor.channels.size()); ++ch)
            deepest = std::min (deepest, processor.channels[static_cast<size_t> (ch)].gainReductionDb.load (
                                             std::memory_order_relaxed));

        return -deepest;
    }
} // namespace

FileRenderer::FileRenderer (const RenderOptions& renderOptions, juce::AudioFormatManager& formatManager,
                            const std::atomic<bool>& interrupt)
    : options (renderOptions), formats (formatManager), interruptRequested (interrupt)
{
}

FileRenderResult FileRenderer::render (const juce::File& input, const juce::File& output,
                                       const juce::File& delta, bool showProgress)
{
    const auto startTicks = juce::Time::getHighResolutionTicks();
    FileRenderResult result;

    if (input.isDirectory())
        return FileRenderResult::failure ("is a folder, not an audio file");

    if (! input.existsAsFile())
        return FileRenderResult::failure ("no such file");

    auto opened = InputFile::open (input, formats);

    if (opened.reader == nullptr)
        return FileRenderResult::failure (opened.error.isNotEmpty()
                                              ? opened.error
                                              : "cannot read it: not a readable " + readableFormatsText()
                                                    + " file; convert it first, for example: "
                                                    + conversionCommand (input));

    const auto reader = std::move (opened.reader);
    result.inputNote = opened.note;
    result.facts = factsOf (*reader);
    auto* format = formatNamed (formats, result.facts.formatName);

    jassert (format != nullptr);
    const auto encoding = choose (formats, *format, result.facts, output, result.error);

    if (! encoding.has_value())
        return result;

    if (delta != juce::File())
    {
        juce::String deltaError;
        const auto deltaEncoding = choose (formats, *format, result.facts, delta, deltaError);

        if (! deltaEncoding.has_value() || deltaEncoding->format != encoding->format)
        {
            result.error = "the delta " + delta.getFileName().quoted() + " must have a "
                           + encoding->facts.formatName + " file name extension, like its "
                           + (isLossy (*format) ? "output" : "input");
            return result;
        }
    }

    result.written = encoding->facts;
    result.writtenAsOther = encoding->whyOther;

    if (options.learning.learnsAnySetting())
    {
        // A bar only where learning takes long enough to watch: files of 5 s and more.
        const auto learning = learningOptionsFor (options);
        ProgressBar progress ("learning",
                              showProgress && reader->lengthInSamples >= 5.0 * reader->sampleRate);
        result.learned =
            SettingsLearner (learning, interruptRequested)
                .learn (*reader, result.error, [&progress] (double done) { progress.update (done); });

        if (result.error.isNotEmpty())
            return result;

        result.overrides = result.learned->values;
    }

    PendingOutputs outputs;
    result.error =
        renderInto (*reader, *encoding, output, delta, input.getFileName(), showProgress, outputs, result);

    if (result.succeeded() && result.learned.has_value() && result.learned->outcome.has_value())
        correctUntilChecked (*reader, *encoding, output, delta, input.getFileName(), showProgress, outputs,
                             result);

    // Only the last render takes the final names: one stopped during a correction leaves none.
    if (result.succeeded())
        result.error = outputs.commit();

    if (result.learned.has_value())
        result.learned->releaseWhatRendersUse();

    result.wallSeconds = secondsSince (startTicks);
    return result;
}

void FileRenderer::correctUntilChecked (juce::AudioFormatReader& reader, const OutputEncoding& encoding,
                                        const juce::File& output, const juce::File& delta,
                                        const juce::String& label, bool showProgress, PendingOutputs& outputs,
                                        FileRenderResult& result)
{
    // Each correction is judged from the model's error at the threshold last rendered, so a second
    // one lands closer than the first; a threshold tried before ends it, as would going round.
    // Only a render that broke the voice's budget (or touched more of its frames than allowed), or
    // fell short of a target predicted to be reached, is worth more than one correction: using up
    // spare budget is not.
    auto& learned = *result.learned;
    auto& outcome = *learned.outcome;
    std::vector<float> rendered { valueOfOverride (result.overrides, ParameterIDs::threshold) };
    const auto& frames = result.summary.frames;

    while (result.succeeded() && learned.corrections < maxCorrections)
    {
        if (learned.corrections > 0 && metBudget (learned, frames)
            && (metTarget (learned, frames) || ! outcome.targetReached) && ! touchedTooMuch (outcome, frames))
            break;

        const auto corrected = correctedThreshold (result);

        if (! corrected.has_value()
            || std::find (rendered.begin(), rendered.end(), *corrected) != rendered.end())
            break;

        if (! learned.thresholdBeforeCorrection.has_value())
            learned.thresholdBeforeCorrection = rendered.front();

        setOverride (result.overrides, ParameterIDs::threshold, *corrected);
        setOverride (learned.values, ParameterIDs::threshold, *corrected);
        outcome.setting.thresholdDb = *corrected;
        outcome.predicted = learned.search->predict (outcome);
        rendered.push_back (*corrected);
        ++learned.corrections;
        result.error = renderInto (reader, encoding, output, delta, label, showProgress, outputs, result);
    }

    // What the user is told is what the file got, not what was predicted of it.
    learned.renderMetTarget = metTarget (learned, frames);
    learned.renderMetBudget = metBudget (learned, frames);
}

std::optional<float> FileRenderer::correctedThreshold (const FileRenderResult& result) const
{
    const auto& learned = *result.learned;
    const auto& frames = result.summary.frames;

    if (! learned.outcome.has_value() || ! frames.sibilantReductionDb.has_value()
        || ! frames.speechReductionP90Db.has_value())
        return {};

    // The check: the render's own figures against what the search predicted of them.
    const VoiceTrade measured { *frames.sibilantReductionDb, *frames.speechReductionP90Db,
                                frames.speechShareAbove1Db.value_or (0.0) };
    const auto& outcome = *learned.outcome;
    const auto overBudget = ! metBudget (learned, frames);
    const auto missed = outcome.targetReached ? ! metTarget (learned, frames)
                                              : measured.voiceCostDb < learned.voiceBudgetDb - spareBudgetDb;
    const auto overTouched = touchedTooMuch (outcome, frames);

    if (! overBudget && ! missed && ! overTouched)
        return {};

    const auto corrected =
        learned.search->correctedThreshold (outcome, measured, learned.targetDb, learned.voiceBudgetDb);
    const auto onlySpareBudget = ! overBudget && ! overTouched && ! outcome.targetReached;

    if (corrected.has_value() && onlySpareBudget
        && std::abs (*corrected - outcome.setting.thresholdDb) < smallestWorthwhileMoveDb)
        return {};

    return corrected;
}

FileRenderResult FileRenderer::compare (const juce::File& input, const juce::File& processed)
{
    auto before = InputFile::open (input, formats).reader;
    auto after = InputFile::open (processed, formats).reader;

    if (before == nullptr || after == nullptr)
        return FileRenderResult::failure (
            "cannot read " + (before == nullptr ? input : processed).getFileName() + ": not a readable "
            + readableFormatsText() + " mono or stereo file at 8 to 384 kHz");

    FileRenderResult result;
    result.facts = factsOf (*before);
    const auto other = factsOf (*after);

    if (other.sampleRate != result.facts.sampleRate || other.numChannels != result.facts.numChannels
        || other.lengthInSamples != result.facts.lengthInSamples
        || result.facts.numChannels > processorChannels)
        return FileRenderResult::failure (
            processed.getFileName()
            + " does not match it: the same rate, length and channels (at most two) are needed");

    const auto numChannels = result.facts.numChannels;
    result.analysis = std::make_unique<RenderAnalysis> (result.facts.sampleRate, numChannels);
    juce::AudioBuffer<float> in (numChannels, options.blockSize), out (numChannels, options.blockSize);

    for (juce::int64 position = 0; position < result.facts.lengthInSamples;)
    {
        const auto numSamples = static_cast<int> (
            std::min<juce::int64> (options.blockSize, result.facts.lengthInSamples - position));

        if (! before->read (in.getArrayOfWritePointers(), numChannels, position, numSamples)
            || ! after->read (out.getArrayOfWritePointers(), numChannels, position, numSamples))
            return FileRenderResult::failure ("cannot read past " + juce::String (position) + " samples");

        result.analysis->addBlock (in, out, numSamples, 0.0f);
        position += numSamples;
    }

    result.summary = result.analysis->finish();
    return result;
}

std::unique_ptr<juce::AudioFormatWriter> FileRenderer::createWriter (const OutputEncoding& encoding,
                                                                     PendingFile& file,
                                                                     juce::AudioFormatReader& reader,
                                                                     juce::String& error)
{
    auto stream = file.createStream (error);

    if (stream == nullptr)
        return {};

    auto& format = *encoding.format;
    const auto& facts = encoding.facts;
    const auto quality = dynamic_cast<juce::FlacAudioFormat*> (&format) != nullptr ? flacQualityIndex : 0;
    auto writer = createAudioFormatWriter (format, stream, facts.sampleRate, facts.numChannels,
                                           facts.bitsPerSample, reader.metadataValues, quality);

    if (writer == nullptr)
        error = file.failure().isNotEmpty() ? file.failure() : "cannot be written as " + describe (facts);

    return writer;
}

juce::String FileRenderer::renderInto (juce::AudioFormatReader& reader, const OutputEncoding& encoding,
                                       const juce::File& output, const juce::File& delta,
                                       const juce::String& label, bool showProgress, PendingOutputs& outputs,
                                       FileRenderResult& result)
{
    const auto& facts = result.facts;
    const auto writesDelta = delta != juce::File();

    // A render again (a correction) starts afresh: the previous one's files go.
    outputs = {};
    outputs.output = std::make_unique<PendingFile> (output);
    auto& pending = *outputs.output;

    if (writesDelta)
        outputs.delta = std::make_unique<PendingFile> (delta);

    auto* pendingDelta = outputs.delta.get();
    juce::String error;

    auto writer = createWriter (encoding, pending, reader, error);

    if (writer == nullptr)
        return error;

    std::unique_ptr<juce::AudioFormatWriter> deltaWriter;

    if (writesDelta)
    {
        deltaWriter = createWriter (encoding, *pendingDelta, reader, error);

        if (deltaWriter == nullptr)
            return error;
    }

    VASHORNAudioProcessor processor;
    applySettings (processor, options, result.overrides);

    const auto ride = result.learned.has_value() && result.learned->outcome.has_value()
                          ? result.learned->outcome->ride
                          : std::vector<std::pair<double, float>>();
    const auto rideBaseDb = valueOfOverride (result.overrides, ParameterIDs::threshold);
    const auto& thresholdRangeFull =
        processor.parameters.getParameter (ParameterIDs::threshold)->getNormalisableRange();
    const auto thresholdRange = juce::Range<float> (thresholdRangeFull.start, thresholdRangeFull.end);
    size_t nextRideChange = 0;
    const auto sampleOf = [&facts] (double seconds)
    { return static_cast<juce::int64> (std::llround (seconds * facts.sampleRate)); };

    // What was removed is told apart from what the crossover's all-pass does to every sound by a
    // second processor that reduces nothing (ratio 1:1): its output is the input through the same
    // all-pass, so the difference holds only what the first one turned down.
    VASHORNAudioProcessor untouched;
    auto untouchedSettings = result.overrides;
    untouchedSettings.emplace_back (ParameterIDs::ratio, 1.0f);
    applySettings (untouched, options, untouchedSettings);

    // The order in which a host sets up an offline render.
    for (auto* p : { &processor, &untouched })
    {
        if (p == &untouched && ! writesDelta)
            continue;

        p->setNonRealtime (true);
        p->setRateAndBufferSizeDetails (facts.sampleRate, options.blockSize);
        p->prepareToPlay (facts.sampleRate, options.blockSize);
    }

    result.analysis = std::make_unique<RenderAnalysis> (
        facts.sampleRate, facts.numChannels,
        result.learned.has_value() ? result.learned->inputFrames
                                   : std::shared_ptr<const std::vector<FrameBandPowers>>());
    ProgressBar progress (label, showProgress
                                     && static_cast<double> (facts.lengthInSamples)
                                            >= progressBarMinimumSeconds * facts.sampleRate);

    juce::AudioBuffer<float> buffer (processorChannels, options.blockSize);
    juce::AudioBuffer<float> removed (processorChannels, writesDelta ? options.blockSize : 0);
    juce::AudioBuffer<float> input (facts.numChannels, options.blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 position = 0; position < facts.lengthInSamples;)
    {
        if (interruptRequested.load())
        {
            error = "interrupted";
            break;
        }

        // A ridden threshold changes between blocks, as a host's automation does: the changes due
        // are made, and the block ends where the next one falls, as in a host that splits its
        // blocks at automation points.
        while (nextRideChange < ride.size() && sampleOf (ride[nextRideChange].first) <= position)
        {
            auto* threshold = processor.parameters.getParameter (ParameterIDs::threshold);
            threshold->setValueNotifyingHost (
                threshold->convertTo0to1 (juce::jlimit (thresholdRange.getStart(), thresholdRange.getEnd(),
                                                        rideBaseDb + ride[nextRideChange].second)));
            ++nextRideChange;
        }

        auto blockEnd = std::min<juce::int64> (position + options.blockSize, facts.lengthInSamples);

        if (nextRideChange < ride.size())
            blockEnd = std::min (blockEnd, sampleOf (ride[nextRideChange].first));

        const auto numSamples = static_cast<int> (blockEnd - position);
        buffer.setSize (processorChannels, numSamples, false, false, true);
        input.setSize (facts.numChannels, numSamples, false, false, true);

        if (! reader.read (input.getArrayOfWritePointers(), facts.numChannels, position, numSamples))
        {
            error = "cannot read it past " + juce::String (position) + " samples";
            break;
        }

        // A mono file feeds both inputs, as a host feeds a stereo effect on a mono track.
        for (auto ch = 0; ch < processorChannels; ++ch)
            buffer.copyFrom (ch, 0, input, std::min (ch, facts.numChannels - 1), 0, numSamples);

        if (writesDelta)
            removed.makeCopyOf (buffer, true);

        const auto processStart = juce::Time::getHighResolutionTicks();
        processor.processBlock (buffer, midi);
        result.processingSeconds += secondsSince (processStart);

        result.analysis->addBlock (input, buffer, numSamples,
                                   publishedReductionDb (processor, facts.numChannels));

        if (! writer->writeFromAudioSampleBuffer (buffer, 0, numSamples))
        {
            error = writeFailure (pending);
            break;
        }

        if (writesDelta)
        {
            untouched.processBlock (removed, midi);

            for (auto ch = 0; ch < processorChannels; ++ch)
                removed.addFrom (ch, 0, buffer, ch, 0, numSamples, -1.0f);

            if (! deltaWriter->writeFromAudioSampleBuffer (removed, 0, numSamples))
            {
                error = writeFailure (*pendingDelta);
                break;
            }
        }

        position += numSamples;
        progress.update (static_cast<double> (position) / static_cast<double> (facts.lengthInSamples));
    }

    processor.releaseResources();

    if (writesDelta)
        untouched.releaseResources();

    // Deleting a writer completes the file's header and closes it.
    writer.reset();
    deltaWriter.reset();

    if (error.isNotEmpty())
        return error;

    for (auto* file : { &pending, pendingDelta })
    {
        if (file == nullptr)
            continue;

        // A write that failed completing the header, or closing the file.
        if (auto writeError = file->failure(); writeError.isNotEmpty())
            return writeError;

        if (auto verifyError = verifyWrittenFile (*encoding.format, file->getTemporaryFile(), encoding.facts);
            verifyError.isNotEmpty())
            return "cannot write " + displayPath (file->getTarget()) + ": " + verifyError;
    }

    result.summary = result.analysis->finish();
    return {};
}

juce::String FileRenderer::PendingOutputs::commit()
{
    for (auto* file : { output.get(), delta.get() })
        if (file != nullptr)
            if (auto error = file->commit(); error.isNotEmpty())
                return error;

    return {};
}

// A write error that surfaces only when the header is completed (the writer's destructor cannot
// report it) shows up here as a file that does not read back with the expected encoding and length.
juce::String FileRenderer::verifyWrittenFile (juce::AudioFormat& format, const juce::File& file,
                                              const AudioFileFacts& expected)
{
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::FileInputStream (file), true));
    const auto failure = "the written file did not read back complete";

    if (reader == nullptr)
        return failure;

    const auto written = factsOf (*reader);

    if (written.sampleRate != expected.sampleRate || written.numChannels != expected.numChannels
        || written.bitsPerSample != expected.bitsPerSample || written.isFloat != expected.isFloat
        || written.lengthInSamples != expected.lengthInSamples)
        return failure;

    return {};
}
