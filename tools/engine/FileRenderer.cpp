#include "FileRenderer.h"

#include "AudioFileFormats.h"
#include "DisplayPath.h"
#include "RideAutomation.h"

#include <cmath>

namespace
{
    // The processor's main buses are stereo; it accepts no other layout.
    constexpr int processorChannels = 2;

    // The stages' work, in units of one render of the file (the progress tracker's plan), as
    // measured on a 100-second stereo recording: learning every setting takes about four renders
    // (the frames, the sibilants' spectrum, two detector passes and the search), the threshold
    // alone about one (the renders of its bisection, each without a file written), the crossover
    // about four more; the delta adds half a render (a second processor); what follows the last
    // render is a small part, a plot somewhat more.
    constexpr double learningEverySettingUnits = 4.0;
    constexpr double learningThresholdUnits = 1.0;
    constexpr double learningFrequencyUnits = 4.0;
    constexpr double deltaUnits = 0.5;
    constexpr double finishingBaseUnits = 0.05;
    constexpr double plotUnits = 0.3;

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

    /** Whether a file written from the input's samples, untouched, holds exactly those samples: a
        lossless input written losslessly at its own rate, channels and sample format. */
    bool sameSamplesAsInput (const AudioFileFacts& input, const AudioFileFacts& written)
    {
        return input.isLossless && written.isLossless && input.sampleRate == written.sampleRate
               && input.numChannels == written.numChannels && input.bitsPerSample == written.bitsPerSample
               && input.isFloat == written.isFloat;
    }

    RenderError writing (const juce::String& message)
    {
        return RenderError::of (RenderError::Kind::writing, message);
    }

    void setOverride (SettingOverrides& overrides, const char* id, float value)
    {
        for (auto& [parameterId, existing] : overrides)
            if (parameterId == id)
                existing = value;
    }

    juce::String fromUtf8 (const std::string& text)
    {
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }

    /** Why a write into a pending file failed: the system's reason where it gave one, else the
        writer's. */
    juce::String writeFailure (const PendingFile& file, const std::string& writerError)
    {
        const auto failure = file.failure();

        if (failure.isNotEmpty())
            return failure;

        return "cannot write " + displayPath (file.getTarget())
               + (writerError.empty() ? juce::String() : ": " + fromUtf8 (writerError));
    }

    /** A pending file's stream as the media library's writer takes its bytes. */
    class StreamSink final : public MediaSink
    {
    public:
        explicit StreamSink (std::unique_ptr<juce::OutputStream> s) : stream (std::move (s)) {}

        bool write (const void* bytes, std::size_t count) override { return stream->write (bytes, count); }
        bool seek (std::int64_t position) override { return stream->setPosition (position); }

        /** Closes the file (the pending file then knows whether every write and the closing
            succeeded). */
        void close() { stream.reset(); }

    private:
        std::unique_ptr<juce::OutputStream> stream;
    };

    /** One file being written: its pending file, the bytes' way into it, and the writer. */
    struct OpenOutput
    {
        std::unique_ptr<StreamSink> sink;
        std::unique_ptr<MediaWriter> writer;
        int audioStream = -1; // the written audio's stream number in the file

        /** Starts writing `plan` into `file`; returns an error message, or nothing. */
        juce::String open (PendingFile& file, const MediaReader& input, const OutputPlan& plan)
        {
            juce::String error;
            auto stream = file.createStream (error);

            if (stream == nullptr)
                return error;

            sink = std::make_unique<StreamSink> (std::move (stream));
            std::string writerError;
            writer = MediaWriter::create (input, plan, *sink, writerError);
            return writer == nullptr ? writeFailure (file, writerError) : juce::String();
        }

