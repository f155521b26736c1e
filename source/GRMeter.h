#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The attenuation meter: a column of small round dots that lights from the top down as the
    de-esser turns the high band down, one dot per dB on a fixed 0 to 20 dB scale.

    The owner copies the processor's gain reduction into `gainReductionDb` on its own timer; the
    meter eases its display towards that value on a 33 ms timer of its own and repaints only while
    the display is still moving. Message thread only: nothing here is shared with the audio thread.
*/
class GRMeter : public juce::Component, public juce::Timer
{
public:
    GRMeter();
    ~GRMeter() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    /** Sets how many dots the column shows; fewer than one draws nothing. The dots are laid out
        from the current width when painted, so the meter has no layout of its own to redo. */
    void setNumLeds (int newNumLeds)
    {
        numLeds = newNumLeds;
        repaint();
    }

    /** The reduction to show, in dB: zero or negative (a positive value counts by its magnitude).
        Assigning it does not repaint; the meter's timer picks it up. */
    float gainReductionDb = 0.0f;

private:
    juce::Colour colourForBrightness (float brightness) const;

    juce::Colour ledOffColour { 0x146C4C28 };  // faint brown: unlit
    juce::Colour ledOnColour { 0xFFE6D1B5 };   // opaque beige: lit from 0.4 to 0.7
    juce::Colour ledHalfColour { 0x9EE6D1B5 }; // translucent beige: lit from 0.1 to 0.4
    juce::Colour ledHotColour { juce::Colours::white };

    float displayedDb = 0.0f; // smoothed magnitude of the reduction being drawn, dB (>= 0)
    int numLeds = 20;
    float ledSpacing = 7.0f; // top of one dot to the top of the next, pixels
    float ledSize = 4.0f;    // dot diameter, pixels

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GRMeter)
};
