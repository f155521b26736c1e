#include "LV2ControlPorts.h"

#include <cmath>

namespace
{
    // The framework's ports after its audio ports: atom input and output, latency, free-wheeling
    // and enabled.
    constexpr std::uint32_t numFrameworkControlPorts = 5;
} // namespace

std::uint32_t LV2ControlPorts::firstPortIndex (const juce::AudioProcessor& processor) noexcept
{
    const auto numAudioPorts = processor.getTotalNumInputChannels() + processor.getTotalNumOutputChannels();
    return static_cast<std::uint32_t> (numAudioPorts) + numFrameworkControlPorts;
}

LV2ControlPorts::LV2ControlPorts (VASHORNAudioProcessor& processor) : firstIndex (firstPortIndex (processor))
{
    for (std::size_t i = 0; i < ports.size(); ++i)
    {
        auto* parameter = processor.parameters.getParameter (parameterIds[i]);
        jassert (parameter != nullptr);
        ports[i].parameter = parameter;

        // The ports' metadata gives the parameters' defaults as the ports' defaults, so a host
        // that leaves a port at its default changes nothing.
        if (parameter != nullptr)
            ports[i].lastSeen = parameter->convertFrom0to1 (parameter->getDefaultValue());
    }
}

bool LV2ControlPorts::connect (std::uint32_t portIndex, void* data) noexcept
{
    if (portIndex < firstIndex || portIndex - firstIndex >= numPorts)
        return false;

    ports[portIndex - firstIndex].value = static_cast<const float*> (data);
    return true;
}

void LV2ControlPorts::stateRestored() noexcept
{
    restorePending.store (true, std::memory_order_release);
}

juce::RangedAudioParameter* LV2ControlPorts::getParameter (std::size_t portOffset) const noexcept
{
    return portOffset < ports.size() ? ports[portOffset].parameter : nullptr;
}

float LV2ControlPorts::portValueOf (const juce::RangedAudioParameter& parameter,
                                    float normalisedValue) noexcept
{
    if (parameter.isBoolean())
        return normalisedValue >= 0.5f ? 1.0f : 0.0f;

    return parameter.convertFrom0to1 (normalisedValue);
}

void LV2ControlPorts::noteEditorValue (std::size_t portOffset, float value) noexcept
{
    if (portOffset < ports.size())
        ports[portOffset].editorValues.note (value);
}

void LV2ControlPorts::EditorValues::note (float value) noexcept
{
    const auto index = written.load (std::memory_order_relaxed);
    values[index % capacity].store (value, std::memory_order_relaxed);
    written.store (index + 1, std::memory_order_release);
}

bool LV2ControlPorts::EditorValues::take (float value) noexcept
{
    const auto end = written.load (std::memory_order_acquire);

    if (end - consumed > capacity)
        consumed = end - capacity;

    // Newest first: a value the editor wrote twice is passed at its latest.
    for (auto i = end; i != consumed; --i)
    {
        if (values[(i - 1) % capacity].load (std::memory_order_relaxed) == value)
        {
            consumed = i;
            return true;
        }
    }

    return false;
}

void LV2ControlPorts::applyChanges() noexcept
{
    const auto takeAsSeen = restorePending.load (std::memory_order_relaxed)
                            && restorePending.exchange (false, std::memory_order_acquire);

    for (auto& port : ports)
    {
        if (port.value == nullptr || port.parameter == nullptr)
            continue;

        const auto value = *port.value;

        if (! std::isfinite (value))
            continue;

        // Looked for even when the port has not moved: a host that merged the editor's writes
        // into the value the port already had has handed them all back too.
        const auto fromEditor = port.editorValues.take (value);

        if (value == port.lastSeen)
            continue;

        port.lastSeen = value;

        if (! takeAsSeen && ! fromEditor)
            apply (port, value);
    }
}

void LV2ControlPorts::apply (const Port& port, float value) noexcept
{
    auto& parameter = *port.parameter;

    if (parameter.isBoolean())
        value = value > 0.0f ? 1.0f : 0.0f;

    // convertTo0to1 clamps to the range and snaps to its steps, as for a host's patch:Set.
    const auto normalised = parameter.convertTo0to1 (value);

    if (normalised != parameter.getValue())
        parameter.setValueNotifyingHost (normalised);
}
