/*
 * Builds the main window and the component that ties the file list, player, plug-in editor,
 * learner and exporter together. Added paths become entries for the learner; selecting a row loads
 * its file into the player and puts its settings on the processor; an export takes entries with a
 * learned result. `playing` is the loaded entry. Parameter changes on the message thread count as
 * the user's edits of it unless `applyingSettings` is set, so code that moves parameters itself
 * must hold that flag. A timer redraws the views while something plays, learns or exports.
 */
#include "MainWindow.h"

#include "EditorFonts.h"
#include "PlainVerdict.h"

#include <cmath>

namespace
{
    const char* const audioDeviceKey = "appAudioDevice";

    juce::String listenName (FilePlayer::Listen listen)
    {
        switch (listen)
        {
            case FilePlayer::Listen::original:
                return "original";
            case FilePlayer::Listen::deEssed:
                return "deEssed";
            case FilePlayer::Listen::removed:
                return "removed";
        }

        return {};
    }

    // Listener callbacks give a parameter's index, while the settings go by ID. An index out of
    // range, or a parameter without an ID, gives an empty string, which matches no ID compared
    // here.
    juce::String parameterId (juce::AudioProcessor& processor, int index)
    {
        const auto& parameters = processor.getParameters();

        if (index < 0 || index >= parameters.size())
            return {};

        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[index]))
            return withId->paramID;

        return {};
    }

    /** The processor's settings as fixed values, bypass left out: what `--threshold X ...` gives. */
    SettingOverrides fixedSettingsOf (VASHORNAudioProcessor& processor)
    {
        SettingOverrides values;

        for (const auto& setting : currentSettings (processor))
            values.emplace_back (setting.id, setting.value);

        return values;
    }

    /** Fixed settings as vashorn-render's options ("--threshold -40.5 --frequency 5200 ..."), each
        value written so that it reads back as the same float. */
    juce::String renderOptionsFor (const SettingOverrides& values)
    {
        juce::StringArray options;

        for (const auto& [id, value] : values)
        {
            const auto flag = id == ParameterIDs::filterMode ? juce::String ("--filter-mode") : "--" + id;
            options.add (flag);

            if (id == ParameterIDs::filterMode)
            {
                // A temporary processor supplies the names of the choices, so the text can be made
                // from the stored values alone. The value is the choice's index held as a float:
                // 1.0 is rounded to 1 and picks the second name.
                VASHORNAudioProcessor reference;
                auto* choice =
                    dynamic_cast<juce::AudioParameterChoice*> (reference.parameters.getParameter (id));
                options.add (choice != nullptr ? choice->choices[juce::roundToInt (value)]
                                               : juce::String (value));
            }
            else
            {
                options.add (juce::String (static_cast<double> (value), 9));
            }
        }

        return options.joinIntoString (" ");
    }

    // Works on normalised values and notifies listeners, this component among them. The caller
    // must hold `applyingSettings`, or the reset would be recorded as the user's edit.
    void resetToDefaults (juce::AudioProcessor& processor)
    {
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
    }
} // namespace

