#pragma once

#include "Float4.h"
#include "SpeechFrames.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

/** The threshold parameter's range and step, as the searches walk it: from -80 dB up to -10 dB
    in steps of 0.1 dB. */
namespace ThresholdSteps
{
    constexpr float lowestDb = -80.0f;
    constexpr float stepDb = 0.1f;
    constexpr int count = 700;
    constexpr float highestDb = lowestDb + stepDb * static_cast<float> (count);

    inline float atStep (int step)
    {
        return lowestDb + stepDb * static_cast<float> (step);
    }
} // namespace ThresholdSteps

/** One complete setting of the parameters that shape the reduction. */
struct SearchedSetting
{
    float thresholdDb = -38.0f;
    float frequencyHz = 12000.0f;
    float attackMs = 1.0f;
    float releaseMs = 50.0f;
    float ratio = 8.0f;
    int filterMode = 0; // the Filter Mode parameter's index: 0 "Bandpass", 1 "Highpass"
};

/** What a setting does to a recording's frames, predicted by the search or measured by a render:
    the same three figures as the render's summary (4-12 kHz, positive dB). */
struct VoiceTrade
{
    double sibilantCutDb = 0.0;      // the sibilant frames' median reduction
    double voiceCostDb = 0.0;        // 90th percentile over the speech frames far from sibilants
    double touchedSpeechShare = 0.0; // share of all speech frames losing more than 1 dB
};

/** One line of the trade-off table: the most the sibilants can lose while the voice loses at
    most `voiceCostLimitDb`, and the setting that does it. */
struct TradeOffRow
{
    double voiceCostLimitDb = 0.0;
    SearchedSetting setting;
    VoiceTrade predicted;
};

/**
    What the processor's detector hears of a recording at a few crossover frequencies, in both
    filter modes, about every millisecond, in one pass over the file: handed on sub-block by
    sub-block, so that whoever takes them keeps only what it needs (the search keeps envelopes at
    the few sub-blocks it judges, never the whole recording's series).

    The detector filters are the processor's own designs (the crossover's two Butterworth
    high-pass sections, and in "Bandpass" the low-pass at the crossover frequency with Q = sqrt 2
    and a gain of sqrt 2), run on each channel; per sub-block the louder channel's mean-square
    detector signal and the channels' summed high-band power are handed on.
*/
class DetectorSeriesBuilder
{
public:
    /** One sub-block at one crossover. */
    struct SubBlock
    {
        std::array<float, 2> detectorPower;     // by filter-mode index, linear power
        std::array<float, 2> detectorPeakiness; // mean of p^2 over the square of the mean of p
        float highBandPower;
    };

    /** Told each sub-block in turn, one entry per crossover (in the order given). */
    using Sink = std::function<void (const SubBlock* perCrossover)>;

    /** The vector width the filters run at: the widest the processor has (eight lanes with AVX),
        or four lanes everywhere. Every lane computes the same in either. */
    enum class Width
    {
        widest,
        fourLanes
    };

    DetectorSeriesBuilder (double sampleRate, int numChannels, int frameHop,
                           const std::vector<float>& crossoversHz, Sink sink, Width width = Width::widest);

    /** Adds the next samples of every channel. */
    void push (const juce::AudioBuffer<float>& audio, int numSamples);

    /** Ends the pass: a last partial sub-block counts. */
    void finish();

    /** Samples per sub-block: a tenth of a 10 ms frame of `frameHop` samples. */
    static int subBlockLengthFor (int frameHop);

private:
    static constexpr int lanes = 4;

    /** Four second-order sections side by side, one per lane, each a crossover on a channel (the
        last lanes padded with sections that pass nothing), so that their independent recursions
        run together in vector registers; each lane's arithmetic is the same as one section at a
        time. Transposed direct form II with b2 = b0, as every design here has. */
    struct Sections
    {
        Float4 b0, b1, a1, a2;
    };

    /** Four lanes' detector filters, their state, and their running sums over the sub-block: the
        detector's power p in either mode and p^2, [quantity][lane]. */
    struct Group
    {
        Sections highPass1, highPass2, detectorLowPass;
        std::array<Float4, 6> state; // each section's two state variables
        std::array<std::array<double, lanes>, 4> sums {};
    };

    /** Runs `count` samples through `numRuns` groups of sections at once: the left channel's in
        every lane, or with a right channel, the left's and the right's in turn. */
    template <size_t numRuns>
    static void run (Group* const* runs, const float* left, const float* right, int count) noexcept;

    /** Whether the processor and the build have registers of eight lanes (AVX). */
    static bool hasEightLanes() noexcept;

    /** The same as `run` over every group, two groups to a register of eight lanes. */
    void runEightLanes (const float* left, const float* right, int count) noexcept;