        /** Completes the file and closes it; returns an error message, or nothing. */
        juce::String finish (PendingFile& file)
        {
            const auto finished = writer->finish();
            audioStream = writer->audioStreamIndex();
            sink->close();

            if (const auto failure = file.failure(); failure.isNotEmpty())
                return failure;

            return finished ? juce::String() : writeFailure (file, writer->error());
        }
    };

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

FileRenderer::FileRenderer (const RenderJob& renderJob, const std::atomic<bool>& cancel,
                            RenderProgressTracker& tracker)
    : job (renderJob), cancelRequested (cancel), progress (tracker)
{
}

double FileRenderer::learningUnits (const RenderJob& job)
{
    const auto& learning = job.settings.learning;

    if (job.learned.has_value() || ! learning.learnsAnySetting())
        return 0.0;

    if (learning.learnAll)
        return learningEverySettingUnits;

    return (learning.learnThreshold ? learningThresholdUnits : 0.0)
           + (learning.learnFrequency ? learningFrequencyUnits : 0.0);
}

double FileRenderer::renderUnits (const RenderJob& job)
{
    return 1.0 + (job.delta != juce::File() && ! job.learnOnly ? deltaUnits : 0.0);
}

double FileRenderer::finishingUnits (const RenderJob& job)
{
    return finishingBaseUnits + (job.plot != juce::File() && ! job.learnOnly ? plotUnits : 0.0);
}

void FileRenderer::render (RenderResult& result)
{
    using Kind = RenderError::Kind;
    const auto startTicks = juce::Time::getHighResolutionTicks();
    const auto& input = job.input;

    if (input.isDirectory())
    {
        result.error = { Kind::input, "is a folder, not an audio file" };
        return;
    }

    if (! input.existsAsFile())
    {
        result.error = { Kind::input, "no such file" };
        return;
    }

    auto opened = MediaInput::open (input, job.streamIndex);

    if (opened.reader == nullptr)
    {
        result.error = { Kind::input, opened.error };
        return;
    }

    auto& reader = *opened.reader;
    const auto& info = reader.media().info();
    result.inputNote = opened.note;
    result.facts = AudioFileFormats::factsOf (info, reader.lengthInSamples);
    progress.setInputSeconds (static_cast<double> (reader.lengthInSamples) / reader.sampleRate);
    const auto writes = ! job.learnOnly;
    Plans plans;

    if (writes)
    {
        // Planned once the frames are counted: a container that states no bit rate has it measured then.
        juce::String error;
        const auto output = AudioFileFormats::choose (info, job.outputRequest, error);

        if (! output.has_value())
        {
            result.error = { Kind::output, error };
            return;
        }

        plans.output = output->plan;

        if (job.delta != juce::File())
        {
            const auto delta = AudioFileFormats::choose (info, job.deltaRequest, error);

            if (! delta.has_value())
            {
                result.error = { Kind::output, "the delta " + error };
                return;
            }

            plans.delta = delta->plan;
        }

        result.written = AudioFileFormats::factsOf (plans.output, info, reader.lengthInSamples);
        result.writtenAsOther = output->whyOther;
    }

    if (job.learned.has_value())
    {
        result.learned = job.learned;
        result.overrides = result.learned->values;
    }
    else if (job.settings.learning.learnsAnySetting())
    {
        progress.begin (RenderProgress::Stage::learning, 0, learningUnits (job));
        const auto learning = learningOptionsFor (job.settings);
        juce::String error;
        result.learned = SettingsLearner (learning, cancelRequested)
                             .learn (reader, error, [this] (double done) { progress.update (done); });

        if (error.isNotEmpty())
        {
            result.error = { cancelRequested.load() ? Kind::cancelled : Kind::reading, error };
            return;
        }

        result.overrides = result.learned->values;
    }

    // A file with nothing to de-ess goes out as it came: the processor, at settings learned from
    // nothing, would only colour it (at a rate below its crossover, its filters do).
    leavingAsItCame = result.learned.has_value() && result.learned->nothingToDeEss.has_value()
                      && result.learned->values.empty();

    // Settings the job brought were checked when they were learned; those learned here are now.
    const auto checksWhatWasLearned =
        ! job.learned.has_value() && result.learned.has_value() && result.learned->outcome.has_value();
    PendingOutputs outputs;
    auto* into = writes ? &outputs : nullptr;
    progress.begin (RenderProgress::Stage::rendering, 1, renderUnits (job));
    result.error = renderInto (reader, plans, into, result);

    if (result.succeeded() && checksWhatWasLearned)
        correctUntilChecked (reader, plans, into, result);

    if (result.succeeded())
        measureSavedSetting (reader, plans, result);

    if (result.succeeded() && leavingAsItCame)
    {
        result.leftAsItCame = true;
        result.sameSamples = writes && sameSamplesAsInput (result.facts, result.written);
    }

    // Only the last render takes the final names: one stopped during a correction leaves none.
    if (result.succeeded() && writes)
        result.error = outputs.commit();

    // What only the file's renders use goes, once they are done; settings learned for a render
    // later keep the input's frames, which that render takes instead of measuring them again.
    if (result.learned.has_value())
    {
        if (writes)
            result.learned->releaseWhatRendersUse();
        else
            result.learned->search.reset();
    }

    result.wallSeconds = secondsSince (startTicks);
}

void FileRenderer::correctUntilChecked (MediaFileReader& reader, const Plans& plans, PendingOutputs* outputs,
                                        RenderResult& result)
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
        progress.beginUnplanned (RenderProgress::Stage::correcting, learned.corrections + 1,
                                 renderUnits (job));
        result.error = renderInto (reader, plans, outputs, result);
    }

    // What the user is told is what the file got, not what was predicted of it.
    learned.renderMetTarget = metTarget (learned, frames);
    learned.renderMetBudget = metBudget (learned, frames);
}

