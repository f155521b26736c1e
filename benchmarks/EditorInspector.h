/*
 * Gives tests and benchmarks access to an editor's private state without owning the editor. The
 * accessors hand out the editor's live members, so a change made through them takes effect in the
 * editor at once. Time advances when a caller runs the editor's timer callback through `tick` or
 * `finishIntro`, and `look` then gathers what the reference painting needs to draw the editor in
 * its present state. The inspector holds just a reference, so it must not outlive the editor.
 */
#pragma once

#include "PluginEditor.h"
#include "ReferencePainting.h"

/** The editor's friend in the tests and benchmarks: reads and drives its private state. */
struct EditorInspector
{
    using Editor = VASHORNAudioProcessorEditor;

    explicit EditorInspector (Editor& e) : editor (e) {}

    juce::Slider& thresholdSlider() { return editor.thresholdSlider; }
    juce::Slider& frequencySlider() { return editor.frequencySlider; }
    juce::Label& frequencyLabel() { return editor.frequencyLabel; }
    juce::Label& thresholdLabel() { return editor.thresholdLabel; }
    juce::TextButton& presetButton() { return editor.presetButton; }
    juce::TextButton& filterModeButton() { return editor.filterModeButton; }
    GRMeter& meter() { return editor.grMeter; }
    /* The editor keeps ownership; the pointer is null while it holds no overlay. */
    GlowOverlay* overlay() { return editor.glowOverlay.get(); }
    Editor::PresetButtonLookAndFeel& padLookAndFeel() { return editor.presetButtonLookAndFeel; }

    bool showFrequencyReadout() const { return editor.showFrequencyReadout; }
    bool showThresholdReadout() const { return editor.showThresholdReadout; }
    bool draggingFrequency() const { return editor.draggingFrequency; }
    bool draggingThreshold() const { return editor.draggingThreshold; }
    bool introActive() const { return editor.introActive; }
    int currentPreset() const { return editor.currentPreset; }

    /* Advances the editor alone. The meter and the overlay have timer callbacks of their own,
       which a caller has to run separately for a complete frame. */
    void tick (int ticks = 1)
    {
        for (auto i = 0; i < ticks; ++i)
            editor.timerCallback();
    }

    /** Runs the opening sweep to its end. */
    void finishIntro()
    {
        /* The loop relies on the callback clearing `introActive`; with the sweep already over, no
           tick is made. */
        while (editor.introActive)
            editor.timerCallback();
    }

    /** What the editor's paint reads, for the reference painting. */
    reference_painting::EditorLook look() const
    {
        /* A readout counts as shown only if the editor wants it and its label is visible. */
        const auto readout = [] (bool wanted, const juce::Label& label)
        {
            return reference_painting::EditorLook::Readout { wanted && label.isVisible(), label.getBounds(),
                                                             label.getText() };
        };

        reference_painting::EditorLook look;
        look.bounds = editor.getLocalBounds();
        look.background = editor.backgroundImage;
        look.pointer = editor.pointerImage;
        look.handle = editor.handleImage;
        look.knobBounds = editor.knobBounds;
        look.thresholdTrackX = editor.thresholdTrackX;
        look.thresholdTrackTop = editor.thresholdTrackTop;
        look.thresholdTrackBottom = editor.thresholdTrackBottom;
        /* The sliders are passed by address, so a look must not be used after the editor is gone,
           and their values are read when painting, not here. */
        look.thresholdSlider = &editor.thresholdSlider;
        look.frequencySlider = &editor.frequencySlider;
        look.filterMode = editor.audioProcessor.parameters.getParameter (ParameterIDs::filterMode);
        look.filterModeButtonBounds = editor.filterModeButton.getBounds();
        look.frequencyReadout = readout (editor.showFrequencyReadout, editor.frequencyLabel);
        look.thresholdReadout = readout (editor.showThresholdReadout, editor.thresholdLabel);
        return look;
    }

    Editor& editor;
};
