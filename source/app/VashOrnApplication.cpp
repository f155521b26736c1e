/*
 * Chooses the window to open from the command line and owns what the windows depend on.
 * initialise() makes the settings first, as either window needs them, then the live window alone
 * or the command manager and the main window. A quit request has the open windows save their
 * state, and repeats itself while modal components are being closed. shutdown() then takes
 * everything down, windows first.
 */
#include "LiveWindow.h"
#include "MainWindow.h"
#include "SettingsStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The desktop application: the main window, where files are opened, learned, listened to and
    exported. `--live` starts in the live mode instead (the framework's Standalone window,
    de-essing the sound card's input), which the Audio menu also opens beside the main window.
*/
class VashOrnApplication : public juce::JUCEApplication
{
public:
    VashOrnApplication() = default;

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        settings = std::make_unique<SettingsStore> (getApplicationName());
        auto arguments = getCommandLineParameterArray();

        if (arguments.contains ("--live"))
        {
            // On this path `commands` and `mainWindow` stay null, which is why quitting checks
            // each window before using it.
            liveWindow = std::make_unique<LiveWindow> (settings->getUserSettings(), nullptr);
            return;
        }

        commands = std::make_unique<juce::ApplicationCommandManager>();
        commands->registerAllCommandsForTarget (this);
        mainWindow = std::make_unique<MainWindow> (getApplicationName(), *settings, *commands);

        juce::StringArray files;

        // Whatever starts with a dash counts as an option, so a file name that begins with one is
        // skipped too.
        for (const auto& argument : arguments)
            if (! argument.startsWith ("-"))
                files.add (argument);

        mainWindow->getMainComponent().addFiles (files);
    }

    void shutdown() override
    {
        // The windows were handed the settings and the commands, so they go first. The save comes
        // after them, to include what they may still write while closing.
        mainWindow = nullptr;
        liveWindow = nullptr;
        commands = nullptr;

        if (settings != nullptr)
            settings->save();

        settings = nullptr;
    }

    void systemRequestedQuit() override
    {
        if (liveWindow != nullptr)
            liveWindow->savePluginState();

        if (mainWindow != nullptr)
            mainWindow->getMainComponent().saveLiveState();

        // Cancelled modal components close asynchronously, so the quit is tried again 100 ms
        // later, and the state above is saved once more on that pass.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100,
                                         []
                                         {
                                             // Looked up afresh instead of capturing `this`, since
                                             // the application may be gone when the timer fires.
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit();
                                         });
            return;
        }

        quit();
    }

private:
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<juce::ApplicationCommandManager> commands;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<LiveWindow> liveWindow;
};

// The framework's Standalone entry point makes the application with this
// (JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP).
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    // The caller takes ownership of the new object.
    return new VashOrnApplication();
}
