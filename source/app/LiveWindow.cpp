/*
 * Wraps the framework's standalone plug-in window so that the application can open it as a second
 * window and decide what closing it does. The window is shown as soon as it is constructed, and
 * its close button saves the plug-in state before it hands control to the owner's callback.
 */
#include "LiveWindow.h"

// What the framework's own Standalone unit includes before its window.
#include <juce_core/system/juce_TargetPlatform.h>
#if JUCE_MAJOR_VERSION >= 8
#include <juce_audio_plugin_client/detail/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/detail/juce_IncludeModuleHeaders.h>
#include <juce_audio_plugin_client/detail/juce_IncludeSystemHeaders.h>
#include <juce_audio_plugin_client/detail/juce_PluginUtilities.h>
#else
#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>
#include <juce_audio_plugin_client/utility/juce_IncludeSystemHeaders.h>
#endif

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
    juce::String liveTitle()
    {
        return juce::CharPointer_UTF8 (JucePlugin_Name);
    }

    juce::Colour background()
    {
        return juce::LookAndFeel::getDefaultLookAndFeel().findColour (
            juce::ResizableWindow::backgroundColourId);
    }
} // namespace

struct LiveWindow::Window : public juce::StandaloneFilterWindow
{
#if JUCE_MAJOR_VERSION >= 8
    // From version 8 the base class takes a ready-made plug-in holder, before that the settings
    // themselves. In both, `false` leaves the ownership of the settings with the caller.
    Window (juce::PropertySet* settings, std::function<void()> close)
        : juce::StandaloneFilterWindow (liveTitle(), background(),
                                        std::make_unique<juce::StandalonePluginHolder> (settings, false))
        , onClose (std::move (close))
    {
    }
#else
    Window (juce::PropertySet* settings, std::function<void()> close)
        : juce::StandaloneFilterWindow (liveTitle(), background(), settings, false)
        , onClose (std::move (close))
    {
    }
#endif

    void closeButtonPressed() override
    {
        // Without a callback the framework's own handling applies, which quits the application.
        if (! onClose)
        {
            juce::StandaloneFilterWindow::closeButtonPressed();
            return;
        }

        // The state is saved first because the callback may lead to this window's deletion, and
        // the plug-in goes with it.
        pluginHolder->savePluginState();
        onClose();
    }

    std::function<void()> onClose;
};

LiveWindow::LiveWindow (juce::PropertySet* settings, std::function<void()> onClose)
    : window (std::make_unique<Window> (settings, std::move (onClose)))
{
    window->setVisible (true);
}

// Defined here, where `Window` is a complete type; the `unique_ptr` could not delete it from the
// header.
LiveWindow::~LiveWindow() = default;

void LiveWindow::savePluginState()
{
    window->pluginHolder->savePluginState();
}
