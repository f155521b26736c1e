#pragma once

#include "GlowOverlay.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/**
    The editor's and the glow overlay's painting as it was before they kept their pictures between
    frames: every frame fills the ground, stretches the 826 px face into the window, draws the
    handle, pointer, icon and readouts, and redraws the glow into its picture and masks it pixel by
    pixel. Kept as the reference that the shipped painting must match pixel for pixel and that the
    benchmarks time it against.
*/
namespace reference_painting
{
    /** Everything the editor's paint reads, taken from a live editor. */
    struct EditorLook
    {
        struct Readout
        {
            bool shown = false; // wanted and its label visible
            juce::Rectangle<int> bounds;
            juce::String text;
        };

        juce::Rectangle<int> bounds;
        juce::Image background, pointer, handle;
        juce::Rectangle<float> knobBounds;
        float thresholdTrackX = 0.0f, thresholdTrackTop = 0.0f, thresholdTrackBottom = 0.0f;
        const juce::Slider* thresholdSlider = nullptr;
        const juce::Slider* frequencySlider = nullptr;
        juce::RangedAudioParameter* filterMode = nullptr; // null when the processor has none
        juce::Rectangle<int> filterModeButtonBounds;
        Readout frequencyReadout, thresholdReadout;
    };

    /** The editor's own paint: ground, face, handle, pointer, filter-mode icon, readouts. */
    void paintEditor (const EditorLook& look, juce::Graphics& g);

    /** The overlay's paint. Like the overlay it keeps its glow picture and its mask between frames
        and builds the mask again only for a new mask source, offset, feather or size. */
    class GlowPainter
    {
    public:
        void paint (const GlowOverlay& overlay, juce::Graphics& g);

        /** The glow picture as the last paint left it. */
        const juce::Image& picture() const { return glowImage; }

    private:
        void renderGlow (const GlowOverlay& overlay, juce::Rectangle<int> areaToSkip);
        void rebuildMask (const GlowOverlay& overlay);
        void applyMask();

        juce::Image glowImage, maskImage, maskBuiltFrom;
        juce::Point<float> maskBuiltAt;
        int maskBuiltWithFeather = -1;
        juce::Rectangle<int> hiddenArea;
        std::vector<juce::Range<int>> maskedColumns;
    };

    /** A whole editor window as the framework paints it: the editor's own layer, then each visible
        child in order, with `overlay` painted by `glow` instead of by itself. */
    void paintWindow (juce::Component& editor, const EditorLook& look, const GlowOverlay& overlay,
                      GlowPainter& glow, juce::Graphics& g);
} // namespace reference_painting
