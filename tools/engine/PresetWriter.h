#pragma once

#include "PluginProcessor.h"

#include <juce_core/juce_core.h>

/** The preset files written for one input, and what the user should know about them. */
struct WrittenPresets
{
    juce::Array<juce::File> vst3Presets; // .vstpreset files
    juce::Array<juce::File> lv2Bundles;  // LV2 preset bundles (folders)
    juce::StringArray notes;             // a name that was taken, one sentence each
    juce::String error;                  // empty when everything was written
};

/**
    Writes a processor's setting as a VST3 preset and an LV2 preset bundle (PresetFiles) into
    folders, named after the recording it was learned from. A preset of that name already there is
    never replaced: the new one takes the first free name "NAME (2)", "NAME (3)" and so on, and a
    note says so. Each file takes its name only once it is complete (PendingFile), the bundle once
    both its files are.
*/
namespace PresetWriter
{
    /** Writes into `vst3Folder` and `lv2Folder` (either may be empty: nothing is written there). */
    WrittenPresets write (VASHORNAudioProcessor& processor, const juce::String& presetName,
                          const juce::File& vst3Folder, const juce::File& lv2Folder);

    /** The LV2 preset bundle's folder name for a preset name. */
    juce::String lv2BundleName (const juce::String& presetName);
} // namespace PresetWriter