MainComponent::MainComponent (SettingsStore& store, juce::ApplicationCommandManager& commands)
    : settings (store), commandManager (commands)
{
    // Created before the first layout, because `resized` takes the width of the right-hand column
    // from the editor.
    editor.reset (processor.createEditorIfNeeded());

    if (editor != nullptr)
        addAndMakeVisible (*editor);

    processor.addListener (this);

    // The list keeps this pointer, so `entries` may grow and shrink but must remain the same
    // vector object.
    fileList.setEntries (&entries);
    fileList.onSelectionChanged = [this] (const FileEntryPtr& entry) { selectEntry (entry); };
    addAndMakeVisible (fileList);

    transport.onPlayPause = [this] { togglePlayback(); };
    transport.onListen = [this] (FilePlayer::Listen listen) { setListen (listen); };
    transport.onSeek = [this] (double seconds)
    {
        // Any parameter change that the seek raises on this thread is then not taken for an edit.
        const juce::ScopedValueSetter<bool> applying (applyingSettings, true);
        player.seek (seconds);
        refreshViews();
    };
    addAndMakeVisible (transport);

    status.setColour (juce::Label::textColourId, juce::Colours::lightgrey);
    addAndMakeVisible (status);

    details.setColour (juce::Label::textColourId, juce::Colours::lightgrey);
    details.setJustificationType (juce::Justification::topLeft);
    details.setFont (EditorFonts::make (14.0f));
    addAndMakeVisible (details);

    learner.onStarted = [this] (const FileEntryPtr&) { refreshViews(); };
    learner.onFinished = [this] (const FileEntryPtr& entry)
    {
        // The file may have been selected while it was still being learned, with the defaults on
        // the processor. Its learned settings go on now, unless the user has set their own.
        if (entry == playing && ! entry->edited)
            applyEntrySettings (*entry);

        updateActivity();
        refreshViews();
        testHook.writeStatus();
    };
    exporter.onFinished = [this] (const FileEntryPtr& entry)
    {
        status.setText (entry->state == FileEntry::State::exported
                            ? "Exported " + entry->exportedTo.getFullPathName()
                            : entry->file.getFileName() + ": " + entry->message,
                        juce::dontSendNotification);
        updateActivity();
        refreshViews();
        testHook.writeStatus();
    };

    // What a user opens a file for: the de-essed result, from the first press of play.
    player.setListen (FilePlayer::Listen::deEssed);

    testHook.describe = [this] { return describeForTest(); };
    testHook.perform = [this] (const juce::String& command) { performTestCommand (command); };

    commandManager.registerAllCommandsForTarget (this);
    // Menu items and shortcuts start their search for a target here, whichever child has the
    // keyboard focus.
    commandManager.setFirstCommandTarget (this);
    // Lets the menu bar follow `commandStatusChanged`, which `refreshViews` calls after each
    // change.
    setApplicationCommandManagerToWatch (&commandManager);

    // The device the user chose before; otherwise the framework's default, and where that opens
    // nothing (no sound card, a JACK or PipeWire server instead), the first type that does.
    const auto saved = juce::parseXML (settings.getUserSettings()->getValue (audioDeviceKey));
    // No inputs and up to two outputs. With nothing saved, `saved` is null and the default device
    // is opened; `true` also allows the default when the saved device cannot be opened.
    deviceManager.initialise (0, 2, saved.get(), true);

    if (deviceManager.getCurrentAudioDevice() == nullptr)
        for (auto* type : deviceManager.getAvailableDeviceTypes())
        {
            deviceManager.setCurrentAudioDeviceType (type->getTypeName(), true);

            if (deviceManager.getCurrentAudioDevice() != nullptr)
                break;
        }

    // With a device already open, this calls `audioDeviceAboutToStart` at once, so the player is
    // prepared before its first block is asked for.
    deviceManager.addAudioCallback (this);

    // It paints all of itself: nothing behind it is painted again when a child repaints.
    setOpaque (true);
    // Setting the size runs `resized`, so the children have to exist by now.
    setSize (defaultWidth, defaultHeight);
    refreshViews();
}

MainComponent::~MainComponent()
{
    // The order matters: the timer and the audio callback stop first, so that nothing draws or
    // renders from the objects taken down below.
    stopTimer();
    deviceManager.removeAudioCallback (this);

    // The state is null when no device was ever chosen explicitly; the value saved before then
    // stays as it is.
    if (const auto state = deviceManager.createStateXml())
        settings.getUserSettings()->setValue (audioDeviceKey, state->toString());

    deviceManager.closeAudioDevice();
    // From here on, parameter changes caused by unloading can no longer reach the edit handling.
    processor.removeListener (this);
    player.unload();

    // The processor has to be told before its editor is deleted, otherwise it would keep a pointer
    // to an editor that is gone.
    if (editor != nullptr)
        processor.editorBeingDeleted (editor.get());

    editor.reset();
    liveWindow.reset();
}

// Adds each path once and starts learning it. The paths can come from the file dialog, a drop, the
// recent files or a test command, and an empty list adds nothing.
void MainComponent::addFiles (const juce::StringArray& paths)
{
    auto firstNew = -1;

    for (const auto& path : paths)
    {
        // An absolute path is taken as it is; a relative one is resolved against the working
        // directory.
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);

        const auto listed = std::find_if (entries.begin(), entries.end(),
                                          [&] (const FileEntryPtr& entry)
                                          { return JobPlanning::isSameFile (entry->file, file); });

        if (listed != entries.end())
        {
            // Opening again a file whose learning was cancelled, or that failed (mended since,
            // perhaps), learns it again; one learned or learning stays as it is.
            const auto state = (*listed)->state;

            if (state == FileEntry::State::cancelled || state == FileEntry::State::failed)
                learner.learn (*listed);

            continue;
        }

        auto entry = std::make_shared<FileEntry> (file);
        entries.push_back (entry);
        learner.learn (entry);

        // A path that doesn't exist is still listed and queued, but it is kept out of the recent
        // files.
        if (file.existsAsFile())
            settings.addRecentFile (file);

        // Remembers the row of the first file added: with three entries listed and two new ones,
        // that is row 3, counted from 0.
        if (firstNew < 0)
            firstNew = static_cast<int> (entries.size()) - 1;
    }

    fileList.refresh();

    // An existing selection is left alone, so adding files doesn't interrupt what is playing.
    if (firstNew >= 0 && fileList.getSelected() == nullptr)
        fileList.select (firstNew);

    updateActivity();
    testHook.writeStatus();
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15181b));
}