    void closeSubBlock();

    int numChannels, subBlockLength, numGroups, filled = 0;
    bool eightLanes = false;
    Sink sink;
    std::vector<SubBlock> figures; // per crossover, for the sub-block being closed
    std::vector<Group> groups;
};

/**
    Finds the setting that takes a target off a recording's sibilants at the least cost to its
    voice, from the frames' labels, their 4-12 kHz make-up and what the detector hears, without
    rendering. A frame's output power in 4-12 kHz is predicted band by band: the crossover's two
    bands are in phase and their magnitudes add up to one (|L| + |H| = 1), so with the high band
    turned down by g the band's power becomes P (|L| + g |H|)^2; g is the gain the envelope and
    the gain law give each sub-block, weighted over the frame's analysis window by the high band's
    power there.

    What the detector hears comes from passes over the file (`DetectorPass`), which the search
    asks for as it goes: one at every crossover, in both modes, with a first attack and release,
    then one at the best crossovers and modes with every attack and release. Each pass keeps the
    envelope of each setting it is asked for only at the sub-blocks inside the analysis windows of
    the frames judged (a few thousand frames at most): the memory it takes does not grow with the
    recording's length.
*/
class SettingsSearch
{
public:
    struct Frames
    {
        double sampleRate = 48000.0;
        int hop = 480;
        std::vector<FrameKind> kinds;
        std::vector<float> bandPowers; // [frame * bandCentresHz.size() + band], 4-12 kHz
        std::vector<double> bandCentresHz;
        std::vector<float> totalPowers;     // per frame: its power from 50 Hz up (FrameBandPowers::total)
        std::vector<float> below4kHzPowers; // per frame: from 50 Hz to 4 kHz, the voice without its hiss
    };

    /** `numSamples`: the recording's length in samples; `crossoversHz`: the crossovers tried. */
    SettingsSearch (Frames frames, juce::int64 numSamples, std::vector<float> crossoversHz);

    /** Runs the detector over the whole recording at these crossovers, handing each sub-block to
        the sink; false when the file could not be read or the work was interrupted. */
    using DetectorPass =
        std::function<bool (const std::vector<float>& crossoversHz, const DetectorSeriesBuilder::Sink& sink)>;

    /** Attack, release and ratio are searched unless fixed (given by the user). */
    struct Fixed
    {
        std::optional<float> attackMs, releaseMs, ratio, frequencyHz;
        std::optional<int> filterMode;
    };

    struct Outcome
    {
        SearchedSetting setting;
        VoiceTrade predicted;
        bool targetReached = false;
        std::vector<TradeOffRow> tradeOff; // the most the sibilants can lose at a few voice costs

        /** With a ride: the threshold's offset from `setting.thresholdDb` from each time (seconds)
            on, in dB, one entry per change. */
        std::vector<std::pair<double, float>> ride;
        bool ridesSyllables = false; // syllable by syllable, rather than phrase by phrase
    };

    /** The best setting's shape with its threshold ridden, phrase by phrase or syllable by
        syllable, whichever does better: phrase by phrase it follows each phrase's level (a phrase
        6 dB louder than the recording's typical one gets a threshold 6 dB higher); syllable by
        syllable it follows the voice's level below 4 kHz frame by frame, so that it stands high
        over a bright vowel and low under the "s" beside it. Its base is searched for the target
        within the budget as before. */
    Outcome ride (const Outcome& single, double targetDb, double voiceBudgetDb);

    /** The best setting for `targetDb` within `voiceBudgetDb`, with what the detector hears from
        `pass`; `progress` (0 to 1) is called now and then. None when a pass failed. */
    std::optional<Outcome> search (double targetDb, double voiceBudgetDb, const Fixed& fixed,
                                   const std::function<void (double)>& progress, const DetectorPass& pass);

    /** The setting's threshold moved so that the render's measured figures, which missed the
        prediction by (measured - predicted), meet the target and the budget. */
    std::optional<float> correctedThreshold (const Outcome& outcome, const VoiceTrade& measured,
                                             double targetDb, double voiceBudgetDb);

    /** The figures predicted for a setting. */
    VoiceTrade predict (const SearchedSetting& setting);

    /** The figures predicted for an outcome's setting, ridden when the outcome has a ride. */
    VoiceTrade predict (const Outcome& outcome);

    /** Share of the speech frames that may lose more than 1 dB. */
    static constexpr double touchedSpeechShareLimit = 0.1;

private:
    struct Judged
    {
        SearchedSetting setting;
        VoiceTrade predicted;
        bool withinBudget = false, targetReached = false;
    };

    /** The detector's envelope, for one filter mode, attack and release: its level (dB) at each
        subset frame's window sub-blocks, windowSubBlocks per frame (minus infinity outside the
        recording). */
    struct EnvelopeShape
    {
        int mode;
        float attackMs, releaseMs;

