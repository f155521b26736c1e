#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/**
    A transparent layer over the whole editor that lights the margin around the pictured device
    with a soft white glow: a large glow centred on the window that swells once when the editor
    opens and then breathes while signal is present, and a smaller one that follows the pointer.

    Both glows are hidden over the device body by a mask made from the alpha of `maskSource`, with
    a feathered edge, so the light seems to come from behind the device. The overlay animates itself
    on its own timer and never takes the mouse. The owner writes the members marked "owner" below;
    everything runs on the message thread.

    The glow picture is kept between frames and drawn again only when a glow's colours or place
    have changed; it is then worked out pixel by pixel over the pixels the mask lets through, with
    the framework's own gradient colour tables and pixel arithmetic, so it comes out exactly as a
    gradient fill followed by the masking would draw it. The mask itself is rebuilt only when the
    source or the size changes.
*/
class GlowOverlay : public juce::Component, public juce::Timer
{
public:
    GlowOverlay();
    ~GlowOverlay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    juce::Point<float> maskOffset { 37.0f, 37.0f };   // mask source's top-left corner in the overlay, pixels
    juce::Colour glowColour { juce::Colours::white }; // outer gradient stops
    juce::Colour glowTintColour { juce::Colours::seashell }; // middle gradient stops
    float breathRate = 0.14f;                                // breathing phase step per tick, radians
    float pulseRate = 0.12f;                                 // opening-swell phase step per tick, radians
    float riseCoefficient = 0.05f; // smoothing step toward a higher target (always for the pointer glow)
    float fallCoefficient = 0.25f; // smoothing step toward a lower target (centre glow only)
    float pointerIntensity = 0.5f; // strength the pointer glow settles at
    float pointerRadius = 0.25f;   // pointer glow radius, as a share of the overlay's larger side
    float maxIntensity = 0.9f;     // peak of the swell, top of the breathing range
    float minIntensity = 0.0f;     // bottom of the breathing range
    int featherRadius = 8;         // width of the mask's soft edge, pixels
    int frameRateHz = 30;

    juce::Image maskSource; // owner: whose opaque pixels hide the glow; pair a new one with maskValid = false
    juce::Image glowImage;  // off-screen glow picture (ARGB), the overlay's size
    bool needsRedraw = true;                      // owner: forces a repaint on the next tick
    float breathPhase = 0.0f;                     // radians, in [0, 2 pi)
    float centreLevel = 0.0f;                     // smoothed strength of the centre glow, 0 to 1
    float pointerLevel = 0.0f;                    // smoothed strength of the pointer glow, 0 to 1
    juce::Point<float> glowCentre { 0.5f, 0.5f }; // owner: pointer glow centre, shares of width and height
    bool pulseActive = false;                     // owner: the opening swell is running
    float pulsePhase = 0.0f;                      // owner: swell phase, radians, 0 to pi
    bool breathing = false;                       // owner: signal is present, so the centre glow breathes
    juce::Image maskImage;                        // cached mask (single channel), the glow picture's size
    bool maskValid = false;                       // owner: the cached mask matches maskSource

private:
    float nextCentreTarget();
    void advanceBreathPhase();

    void rebuildMask();

    // The largest rectangle that the cached mask hides completely: nothing of the glow is drawn
    // onto the window there.
    juce::Rectangle<int> hiddenArea;

    // The glow picture's bookkeeping: which pixels can glow, and what they last showed.
    class Picture;
    std::unique_ptr<Picture> picture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlowOverlay)
};
