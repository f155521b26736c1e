/*
 * Plays a learned list of threshold changes, each a time in seconds and a dB offset, into a
 * processor's threshold parameter, and writes such a list out as text. A ride keeps a cursor,
 * `next`, into the list: playing forward moves it on, and a seek rebuilds it from the start. Both,
 * and the query for the next change, share one rounding of seconds to samples, so a block split
 * where the query says meets its change there. The walk stops at the first change still ahead, so
 * the list must be in ascending order of time.
 */
#include "RideAutomation.h"

#include <cmath>

namespace
{
    float thresholdIn (const SettingOverrides& overrides)
    {
        for (const auto& [parameterId, value] : overrides)
            if (parameterId == ParameterIDs::threshold)
                return value;

        // With no override for the threshold, the ride's base is 0 dB.
        return 0.0f;
    }
} // namespace

ThresholdRide::ThresholdRide (VASHORNAudioProcessor& p, float base,
                              std::vector<std::pair<double, float>> rideChanges, double rate)
    : processor (p), baseDb (base), changes (std::move (rideChanges)), sampleRate (rate)
{
    const auto& full = processor.parameters.getParameter (ParameterIDs::threshold)->getNormalisableRange();
    range = { full.start, full.end };
}

ThresholdRide ThresholdRide::of (VASHORNAudioProcessor& processor, const SettingOverrides& overrides,
                                 const std::optional<LearnedSettings>& learned, double sampleRate)
{
    auto changes = learned.has_value() && learned->outcome.has_value()
                       ? learned->outcome->ride
                       : std::vector<std::pair<double, float>>();
    return { processor, thresholdIn (overrides), std::move (changes), sampleRate };
}

juce::int64 ThresholdRide::sampleOf (double seconds) const
{
    return static_cast<juce::int64> (std::llround (seconds * sampleRate));
}

void ThresholdRide::set (float offsetDb)
{
    auto* threshold = processor.parameters.getParameter (ParameterIDs::threshold);
    // The host call takes a value from 0 to 1, so the sum is clamped in dB first and then
    // normalised.
    threshold->setValueNotifyingHost (
        threshold->convertTo0to1 (juce::jlimit (range.getStart(), range.getEnd(), baseDb + offsetDb)));
}

void ThresholdRide::applyUpTo (juce::int64 position)
{
    // Changes due at once are made in order, so the last one stays in force.
    while (next < changes.size() && sampleOf (changes[next].first) <= position)
        set (changes[next++].second);
}

std::optional<juce::int64> ThresholdRide::nextChange() const
{
    if (next < changes.size())
        return sampleOf (changes[next].first);

    return {};
}

void ThresholdRide::seek (juce::int64 position)
{
    next = 0;

    // The changes passed over need not be set: each offset replaces the one before instead of
    // adding to it.
    while (next < changes.size() && sampleOf (changes[next].first) <= position)
        ++next;

    // Before the first change the threshold is the setting's own.
    set (next > 0 ? changes[next - 1].second : 0.0f);
}

std::vector<std::pair<double, float>> rideThresholds (const RenderResult& result)
{
    std::vector<std::pair<double, float>> thresholds;
    const auto& learned = result.learned;

    if (! learned.has_value() || ! learned->outcome.has_value())
        return thresholds;

    const auto base = valueOf (result.settings, ParameterIDs::threshold);

    for (const auto& [seconds, offset] : learned->outcome->ride)
        thresholds.emplace_back (
            seconds, juce::jlimit (ThresholdSteps::lowestDb, ThresholdSteps::highestDb, base + offset));

    return thresholds;
}

juce::String rideAutomationText (const RenderResult& result)
{
    const auto thresholds = rideThresholds (result);

    // A render without a ride gives an empty string, not a header without lines.
    if (thresholds.empty())
        return {};

    juce::String text;
    text << "# VASH ORN threshold automation for " << result.input.getFileName()
         << ": time from the file's start (s), Threshold (dB)\n";

    for (const auto& [seconds, thresholdDb] : thresholds)
        text << juce::String (seconds, 3) << " " << juce::String (thresholdDb, 1) << "\n";

    return text;
}
