/*
 * Keeps each remembered value as a string under its own key in a JUCE user settings file. The
 * constructor sets the storage options first, because getUserSettings needs them to find the file.
 * Getters read the properties anew on each call, and each setter saves at once, so its change does
 * not wait for a clean exit.
 */
#include "SettingsStore.h"

namespace
{
    const char* const recentFilesKey = "appRecentFiles";
    const char* const exportFolderKey = "appExportFolder";
    const char* const windowStateKey = "appWindowState";
} // namespace

SettingsStore::SettingsStore (const juce::String& applicationName)
{
    // The same options as the framework's own Standalone application uses, so that the live mode
    // finds the device and the plug-in state it saved before.
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
    options.folderName = "~/.config";
#else
    options.folderName = "";
#endif
    properties.setStorageParameters (options);
}

juce::Array<juce::File> SettingsStore::getRecentFiles() const
{
    juce::RecentlyOpenedFilesList list;
    list.restoreFromString (properties.getUserSettings()->getValue (recentFilesKey));
    // Prunes only this local list, not the stored text, so a file on an unplugged drive is listed
    // again once the drive is back.
    list.removeNonExistentFiles();

    juce::Array<juce::File> files;

    for (auto i = 0; i < list.getNumFiles(); ++i)
        files.add (list.getFile (i));

    return files;
}

void SettingsStore::addRecentFile (const juce::File& file)
{
    auto* settings = properties.getUserSettings();
    juce::RecentlyOpenedFilesList list;
    list.setMaxNumberOfItems (maximumRecentFiles);
    list.restoreFromString (settings->getValue (recentFilesKey));
    // A path already in the list moves to the front instead of appearing twice; with ten stored,
    // an eleventh pushes out the oldest.
    list.addFile (file);
    settings->setValue (recentFilesKey, list.toString());
    save();
}

juce::File SettingsStore::getExportFolder() const
{
    const auto path = properties.getUserSettings()->getValue (exportFolderKey);
    // A missing or relative path gives an empty File, as juce::File expects absolute paths.
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

void SettingsStore::setExportFolder (const juce::File& folder)
{
    properties.getUserSettings()->setValue (exportFolderKey, folder.getFullPathName());
    save();
}

juce::String SettingsStore::getWindowState() const
{
    return properties.getUserSettings()->getValue (windowStateKey);
}

void SettingsStore::setWindowState (const juce::String& state)
{
    properties.getUserSettings()->setValue (windowStateKey, state);
    save();
}
