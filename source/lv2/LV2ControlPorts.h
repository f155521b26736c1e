#pragma once

#include "PluginProcessor.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

/**
    The LV2 plug-in's control input ports: one per parameter, through which hosts show, set and
    automate the parameters, and which LV2 presets carry values for.

    The framework's LV2 wrapper reaches the parameters only as LV2 patch parameters, set by
    patch:Set messages and saved in the plug-in's state. Hosts that know only control ports
    (Audacity) can neither show nor set those, and Ardour shows a patch parameter only as it last
    set it itself. These ports come after the framework's own and carry the parameters' IDs as
    symbols; the bundle's metadata offers them as the parameters, and no longer lists the patch
    parameters, so that no host shows a second set of controls. A host keeps each port's value
    and shows it; the editor's changes reach the host's ports through LV2EditorPorts.

    A port and the parameter it sets never fight:
    - a port's value is applied to its parameter only when it differs from the value this object
      last saw there; it starts at the parameters' defaults, which are the ports' defaults. A port
      left where it was leaves the parameter to the editor, patch:Set and the state;
    - after the host restores the plug-in's state, the next run takes the ports' values as seen
      without applying them: a host that saved the ports next to the state and sets both when it
      loads gets the state, not the ports' older values;
    - a value the editor wrote to a port through the host (noteEditorValue) is taken as seen when
      the host hands it back, and so is every older one the editor wrote before it. A host passes
      a write on at a run of its choosing, by when a drag in the editor may have moved the
      parameter on: applied then, the older value would drag the parameter back along the path;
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

    /** The index of the first of these ports for this processor. */
    std::uint32_t getFirstIndex() const noexcept { return firstIndex; }

    /** The parameter the port at this offset (in port order) sets, or nullptr. */
    juce::RangedAudioParameter* getParameter (std::size_t portOffset) const noexcept;

    /** A parameter's normalised value as its port holds it: in the parameter's own units, a
        toggle as 0 or 1. */
    static float portValueOf (const juce::RangedAudioParameter& parameter, float normalisedValue) noexcept;

    /** Notes that the editor is writing this value to the port at this offset through the host,
        so that the run which sees it there takes it as seen. Called just before the write, on
        the one thread that writes (the editor's); lock-free, no allocation. */
    void noteEditorValue (std::size_t portOffset, float value) noexcept;

private:
    /** The last values the editor wrote to a port, in order, for the audio thread to recognise
        when the host hands them back. One writer (the editor's thread), one reader (the audio
        thread); when the writer gets more than a ring ahead, the oldest are forgotten. */
    struct EditorValues
    {
        static constexpr std::uint32_t capacity = 16;

        std::array<std::atomic<float>, capacity> values {};
        std::atomic<std::uint32_t> written { 0 }; // how many were ever noted
        std::uint32_t consumed = 0;               // the audio thread's: how many it has passed

        void note (float value) noexcept;

        /** Whether value is one the editor wrote that the audio thread has not passed yet; if so,
            it and every older one are passed. */
        bool take (float value) noexcept;
    };

    struct Port
    {
        juce::RangedAudioParameter* parameter = nullptr;
        const float* value = nullptr; // the host's buffer, or nullptr while unconnected
        float lastSeen = 0.0f;        // in the parameter's own units
        EditorValues editorValues;
    };

    static void apply (const Port& port, float value) noexcept;

    const std::uint32_t firstIndex;
    std::array<Port, parameterIds.size()> ports;
    std::atomic<bool> restorePending { false };
};