// Strips are cut off in order: 24 pixels of status at the bottom, 48 of transport above it, then
// the right-hand column. The editor is moved but not resized; the details get what is left below
// it, and the list takes the remaining width.
void MainComponent::resized()
{
    auto area = getLocalBounds();
    status.setBounds (area.removeFromBottom (24).reduced (6, 0));
    transport.setBounds (area.removeFromBottom (48));

    auto right = area.removeFromRight (editor != nullptr ? editor->getWidth() : 400);

    if (editor != nullptr)
    {
        editor->setTopLeftPosition (right.getX(), right.getY());
        right.removeFromTop (editor->getHeight());
    }

    details.setBounds (right.reduced (8));

    fileList.setBounds (area);
}

bool MainComponent::isInterestedInFileDrag (const juce::StringArray&)
{
    // Every file is offered to the renderer's check, which says why it cannot be read.
    return true;
}

void MainComponent::filesDropped (const juce::StringArray& files, int, int)
{
    addFiles (files);
}

// The quit command in the File menu isn't among these, so the command manager has to find another
// target for it.
void MainComponent::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.addArray ({ openFiles, exportFiles, exportFilesTo, playPause, listenOriginal, listenDeEssed,
                         listenRemoved, cancelWork, removeFile, audioSettings, liveInput, clearRecent });
}

// Called again whenever the command status changes, so what is active or ticked is worked out from
// the current state each time and stored nowhere.
void MainComponent::getCommandInfo (juce::CommandID command, juce::ApplicationCommandInfo& result)
{
    const auto loaded = playing != nullptr;
    // Asks for a learned result and not for the `ready` state, because an entry that has been
    // exported keeps its result and can be exported again.
    const auto anyLearned = std::any_of (entries.begin(), entries.end(),
                                         [] (const FileEntryPtr& e) { return e->learned != nullptr; });
    const auto cmd = juce::ModifierKeys::commandModifier;

    switch (command)
    {
        case openFiles:
            result.setInfo ("Open...", "Adds audio or video files to the list", "File", 0);
            result.addDefaultKeypress ('o', cmd);
            break;
        case exportFiles:
            result.setInfo ("Export", "Writes the de-essed files into the export folder", "File", 0);
            result.addDefaultKeypress ('e', cmd);
            result.setActive (anyLearned);
            break;
        case exportFilesTo:
            result.setInfo ("Export To...", "Chooses a folder and writes the de-essed files into it", "File",
                            0);
            result.addDefaultKeypress ('e', cmd | juce::ModifierKeys::shiftModifier);
            result.setActive (anyLearned);
            break;
        case removeFile:
            result.setInfo ("Remove From List", "Takes the selected file off the list", "File", 0);
            result.setActive (fileList.getSelected() != nullptr);
            break;
        case clearRecent:
            result.setInfo ("Clear Recent Files", "Forgets the recent files", "File", 0);
            break;
        case playPause:
            result.setInfo ("Play/Pause", "Plays or pauses the selected file", "Listen", 0);
            result.addDefaultKeypress (juce::KeyPress::spaceKey, 0);
            result.setActive (loaded);
            break;
        case listenOriginal:
            result.setInfo ("Original", "Listen to the file as it is", "Listen", 0);
            result.addDefaultKeypress ('1', 0);
            result.setTicked (player.getListen() == FilePlayer::Listen::original);
            break;
        case listenDeEssed:
            result.setInfo ("De-essed", "Listen to the de-essed file", "Listen", 0);
            result.addDefaultKeypress ('2', 0);
            result.setTicked (player.getListen() == FilePlayer::Listen::deEssed);
            break;
        case listenRemoved:
            result.setInfo ("Removed", "Listen to what the de-esser takes away", "Listen", 0);
            result.addDefaultKeypress ('3', 0);
            result.setTicked (player.getListen() == FilePlayer::Listen::removed);
            break;
        case cancelWork:
            result.setInfo ("Cancel", "Stops the learning and exports in progress", "Listen", 0);
            result.addDefaultKeypress (juce::KeyPress::escapeKey, 0);
            break;
        case audioSettings:
            result.setInfo ("Audio Settings...", "Chooses the audio device", "Audio", 0);
            break;
        case liveInput:
            result.setInfo ("Live Input...", "De-esses the sound card's input live, in a window of its own",
                            "Audio", 0);
            result.addDefaultKeypress ('l', cmd);
            break;
        default:
            break;
    }
}

