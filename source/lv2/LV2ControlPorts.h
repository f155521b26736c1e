#pragma once

#include "PluginProcessor.h"

#include <array>
#include <atomic>
#include <cstdint>

/**
    The LV2 plug-in's control input ports: one per parameter, for hosts that handle only control
    ports (Audacity), and for the port values that LV2 presets carry.

    The framework's LV2 wrapper reaches the parameters only as LV2 patch parameters, set by
    patch:Set messages and saved in the plug-in's state. Hosts that know only control ports can
    neither show nor set them: they apply a preset by copying its port values into the ports and
    never restore its state. These ports come after the framework's own, carry the parameters'
    IDs as symbols, and are marked in the bundle's metadata as neither shown nor automated, so that
    hosts which do show the patch parameters show no second set of controls.

    A port and the parameter it sets never fight:
    - a port's value is applied to its parameter only when it differs from the value this object
      last saw there; it starts at the parameters' defaults, which are the ports' defaults. A port
      left where it was leaves the parameter to the editor, patch:Set and the state;
    - after the host restores the plug-in's state, the next run takes the ports' values as seen
      without applying them: a host that saved the ports next to the state (hidden ports
      included) and sets both when it loads gets the state, not the ports' older values;
    - changes go through the parameter as a host's patch:Set does (setValueNotifyingHost on the
      audio thread), so the wrapper reports them back to the host like any other change.

    A toggle port counts as on above 0 (LV2's rule for lv2:toggled); an integer port is rounded
    to the nearest of its values; every value is clamped to the parameter's range. Non-finite
    values are ignored. An unconnected port is left out.
*/
class LV2ControlPorts
{
public:
    /** The parameters with a port, in port order; their IDs are the ports' symbols. */
    static constexpr auto parameterIds = ParameterIDs::all;

    static constexpr auto numPorts = static_cast<std::uint32_t> (parameterIds.size());

    /** The index of the first of these ports: the one after the framework's ports, which are its
        audio inputs and outputs, then its atom input and output, latency, free-wheeling and
        enabled ports. The build checks this against the framework's metadata. */
    static std::uint32_t firstPortIndex (const juce::AudioProcessor& processor) noexcept;

    explicit LV2ControlPorts (VASHORNAudioProcessor& processor);

    LV2ControlPorts (const LV2ControlPorts&) = delete;
    LV2ControlPorts& operator= (const LV2ControlPorts&) = delete;

    /** Connects the port if it is one of these and returns true; false leaves it to the
        framework. Audio thread or instantiation thread, as LV2's connect_port. */
    bool connect (std::uint32_t portIndex, void* data) noexcept;

    /** Applies the ports that changed, or takes them as seen after a state restore. Called at
        the start of each run, on the audio thread: no allocation beyond what the parameters'
        own notification does. */
    void applyChanges() noexcept;

    /** Tells that the host restored the plug-in's state. Any thread. */
    void stateRestored() noexcept;

private:
    struct Port
    {
        juce::RangedAudioParameter* parameter = nullptr;
        const float* value = nullptr; // the host's buffer, or nullptr while unconnected
        float lastSeen = 0.0f;        // in the parameter's own units
    };

    static void apply (const Port& port, float value) noexcept;

    const std::uint32_t firstIndex;
    std::array<Port, parameterIds.size()> ports;
    std::atomic<bool> restorePending { false };
};
