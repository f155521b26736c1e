#pragma once

#include "LearningOptions.h"
#include "SettingsSearch.h"
#include "SpeechFrames.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

/** Why a recording holds nothing for a de-esser to take off. */
enum class NothingToDeEss
{
    silence,     // no frame louder than silence
    beyondReach, // a sample rate that keeps nothing above 4 kHz (a telephone band), where sibilants lie
    noSibilants, // a voice or other sound, but (next to) no sibilant frames
};

/** Settings learned from one recording, and what the user should know about them. */
struct LearnedSettings
{
    /** The learned parameters (threshold, frequency), to apply over the given settings; empty
        when nothing could be learned. */
    SettingOverrides values;

    /** Why something was not learned as asked, one sentence each. */
    juce::StringArray notes;

    /** Set when nothing was learned because the recording holds nothing to de-ess. */
    std::optional<NothingToDeEss> nothingToDeEss;

    /** The sibilant frames' median 4-12 kHz reduction the learned threshold gave while it was
        being chosen, in positive dB. */
    std::optional<double> sibilantReductionDb;

    /** The detector level (dB) that the voice's frames stay below (95 % of the speech frames far
        from any sibilant); none without such frames. */
    std::optional<double> voiceLevelDb;

    /** Learning every setting: the input's frames as the first pass measured them, which a render of the
        same file can take instead of measuring them again. */
    std::shared_ptr<const std::vector<FrameBandPowers>> inputFrames;

    /** Learning every setting: the search that chose the setting (kept for a correction after the check
        render), what it chose and predicted, and the trade-off table. */
    std::shared_ptr<SettingsSearch> search;
    std::optional<SettingsSearch::Outcome> outcome;
    double targetDb = 0.0, voiceBudgetDb = 0.0;

    /** Learning every setting, where the threshold is ridden: the best single setting, as `noRide`
        would have chosen it (before a render checked it), with what it was predicted to do. This
        is what a host is given, since a plug-in in a host holds one setting. */
    std::optional<SettingsSearch::Outcome> singleSetting;

    /** With `singleSetting`: what a render of the file with that setting alone did, measured (the
        renderer fills it in after the ridden render, and a later render with these settings
        takes it as it is). */
    std::optional<SpeechFrames::Figures> singleSettingRendered;

    /** Learning every setting, where one setting cannot reach the target and the threshold is ridden instead
        (with neither `ride` nor `noRide`): what the one setting was predicted to do. */
    std::optional<VoiceTrade> singleSettingDid;

    /** Learning every setting but kept to one (`noRide`, or a ride not clearly better), where one setting
        cannot reach the target: what a ride is predicted to do, when it would cut the sibilants
        clearly more. */
    std::optional<VoiceTrade> rideWouldDo;

    /** Learning every setting: the render's figures missed the prediction and the threshold was corrected
        (from this value; `corrections` renders more than the first). */
    std::optional<float> thresholdBeforeCorrection;
    int corrections = 0;

    /** Learning every setting: whether the final render's own figures met the target and the voice's budget
        (within the check's tolerances). The summary reports these, not the prediction. */
    bool renderMetTarget = false, renderMetBudget = false;

    /** Lets go of what only the file's renders use (the search and the input's frames), once they
        are done: what a batch keeps of each file is then what its summary and report show. */
    void releaseWhatRendersUse()
    {
        search.reset();
        inputFrames.reset();
    }
};

/**
    Learns a threshold and a crossover frequency from a recording, with the plug-in's own
    processor, in passes over the file:

    1. its 10 ms frames are labelled sibilant, speech or silence from the input's spectrum;
    2. with a learned frequency, the crossover goes where the sibilants' energy begins: the
       frequency below which a tenth of their energy above 2 kHz lies, on the parameter's 10 Hz
       step (a crossover any higher leaves so much of the sibilance in the untouched low band
       that no threshold takes 6 dB off it);
    3. the processor's detector level is read frame by frame: rendered with the lowest threshold
       and a 2:1 ratio, its published reduction is -(L - T) / 2, so L = T + 2 × reduction;
    4. the threshold is searched (by bisection on its 0.1 dB step) for the sibilant frames'
       median 4-12 kHz reduction nearest the target, each candidate rendered by the processor
       itself, but never below the level that 95 % of the voice's own frames stay under.
*/
class SettingsLearner
{
public:
    SettingsLearner (const LearningOptions& options, const std::atomic<bool>& interruptRequested);