bool MainComponent::perform (const InvocationInfo& info)
{
    switch (info.commandID)
    {
        case openFiles:
            chooseFilesToOpen();
            return true;
        case exportFiles:
            exportAll (false);
            return true;
        case exportFilesTo:
            exportAll (true);
            return true;
        case removeFile:
            removeSelected();
            return true;
        case clearRecent:
            settings.getUserSettings()->removeValue ("appRecentFiles");
            menuItemsChanged();
            return true;
        case playPause:
            togglePlayback();
            return true;
        case listenOriginal:
            setListen (FilePlayer::Listen::original);
            return true;
        case listenDeEssed:
            setListen (FilePlayer::Listen::deEssed);
            return true;
        case listenRemoved:
            setListen (FilePlayer::Listen::removed);
            return true;
        case cancelWork:
            cancelAll();
            return true;
        case audioSettings:
            showAudioSettings();
            return true;
        case liveInput:
            openLiveInput();
            return true;
        default:
            return false;
    }
}

juce::StringArray MainComponent::getMenuBarNames()
{
    return { "File", "Listen", "Audio" };
}

// The index follows the order of `getMenuBarNames`, with everything after 0 and 1 treated as
// "Audio". Command items run through the command manager; only the recent files carry plain item
// IDs, which `menuItemSelected` decodes.
juce::PopupMenu MainComponent::getMenuForIndex (int index, const juce::String&)
{
    juce::PopupMenu menu;

    if (index == 0)
    {
        menu.addCommandItem (&commandManager, openFiles);

        juce::PopupMenu recent;
        const auto files = settings.getRecentFiles();

        for (auto i = 0; i < files.size(); ++i)
            recent.addItem (recentItemBase + i, files[i].getFullPathName());

        if (! files.isEmpty())
        {
            recent.addSeparator();
            recent.addCommandItem (&commandManager, clearRecent);
        }

        menu.addSubMenu ("Open Recent", recent, ! files.isEmpty());
        menu.addSeparator();
        menu.addCommandItem (&commandManager, exportFiles);
        menu.addCommandItem (&commandManager, exportFilesTo);
        menu.addSeparator();
        menu.addCommandItem (&commandManager, removeFile);
        menu.addSeparator();
        menu.addCommandItem (&commandManager, juce::StandardApplicationCommandIDs::quit);
    }
    else if (index == 1)
    {
        menu.addCommandItem (&commandManager, playPause);
        menu.addSeparator();
        menu.addCommandItem (&commandManager, listenOriginal);
        menu.addCommandItem (&commandManager, listenDeEssed);
        menu.addCommandItem (&commandManager, listenRemoved);
        menu.addSeparator();
        menu.addCommandItem (&commandManager, cancelWork);
    }
    else
    {
        menu.addCommandItem (&commandManager, audioSettings);
        menu.addCommandItem (&commandManager, liveInput);
    }

    return menu;
}

// The third recent file was added as `recentItemBase + 2`, so its index here is 2. The list is
// read again, and the bounds check passes over IDs that belong to no recent file.
void MainComponent::menuItemSelected (int itemId, int)
{
    const auto files = settings.getRecentFiles();
    const auto index = itemId - recentItemBase;

    if (index >= 0 && index < files.size())
        addFiles ({ files[index].getFullPathName() });
}

void MainComponent::saveLiveState()
{
    if (liveWindow != nullptr)
        liveWindow->savePluginState();
}

// Runs on the audio thread. It has the player fill the device's buffers, then measures what was
// written; the level and the block count are atomics because the test status reads them from the
// message thread.
void MainComponent::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs,
                                                      int numOutputs, int numSamples,
                                                      const juce::AudioIODeviceCallbackContext&)
{
    // The device may hand over buffers with old contents, so they are cleared first: whatever the
    // player doesn't write is then silence. Inactive channels come as null pointers.
    for (auto channel = 0; channel < numOutputs; ++channel)
        if (outputs[channel] != nullptr)
            juce::FloatVectorOperations::clear (outputs[channel], numSamples);

    player.renderNextBlock (outputs, numOutputs, numSamples);

    auto sumOfSquares = 0.0;
    auto counted = 0;

    for (auto channel = 0; channel < numOutputs; ++channel)
        if (outputs[channel] != nullptr)
        {
            for (auto i = 0; i < numSamples; ++i)
                sumOfSquares += static_cast<double> (outputs[channel][i]) * outputs[channel][i];

            counted += numSamples;
        }

    // The mean runs over the samples of all active channels together. A constant 0.5 gives 0.25,
    // about -6 dB; the tiny addend keeps silence at a finite -200 dB, and no active channel reads
    // the same.
    const auto meanSquare = counted > 0 ? sumOfSquares / counted : 0.0;
    outputLevelDb.store (static_cast<float> (10.0 * std::log10 (meanSquare + 1.0e-20)));
    blocksPlayed.fetch_add (1);
}