        bool operator<(const EnvelopeShape& other) const
        {
            return std::tie (mode, attackMs, releaseMs)
                   < std::tie (other.mode, other.attackMs, other.releaseMs);
        }

        bool operator== (const EnvelopeShape& other) const
        {
            return std::tie (mode, attackMs, releaseMs)
                   == std::tie (other.mode, other.attackMs, other.releaseMs);
        }
    };

    struct Crossover
    {
        float frequencyHz = 0.0f;
        std::vector<float> lowBand, crossTerm, highBand; // per subset frame: sum P |L|^2, P |L||H|, P |H|^2
        std::vector<float> weights;        // per subset frame, windowSubBlocks each: window x high band power
        std::vector<double> levelBeforeDb; // per subset frame: its level unreduced, filled when first needed
        std::map<EnvelopeShape, std::vector<float>> envelopes; // as the passes kept them
    };

    /** One detector pass's work: the envelopes asked for at its crossovers, and in the first pass
        the high band's power in the windows (for the weights). */
    class Pass;

    /** Asks `pass` for the envelopes of these shapes at these crossovers (indices into
        `crossovers`); with `weighing`, also works out each crossover's window weights. */
    bool measure (const DetectorPass& pass, const std::vector<std::pair<size_t, EnvelopeShape>>& wanted,
                  bool weighing);

    /** A crossover's window weights, from the high band's power in the windows (in the
        envelopes' layout). */
    void weigh (Crossover& crossover, const std::vector<float>& highBandInWindows) const;

    Crossover& crossoverAt (float frequencyHz);

    /** A ride's threshold offsets, per frame in dB: phrase by phrase with the voice's level, or
        syllable by syllable with its level below 4 kHz, within +-rangeDb. */
    std::vector<float> phraseOffsets() const;
    std::vector<float> syllableOffsets (float rangeDb) const;

    /** Sets the offsets judged per sub-block from per-frame ones (held over each frame by phrase,
        gliding between frames by syllable), and returns them as changes over time. */
    std::vector<std::pair<double, float>> useRide (const std::vector<float>& frameOffsets, bool bySyllable);
    const std::vector<float>& envelopeDb (Crossover& crossover, int mode, float attackMs, float releaseMs);
    VoiceTrade predictWith (Crossover& crossover, const std::vector<float>& levelsDb, float thresholdDb,
                            float ratio);
    Judged judge (const SearchedSetting& shape, double targetDb, double voiceBudgetDb);
    Judged judgeWithin (const SearchedSetting& shape, double targetDb, double voiceBudgetDb,
                        double touchedShareLimit);

    Frames frames;
    int subBlockLength, windowSubBlocks;
    size_t numSubBlocks;
    std::vector<Crossover> crossovers;
    // The frames judged: every one of a kind, or an even spread of at most a few thousand.
    enum Group
    {
        sibilantGroup,
        farSpeechGroup,
        nearSpeechGroup
    };
    std::vector<size_t> subset;
    std::vector<Group> subsetGroup;
    std::vector<int> firstSubBlocks; // per subset frame: the first sub-block of its window

    // The sub-blocks inside the subset frames' windows, in time order, each with its place in the
    // envelopes' layout (subset frame x windowSubBlocks + sub-block within the window).
    std::vector<std::pair<size_t, size_t>> windowPlaces;

    // predictWith's lists of the frames' reductions, kept to be reused rather than made anew for
    // each of the thousands of predictions a search makes.
    std::vector<double> sibilantReductions, farSpeechReductions;
    std::array<double, 3> groupWeight {}; // frames of the group each subset frame stands for

    /** The ridden threshold's offset in dB, in the envelopes' layout, while a ride is judged. */
    std::vector<float> rideOffsets;
    bool riding = false;

    // Every prediction made, by its setting and threshold step (and the ride in use, counted by
    // useRide), so that the stages of a search, the trade-off table, the rides and the corrections
    // never work one out twice.
    struct PredictionKey
    {
        float frequencyHz;
        int filterMode;
        float attackMs, releaseMs, ratio;
        int step;
        int ride; // 0 without a ride, else the number of the ride set by useRide

        bool operator<(const PredictionKey& other) const
        {
            return std::tie (frequencyHz, filterMode, attackMs, releaseMs, ratio, step, ride)
                   < std::tie (other.frequencyHz, other.filterMode, other.attackMs, other.releaseMs,
                               other.ratio, other.step, other.ride);
        }
    };

    std::map<PredictionKey, VoiceTrade> predictions;
    int rideNumber = 0;

    std::vector<double> gainTable; // gain against dB above the threshold, for one ratio
    float gainTableRatio = 0.0f;
};
