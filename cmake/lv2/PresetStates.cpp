/*
    VashOrnPresetStates: prints, as JSON on stdout, the saved state of each of the editor's built-in
    presets, for the LV2 bundle's preset descriptions (cmake/lv2/finish_ttl.py).

    Each state is what the processor itself saves after the preset is applied to a new instance,
    in the text form the LV2 wrapper stores and restores (the framework's base-64 form of the state
    block). A host that applies such a preset therefore gets exactly the block a host would have
    saved: the preset's frequency and threshold, every other parameter at its default.

    [ { "name": "LM", "frequency": 6700.0, "threshold": -44.0, "state": "..." }, ... ]
*/

#include "PluginProcessor.h"
#include "Presets.h"

#include <iostream>

namespace
{
    void setRealValue (VASHORNAudioProcessor& processor, const juce::String& id, float realValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        jassert (parameter != nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
    }

    juce::var describePreset (const Preset& preset)
    {
        VASHORNAudioProcessor processor;
        setRealValue (processor, "frequency", preset.frequencyHz);
        setRealValue (processor, "threshold", preset.thresholdDb);

        juce::MemoryBlock state;
        processor.getStateInformation (state);

        auto description = std::make_unique<juce::DynamicObject>();
        description->setProperty ("name", juce::String (preset.name.data(), preset.name.size()));
        description->setProperty ("frequency", preset.frequencyHz);
        description->setProperty ("threshold", preset.thresholdDb);
        description->setProperty ("state", state.toBase64Encoding());
        return description.release();
    }
} // namespace

int main()
{
    // The value-tree state needs the framework's message manager.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::Array<juce::var> descriptions;

    for (const auto& preset : presets)
        descriptions.add (describePreset (preset));

    std::cout << juce::JSON::toString (descriptions).toStdString() << "\n";
    return 0;
}
