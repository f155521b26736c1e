#pragma once

#include "Exporter.h"
#include "FileList.h"
#include "Learner.h"
#include "LiveWindow.h"
#include "SettingsStore.h"
#include "TestHook.h"
#include "TransportBar.h"
#include "player/FilePlayer.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

/**
    The application's window: the list of files at the left, the plug-in's own editor at the right
    (the processor the player plays through), the transport and switch bar below, and the menus.
    Files come from the Open dialog, the recent files, a drop on the window or the command line;
    each is learned in the background, played through the player with the learned setting (and
    ride) on the editor, and exported with what was learned or, once the user changed a setting
    on the editor, with that fixed setting.
*/
class MainComponent : public juce::Component,
                      public juce::FileDragAndDropTarget,
                      public juce::ApplicationCommandTarget,
                      public juce::MenuBarModel,
                      private juce::AudioIODeviceCallback,
                      private juce::AudioProcessorListener,
                      private juce::Timer
{
public:
    enum Command
    {
        openFiles = 0x2001,
        exportFiles,
        exportFilesTo,
        playPause,
        listenOriginal,
        listenDeEssed,
        listenRemoved,
        cancelWork,
        removeFile,
        audioSettings,
        liveInput,
        clearRecent
    };

    MainComponent (SettingsStore& settings, juce::ApplicationCommandManager& commands);
    ~MainComponent() override;

    /** Adds the files to the list and learns them (those already there are left as they are). */
    void addFiles (const juce::StringArray& paths);

    // Component
    void paint (juce::Graphics& g) override;
    void resized() override;

    // FileDragAndDropTarget
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // ApplicationCommandTarget
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID command, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    // MenuBarModel
    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int index, const juce::String& name) override;
    void menuItemSelected (int itemId, int topLevelMenuIndex) override;

    /** Saves what the live mode holds, before the application quits. */
    void saveLiveState();

    /** The size the window opens at the first time. */
    static constexpr int defaultWidth = 1000, defaultHeight = 680;

    /** The recent files' menu items, from this ID on. */
    static constexpr int recentItemBase = 100;

private:
    // AudioIODeviceCallback: the player's output, and its level for the test hook.
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    // AudioProcessorListener: a setting changed on the editor marks the file as edited.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;

    void timerCallback() override;

    void chooseFilesToOpen();
    void exportAll (bool askForFolder);
    void startExport (const juce::File& folder);
    void cancelAll();
    void removeSelected();
    void showAudioSettings();
    void openLiveInput();

    void selectEntry (const FileEntryPtr& entry);
    void applyEntrySettings (const FileEntry& entry);
    void markEdited();
    void setListen (FilePlayer::Listen listen);
    void togglePlayback();

    /** Starts the timer while anything moves (playback, learning, exporting), stops it when idle. */
    void updateActivity();
    void refreshViews();
    juce::String describeSelected() const;

    juce::String describeForTest() const;
    void performTestCommand (const juce::String& command);

    SettingsStore& settings;
    juce::ApplicationCommandManager& commandManager;

    VASHORNAudioProcessor processor;
    FilePlayer player { processor };
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    juce::AudioDeviceManager deviceManager;

    std::vector<FileEntryPtr> entries;
    FileEntryPtr playing; // the entry loaded into the player

    FileList fileList;
    TransportBar transport;
    juce::Label status;
    juce::Label details; // under the editor: the selected file's setting, ride and what a host gets

    Learner learner;
    Exporter exporter;
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<LiveWindow> liveWindow;
    TestHook testHook;

    /** Set while the application itself sets the processor's parameters (a file's learned
        setting, the player's ride on a seek), so that only the user's changes mark a file edited. */
    bool applyingSettings = false;

    // The last output block's RMS level (dBFS) and the blocks played, for the test hook.
    std::atomic<float> outputLevelDb { -200.0f };
    std::atomic<std::uint64_t> blocksPlayed { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};

/** The main window: the component above in a resizable window with the menu bar, its size and
    place remembered. Closing it quits the application. */
class MainWindow : public juce::DocumentWindow
{
public:
    MainWindow (const juce::String& name, SettingsStore& settings, juce::ApplicationCommandManager& commands);
    ~MainWindow() override;

    MainComponent& getMainComponent() { return *content; }
    void closeButtonPressed() override;

private:
    SettingsStore& settings;
    MainComponent* content = nullptr;
};