    /** Told the share of the work done (0 to 1) as it goes. */
    using ProgressCallback = std::function<void (double fractionDone)>;

    /** Learns what the options ask for from the file behind `reader`; sets `error` (and learns
        nothing) when the file cannot be read or the work is interrupted. */
    LearnedSettings learn (juce::AudioFormatReader& reader, juce::String& error,
                           const ProgressCallback& onProgress = {});

    /** The overrides that apply a searched setting (every parameter the search decided). */
    static SettingOverrides overridesFor (const SearchedSetting& setting);

    /** The frequency (Hz) below which a `share` (0 to 1) of the energy above 2 kHz of a power
        spectrum (bins of sampleRate / fftSize Hz) lies. */
    static double frequencyBelowShare (const std::vector<double>& spectrum, double sampleRate, int fftSize,
                                       double share);

    /** The crossovers worth trying for sibilants of this summed power spectrum, on the
        parameter's 10 Hz step, lowest first. */
    static std::vector<float> crossoverCandidates (const std::vector<double>& spectrum, double sampleRate,
                                                   int fftSize);

private:
    /** Every setting that shapes the reduction, by the search. */
    LearnedSettings learnAll (juce::AudioFormatReader& reader, juce::String& error,
                              const ProgressCallback& onProgress);

    /** Sets a processor up with the given settings, then the overrides. */
    void setUp (VASHORNAudioProcessor& processor, const SettingOverrides& overrides = {}) const;

    /** Where the searched setting falls short of the target: rides the threshold instead when the
        ride is predicted to come clearly closer within the voice's budget (unless `noRide`), or
        else notes what a ride would do. */
    void chooseRideWhereOneSettingFallsShort (LearnedSettings& learned) const;

    /** One crossover tried, and what the detector hears there. */
    struct Candidate
    {
        SettingOverrides overrides;         // the crossover, when it is being learned
        std::optional<double> voiceLevelDb; // 95 % of the voice's far frames stay below it
        double sibilantLevelDb = 0.0;       // the sibilant frames' median detector level
        int lowestStep = 0;                 // the lowest threshold step that spares the voice
        std::map<int, double> reductions;   // the sibilants' median reduction per threshold step
    };

    using BlockCallback = std::function<void (const juce::AudioBuffer<float>& input,
                                              const juce::AudioBuffer<float>& output, int numSamples)>;

    /** Reads the whole file in blocks; with a processor, runs each block through it (set up and
        prepared by the caller) before `callback` sees it. False when reading failed or the work
        was interrupted. */
    bool forEachBlock (juce::AudioFormatReader& reader, int blockSize, VASHORNAudioProcessor* processor,
                       const BlockCallback& callback, juce::String& error);

    /** A read-only pass: the whole file into a meter (anything with `push (buffer, numSamples)`),
        telling `onRead` how many frames each block held. */
    template <typename Meter>
    bool measure (juce::AudioFormatReader& reader, Meter& meter, juce::String& error,
                  const std::function<void (int numSamples)>& onRead = {});

    std::vector<float> detectorLevelsDb (juce::AudioFormatReader& reader, const SettingOverrides& overrides,
                                         int numFrames, juce::String& error);

    std::optional<double> sibilantReductionAt (juce::AudioFormatReader& reader, SettingOverrides overrides,
                                               float thresholdDb, const std::vector<FrameKind>& kinds,
                                               const std::vector<FrameBandPowers>& inputFrames,
                                               juce::String& error);

    const LearningOptions& options;
    const std::atomic<bool>& interruptRequested;
};
