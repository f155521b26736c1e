#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_extra/juce_gui_extra.h>

/**
    What the application remembers between runs: the recent files, the export folder and the main
    window's place and size. Kept in the same settings file as the live mode's (the framework's
    Standalone stores its audio device and plug-in state there), "~/.config/VASH ORN.settings" on
    Linux, the user's application data folder on Windows.
*/
class SettingsStore
{
public:
    /** The framework's own storage options for an application of this name. */
    explicit SettingsStore (const juce::String& applicationName);

    /** The recent files, newest first; those that no longer exist are left out. */
    juce::Array<juce::File> getRecentFiles() const;
    void addRecentFile (const juce::File& file);

    /** The folder the last export went to; none before the first. */
    juce::File getExportFolder() const;
    void setExportFolder (const juce::File& folder);

    /** The main window's bounds as the framework's DocumentWindow writes them; empty before the
        window was first closed. */
    juce::String getWindowState() const;
    void setWindowState (const juce::String& state);

    /** The live mode's settings (the framework's Standalone keeps its device and plug-in state
        here). */
    juce::PropertySet* getUserSettings() { return properties.getUserSettings(); }

    void save() { properties.saveIfNeeded(); }

    /** How many recent files are kept. */
    static constexpr int maximumRecentFiles = 10;

private:
    mutable juce::ApplicationProperties properties; // its getters open the file on first use
};
