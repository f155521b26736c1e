#pragma once

#include "LV2ControlPorts.h"

#include <lv2/ui/ui.h>

#include <array>

/**
    Writes the editor's changes to the LV2 plug-in's control ports through the host's UI write
    function, so that what the host keeps for the ports (what its generic view shows, its
    automation, the port values it saves with a session) follows the editor.

    The framework's LV2 editor works on the processor directly and never writes to a port: the
    host hears of its changes only as patch:Set messages from the plug-in, which Ardour shows
    nowhere. This object lives beside the editor, on the host's UI thread (where the framework runs
    its message loop while an LV2 editor is open), and listens to the parameters that have ports:

    - a change made on that thread (the editor's) marks its port, and the port is written soon
      after, from the message loop: the parameter calls its listeners under its own lock, which the
      audio thread takes too, so the host is not called from inside. A change on any other thread
      is left out: the audio thread applying a port the host set, or a state restored there, came
      from the host or with port values of its own. The listener tells the threads apart by the
      thread's id alone, which costs the audio thread no lock (the framework's own message-thread
      check takes one);
    - when it is made it marks every port, so that a host whose ports hold older values than the
      plug-in's state catches up when the editor opens (the first writes go out once the host's UI
      has finished instantiating: Ardour drops writes until then). Writing a value a port already
      holds changes nothing in the hosts;
    - each value is noted with the control ports before it is written
      (LV2ControlPorts::noteEditorValue), so that the audio thread takes it as seen when the host
      hands it back, instead of setting the parameter to it again.

    Made, used and destroyed on the host's UI thread.
*/
class LV2EditorPorts : private juce::AudioProcessorParameter::Listener, private juce::AsyncUpdater
{
public:
    LV2EditorPorts (LV2ControlPorts& controlPorts, LV2UI_Write_Function writeFunction,
                    LV2UI_Controller controller);
    ~LV2EditorPorts() override;

    LV2EditorPorts (const LV2EditorPorts&) = delete;
    LV2EditorPorts& operator= (const LV2EditorPorts&) = delete;

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override;

    LV2ControlPorts& ports;
    const LV2UI_Write_Function hostWrite;
    const LV2UI_Controller hostController;
    const juce::Thread::ThreadID uiThread = juce::Thread::getCurrentThreadId();
    std::array<bool, LV2ControlPorts::numPorts> toWrite {}; // the UI thread's only
};
