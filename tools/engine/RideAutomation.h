#pragma once

#include "RenderJob.h"

#include <optional>
#include <utility>
#include <vector>

/**
    A ridden threshold driven into a processor as the render drives it: each change made at its
    own sample, as a host makes automation points at theirs. The render splits its blocks at the
    changes (`nextChange`); a player that plays the file live does the same, and `seek`s where the
    listener jumps.
*/
class ThresholdRide
{
public:
    /** `changes`: each change's time in seconds from the file's start, and the threshold from then
        on as an offset from `baseDb` (dB), held within the parameter's range. */
    ThresholdRide (VASHORNAudioProcessor& processor, float baseDb,
                   std::vector<std::pair<double, float>> changes, double sampleRate);

    /** The ride a file's render used: the learned one, over the threshold in `overrides`; none (a
        ride with no changes) when the file was not ridden. */
    static ThresholdRide of (VASHORNAudioProcessor& processor, const SettingOverrides& overrides,
                             const std::optional<LearnedSettings>& learned, double sampleRate);

    /** Makes the changes due at or before `position` (samples from the file's start) that are not
        made yet. */
    void applyUpTo (juce::int64 position);

    /** The sample at which the next change falls; none after the last. */
    std::optional<juce::int64> nextChange() const;

    /** Sets the threshold in force at `position`, from which `applyUpTo` then goes on. */
    void seek (juce::int64 position);

    bool isEmpty() const noexcept { return changes.empty(); }

private:
    juce::int64 sampleOf (double seconds) const;
    void set (float offsetDb);

    VASHORNAudioProcessor& processor;
    float baseDb;
    std::vector<std::pair<double, float>> changes;
    double sampleRate;
    juce::Range<float> range;
    size_t next = 0;
};

/** A ridden render's threshold changes: seconds from the file's start, and the threshold from then
    on in dB (within the parameter's range); none for a render that was not ridden. */
std::vector<std::pair<double, float>> rideThresholds (const RenderResult& result);

/** A ridden threshold as automation: one "time threshold" line per change, in seconds and dB. */
juce::String rideAutomationText (const RenderResult& result);
