#include "SettingsLearner.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace
{
    // The processor's main buses are stereo.
    constexpr int processorChannels = 2;

    // Frames read at a time when nothing is processed.
    constexpr int readBlockSize = 4096;

    // Fewer sibilant frames than this (50 ms in all) give nothing to learn from.
    constexpr int minimumSibilantFrames = 5;

    // A learned threshold this close to its lowest setting (dB) was held there by the range.
    constexpr float thresholdNearItsEndDb = 3.0f;

    // The detector pass: the lowest threshold, and a ratio whose slope S = 1 - 1/R turns the
    // published reduction back into the level exactly.
    constexpr float probeThresholdDb = ThresholdSteps::lowestDb;
    constexpr float probeRatio = 2.0f;
    constexpr float probeSlope = 1.0f - 1.0f / probeRatio;

    // The detector level is read after every block of this length (seconds): ten times per frame.
    constexpr double probeBlockSeconds = 0.001;

    // Share of the voice's far frames whose detector level stays below a learned threshold.
    constexpr double voiceShareBelowThreshold = 0.9;

    // The crossover is sought where the sibilants' energy lies: from the frequency below which
    // 5 % of their energy above 2 kHz lies up to the centre of that energy (50 %), in steps of a
    // sixth of an octave. Any higher, so much of the sibilance stays in the untouched low band
    // that no threshold takes the target off it.
    constexpr double sibilanceSearchLowHz = 2000.0;
    constexpr double lowestCandidateShare = 0.05;
    constexpr double highestCandidateShare = 0.5;
    constexpr double candidateStepOctaves = 1.0 / 6.0;

    // The frequency parameter's range and step, in Hz.
    constexpr float frequencyLowestHz = 1000.0f;
    constexpr float frequencyHighestHz = 20000.0f;
    constexpr float frequencyStepHz = 10.0f;

    // A ride predicted to cut the sibilants at least this much more (dB) than the one setting is
    // suggested (with `noRide`).
    constexpr double rideWorthTellingDb = 1.0;

    // Where one setting falls short of the target, learning every setting rides the threshold when the ride
    // is predicted to take at least this much more off the sibilants (dB): less is within what the check
    // render moves a figure by, and not worth automation in the user's DAW.
    constexpr double rideWorthChoosingDb = 0.5;

    // A learned threshold whose sibilant reduction falls short of the target by more than this
    // (dB) is reported as short.
    constexpr double targetShortfallDb = 1.0;

    void prepareForRendering (VASHORNAudioProcessor& processor, double sampleRate, int blockSize)
    {
        processor.setNonRealtime (true);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    std::vector<bool> framesOfKind (const std::vector<FrameKind>& kinds, FrameKind kind)
    {
        std::vector<bool> mask (kinds.size());

        for (size_t i = 0; i < kinds.size(); ++i)
            mask[i] = kinds[i] == kind;

        return mask;
    }

    juce::String dB (double value)
    {
        return juce::String (value, 1) + " dB";
    }

    /** Why a recording without sibilants holds nothing to de-ess: silence throughout, a sample
        rate that keeps nothing above 4 kHz (where sibilants lie), or none found. */
    NothingToDeEss nothingToDeEss (const FrameBandMeter& meter, const std::vector<FrameKind>& kinds)
    {
        if (std::all_of (kinds.begin(), kinds.end(),
                         [] (FrameKind kind) { return kind == FrameKind::silence; }))
            return NothingToDeEss::silence;

        return meter.reachesAbove4kHz() ? NothingToDeEss::noSibilants : NothingToDeEss::beyondReach;
    }

    /** The note on a recording that holds nothing to de-ess. */
    juce::String nothingToDeEssNote (NothingToDeEss reason, double sampleRate)
    {
        switch (reason)
        {
            case NothingToDeEss::silence:
                return "nothing but silence, so nothing was learned";
            case NothingToDeEss::beyondReach:
                return "no sibilants found: at " + juce::String (juce::roundToInt (sampleRate))
                       + " Hz nothing lies above 4 kHz, where they do, so nothing was learned";
            case NothingToDeEss::noSibilants:
                break;
        }

        return "no sibilants found, so nothing was learned";
    }

    /** Marks what was learned as nothing to de-ess, with its note. */
    void learnNothingToDeEss (LearnedSettings& learned, const FrameBandMeter& meter,
                              const std::vector<FrameKind>& kinds, double sampleRate)
    {
        learned.nothingToDeEss = nothingToDeEss (meter, kinds);
        learned.notes.add (nothingToDeEssNote (*learned.nothingToDeEss, sampleRate));
    }
} // namespace

SettingsLearner::SettingsLearner (const LearningOptions& learningOptions, const std::atomic<bool>& interrupt)
    : options (learningOptions), interruptRequested (interrupt)
{
}

void SettingsLearner::setUp (VASHORNAudioProcessor& processor, const SettingOverrides& overrides) const
{
    if (options.applyGivenSettings)
        options.applyGivenSettings (processor);

    applyOverrides (processor, overrides);
}

double SettingsLearner::frequencyBelowShare (const std::vector<double>& spectrum, double sampleRate,
                                             int fftSize, double share)
{
    const auto binHz = sampleRate / fftSize;
    const auto firstBin = static_cast<size_t> (std::ceil (sibilanceSearchLowHz / binHz));
    auto total = 0.0;

    for (auto bin = firstBin; bin < spectrum.size(); ++bin)
        total += spectrum[bin];

    if (total <= 0.0)
        return sibilanceSearchLowHz;

    auto below = 0.0;

    for (auto bin = firstBin; bin < spectrum.size(); ++bin)
    {
        if (below + spectrum[bin] >= share * total)
        {
            // Each bin's power spread evenly over its width, centred on the bin.
            const auto fraction = (share * total - below) / spectrum[bin];
            return (static_cast<double> (bin) - 0.5 + fraction) * binHz;
        }

        below += spectrum[bin];
    }

    return static_cast<double> (spectrum.size() - 1) * binHz;
}

std::vector<float> SettingsLearner::crossoverCandidates (const std::vector<double>& spectrum,
                                                         double sampleRate, int fftSize)
{
    const auto lowest = frequencyBelowShare (spectrum, sampleRate, fftSize, lowestCandidateShare);
    const auto highest =
        std::max (lowest, frequencyBelowShare (spectrum, sampleRate, fftSize, highestCandidateShare));
    std::vector<float> candidates;

    const auto add = [&candidates] (double hz)
    {
        const auto snapped =
            juce::jlimit (frequencyLowestHz, frequencyHighestHz,
                          frequencyStepHz * std::round (static_cast<float> (hz) / frequencyStepHz));

        if (candidates.empty() || candidates.back() != snapped)
            candidates.push_back (snapped);
    };

    for (auto hz = lowest; hz < highest; hz *= std::pow (2.0, candidateStepOctaves))
        add (hz);

    add (highest);
    return candidates;
}

template <typename Meter>
bool SettingsLearner::measure (juce::AudioFormatReader& reader, Meter& meter, juce::String& error,
                               const std::function<void (int numSamples)>& onRead)
{
    return forEachBlock (
        reader, readBlockSize, nullptr,
        [&] (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>&, int numSamples)
        {
            meter.push (input, numSamples);

            if (onRead)
                onRead (numSamples);
        },
        error);
}

bool SettingsLearner::forEachBlock (juce::AudioFormatReader& reader, int blockSize,
                                    VASHORNAudioProcessor* processor, const BlockCallback& callback,
                                    juce::String& error)
{
    const auto numChannels = static_cast<int> (reader.numChannels);
    juce::AudioBuffer<float> input (numChannels, blockSize), buffer (processorChannels, blockSize);
    juce::MidiBuffer midi;

    if (processor != nullptr)
        prepareForRendering (*processor, reader.sampleRate, blockSize);

    for (juce::int64 position = 0; position < reader.lengthInSamples;)
    {
        if (interruptRequested.load())
        {
            error = "interrupted";
            return false;
        }

        const auto numSamples =
            static_cast<int> (std::min<juce::int64> (blockSize, reader.lengthInSamples - position));
        input.setSize (numChannels, numSamples, false, false, true);

        if (! reader.read (input.getArrayOfWritePointers(), numChannels, position, numSamples))
        {
            error = "cannot read it past " + juce::String (position) + " samples";
            return false;
        }

        if (processor != nullptr)
        {
            // A mono file feeds both inputs, as in the render itself.
            buffer.setSize (processorChannels, numSamples, false, false, true);

            for (auto ch = 0; ch < processorChannels; ++ch)
                buffer.copyFrom (ch, 0, input, std::min (ch, numChannels - 1), 0, numSamples);

            processor->processBlock (buffer, midi);
        }

        callback (input, processor != nullptr ? buffer : input, numSamples);
        position += numSamples;
    }

    if (processor != nullptr)
        processor->releaseResources();

    return true;
}

std::vector<float> SettingsLearner::detectorLevelsDb (juce::AudioFormatReader& reader,
                                                      const SettingOverrides& overrides, int numFrames,
                                                      juce::String& error)
{
    auto probeSettings = overrides;
    probeSettings.emplace_back (ParameterIDs::threshold, probeThresholdDb);
    probeSettings.emplace_back (ParameterIDs::ratio, probeRatio);

    VASHORNAudioProcessor processor;
    setUp (processor, probeSettings);

    const auto hop = FrameBandMeter::hopSizeFor (reader.sampleRate);
    const auto blockSize =
        std::max (1, static_cast<int> (std::lround (reader.sampleRate * probeBlockSeconds)));
    const auto numChannels = static_cast<int> (reader.numChannels);
    std::vector<float> levels (static_cast<size_t> (numFrames), probeThresholdDb);
    juce::int64 position = 0;

    const auto ok = forEachBlock (
        reader, blockSize, &processor,
        [&] (const juce::AudioBuffer<float>&, const juce::AudioBuffer<float>&, int numSamples)
        {
            position += numSamples;
            const auto frame = static_cast<size_t> ((position - 1) / hop);

            for (auto ch = 0; ch < numChannels && frame < levels.size(); ++ch)
            {
                // The published reduction is -(L - T) × S above the threshold, 0 at or below it.
                const auto reduction = processor.channels[static_cast<size_t> (ch)].gainReductionDb.load();
                const auto level = probeThresholdDb - reduction / probeSlope;
                levels[frame] = std::max (levels[frame], level);
            }
        },
        error);

    return ok ? levels : std::vector<float>();
}

std::optional<double> SettingsLearner::sibilantReductionAt (juce::AudioFormatReader& reader,
                                                            SettingOverrides overrides, float thresholdDb,
                                                            const std::vector<FrameKind>& kinds,
                                                            const std::vector<FrameBandPowers>& inputFrames,
                                                            juce::String& error)
{
    overrides.emplace_back (ParameterIDs::threshold, thresholdDb);
    VASHORNAudioProcessor processor;
    setUp (processor, overrides);

    FrameBandMeter outputMeter (reader.sampleRate, static_cast<int> (reader.numChannels));
    outputMeter.setSelection (framesOfKind (kinds, FrameKind::sibilant));

    if (! forEachBlock (
            reader, options.blockSize, &processor,
            [&] (const juce::AudioBuffer<float>&, const juce::AudioBuffer<float>& output, int numSamples)
            { outputMeter.push (output, numSamples); },
            error))
        return {};

    outputMeter.finish();
    std::vector<double> reductions;

    for (size_t i = 0; i < kinds.size() && i < outputMeter.getFrames().size(); ++i)
        if (kinds[i] == FrameKind::sibilant)
            if (const auto reduction =
                    SpeechFrames::bandReductionDb (inputFrames[i], outputMeter.getFrames()[i]))
                reductions.push_back (*reduction);

    return SpeechFrames::percentile (reductions, 0.5).value_or (0.0);
}

SettingOverrides SettingsLearner::overridesFor (const SearchedSetting& setting)
{
    return { { ParameterIDs::frequency, setting.frequencyHz },
             { ParameterIDs::attack, setting.attackMs },
             { ParameterIDs::release, setting.releaseMs },
             { ParameterIDs::ratio, setting.ratio },
             { ParameterIDs::filterMode, static_cast<float> (setting.filterMode) },
             { ParameterIDs::threshold, setting.thresholdDb } };
}

LearnedSettings SettingsLearner::learnAll (juce::AudioFormatReader& reader, juce::String& error,
                                           const ProgressCallback& onProgress)
{
    LearnedSettings learned;
    const auto sampleRate = reader.sampleRate;
    const auto numChannels = static_cast<int> (reader.numChannels);
    const auto length = static_cast<double> (std::max<juce::int64> (1, reader.lengthInSamples));

    // The passes over the file and the search, by their share of the work.
    const auto progress = [&onProgress] (double fractionDone)
    {
        if (onProgress)
            onProgress (fractionDone);
    };
    const auto passProgress = [&] (double start, double share)
    {
        return [&progress, start, share, length, position = juce::int64 (0)] (int numSamples) mutable
        {
            position += numSamples;
            progress (start + share * static_cast<double> (position) / length);
        };
    };

    // The settings the user gave stay as given; the processor at the options tells which.
    VASHORNAudioProcessor given;
    setUp (given);
    const auto givenValue = [&] (const char* id) -> std::optional<float>
    {
        for (const auto& [parameterId, value] : options.givenValues)
            if (parameterId == id)
                return value;

        return {};
    };
    SettingsSearch::Fixed fixed { givenValue (ParameterIDs::attack),
                                  givenValue (ParameterIDs::release),
                                  givenValue (ParameterIDs::ratio),
                                  givenValue (ParameterIDs::frequency),
                                  {} };

    if (! options.learnFilterMode)
        fixed.filterMode =
            static_cast<int> (given.parameters.getRawParameterValue (ParameterIDs::filterMode)->load());

    if (fixed.ratio.has_value() && *fixed.ratio <= 1.0f)
    {
        learned.notes.add ("a 1:1 ratio turns nothing down, so nothing was learned");
        return learned;
    }

    // 1. What each frame holds, with its 4-12 kHz power in twelfth-octave bands.
    FrameBandMeter inputMeter (sampleRate, numChannels);
    inputMeter.keepSibilanceBands (12);
    inputMeter.expect (reader.lengthInSamples);
    auto firstPass = passProgress (0.0, 0.3);

    if (! measure (reader, inputMeter, error, firstPass))
        return {};

    inputMeter.finish();
    learned.inputFrames = std::make_shared<const std::vector<FrameBandPowers>> (inputMeter.getFrames());
    auto kinds = SpeechFrames::classify (inputMeter.getFrames());
    const auto isSibilant = framesOfKind (kinds, FrameKind::sibilant);

    if (std::count (isSibilant.begin(), isSibilant.end(), true) < minimumSibilantFrames)
    {
        learnNothingToDeEss (learned, inputMeter, kinds, sampleRate);
        return learned;
    }

    // 2. Where the sibilants lie: the crossovers worth trying (their spectrum from the sibilant
    // frames alone, which a second pass transforms).
    std::vector<float> crossovers;

    if (fixed.frequencyHz.has_value())
        crossovers.push_back (*fixed.frequencyHz);
    else
    {
        FrameBandMeter sibilantMeter (sampleRate, numChannels);
        sibilantMeter.setSelection (isSibilant);
        sibilantMeter.sumSpectra();
        auto secondPass = passProgress (0.3, 0.1);

        if (! measure (reader, sibilantMeter, error, secondPass))
            return {};

        sibilantMeter.finish();
        crossovers =
            crossoverCandidates (sibilantMeter.getSummedSpectrum(), sampleRate, sibilantMeter.getFftSize());
    }

    // 3. The search, on what the passes found, and on what the detector hears at the crossovers:
    // the passes it asks for go over the file again, each with the detector at those crossovers.
    std::vector<float> totalPowers, below4kHzPowers;
    totalPowers.reserve (inputMeter.getFrames().size());
    below4kHzPowers.reserve (inputMeter.getFrames().size());

    for (const auto& frame : inputMeter.getFrames())
    {
        totalPowers.push_back (frame.total);
        below4kHzPowers.push_back (std::max (0.0f, frame.total - frame.above4kHz));
    }

    SettingsSearch::Frames frames { sampleRate,
                                    inputMeter.getHopSize(),
                                    std::move (kinds),
                                    inputMeter.takeBandPowers(),
                                    inputMeter.getBandCentresHz(),
                                    std::move (totalPowers),
                                    std::move (below4kHzPowers) };
    learned.search =
        std::make_shared<SettingsSearch> (std::move (frames), reader.lengthInSamples, crossovers);

    // The first detector pass (at every crossover) takes 0.4 to 0.7 of the work, the second (at the
    // best ones) 0.7 to 0.9, the search itself the rest.
    auto passesDone = 0;
    const auto detectorPass =
        [&] (const std::vector<float>& crossoversHz, const DetectorSeriesBuilder::Sink& sink)
    {
        DetectorSeriesBuilder detector (sampleRate, numChannels, inputMeter.getHopSize(), crossoversHz, sink);
        auto onRead = passProgress (passesDone == 0 ? 0.4 : 0.7, passesDone == 0 ? 0.3 : 0.2);
        ++passesDone;

        if (! measure (reader, detector, error, onRead))
            return false;

        detector.finish();
        return true;
    };

    const auto searched = learned.search->search (
        options.targetReductionDb, options.voiceBudgetDb, fixed,
        [&progress] (double done) { progress (0.9 + 0.1 * done); }, detectorPass);

    if (! searched.has_value())
        return {};

    learned.outcome = searched;

    if (options.ride)
    {
        learned.singleSetting = learned.outcome;
        learned.outcome =
            learned.search->ride (*learned.outcome, options.targetReductionDb, options.voiceBudgetDb);
    }
    else if (! learned.outcome->targetReached)
        chooseRideWhereOneSettingFallsShort (learned);

    // A quiet recording's sibilants can lie below the threshold's range: say so, since its level
    // is easily raised and nothing else would tell the user.
    if (! learned.outcome->targetReached
        && learned.outcome->setting.thresholdDb <= ThresholdSteps::lowestDb + thresholdNearItsEndDb)
        learned.notes.add ("the recording is quiet: the threshold would need to go below its lowest "
                           "setting, "
                           + dB (ThresholdSteps::lowestDb) + "; raise the recording's level and learn again");

    learned.targetDb = options.targetReductionDb;
    learned.voiceBudgetDb = options.voiceBudgetDb;
    learned.values = overridesFor (learned.outcome->setting);
    learned.sibilantReductionDb = learned.outcome->predicted.sibilantCutDb;
    return learned;
}

void SettingsLearner::chooseRideWhereOneSettingFallsShort (LearnedSettings& learned) const
{
    const auto single = *learned.outcome;
    auto ridden = learned.search->ride (single, options.targetReductionDb, options.voiceBudgetDb);

    // Closer to the target by a clear margin, and at no more cost to the voice than the budget
    // that held the one setting back (or than the one setting itself, where it already spends
    // more).
    const auto closer =
        ridden.predicted.sibilantCutDb >= single.predicted.sibilantCutDb + rideWorthChoosingDb;
    const auto voiceKept = ridden.predicted.voiceCostDb <= std::max (
                               static_cast<double> (options.voiceBudgetDb), single.predicted.voiceCostDb);

    if (closer && voiceKept && ! options.noRide)
    {
        learned.singleSettingDid = single.predicted;
        learned.singleSetting = single;
        learned.outcome = std::move (ridden);
        return;
    }

    // Kept to one setting: the user is told whether a ride would help.
    if (ridden.predicted.sibilantCutDb >= single.predicted.sibilantCutDb + rideWorthTellingDb)
        learned.rideWouldDo = ridden.predicted;
}

LearnedSettings SettingsLearner::learn (juce::AudioFormatReader& reader, juce::String& error,
                                        const ProgressCallback& onProgress)
{
    if (options.learnAll)
        return learnAll (reader, error, onProgress);

    LearnedSettings learned;
    const auto sampleRate = reader.sampleRate;
    const auto numChannels = static_cast<int> (reader.numChannels);

    // 1. What each frame holds.
    FrameBandMeter inputMeter (sampleRate, numChannels);

    if (! measure (reader, inputMeter, error))
        return {};

    inputMeter.finish();
    const auto& inputFrames = inputMeter.getFrames();
    const auto kinds = SpeechFrames::classify (inputFrames);
    const auto isSibilant = framesOfKind (kinds, FrameKind::sibilant);

    if (std::count (isSibilant.begin(), isSibilant.end(), true) < minimumSibilantFrames)
    {
        learnNothingToDeEss (learned, inputMeter, kinds, sampleRate);
        return learned;
    }

    // 2. Where the sibilants lie: the crossovers worth trying.
    std::vector<std::optional<float>> crossovers { std::optional<float>() };

    if (options.learnFrequency)
    {
        FrameBandMeter sibilantMeter (sampleRate, numChannels);
        sibilantMeter.setSelection (isSibilant);
        sibilantMeter.sumSpectra();

        if (! measure (reader, sibilantMeter, error))
            return {};

        sibilantMeter.finish();
        crossovers.clear();

        for (const auto hz :
             crossoverCandidates (sibilantMeter.getSummedSpectrum(), sampleRate, sibilantMeter.getFftSize()))
            crossovers.emplace_back (hz);
    }

    if (options.learnThreshold)
    {
        VASHORNAudioProcessor probe;
        setUp (probe);

        if (probe.parameters.getRawParameterValue (ParameterIDs::ratio)->load() <= 1.0f)
        {
            learned.notes.add ("a 1:1 ratio turns nothing down, so nothing was learned");
            return learned;
        }
    }

    // 3. How loud the detector hears the sibilants and the voice at each crossover.
    const auto far = SpeechFrames::speechFarFromSibilants (kinds);
    std::vector<Candidate> candidates;

    for (const auto& crossover : crossovers)
    {
        Candidate candidate;

        if (crossover.has_value())
            candidate.overrides.emplace_back (ParameterIDs::frequency, *crossover);

        const auto levels =
            detectorLevelsDb (reader, candidate.overrides, static_cast<int> (kinds.size()), error);

        if (error.isNotEmpty())
            return {};

        std::vector<double> voiceLevels, sibilantLevels;

        for (const auto nearOnesToo : { false, true })
        {
            for (size_t i = 0; i < kinds.size(); ++i)
                if (nearOnesToo ? kinds[i] == FrameKind::speech : far[i])
                    voiceLevels.push_back (levels[i]);

            if (! voiceLevels.empty())
                break;
        }

        for (size_t i = 0; i < kinds.size(); ++i)
            if (kinds[i] == FrameKind::sibilant)
                sibilantLevels.push_back (levels[i]);

        candidate.voiceLevelDb = SpeechFrames::percentile (voiceLevels, voiceShareBelowThreshold);
        candidate.sibilantLevelDb =
            SpeechFrames::percentile (sibilantLevels, 0.5).value_or (probeThresholdDb);
        candidate.lowestStep =
            candidate.voiceLevelDb.has_value() ? juce::jlimit (
                0, ThresholdSteps::count,
                static_cast<int> (std::ceil (
                    (*candidate.voiceLevelDb - ThresholdSteps::lowestDb) / ThresholdSteps::stepDb - 1.0e-3)))
                                               : 0;
        candidates.push_back (candidate);
    }

    // 4. The crossover: where the sibilants can lose the most while the voice stays below the
    // threshold (or, with a given threshold, where they stand out most from the voice).
    for (auto& candidate : candidates)
    {
        if (options.learnThreshold)
        {
            const auto reach = sibilantReductionAt (reader, candidate.overrides,
                                                    ThresholdSteps::atStep (candidate.lowestStep), kinds,
                                                    inputFrames, error);

            if (! reach.has_value())
                return {};

            candidate.reductions[candidate.lowestStep] = *reach;
        }
    }

    const auto merit = [this] (const Candidate& candidate)
    {
        if (options.learnThreshold)
            return candidate.reductions.begin()->second;

        return candidate.sibilantLevelDb - candidate.voiceLevelDb.value_or (probeThresholdDb);
    };

    auto chosen = candidates.begin();

    for (auto it = candidates.begin(); it != candidates.end(); ++it)
        if (merit (*it) > merit (*chosen))
            chosen = it;

    learned.values = chosen->overrides;
    learned.voiceLevelDb = chosen->voiceLevelDb;

    if (! options.learnThreshold)
        return learned;

    // 5. The threshold: the sibilants' median reduction falls as it rises.
    auto& reductions = chosen->reductions;
    const auto reductionAt = [&] (int step) -> std::optional<double>
    {
        if (const auto known = reductions.find (step); known != reductions.end())
            return known->second;

        const auto reduction = sibilantReductionAt (reader, learned.values, ThresholdSteps::atStep (step),
                                                    kinds, inputFrames, error);

        if (reduction.has_value())
            reductions[step] = *reduction;

        return reduction;
    };

    const auto target = static_cast<double> (options.targetReductionDb);
    const auto lowestStep = chosen->lowestStep;
    auto low = lowestStep, high = ThresholdSteps::count;
    const auto atLow = reductionAt (low);
    const auto atHigh = atLow.has_value() && *atLow > target ? reductionAt (high) : atLow;

    if (! atLow.has_value() || ! atHigh.has_value())
        return {};

    auto step = low;

    if (*atLow <= target)
        step = low;
    else if (*atHigh >= target)
        step = high;
    else
    {
        while (high - low > 1)
        {
            const auto middle = (low + high) / 2;
            const auto atMiddle = reductionAt (middle);

            if (! atMiddle.has_value())
                return {};

            (*atMiddle >= target ? low : high) = middle;
        }

        step = std::abs (reductions[low] - target) <= std::abs (reductions[high] - target) ? low : high;
    }

    learned.sibilantReductionDb = reductions[step];
    learned.values.emplace_back (ParameterIDs::threshold, ThresholdSteps::atStep (step));

    if (*learned.sibilantReductionDb < target - targetShortfallDb)
        learned.notes.add ("the sibilants lose only " + dB (*learned.sibilantReductionDb) + " (target "
                           + dB (target)
                           + (lowestStep > 0 ? "): a lower threshold would reach the voice itself"
                                             : "): even the lowest threshold takes no more off them"));

    return learned;
}