// The framework calls this before the first block and again at each restart, for example after
// another device was chosen, so the player is prepared for the rate and block size in use.
void MainComponent::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    player.prepare (device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples());
}

void MainComponent::audioDeviceStopped()
{
    player.release();
}

void MainComponent::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float)
{
    // The player's ride moves the threshold from the audio thread, and the application's own
    // settings come with the flag set: neither is the user's.
    if (applyingSettings || ! juce::MessageManager::existsAndIsCurrentThread())
        return;

    // Bypass isn't among the fixed settings an export renders, so switching it doesn't make the
    // file an edited one.
    if (parameterId (processor, index) == "bypass")
        return;

    markEdited();
}

// Taking hold of a control already counts as an edit, even before its value moves. `markEdited`
// then drops the ride at once, so the ride doesn't move the threshold while the user drags it.
void MainComponent::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (applyingSettings || ! juce::MessageManager::existsAndIsCurrentThread())
        return;

    if (parameterId (processor, index) != "bypass")
        markEdited();
}

// Runs for every change during a drag, and each call stores all the settings anew, so the last one
// leaves the final values. Changes made with no file loaded, or before it is learned, are not
// recorded.
void MainComponent::markEdited()
{
    if (playing == nullptr || playing->learned == nullptr)
        return;

    // Read before the flag is set, so that the work at the end is done for the first edit only.
    const auto wasEdited = playing->edited;
    playing->edited = true;
    playing->editedSettings = fixedSettingsOf (processor);

    // What was said of the learned setting is not said of this one: the export measures it, and a
    // file exported before holds the learned setting, not the edit.
    if (playing->state == FileEntry::State::exported)
        playing->state = FileEntry::State::ready;

    playing->verdict = "edited on the editor: the export measures the new setting";
    playing->exportNotes = {};

    if (! wasEdited)
    {
        // The user's setting stands from now on: no ride moves it any more.
        const juce::ScopedValueSetter<bool> applying (applyingSettings, true);
        player.setRide ({});
        refreshViews();
        testHook.writeStatus();
    }
}

void MainComponent::timerCallback()
{
    refreshViews();
    updateActivity();
}

// Runs the timer only while there is work. Whatever starts playing, learning or exporting has to
// call this afterwards; the end needs no call, because the next tick sees that nothing is busy and
// stops the timer.
void MainComponent::updateActivity()
{
    const auto busy = player.isPlaying() || learner.isBusy() || exporter.isBusy();

    // 20 Hz redraws the views every 50 ms.
    if (busy && ! isTimerRunning())
        startTimerHz (20);
    else if (! busy && isTimerRunning())
        stopTimer();
}

// Brings every view in line with the current state, so callers need not know which of them a
// change touches. The command manager then asks `getCommandInfo` again for what is active and
// ticked.
void MainComponent::refreshViews()
{
    fileList.refresh();
    transport.update (player.isPlaying(), player.getListen(), player.getPositionSeconds(),
                      player.getLengthSeconds(), playing != nullptr);
    commandManager.commandStatusChanged();
    details.setText (describeSelected(), juce::dontSendNotification);
}

// Describes the loaded entry and not the list's row: a selected file that the player could not
// load has no details. An edit takes precedence over what was learned, since the export renders
// the edit.
juce::String MainComponent::describeSelected() const
{
    if (playing == nullptr)
        return {};

    const auto& entry = *playing;
    juce::String text;

    if (entry.edited)
    {
        text << "Edited on the editor: the export renders "
             << pluginSettingsLine (settingsFor (RenderSettings {}, entry.editedSettings)) << ".\n";
    }
    else if (entry.learned != nullptr)
    {
        const auto& result = *entry.learned;
        const auto ride = rideThresholds (result);

        // The setting to dial into a plug-in is the single one, for a ridden file too.
        text << "Learned: "
             << pluginSettingsLine (result.savedSetting.has_value() ? result.savedSetting->settings
                                                                    : result.settings)
             << "\n";

        // This part appears only for a file with both a ride and a single saved setting, to tell
        // their effects apart. With reductions of 6.24 and 4.18 dB the text gives 6.2 for the ride
        // and 4.2 for the setting alone; a missing figure counts as 0.
        if (! ride.empty() && result.savedSetting.has_value())
        {
            const auto ridden = result.summary.frames.sibilantReductionDb.value_or (0.0);
            const auto alone = result.savedSetting->frames.sibilantReductionDb.value_or (0.0);
            text << "The threshold follows the voice's level (the handle moves with it while it plays) and "
                    "takes "
                 << juce::String (ridden, 1) << " dB off; the export keeps that. In a plug-in in a DAW, the "
                 << "learned setting alone takes " << juce::String (alone, 1) << " dB off.\n";
        }
    }

    if (entry.exportNotes.isNotEmpty())
        text << entry.exportNotes << "\n";

    return text;
}

