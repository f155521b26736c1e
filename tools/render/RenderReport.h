#pragma once

#include "DisplayPath.h"
#include "FileRenderer.h"

#include <vector>

/** One parameter as a render used it: ID, name, real value and the plug-in's own text for it. */
struct SettingValue
{
    juce::String id, name;
    float value;
    juce::String text;
};

/** The settings a processor holds, in the host's parameter order, bypass left out. */
std::vector<SettingValue> currentSettings (VASHORNAudioProcessor& processor);

/** "threshold -40.0 dB, frequency 5500 Hz, ..." */
juce::String describeSettings (const std::vector<SettingValue>& settings);

/** True when the options learn this setting (by parameter ID) from each file. */
bool isLearned (const juce::String& id, const RenderOptions& options);

/** As above, with "auto" for the settings the options learn from each file. */
juce::String describeSettings (const std::vector<SettingValue>& settings, const RenderOptions& options);

/** The settings as a user types them into the plug-in, by the names it shows:
    "Threshold -43.2 dB, Frequency 4610 Hz, Attack 1.0 ms, Release 50 ms, Ratio 8.0:1, Filter Mode
    Highpass". */
juce::String pluginSettingsLine (const std::vector<SettingValue>& settings);

/** The real value of a setting by parameter ID; 0 when absent. */
float valueOf (const std::vector<SettingValue>& settings, const juce::String& id);

/** One input of a batch and what became of it. */
struct FileReport
{
    juce::File input, output, plot;
    FileRenderResult result;
    std::vector<SettingValue> settings; // what the render used, learned ones included
    juce::File delta, state;
    juce::File ride;         // the ridden threshold's automation, beside the saved state
    juce::File ardourScript; // the Ardour Lua script that applies the setting and the ride

    /** The setting as presets for the hosts (--save-preset, --install-presets): .vstpreset files
        and LV2 preset bundles, and what the user should know about their names. */
    juce::Array<juce::File> presets;
    juce::StringArray presetNotes;
};

/** A ridden render's threshold changes: seconds from the file's start, and the threshold from then
    on in dB (within the parameter's range); none for a render that was not ridden. */
std::vector<std::pair<double, float>> rideThresholds (const FileReport& report);

/** A ridden threshold as automation: one "time threshold" line per change, in seconds and dB. */
juce::String rideAutomationText (const FileReport& report);

/** What --auto learned for a file, as lines without the summary's indent: the target and the
    budget, whether it was reached, and the trade-off table when it was not; empty otherwise. */
juce::StringArray learnedLines (const FileReport& report);

/** The summary lines printed for one rendered file. */
juce::String formatSummary (const FileReport& report);

/** The whole run as JSON: the settings and one entry per input, failed ones with their error. */
juce::String formatJsonReport (const std::vector<SettingValue>& settings, const RenderOptions& options,
                               const std::vector<FileReport>& files);
