#pragma once

#include "GRMeter.h"
#include "GlowOverlay.h"
#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/**
    The plug-in window: a fixed 400 x 400 picture of the device, over which the editor paints the
    live parts of its controls (the threshold handle, the knob's pointer, the filter-mode icon and
    the value readouts) and handles the pointer itself.

    Its only real children are the two pad buttons under the knob, the attenuation meter, the glow
    overlay, two labels that hold the readouts' text and placement, and two sliders that are never
    given a size: they carry the "threshold" and "frequency" values through parameter attachments,
    so every change the editor makes reaches the host as a plain parameter change. Message thread
    only; the audio thread's published values are read by the 33 ms timer.
*/
class VASHORNAudioProcessorEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    /** The pictures the editor uses. */
    enum class Picture
    {
        background,    // light device face, 826 x 826, stretched over the window
        pointer,       // the knob's pointer mark, 234 x 234, drawn at half size
        handle,        // the threshold handle, 127 x 127, drawn at half size
        darkBackground // dark device face, 326 x 326, the glow overlay's mask
    };

    /** What the editor takes from outside itself. The defaults decode the embedded PNGs, ask the
        desktop where the mouse is and open pages in the system's browser; tests substitute their
        own, to supply broken pictures, place the pointer and see which page would open. */
    struct Services
    {
        /** Returns the decoded picture, or an invalid image when it cannot be decoded. */
        std::function<juce::Image (Picture)> loadPicture = loadEmbeddedPicture;

        /** The mouse pointer's position on the screen, in logical pixels. */
        std::function<juce::Point<float>()> mouseScreenPosition = []
        { return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition(); };

        std::function<void (const juce::URL&)> openWebPage = [] (const juce::URL& url)
        { url.launchInDefaultBrowser(); };
    };

    /** The editor as the processor's createEditor makes it. */
    explicit VASHORNAudioProcessorEditor (VASHORNAudioProcessor& owner);

    /** An editor with its pictures and browser supplied from elsewhere. */
    VASHORNAudioProcessorEditor (VASHORNAudioProcessor& owner, Services services);

    ~VASHORNAudioProcessorEditor() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** Decodes one of the embedded PNGs through the image cache, which shares it among editors. */
    static juce::Image loadEmbeddedPicture (Picture picture);

    /** The look of both pad buttons: no body, only the text, and a faint pill while held down, so
        the pads of the picture show through. */
    class PresetButtonLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                   const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted,
                                   bool shouldDrawButtonAsDown) override;
        juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
        void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;
    };

private:
    // Tests read the editor's state through this.
    friend struct EditorInspector;

    void setUpPadButton (juce::TextButton& button, const juce::String& text, juce::Rectangle<int> bounds,
                         std::function<void()> onClick);
    void setUpReadoutLabel (juce::Label& label);
    void leaveKeyboardToHost();
    void applyNextPreset();
    void toggleFilterMode();

    float thresholdParameterDb() const;
    float frequencyParameterHz() const;
    void followParameters();
    void finishIntroSweep();
    void forgetReadoutsThePointerLeft();
    void refreshReadoutTexts();
    void placeFrequencyReadout();
    void placeThresholdReadout();
    void advanceIntroSweep();
    void feedGlowOverlay();
    juce::Point<int> mousePositionInEditor() const;

    static bool drawsKeptPictures (juce::Graphics& g);
    void updateControlsPicture();
    void paintControls (juce::Graphics& g);
    void paintBackground (juce::Graphics& g);
    void paintThresholdHandle (juce::Graphics& g);
    void paintKnobPointer (juce::Graphics& g);
    void paintFilterModeIcon (juce::Graphics& g);
    void paintReadout (juce::Graphics& g, const juce::Label& label);

    bool isInKnobArea (juce::Point<float> position) const;
    bool isInThresholdArea (juce::Point<float> position) const;
    static bool isInLogoArea (juce::Point<int> position);

    float thresholdProportion() const;
    float frequencyProportion() const;
    float handleYForThreshold (float thresholdDb) const;
    float thresholdForHandleY (float y) const;
    void updateFrequencyReadoutText();
    void updateThresholdReadoutText();

    VASHORNAudioProcessor& audioProcessor;

    // The two parameters' current values (the processor's atomics), which the editor's controls
    // always come back to: dB and Hz.
    const std::atomic<float>& thresholdParameter;
    const std::atomic<float>& frequencyParameter;

    juce::Image backgroundImage;
    juce::Image pointerImage;
    juce::Image handleImage;

    // Geometry of the painted controls, in window pixels.
    juce::Rectangle<float> knobBounds { 150.0f, 150.0f, 100.0f, 100.0f }; // the knob turns about its centre
    float thresholdTrackX = 130.0f;      // x of the threshold track's centre line
    float thresholdTrackTop = 173.0f;    // handle centre y at -10 dB, the range's top
    float thresholdTrackBottom = 298.0f; // handle centre y at -80 dB, the range's bottom

    bool draggingFrequency = false;
    bool draggingThreshold = false;
    float lastDragY = 0.0f;           // knob: y of the last event; threshold: y of the press
    float thresholdDragStartY = 0.0f; // handle centre y at the press, after any jump

    juce::TextButton presetButton;
    juce::TextButton filterModeButton;
    PresetButtonLookAndFeel presetButtonLookAndFeel; // destroyed before the buttons: detached first
    int currentPreset = 2;                           // index into `presets`, restarts at "H"

    GRMeter grMeter;

    // Never seen as labels: they hold the readouts' text and bounds, and paint() draws the boxes.
    juce::Label frequencyLabel;
    juce::Label thresholdLabel;
    bool showFrequencyReadout = false;
    bool showThresholdReadout = false;

    // Declared before the sliders they bind, so the destructor resets them first.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> thresholdAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> frequencyAttachment;
    juce::Slider thresholdSlider; // dB, carries "threshold"; never sized
    juce::Slider frequencySlider; // Hz, carries "frequency"; never sized

    std::unique_ptr<GlowOverlay> glowOverlay;
    juce::Image darkBackgroundImage;

    // The opening sweep: the handle and pointer glide up to the parameters' values.
    bool introActive = true;
    int introTick = 0;
    float introThreshold = 0.0f; // dB the sweep ends on
    float introFrequency = 0.5f; // Hz the sweep ends on

    const std::function<juce::Point<float>()> mouseScreenPosition;
    const std::function<void (const juce::URL&)> openWebPage;

    /** Everything the painted controls depend on: their picture is drawn again when it changes. */
    struct ControlsPose
    {
        juce::Rectangle<int> window;
        float thresholdPosition = 0.0f; // linear positions in the sliders' ranges, 0 to 1
        float frequencyPosition = 0.0f;
        int filterModeIcon = -1; // the choice the icon shows, -1 without a "filterMode" parameter
        juce::Rectangle<int> filterModeButton;

        bool operator== (const ControlsPose& other) const;
    };

    ControlsPose currentControlsPose() const;

    // The window as paint() draws it before the readouts, kept between frames: the ground and the
    // stretched face (drawn once), and the handle, pointer and filter-mode icon over them (drawn
    // again only when they move). Drawn in ARGB exactly as they would be drawn into the window and
    // kept as opaque RGB, which the window takes as a plain copy.
    juce::Image stretchedFace;   // ARGB: the ground and the face
    juce::Image controlsDrawing; // ARGB: the face with the controls drawn over it
    juce::Image controlsPicture; // RGB: the same pixels, as shown
    ControlsPose shownPose;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VASHORNAudioProcessorEditor)
};