void MainComponent::chooseFilesToOpen()
{
    // The dialog opens in the folder of the first file on the recent list, or in the home folder
    // when that list is empty.
    const auto recent = settings.getRecentFiles();
    const auto start = recent.isEmpty() ? juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                        : recent.getFirst().getParentDirectory();

    // `launchAsync` returns at once, so the chooser is a member: it has to live until its callback
    // has run. A cancelled dialog gives no results, and `addFiles` then adds nothing.
    chooser = std::make_unique<juce::FileChooser> ("Open audio or video files", start, "*", true);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::canSelectMultipleItems,
                          [this] (const juce::FileChooser& fc)
                          {
                              juce::StringArray paths;

                              for (const auto& file : fc.getResults())
                                  paths.add (file.getFullPathName());

                              addFiles (paths);
                          });
}

// A stored folder is used without asking unless `askForFolder` is set. Otherwise the dialog starts
// in the stored folder, or in the music folder when there is none.
void MainComponent::exportAll (bool askForFolder)
{
    const auto folder = settings.getExportFolder();

    if (! askForFolder && folder != juce::File())
    {
        startExport (folder);
        return;
    }

    const auto start =
        folder != juce::File() ? folder : juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    chooser = std::make_unique<juce::FileChooser> ("Export the de-essed files into", start);
    chooser->launchAsync (juce::FileBrowserComponent::openMode
                              | juce::FileBrowserComponent::canSelectDirectories,
                          [this] (const juce::FileChooser& fc)
                          {
                              const auto chosen = fc.getResult();

                              // An empty file means that the dialog was cancelled; the stored
                              // folder stays as it was and nothing is exported.
                              if (chosen == juce::File())
                                  return;

                              settings.setExportFolder (chosen);
                              startExport (chosen);
                          });
}

// Takes every entry with a learned result, those exported before included, and leaves out the ones
// being written at the moment so that no file is queued twice.
void MainComponent::startExport (const juce::File& folder)
{
    std::vector<FileEntryPtr> toExport;

    for (const auto& entry : entries)
        if (entry->learned != nullptr && entry->state != FileEntry::State::exporting)
            toExport.push_back (entry);

    if (toExport.empty())
    {
        status.setText ("Nothing learned to export yet", juce::dontSendNotification);
        return;
    }

    // An empty string means that the export was accepted. How each file turned out comes later,
    // through `exporter.onFinished`.
    if (const auto error = exporter.exportInto (toExport, folder); error.isNotEmpty())
        status.setText ("Export: " + error, juce::dontSendNotification);
    else
        status.setText ("Exporting into " + folder.getFullPathName(), juce::dontSendNotification);

    updateActivity();
    refreshViews();
    testHook.writeStatus();
}

// This only asks the work to stop. Learning entries change their state when their jobs have
// noticed the flag and reported back, so rows can still show progress for a moment.
void MainComponent::cancelAll()
{
    learner.cancelAll();
    exporter.cancelAll();
    status.setText ("Cancelled", juce::dontSendNotification);
    refreshViews();
}

void MainComponent::removeSelected()
{
    // This holds a share of the entry, which keeps it valid after it is erased from the vector. It
    // has to be fetched before the erase, since the list finds it by row number.
    const auto selected = fileList.getSelected();

    if (selected == nullptr)
        return;

    // The job keeps its own share of the entry, so a worker in the middle of this file can finish
    // after the row is gone.
    learner.cancel (selected);

    if (selected == playing)
    {
        // The player lets go of the file before `playing` is cleared, so no view goes on showing a
        // position in a file that is no longer listed.
        player.unload();
        playing = nullptr;
    }

    entries.erase (std::remove (entries.begin(), entries.end(), selected), entries.end());
    fileList.refresh();
    refreshViews();
}

void MainComponent::showAudioSettings()
{
    // Offers no inputs and one or two outputs, hides the MIDI choices and shows the channels as
    // stereo pairs.
    auto selector = std::make_unique<juce::AudioDeviceSelectorComponent> (deviceManager, 0, 0, 1, 2, false,
                                                                          false, true, false);
    // The dialog takes its size from its content, so the size has to be set before the launch. The
    // dialog then owns the component, hence the `release` below.
    selector->setSize (500, 400);

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (selector.release());
    options.dialogTitle = "Audio Settings";
    options.dialogBackgroundColour = juce::Colour (0xff2a2e33);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.launchAsync();
}