void FileRenderer::measureSavedSetting (MediaFileReader& reader, const Plans& plans, RenderResult& result)
{
    if (! result.learned.has_value() || ! result.learned->singleSetting.has_value()
        || ! result.learned->outcome.has_value() || result.learned->outcome->ride.empty())
        return;

    auto& learned = *result.learned;

    // What a host gets is measured, as the ride was, and checked and corrected as `noRide` would
    // have it: renders of the file with the single setting, no ride, and nothing written.
    if (! learned.singleSettingRendered.has_value())
    {
        RenderResult single;
        single.facts = result.facts;
        single.learned = learned;
        auto& singleLearned = *single.learned;
        singleLearned.outcome = learned.singleSetting;
        singleLearned.values = SettingsLearner::overridesFor (learned.singleSetting->setting);
        singleLearned.thresholdBeforeCorrection.reset();
        singleLearned.corrections = 0;
        single.overrides = singleLearned.values;
        progress.beginUnplanned (RenderProgress::Stage::checking, progress.current().renderNumber + 1, 1.0);
        single.error = renderInto (reader, plans, nullptr, single);

        if (single.succeeded() && singleLearned.search != nullptr)
            correctUntilChecked (reader, plans, nullptr, single);

        if (single.error.failed())
        {
            result.error = std::move (single.error);
            return;
        }

        learned.singleSetting = singleLearned.outcome;
        learned.singleSettingRendered = single.summary.frames;
        result.processingSeconds += single.processingSeconds;
    }

    const auto overrides = SettingsLearner::overridesFor (learned.singleSetting->setting);
    result.savedSetting = RenderResult::SingleSetting { overrides, settingsFor (job.settings, overrides),
                                                        *learned.singleSettingRendered };
}

std::optional<float> FileRenderer::correctedThreshold (const RenderResult& result) const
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

void FileRenderer::compare (RenderResult& result)
{
    using Kind = RenderError::Kind;
    const auto& input = job.input;
    const auto& processed = job.compareWith;
    auto before = MediaInput::open (input, job.streamIndex);
    auto after = MediaInput::open (processed, -1);

    if (before.reader == nullptr || after.reader == nullptr)
    {
        result.error = { Kind::input, "cannot read "
                                          + (before.reader == nullptr ? input : processed).getFileName()
                                          + ": " + (before.reader == nullptr ? before.error : after.error) };
        return;
    }

    auto& original = *before.reader;
    auto& other = *after.reader;
    const auto facts = AudioFileFormats::factsOf (original.media().info(), original.lengthInSamples);

    if (other.sampleRate != original.sampleRate || other.numChannels != original.numChannels
        || other.lengthInSamples != original.lengthInSamples)
    {
        result.error = { Kind::input, processed.getFileName()
                                          + " does not match it: the same rate, length and channels (at most "
                                            "two) are needed" };
        return;
    }

    result.facts = facts;
    const auto numChannels = facts.numChannels;
    const auto blockSize = job.settings.blockSize;
    result.analysis = std::make_unique<RenderAnalysis> (facts.sampleRate, numChannels);
    juce::AudioBuffer<float> in (numChannels, blockSize), out (numChannels, blockSize);

    for (juce::int64 position = 0; position < facts.lengthInSamples;)
    {
        const auto numSamples =
            static_cast<int> (std::min<juce::int64> (blockSize, facts.lengthInSamples - position));

        if (! original.read (in.getArrayOfWritePointers(), numChannels, position, numSamples)
            || ! other.read (out.getArrayOfWritePointers(), numChannels, position, numSamples))
        {
            result.error = { Kind::reading, "cannot read past " + juce::String (position) + " samples" };
            return;
        }

        result.analysis->addBlock (in, out, numSamples, 0.0f);
        position += numSamples;
    }

    result.summary = result.analysis->finish();
    result.comparison = true;
}

