/*
    VashOrnPresetStates: prints, as JSON on stdout, what the LV2 bundle's metadata step
    (cmake/lv2/finish_ttl.py) needs from the processor: where the parameters' control ports start
    and their symbols in port order (LV2ControlPorts), and the editor's built-in presets.

    Each preset's state is what the processor itself saves after the preset is applied to a new
    instance, in the text form the LV2 wrapper stores and restores (the framework's base-64 form of
    the state block). A host that applies such a preset therefore gets exactly the block a host
    would have saved: the preset's frequency and threshold, every other parameter at its default.
    Its port values are the same parameters' values, for hosts that apply only port values.

    { "controlPorts": { "firstIndex": 9, "symbols": [ "threshold", ... ] },
      "presets": [ { "name": "LM", "frequency": 6700.0, "threshold": -44.0, "state": "...",
                     "portValues": { "threshold": -44.0, ... } }, ... ] }
*/

#include "PluginProcessor.h"
#include "Presets.h"
#include "lv2/LV2ControlPorts.h"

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

        auto portValues = std::make_unique<juce::DynamicObject>();

        for (const auto* id : LV2ControlPorts::parameterIds)
        {
            const auto* parameter = processor.parameters.getParameter (id);
            portValues->setProperty (id, parameter->convertFrom0to1 (parameter->getValue()));
        }

        auto description = std::make_unique<juce::DynamicObject>();
        description->setProperty ("name", juce::String (preset.name.data(), preset.name.size()));
        description->setProperty ("frequency", preset.frequencyHz);
        description->setProperty ("threshold", preset.thresholdDb);
        description->setProperty ("state", state.toBase64Encoding());
        description->setProperty ("portValues", portValues.release());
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

    juce::Array<juce::var> symbols;

    for (const auto* id : LV2ControlPorts::parameterIds)
        symbols.add (juce::String (id));

    // The ports' place depends on the channel counts, which the LV2 wrapper takes with every bus
    // enabled.
    VASHORNAudioProcessor processor;
    processor.enableAllBuses();

    auto controlPorts = std::make_unique<juce::DynamicObject>();
    controlPorts->setProperty ("firstIndex", static_cast<int> (LV2ControlPorts::firstPortIndex (processor)));
    controlPorts->setProperty ("symbols", symbols);

    auto output = std::make_unique<juce::DynamicObject>();
    output->setProperty ("controlPorts", controlPorts.release());
    output->setProperty ("presets", descriptions);

    std::cout << juce::JSON::toString (output.release()).toStdString() << "\n";
    return 0;
}