void MainComponent::openLiveInput()
{
    // One live window at a time; asking again while it is open does nothing.
    if (liveWindow != nullptr)
        return;

    // One device at a time: the live mode opens its own, and this one waits until it is closed.
    player.pause();
    deviceManager.closeAudioDevice();
    // Becomes null when this component is deleted, which can happen before the posted callback
    // runs.
    juce::Component::SafePointer<MainComponent> safe (this);
    liveWindow = std::make_unique<LiveWindow> (settings.getUserSettings(),
                                               [safe]
                                               {
                                                   // The close callback is called from a method of the
                                                   // live window itself, so deleting the window there
                                                   // would destroy the object whose code is still
                                                   // running. The deletion is posted to the message
                                                   // loop instead.
                                                   juce::MessageManager::callAsync (
                                                       [safe]
                                                       {
                                                           if (safe == nullptr)
                                                               return;

                                                           safe->liveWindow.reset();
                                                           // Restarted only after the live window is gone, and
                                                           // its audio device with it. The restart uses the
                                                           // last device settings and prepares the player
                                                           // again.
                                                           safe->deviceManager.restartLastAudioDevice();
                                                       });
                                               });
    refreshViews();
}

// Makes the entry the loaded one, or leaves none loaded when it is null. Selecting the loaded
// entry again returns early, so its playback goes on undisturbed.
void MainComponent::selectEntry (const FileEntryPtr& entry)
{
    if (entry == playing)
        return;

    // Held for the whole change of files, so that no parameter moved on the way is recorded as an
    // edit of either file.
    const juce::ScopedValueSetter<bool> applying (applyingSettings, true);
    player.pause();
    // Cleared before the load, so that a file that cannot be opened leaves no entry marked as
    // loaded; `playing` is set only once the player has accepted the file.
    playing = nullptr;

    if (entry != nullptr)
    {
        if (const auto error = player.load (entry->file); error.isNotEmpty())
        {
            player.unload();
            status.setText (entry->file.getFileName() + ": " + error, juce::dontSendNotification);
        }
        else
        {
            playing = entry;
            applyEntrySettings (*entry);
            status.setText (entry->file.getFullPathName(), juce::dontSendNotification);
        }
    }

    updateActivity();
    refreshViews();
}

// Puts an entry's settings on the processor: the user's own if edited, otherwise the learned ones
// with their ride, otherwise the defaults. Both `selectEntry` and the end of learning come through
// here.
void MainComponent::applyEntrySettings (const FileEntry& entry)
{
    // The setter restores the value it found, so when `selectEntry` already holds the flag it is
    // still set after this returns.
    const juce::ScopedValueSetter<bool> applying (applyingSettings, true);
    // Starting from the defaults keeps a setting of the previous file from staying on where this
    // entry gives no value for it.
    resetToDefaults (processor);

    if (entry.edited)
    {
        applyOverrides (processor, entry.editedSettings);
        // Without an empty ride here, the previous file's ride would go on moving the threshold
        // that the user fixed.
        player.setRide ({});
    }
    else if (entry.learned != nullptr)
    {
        applySettings (processor, Learner::learningSettings(), entry.learned->overrides);
        player.setRide (rideThresholds (*entry.learned));
    }
    else
    {
        player.setRide ({});
    }
}

void MainComponent::setListen (FilePlayer::Listen listen)
{
    player.setListen (listen);
    refreshViews();
    testHook.writeStatus();
}

void MainComponent::togglePlayback()
{
    if (playing == nullptr)
        return;

    // Starting or pausing may move parameters on this thread, and those moves are not the user's.
    const juce::ScopedValueSetter<bool> applying (applyingSettings, true);

    if (player.isPlaying())
        player.pause();
    else
        player.play();

    updateActivity();
    refreshViews();
    testHook.writeStatus();
}

