#pragma once

#include "PluginProcessor.h"

#include <functional>
#include <utility>
#include <vector>

/** Parameter IDs and real values (dB, Hz, ms, ratio, choice index), applied in order over other
    settings. */
using SettingOverrides = std::vector<std::pair<juce::String, float>>;

/** Sets each parameter to its real value, in order, as a host would. */
void applyOverrides (VASHORNAudioProcessor& processor, const SettingOverrides& overrides);

/** What to learn from a recording, and what the user fixed. */
struct LearningOptions
{
    /** Threshold and crossover frequency only (the older, partial forms). */
    bool learnThreshold = false, learnFrequency = false;

    /** Every setting that shapes the reduction, except those given; with `learnFilterMode` the
        filter mode too. */
    bool learnAll = false, learnFilterMode = false;

    /** Whether any setting is learned at all (the filter mode is learned only with `learnAll`). */
    bool learnsAnySetting() const { return learnAll || learnThreshold || learnFrequency; }

    /** With `learnAll`: always ride the threshold, or never; with neither, ride where one
        setting falls short of the target and a ride comes clearly closer. */
    bool ride = false, noRide = false;

    /** The sibilant frames' median reduction aimed for, in dB. */
    float targetReductionDb = 6.0f;

    /** The most the voice may lose (90th percentile of the 4-12 kHz reduction over the speech
        frames far from sibilants), in dB. */
    float voiceBudgetDb = 0.5f;

    /** Frames per processBlock call. */
    int blockSize = 512;

    /** With `learnAll`: whether what a pass over the recording finds may be kept in temporary
        files to spare a later pass (the spectra of the frames that may be sibilant, the
        detector's figures); without, every pass reads the recording, as when such a file cannot
        be written. What is learned is the same either way. */
    bool keepsPassesInTemporaryFiles = true;

    /** The parameters the user gave, which stay as given. */
    SettingOverrides givenValues;

    /** Sets a processor up with everything the user gave (a saved state, a preset, parameter
        values); what is learned goes over it. */
    std::function<void (VASHORNAudioProcessor&)> applyGivenSettings;
};
