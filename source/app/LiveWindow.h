#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

/**
    The live mode: the framework's own Standalone window (StandaloneFilterWindow and its
    StandalonePluginHolder), de-essing the sound card's input (muted at first, against feedback),
    with its own audio device and the plug-in state it saves in the settings.
*/
class LiveWindow
{
public:
    /** Opens the window. Its close button saves the plug-in state, then calls `onClose` (which
        should delete it, later); with no `onClose` it quits the application, as the framework's
        Standalone does. */
    LiveWindow (juce::PropertySet* settings, std::function<void()> onClose);
    ~LiveWindow();

    void savePluginState();

private:
    struct Window;
    std::unique_ptr<Window> window;
};
