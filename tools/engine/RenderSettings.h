#pragma once

#include "Learning.h"
#include "PluginProcessor.h"

#include <utility>
#include <vector>

/** A saved plug-in state block that copies safely when empty: the framework's own copy assignment
    hands memcpy a null pointer then (undefined behaviour, which the sanitizer builds stop on). */
struct StateBlock : juce::MemoryBlock
{
    StateBlock() = default;
    StateBlock (const juce::MemoryBlock& other) : juce::MemoryBlock (other) {}
    StateBlock (juce::MemoryBlock&& other) noexcept : juce::MemoryBlock (std::move (other)) {}
    StateBlock (const StateBlock& other) = default;
    StateBlock (StateBlock&& other) noexcept = default;

    StateBlock& operator= (const juce::MemoryBlock& other)
    {
        if (other.isEmpty())
            reset();
        else
            juce::MemoryBlock::operator= (other);

        return *this;
    }

    StateBlock& operator= (const StateBlock& other)
    {
        return *this = static_cast<const juce::MemoryBlock&> (other);
    }
    StateBlock& operator= (juce::MemoryBlock&& other) noexcept
    {
        juce::MemoryBlock::operator= (std::move (other));
        return *this;
    }
    StateBlock& operator= (StateBlock&& other) noexcept = default;
};

/** The settings a render uses or learns: what the processor is set to before anything is learned,
    what is learned from each recording and what that aims for, and the block size. Everything but
    which files are read and written (RenderJob). */
struct RenderSettings
{
    /** A saved plug-in state block to start from; empty when none was given. */
    StateBlock state;

    /** Index into `presets` (Presets.h), or -1. */
    int presetIndex = -1;

    /** Parameter IDs and real values (dB, Hz, ms, ratio, choice index), in the order given. */
    SettingOverrides parameterValues;

    /** What is learned from each recording and what it aims for: the threshold and the crossover
        alone, or every setting (the filter mode too, where asked), a ride or not, the target and
        the voice's budget. Its block size, given values and given settings are these settings'
        own (learningOptionsFor). */
    LearningOptions learning;

    /** Frames per processBlock call. */
    int blockSize = 512;

    /** How a stereo file's two channels are learned and rendered: as one linked stereo signal
        (together), each as the mono file it would be with its own settings (apart), or apart only
        where learning finds two different voices on them (automatic; given settings stay
        together). */
    enum class Channels
    {
        automatic,
        together,
        apart,
    };

    Channels channels = Channels::automatic;
};

/** The lowest and highest target reduction a learned setting may aim for, in dB. */
inline constexpr float minimumTargetReductionDb = 1.0f;
inline constexpr float maximumTargetReductionDb = 24.0f;

/** The lowest and highest voice's budget of learning every setting, in dB. */
inline constexpr float minimumVoiceBudgetDb = 0.1f;
inline constexpr float maximumVoiceBudgetDb = 6.0f;

/** Sets up a processor the way the settings ask, in this order: the saved state, then the preset,
    then each parameter value, so a later, more specific setting wins. */
void applySettings (VASHORNAudioProcessor& processor, const RenderSettings& settings);

/** As `applySettings`, then the overrides (a file's learned settings), in order. */
void applySettings (VASHORNAudioProcessor& processor, const RenderSettings& settings,
                    const SettingOverrides& overrides);

/** What the settings ask the learner for; it sets processors up with the settings' own values
    through `applySettings`, so `settings` must outlive it. */
LearningOptions learningOptionsFor (const RenderSettings& settings);

/** True when the settings learn this setting (by parameter ID) from each file. */
bool isLearned (const juce::String& id, const RenderSettings& settings);

/** One parameter as a render used it: ID, name, real value and the plug-in's own text for it. */
struct SettingValue
{
    juce::String id, name;
    float value;
    juce::String text;
};

/** The settings a processor holds, in the host's parameter order, bypass left out. */
std::vector<SettingValue> currentSettings (VASHORNAudioProcessor& processor);

/** The settings a render used: the given ones with a file's own (learned) settings over them. */
std::vector<SettingValue> settingsFor (const RenderSettings& settings,
                                       const SettingOverrides& overrides = {});

/** The plug-in's state block for the given settings with a file's own settings over them: the
    bytes a host stores for the plug-in. */
juce::MemoryBlock stateBlockFor (const RenderSettings& settings, const SettingOverrides& overrides);

/** "threshold -40.0 dB, frequency 5500 Hz, ..." */
juce::String describeSettings (const std::vector<SettingValue>& settings);

/** The settings as a user types them into the plug-in, by the names it shows:
    "Threshold -43.2 dB, Frequency 4610 Hz, Attack 1.0 ms, Release 50 ms, Ratio 8.0:1, Filter Mode
    Highpass". */
juce::String pluginSettingsLine (const std::vector<SettingValue>& settings);

/** The same for a setting the search weighed (a row of the trade-off table). */
juce::String pluginSettingsLine (const SearchedSetting& setting);

/** The real value of a setting by parameter ID; 0 when absent. */
float valueOf (const std::vector<SettingValue>& settings, const juce::String& id);