RenderError FileRenderer::renderInto (MediaFileReader& reader, const Plans& plans, PendingOutputs* outputs,
                                      RenderResult& result)
{
    using Kind = RenderError::Kind;
    const auto& facts = result.facts;
    const auto blockSize = job.settings.blockSize;
    const auto writesDelta = outputs != nullptr && plans.delta.has_value();
    OpenOutput written, deltaWritten;
    PendingFile* pending = nullptr;
    PendingFile* pendingDelta = nullptr;

    if (outputs != nullptr)
    {
        // A render again (a correction) starts afresh: the previous one's files go.
        *outputs = {};
        outputs->output = std::make_unique<PendingFile> (job.output);
        pending = outputs->output.get();

        if (writesDelta)
        {
            outputs->delta = std::make_unique<PendingFile> (job.delta);
            pendingDelta = outputs->delta.get();
        }

        if (const auto error = written.open (*pending, reader.media(), plans.output); error.isNotEmpty())
            return { Kind::writing, error };

        if (writesDelta)
            if (const auto error = deltaWritten.open (*pendingDelta, reader.media(), *plans.delta);
                error.isNotEmpty())
                return { Kind::writing, error };
    }

    VASHORNAudioProcessor processor;
    applySettings (processor, job.settings, result.overrides);
    auto ride = ThresholdRide::of (processor, result.overrides, result.learned, facts.sampleRate);

    // What was removed is told apart from what the crossover's all-pass does to every sound by a
    // second processor that reduces nothing (ratio 1:1): its output is the input through the same
    // all-pass, so the difference holds only what the first one turned down.
    std::unique_ptr<VASHORNAudioProcessor> untouched;

    if (writesDelta)
    {
        untouched = std::make_unique<VASHORNAudioProcessor>();
        auto untouchedSettings = result.overrides;
        untouchedSettings.emplace_back (ParameterIDs::ratio, 1.0f);
        applySettings (*untouched, job.settings, untouchedSettings);
    }

    // The order in which a host sets up an offline render.
    for (auto* p : { &processor, untouched.get() })
    {
        if (p == nullptr)
            continue;

        p->setNonRealtime (true);
        p->setRateAndBufferSizeDetails (facts.sampleRate, blockSize);
        p->prepareToPlay (facts.sampleRate, blockSize);
    }

    result.analysis = std::make_unique<RenderAnalysis> (
        facts.sampleRate, facts.numChannels,
        result.learned.has_value() ? result.learned->inputFrames
                                   : std::shared_ptr<const std::vector<FrameBandPowers>>());

    juce::AudioBuffer<float> buffer (processorChannels, blockSize);
    juce::AudioBuffer<float> removed (processorChannels, writesDelta ? blockSize : 0);
    juce::AudioBuffer<float> input (facts.numChannels, blockSize);
    juce::MidiBuffer midi;
    RenderError error;

    for (juce::int64 position = 0; position < facts.lengthInSamples;)
    {
        if (cancelRequested.load())
        {
            error = { Kind::cancelled, "interrupted" };
            break;
        }

        // A ridden threshold changes between blocks, as a host's automation does: the changes due
        // are made, and the block ends where the next one falls, as in a host that splits its
        // blocks at automation points.
        ride.applyUpTo (position);
        auto blockEnd = std::min<juce::int64> (position + blockSize, facts.lengthInSamples);

        if (const auto nextChange = ride.nextChange())
            blockEnd = std::min (blockEnd, *nextChange);

        const auto numSamples = static_cast<int> (blockEnd - position);
        buffer.setSize (processorChannels, numSamples, false, false, true);
        input.setSize (facts.numChannels, numSamples, false, false, true);

        if (! reader.read (input.getArrayOfWritePointers(), facts.numChannels, position, numSamples))
        {
            error = { Kind::reading,
                      "cannot read it past " + juce::String (position) + " samples: " + reader.failure() };
            break;
        }

        // A mono file feeds both inputs, as a host feeds a stereo effect on a mono track.
        for (auto ch = 0; ch < processorChannels; ++ch)
            buffer.copyFrom (ch, 0, input, std::min (ch, facts.numChannels - 1), 0, numSamples);

        if (writesDelta)
            removed.makeCopyOf (buffer, true);

        if (! leavingAsItCame)
        {
            const auto processStart = juce::Time::getHighResolutionTicks();
            processor.processBlock (buffer, midi);
            result.processingSeconds += secondsSince (processStart);
        }

        result.analysis->addBlock (input, buffer, numSamples,
                                   leavingAsItCame ? 0.0f
                                                   : publishedReductionDb (processor, facts.numChannels));

        if (pending != nullptr && ! written.writer->write (buffer.getArrayOfReadPointers(), numSamples))
        {
            error = writing (writeFailure (*pending, written.writer->error()));
            break;
        }

        if (writesDelta)
        {
            // Left as it came, the output is the input: nothing was removed.
            if (! leavingAsItCame)
                untouched->processBlock (removed, midi);

            for (auto ch = 0; ch < processorChannels; ++ch)
                removed.addFrom (ch, 0, buffer, ch, 0, numSamples, -1.0f);

            if (! deltaWritten.writer->write (removed.getArrayOfReadPointers(), numSamples))
            {
                error = writing (writeFailure (*pendingDelta, deltaWritten.writer->error()));
                break;
            }
        }

        position += numSamples;
        progress.update (static_cast<double> (position) / static_cast<double> (facts.lengthInSamples));
    }

    processor.releaseResources();

    if (untouched != nullptr)
        untouched->releaseResources();

    // An interrupted or failed render's files are not completed: they go with their pending files.
    if (error.failed())
        return error;

    const std::pair<OpenOutput*, PendingFile*> files[] { { &written, pending },
                                                         { &deltaWritten, pendingDelta } };

    for (const auto& [file, target] : files)
    {
        if (target == nullptr)
            continue;

        // A write that failed completing the file, or closing it.
        if (auto writeError = file->finish (*target); writeError.isNotEmpty())
            return writing (writeError);

        const auto& plan = file == &written ? plans.output : *plans.delta;

        if (auto verifyError = verifyWrittenFile (target->getTemporaryFile(), plan, file->audioStream,
                                                  facts.lengthInSamples);
            verifyError.isNotEmpty())
            return writing ("cannot write " + displayPath (target->getTarget()) + ": " + verifyError);
    }

    result.summary = result.analysis->finish();
    return {};
}

RenderError FileRenderer::PendingOutputs::commit()
{
    for (auto* file : { output.get(), delta.get() })
        if (file != nullptr)
            if (auto error = file->commit(); error.isNotEmpty())
                return writing (error);

    return {};
}

// The written file read back: a write error that the file system reported only to a later read
// (or a writer's own mistake) shows up as a file that does not open as what was planned, or holds
// other than the frames written.
juce::String FileRenderer::verifyWrittenFile (const juce::File& file, const OutputPlan& plan, int audioStream,
                                              juce::int64 frames)
{
    std::string error;
    const auto reader = MediaReader::open (MediaSource::file (file.getFullPathName().toStdString()), error,
                                           MediaInput::readerOptions (audioStream));
    const auto failure = "the written file did not read back complete";

    if (reader == nullptr)
        return failure;

    const auto& info = reader->info();

    if (static_cast<int> (info.sampleRate) != plan.sampleRate || info.channels != plan.channels)
        return failure;

    // A lossless file states its length exactly (a WAV's data chunk, a FLAC's STREAMINFO).
    if (plan.bitsPerSample > 0 && info.statedFrames.has_value() && *info.statedFrames != frames)
        return failure;

    return {};
}
