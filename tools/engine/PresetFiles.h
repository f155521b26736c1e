#pragma once

#include "PluginProcessor.h"

#include <juce_core/juce_core.h>

/**
    A setting as the preset files that hosts list in their preset browsers, made from the processor
    that holds it:

    - a VST3 preset (.vstpreset), in the VST3 SDK's preset file format: a header naming the plug-in's
      component class, the component's state exactly as the framework's VST3 wrapper stores and
      restores it (the processor's state block, then the wrapper's own trailer with its host bypass
      switch off), and the list of chunks;
    - an LV2 preset bundle as hosts save their own user presets: a manifest naming the preset, and
      the preset's Turtle with its label, a value per control port and the plug-in's state in the
      form the framework's LV2 wrapper restores it from.

    Both restore the same state block a host would have saved for the setting.
*/
namespace PresetFiles
{
    /** The .vstpreset file's bytes for the processor's current setting. */
    juce::MemoryBlock vst3Preset (VASHORNAudioProcessor& processor);

    /** The component state the framework's VST3 wrapper saves for a processor state block. */
    juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& stateBlock);

    /** The VST3 SDK's text form of the plug-in's component class ID: 32 hexadecimal digits. */
    juce::String vst3ComponentClassId();

    /** An LV2 preset bundle's two files. */
    struct Lv2Bundle
    {
        juce::String manifest;       // manifest.ttl
        juce::String presetFileName; // the preset's own Turtle file, beside it
        juce::String preset;
    };

    /** The LV2 preset bundle named `presetName` for the processor's current setting. */
    Lv2Bundle lv2Preset (VASHORNAudioProcessor& processor, const juce::String& presetName);

    /** The user preset folders hosts list: for VST3 the platform's own (on Linux
        ~/.vst3/presets/<maker>/<product>, on Windows Documents\VST3 Presets\<maker>\<product>, on
        macOS ~/Library/Audio/Presets/<maker>/<product>), for LV2 the per-user LV2 folder (~/.lv2
        on Linux; none elsewhere, where there is no LV2 of this plug-in). */
    juce::File userVst3PresetFolder();
    juce::File userLv2Folder();

    /** A name for files made from a preset's name: the characters that a file system or a host's
        preset browser would trip over replaced by "_". */
    juce::String fileNameFor (const juce::String& presetName);
} // namespace PresetFiles
