/*
 * Turns a render's settings into parameter values on a plug-in processor and reads them back as
 * values, text or a state block. Both applySettings forms write to the processor they are handed,
 * while settingsFor and stateBlockFor build a temporary one, apply the settings and overrides to
 * it and read the result. What they return is therefore what the plug-in itself holds afterwards,
 * including parameters nobody set. The text functions work from that list.
 */
#include "RenderSettings.h"

#include "Presets.h"

#include <algorithm>

void applySettings (VASHORNAudioProcessor& processor, const RenderSettings& settings)
{
    // Values arrive in real units (dB, Hz), but the host-facing setter takes 0 to 1, so each goes
    // through its parameter's own range first.
    const auto setRealValue = [&processor] (const juce::String& id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };

    if (! settings.state.isEmpty())
        processor.setStateInformation (settings.state.getData(), static_cast<int> (settings.state.getSize()));

    // A preset touches frequency and threshold alone; the other parameters keep what the state, or
    // the processor's defaults, gave them.
    if (settings.presetIndex >= 0)
    {
        const auto& preset = presets[static_cast<size_t> (settings.presetIndex)];
        setRealValue (ParameterIDs::frequency, preset.frequencyHz);
        setRealValue (ParameterIDs::threshold, preset.thresholdDb);
    }

    // Written in list order, so if an ID appears twice the later value stays.
    for (const auto& [id, value] : settings.parameterValues)
        setRealValue (id, value);
}

void applySettings (VASHORNAudioProcessor& processor, const RenderSettings& settings,
                    const SettingOverrides& overrides)
{
    applySettings (processor, settings);
    applyOverrides (processor, overrides);
}

// Block size and given values replace whatever `settings.learning` held for them. The callback
// keeps a reference to `settings`, not a copy.
LearningOptions learningOptionsFor (const RenderSettings& settings)
{
    auto learning = settings.learning;
    learning.blockSize = settings.blockSize;
    learning.givenValues = settings.parameterValues;
    learning.applyGivenSettings = [&settings] (VASHORNAudioProcessor& processor)
    { applySettings (processor, settings); };
    return learning;
}

bool isLearned (const juce::String& id, const RenderSettings& settings)
{
    const auto& learning = settings.learning;

    if (learning.learnAll)
    {
        if (id == ParameterIDs::filterMode)
            return learning.learnFilterMode;

        // When everything is learned, a given value pins its parameter, except the threshold: with
        // ratio and threshold both given, ratio yields false and threshold still true.
        const auto given = std::any_of (settings.parameterValues.begin(), settings.parameterValues.end(),
                                        [&id] (const auto& entry) { return entry.first == id; });
        return id == ParameterIDs::threshold || ! given;
    }

    return (id == ParameterIDs::threshold && learning.learnThreshold)
           || (id == ParameterIDs::frequency && learning.learnFrequency);
}

std::vector<SettingValue> currentSettings (VASHORNAudioProcessor& processor)
{
    std::vector<SettingValue> settings;

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr || ranged->getParameterID() == ParameterIDs::bypass)
            continue;

        // The raw value is in real units, unlike the parameter's own 0 to 1 getValue().
        const auto value = processor.parameters.getRawParameterValue (ranged->getParameterID())->load();
        settings.push_back (
            { ranged->getParameterID(), ranged->getName (64), value, ranged->getCurrentValueAsText() });
    }

    return settings;
}

std::vector<SettingValue> settingsFor (const RenderSettings& settings, const SettingOverrides& overrides)
{
    VASHORNAudioProcessor processor;
    applySettings (processor, settings, overrides);
    return currentSettings (processor);
}

juce::MemoryBlock stateBlockFor (const RenderSettings& settings, const SettingOverrides& overrides)
{
    VASHORNAudioProcessor processor;
    applySettings (processor, settings, overrides);
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

juce::String describeSettings (const std::vector<SettingValue>& settings)
{
    juce::StringArray parts;

    for (const auto& setting : settings)
        parts.add (setting.name.toLowerCase() + " " + setting.text);

    return parts.joinIntoString (", ");
}

juce::String pluginSettingsLine (const std::vector<SettingValue>& settings)
{
    juce::StringArray parts;

    for (const auto& setting : settings)
        parts.add (setting.name + " " + setting.text);

    return parts.joinIntoString (", ");
}

// Starts from a fresh processor, not from a render's settings, so a parameter the overrides leave
// out shows its default.
juce::String pluginSettingsLine (const SearchedSetting& setting)
{
    VASHORNAudioProcessor processor;

    for (const auto& [id, value] : SettingsLearner::overridesFor (setting))
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    return pluginSettingsLine (currentSettings (processor));
}

float valueOf (const std::vector<SettingValue>& settings, const juce::String& id)
{
    for (const auto& setting : settings)
        if (setting.id == id)
            return setting.value;

    // A caller can't tell an absent ID from a setting that really is 0.
    return 0.0f;
}