// Writes the whole state as lines of a key and its values, with a file's lines carrying its index
// in `entries`. The verdict, message, exported path and options appear only when there is
// something to say, so a reader has to go by the keys and not by line numbers.
juce::String MainComponent::describeForTest() const
{
    juce::StringArray lines;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = *entries[i];
        const auto index = juce::String (static_cast<int> (i));
        lines.add ("file " + index + " " + FileEntry::stateName (entry.state) + " "
                   + entry.file.getFullPathName());
        lines.add ("progress " + index + " " + juce::String (entry.progress.load(), 3));
        lines.add ("edited " + index + " " + juce::String (entry.edited ? 1 : 0));

        if (entry.verdict.isNotEmpty())
            lines.add ("verdict " + index + " " + entry.verdict);

        if (entry.message.isNotEmpty())
            lines.add ("message " + index + " " + entry.message);

        if (entry.exportedTo != juce::File())
            lines.add ("exported " + index + " " + entry.exportedTo.getFullPathName());

        if (entry.edited)
            lines.add ("options " + index + " " + renderOptionsFor (entry.editedSettings));
    }

    // This is the index of the loaded entry, not the highlighted row: 1 when the second file is
    // loaded, -1 when none is, for instance after a failed load.
    const auto selected = std::find (entries.begin(), entries.end(), playing);
    lines.add (
        "selected "
        + juce::String (selected == entries.end() ? -1 : static_cast<int> (selected - entries.begin())));
    lines.add ("playing " + juce::String (player.isPlaying() ? 1 : 0));
    lines.add ("listen " + listenName (player.getListen()));
    lines.add ("position " + juce::String (player.getPositionSeconds(), 3));
    lines.add ("length " + juce::String (player.getLengthSeconds(), 3));
    lines.add ("underruns " + juce::String (static_cast<juce::int64> (player.getUnderrunCount())));
    lines.add ("blocks " + juce::String (static_cast<juce::int64> (blocksPlayed.load())));
    lines.add ("output-level-db " + juce::String (outputLevelDb.load(), 2));
    lines.add ("reduction-db " + juce::String (processor.getFirstChannelGainReductionDb(), 2));

    // Reads the parameter as it stands now, so during a ride this shows the threshold as the ride
    // has moved it.
    if (auto* threshold = processor.parameters.getRawParameterValue ("threshold"))
        lines.add ("threshold-db " + juce::String (threshold->load(), 2));

    if (auto* frequency = processor.parameters.getRawParameterValue ("frequency"))
        lines.add ("frequency-hz " + juce::String (frequency->load(), 1));

    auto* device = deviceManager.getCurrentAudioDevice();
    lines.add ("device "
               + (device != nullptr ? deviceManager.getCurrentAudioDeviceType() + " " + device->getName()
                                    : juce::String ("none")));
    lines.add ("live " + juce::String (liveWindow != nullptr ? 1 : 0));

    if (editor != nullptr)
        lines.add ("editor-screen " + juce::String (editor->getScreenX()) + " "
                   + juce::String (editor->getScreenY()));
    return lines.joinIntoString ("\n") + "\n";
}

void MainComponent::performTestCommand (const juce::String& command)
{
    // Only the first space separates, so in "drop /tmp/my voice.wav" the path keeps its own space.
    // "select 2" picks the third row, and a verb not handled below does nothing.
    const auto verb = command.upToFirstOccurrenceOf (" ", false, false);
    const auto rest = command.fromFirstOccurrenceOf (" ", false, false).trim();

    // A drop arrives as the framework's drag-and-drop path delivers it: to the component under
    // the point, here the list's centre.
    if (verb == "drop")
        filesDropped ({ rest }, fileList.getBounds().getCentreX(), fileList.getBounds().getCentreY());
    else if (verb == "select")
        fileList.select (rest.getIntValue());
}

MainWindow::MainWindow (const juce::String& name, SettingsStore& store,
                        juce::ApplicationCommandManager& commands)
    : juce::DocumentWindow (name, juce::Colour (0xff15181b), juce::DocumentWindow::allButtons)
    , settings (store)
{
    setUsingNativeTitleBar (false);
    // The window owns the component from `setContentOwned` on, and `true` fits the window to the
    // component's size. The raw pointer is kept for the menu bar, whose model is this same
    // component.
    content = new MainComponent (settings, commands);
    setContentOwned (content, true);
    setMenuBar (content);
    setResizable (true, false);
    setResizeLimits (860, 560, 4000, 3000);
    // Without the key mappings as a listener on the window, the default shortcuts from
    // `getCommandInfo` would not be triggered from the keyboard.
    addKeyListener (commands.getKeyMappings());

    const auto state = settings.getWindowState();

    // With no saved state, or one that cannot be restored, the window is centred at the size its
    // content gave it.
    if (state.isEmpty() || ! restoreWindowStateFromString (state))
        centreWithSize (getWidth(), getHeight());

    setVisible (true);
}

MainWindow::~MainWindow()
{
    // Read first, while the window still has its final position and size.
    settings.setWindowState (getWindowStateAsString());
    // The menu bar points to the content as its model, so it has to be detached before the content
    // is deleted.
    setMenuBar (nullptr);
    clearContentComponent();
}

void MainWindow::closeButtonPressed()
{
    // Closing the window only asks the application to quit; the window isn't deleted here, because
    // its own method is still running.
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
