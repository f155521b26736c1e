/*
 * Collects parameter changes as one flag per port in toWrite and sends them to the host later from
 * a single async callback. The constructor, the listener and the callback share those flags
 * without a lock, which holds because changes from other threads return before touching them.
 */
#include "LV2EditorPorts.h"

#include <utility>

LV2EditorPorts::LV2EditorPorts (LV2ControlPorts& controlPorts, LV2UI_Write_Function writeFunction,
                                LV2UI_Controller controller)
    : ports (controlPorts), hostWrite (writeFunction), hostController (controller)
{
    for (std::size_t offset = 0; offset < LV2ControlPorts::numPorts; ++offset)
        if (auto* parameter = ports.getParameter (offset))
            parameter->addListener (this);

    toWrite.fill (true);
    triggerAsyncUpdate();
}

LV2EditorPorts::~LV2EditorPorts()
{
    // Runs on the same thread as the callback, so no editor change can queue another update
    // between this and the removals below.
    cancelPendingUpdate();

    for (std::size_t offset = 0; offset < LV2ControlPorts::numPorts; ++offset)
        if (auto* parameter = ports.getParameter (offset))
            parameter->removeListener (this);
}

void LV2EditorPorts::parameterValueChanged (int parameterIndex, float)
{
    // On the audio thread too, where this must return at once: a thread id compared, no lock.
    if (juce::Thread::getCurrentThreadId() != uiThread)
        return;

    // parameterIndex is the processor's numbering, not a port offset, so the port is found by
    // comparing indices.
    for (std::size_t offset = 0; offset < LV2ControlPorts::numPorts; ++offset)
    {
        auto* parameter = ports.getParameter (offset);

        if (parameter != nullptr && parameter->getParameterIndex() == parameterIndex)
        {
            toWrite[offset] = true;
            triggerAsyncUpdate();
        }
    }
}

void LV2EditorPorts::handleAsyncUpdate()
{
    for (std::size_t offset = 0; offset < LV2ControlPorts::numPorts; ++offset)
    {
        auto* parameter = ports.getParameter (offset);

        // The flag is cleared before the write, so a change arriving during hostWrite marks the
        // port again for another pass.
        if (! std::exchange (toWrite[offset], false) || parameter == nullptr || hostWrite == nullptr)
            continue;

        // Reads the value as it is now: a drag through 0.2, 0.3 and 0.4 before this runs gives one
        // write, for 0.4.
        float value = LV2ControlPorts::portValueOf (*parameter, parameter->getValue());
        ports.noteEditorValue (offset, value);

        // Protocol 0: a control port's float value.
        hostWrite (hostController, ports.getFirstIndex() + static_cast<std::uint32_t> (offset),
                   sizeof (value), 0, &value);
    }
}
