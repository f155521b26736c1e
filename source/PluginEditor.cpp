#include "PluginEditor.h"

#include "EditorFonts.h"
#include "Presets.h"

#include <BinaryData.h>

#include <cmath>
#include <cstring>
#include <tuple>

namespace
{
    constexpr int windowSize = 400;                 // pixels, both sides
    constexpr int timerIntervalMs = 33;             // about 30 repaints a second
    constexpr int introTicks = 15;                  // length of the opening sweep, timer ticks (about 0.5 s)
    constexpr float introThresholdDropDb = 9.0f;    // the sweep starts this far below "threshold"
    constexpr float introFrequencyDropHz = 1200.0f; // and this far below "frequency"

    constexpr float readoutFontHeight = 12.0f;          // pixels
    constexpr int readoutPadding = 12;                  // box width beyond the text, pixels
    constexpr int readoutHeight = 20;                   // pixels
    const juce::Colour readoutBoxColour { 0xD95A4632 }; // dark brown at 85 % opacity
    constexpr float readoutCornerSize = 4.0f;

    const juce::Colour missingBackgroundColour { 0xFFF0EBE5 };

    // The pointer turns 260 degrees, from 1 degree at the range's start to 261 at its end.
    constexpr float pointerTravelRadians = 4.537856f;
    constexpr float pointerStartRadians = 0.017453292f;

    constexpr float knobDragShareOfRangePerPixel = 0.005f;
    constexpr float thresholdJumpDistance = 20.0f; // a press farther than this from the handle jumps it, px

    // The logo's link area, whole pixels, both ends included.
    const juce::Rectangle<int> logoArea { 180, 31, 40, 65 };

    const juce::Rectangle<int> presetButtonBounds { 157, 276, 35, 27 };
    const juce::Rectangle<int> filterModeButtonBounds { 210, 276, 35, 27 };
    const juce::Rectangle<int> meterBounds { 272, 158, 20, 140 };
    constexpr int meterDots = 20;

    juce::String presetName (int index)
    {
        const auto name = presets[static_cast<size_t> (index)].name;
        return juce::String::fromUTF8 (name.data(), static_cast<int> (name.size()));
    }

    /** Where a value lies in a slider's range, 0 to 1, linear whatever the skew. */
    float linearProportion (const juce::Slider& slider)
    {
        const auto value = static_cast<float> (slider.getValue());
        const auto start = slider.getMinimum();
        return static_cast<float> ((value - start) / (slider.getMaximum() - start));
    }
} // namespace

//==============================================================================
VASHORNAudioProcessorEditor::VASHORNAudioProcessorEditor (VASHORNAudioProcessor& owner)
    : VASHORNAudioProcessorEditor (owner, Services {})
{
}

VASHORNAudioProcessorEditor::VASHORNAudioProcessorEditor (VASHORNAudioProcessor& owner, Services services)
    : juce::AudioProcessorEditor (owner)
    , audioProcessor (owner)
    , thresholdParameter (*owner.parameters.getRawParameterValue (ParameterIDs::threshold))
    , frequencyParameter (*owner.parameters.getRawParameterValue (ParameterIDs::frequency))
    , mouseScreenPosition (std::move (services.mouseScreenPosition))
    , openWebPage (std::move (services.openWebPage))
{
    backgroundImage = services.loadPicture (Picture::background);
    pointerImage = services.loadPicture (Picture::pointer);
    handleImage = services.loadPicture (Picture::handle);

    // Runs resized() once, before any child exists.
    setSize (windowSize, windowSize);

    // The picture and every control on it are laid out for this one size. A host that offers a
    // wider frame (Ardour's LV2 window takes the width of its toolbar) sizes the editor through
    // its constrainer, which keeps it at that size rather than stretching the face under controls
    // that stay where they are.
    setResizeLimits (windowSize, windowSize, windowSize, windowSize);

    setUpPadButton (presetButton, presetName (currentPreset), presetButtonBounds,
                    [this] { applyNextPreset(); });
    setUpPadButton (filterModeButton, {}, filterModeButtonBounds, [this] { toggleFilterMode(); });
    repaint();

    grMeter.setNumLeds (meterDots);
    grMeter.setBounds (meterBounds);
    addAndMakeVisible (grMeter);

    thresholdSlider.setSliderStyle (juce::Slider::LinearVertical);
    thresholdSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    addChildComponent (thresholdSlider);

    frequencySlider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    frequencySlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    frequencySlider.setRotaryParameters (0.0f, juce::MathConstants<float>::twoPi, false);
    addChildComponent (frequencySlider);

    // Each attachment gives its slider the parameter's range, interval, skew and value at once.
    thresholdAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        audioProcessor.parameters, ParameterIDs::threshold, thresholdSlider);
    frequencyAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        audioProcessor.parameters, ParameterIDs::frequency, frequencySlider);

    setUpReadoutLabel (frequencyLabel);
    setUpReadoutLabel (thresholdLabel);

    darkBackgroundImage = services.loadPicture (Picture::darkBackground);

    glowOverlay = std::make_unique<GlowOverlay>();
    glowOverlay->maskSource = darkBackgroundImage;
    glowOverlay->maskValid = false;
    glowOverlay->needsRedraw = true;
    glowOverlay->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*glowOverlay);
    glowOverlay->setBounds (0, 0, windowSize, windowSize);
    glowOverlay->toFront (false);
    glowOverlay->pulseActive = true;
    glowOverlay->pulsePhase = 0.0f;

    // The sweep starts below the parameters' values; only the sliders move, not the parameters.
    // The values come from the parameters themselves, not from the sliders: an attachment made
    // where the framework does not see its message thread (a VST3 editor that a host creates
    // before giving it a window, as Ardour does when it reopens a session) hands the slider its
    // value only later, by a message, and until then the slider holds the end of its range.
    introThreshold = thresholdParameterDb();
    introFrequency = frequencyParameterHz();
    thresholdSlider.setValue (introThreshold - introThresholdDropDb, juce::dontSendNotification);
    frequencySlider.setValue (introFrequency - introFrequencyDropHz, juce::dontSendNotification);

    leaveKeyboardToHost();
    startTimer (timerIntervalMs);
}

VASHORNAudioProcessorEditor::~VASHORNAudioProcessorEditor()
{
    stopTimer();

    // Host wrappers tell the processor before they delete its editor; whoever else deletes one
    // (a test, a host that forgets) does not. Some framework versions keep the processor's editor
    // pointer only in a plain pointer, which would dangle and stop the next editor from opening,
    // so the editor signs off itself. Telling it twice is harmless.
    audioProcessor.editorBeingDeleted (this);

    // The look-and-feel member dies before the buttons, so they must let go of it first.
    presetButton.setLookAndFeel (nullptr);
    filterModeButton.setLookAndFeel (nullptr);

    // The attachments must go before the sliders they bind, which are declared after them.
    thresholdAttachment.reset();
    frequencyAttachment.reset();

    // Frees cached pictures no editor holds any more; this editor's own stay until its members go.
    juce::ImageCache::releaseUnusedImages();
}

juce::Image VASHORNAudioProcessorEditor::loadEmbeddedPicture (Picture picture)
{
    switch (picture)
    {
        case Picture::background:
            return juce::ImageCache::getFromMemory (BinaryData::background_png,
                                                    BinaryData::background_pngSize);
        case Picture::pointer:
            return juce::ImageCache::getFromMemory (BinaryData::pointer_png, BinaryData::pointer_pngSize);
        case Picture::handle:
            return juce::ImageCache::getFromMemory (BinaryData::handle_png, BinaryData::handle_pngSize);
        case Picture::darkBackground:
            return juce::ImageCache::getFromMemory (BinaryData::background_dark_png,
                                                    BinaryData::background_dark_pngSize);
    }

    return {};
}

void VASHORNAudioProcessorEditor::leaveKeyboardToHost()
{
    // The editor has no key handling of its own. A button that held the keyboard focus would take
    // the host's keys (Return and Space are transport keys in a DAW) and click itself; so neither
    // the editor nor any child takes the focus, by click or by Tab, and keys reach the host.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);

    for (auto* child : getChildren())
    {
        child->setWantsKeyboardFocus (false);
        child->setMouseClickGrabsKeyboardFocus (false);
    }
}

void VASHORNAudioProcessorEditor::setUpPadButton (juce::TextButton& button, const juce::String& text,
                                                  juce::Rectangle<int> bounds, std::function<void()> onClick)
{
    button.setButtonText (text);
    button.setLookAndFeel (&presetButtonLookAndFeel);
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    button.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::white.brighter (0.2f));
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button.setBounds (bounds);
    button.onClick = std::move (onClick);
    addAndMakeVisible (button);
}

void VASHORNAudioProcessorEditor::setUpReadoutLabel (juce::Label& label)
{
    label.setFont (EditorFonts::make (readoutFontHeight));
    label.setColour (juce::Label::textColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label.setJustificationType (juce::Justification::centred);
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
    label.setVisible (false);
    label.toFront (false);
}

//==============================================================================
void VASHORNAudioProcessorEditor::resized()
{
    for (auto* child : std::initializer_list<juce::Component*> { &presetButton, &filterModeButton, &grMeter,
                                                                 &thresholdSlider, &frequencySlider })
        child->setVisible (true);

    // setSize() in the constructor calls this before the overlay exists.
    if (glowOverlay != nullptr)
    {
        glowOverlay->setBounds (0, 0, getWidth(), getHeight());
        glowOverlay->setVisible (true);
        glowOverlay->toFront (false);
    }

    // The pads stay clickable above the overlay.
    presetButton.toFront (false);
    filterModeButton.toFront (false);
}

void VASHORNAudioProcessorEditor::timerCallback()
{
    grMeter.gainReductionDb = audioProcessor.getFirstChannelGainReductionDb();

    // The controls first, so that the readouts are written and placed from what this frame shows.
    if (introActive)
        advanceIntroSweep();
    else
        followParameters();

    forgetReadoutsThePointerLeft();
    refreshReadoutTexts();
    placeFrequencyReadout();
    placeThresholdReadout();

    feedGlowOverlay();
    repaint();
}

float VASHORNAudioProcessorEditor::thresholdParameterDb() const
{
    return thresholdParameter.load (std::memory_order_relaxed);
}

float VASHORNAudioProcessorEditor::frequencyParameterHz() const
{
    return frequencyParameter.load (std::memory_order_relaxed);
}

void VASHORNAudioProcessorEditor::followParameters()
{
    // The attachments normally keep the sliders in step with the parameters; where one's update is
    // late or lost, the sliders are put right here, without telling the host anything. A slider
    // being dragged is the parameter's source, and is left alone.
    if (! draggingThreshold && thresholdSlider.getValue() != static_cast<double> (thresholdParameterDb()))
        thresholdSlider.setValue (thresholdParameterDb(), juce::dontSendNotification);

    if (! draggingFrequency && frequencySlider.getValue() != static_cast<double> (frequencyParameterHz()))
        frequencySlider.setValue (frequencyParameterHz(), juce::dontSendNotification);
}

void VASHORNAudioProcessorEditor::finishIntroSweep()
{
    // A gesture starts from the parameters' values, never from a value the sweep is showing.
    introActive = false;
    introThreshold = thresholdParameterDb();
    introFrequency = frequencyParameterHz();
    followParameters();
}

void VASHORNAudioProcessorEditor::forgetReadoutsThePointerLeft()
{
    // A hover readout lasts only while the pointer is over its control. The framework can miss the
    // pointer leaving (a window that opens under the pointer and is then left without a move over
    // it), so the pointer's real position decides at every frame. A drag keeps its readout.
    if (draggingFrequency || draggingThreshold)
        return;

    const auto pointer = mousePositionInEditor().toFloat();

    if (! isInKnobArea (pointer))
        showFrequencyReadout = false;

    if (! isInThresholdArea (pointer))
        showThresholdReadout = false;
}

void VASHORNAudioProcessorEditor::refreshReadoutTexts()
{
    // The readouts say what the controls show now: a host's change, or the end of the sweep, reaches
    // them within a frame.
    if (showFrequencyReadout)
        updateFrequencyReadoutText();

    if (showThresholdReadout)
        updateThresholdReadoutText();
}

void VASHORNAudioProcessorEditor::placeFrequencyReadout()
{
    if (! showFrequencyReadout)
    {
        frequencyLabel.setVisible (false);
        return;
    }

    const auto width =
        EditorFonts::stringWidth (EditorFonts::make (readoutFontHeight), frequencyLabel.getText())
        + readoutPadding;
    const auto pointerHeight = pointerImage.isValid() ? static_cast<float> (pointerImage.getHeight()) : 0.0f;
    const auto centre = knobBounds.getCentre();

    // Just above the knob, centred on it.
    const auto x = static_cast<int> (centre.x - static_cast<float> (width) * 0.5f);
    const auto y = static_cast<int> (centre.y - pointerHeight * 0.25f - 4.0f);
    frequencyLabel.setBounds (x, y, width, readoutHeight);
    frequencyLabel.setVisible (true);
}

void VASHORNAudioProcessorEditor::placeThresholdReadout()
{
    if (! showThresholdReadout)
    {
        thresholdLabel.setVisible (false);
        return;
    }

    const auto width =
        EditorFonts::stringWidth (EditorFonts::make (readoutFontHeight), thresholdLabel.getText())
        + readoutPadding;
    const auto handleCentreY =
        thresholdTrackBottom - (thresholdTrackBottom - thresholdTrackTop) * thresholdProportion();
    const auto halfHandleWidth =
        handleImage.isValid() ? static_cast<float> (handleImage.getWidth()) * 0.25f : 0.0f;
    const auto halfHandleHeight =
        handleImage.isValid() ? static_cast<float> (handleImage.getHeight()) * 0.25f : 0.0f;

    // Up and to the right of the handle, following it along the track.
    const auto x = static_cast<int> (thresholdTrackX + halfHandleWidth - 22.0f);
    const auto y = static_cast<int> (handleCentreY - halfHandleHeight - 13.0f);
    thresholdLabel.setBounds (x, y, width, readoutHeight);
    thresholdLabel.setVisible (true);
}

void VASHORNAudioProcessorEditor::advanceIntroSweep()
{
    // The sweep ends on the parameters' values as they are now, so that a state the host restores
    // while it runs is where it ends.
    introThreshold = thresholdParameterDb();
    introFrequency = frequencyParameterHz();

    ++introTick;
    const auto t = 1.0f - static_cast<float> (introTick) / static_cast<float> (introTicks);
    const auto eased = 1.0f - t * t;

    thresholdSlider.setValue ((introThreshold - introThresholdDropDb) + introThresholdDropDb * eased,
                              juce::dontSendNotification);
    frequencySlider.setValue ((introFrequency - introFrequencyDropHz) + introFrequencyDropHz * eased,
                              juce::dontSendNotification);

    if (introTick >= introTicks)
    {
        introActive = false;
        thresholdSlider.setValue (introThreshold, juce::dontSendNotification);
        frequencySlider.setValue (introFrequency, juce::dontSendNotification);
    }
}

void VASHORNAudioProcessorEditor::feedGlowOverlay()
{
    if (glowOverlay == nullptr)
        return;

    glowOverlay->breathing = audioProcessor.signalPresent.load (std::memory_order_relaxed);

    const auto mouse = mousePositionInEditor();
    const auto nx = juce::jlimit (0.0f, 1.0f, static_cast<float> (mouse.x) / static_cast<float> (getWidth()));
    const auto ny =
        juce::jlimit (0.0f, 1.0f, static_cast<float> (mouse.y) / static_cast<float> (getHeight()));

    // Moves of 1 % of the window or less leave the glow where it is.
    if (std::abs (nx - glowOverlay->glowCentre.x) > 0.01f
        || std::abs (ny - glowOverlay->glowCentre.y) > 0.01f)
    {
        glowOverlay->glowCentre = { nx, ny };
        glowOverlay->needsRedraw = true;
    }
}

juce::Point<int> VASHORNAudioProcessorEditor::mousePositionInEditor() const
{
    // As getMouseXYRelative() does: the screen position in whole pixels, then into the editor.
    return getLocalPoint (nullptr, mouseScreenPosition().roundToInt());
}

//==============================================================================
void VASHORNAudioProcessorEditor::paint (juce::Graphics& g)
{
    if (! getLocalBounds().isEmpty() && drawsKeptPictures (g))
    {
        updateControlsPicture();
        g.drawImageAt (controlsPicture, 0, 0);
    }
    else
    {
        paintControls (g);
    }

    if (showFrequencyReadout && frequencyLabel.isVisible())
        paintReadout (g, frequencyLabel);

    if (showThresholdReadout && thresholdLabel.isVisible())
        paintReadout (g, thresholdLabel);
}

bool VASHORNAudioProcessorEditor::drawsKeptPictures (juce::Graphics& g)
{
    // The kept pictures are drawn by the framework's software renderer at one pixel per window
    // pixel, so they are copied only into a context of the same kind: a software-rendered window
    // at a scale of 1, as every Linux host gives (component positions are whole pixels). A scaled
    // window or another renderer resamples the face its own way and gets the layers drawn
    // directly.
    auto& context = g.getInternalContext();
    return dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&context) != nullptr
           && std::abs (context.getPhysicalPixelScaleFactor() - 1.0f) < 1.0e-6f;
}

void VASHORNAudioProcessorEditor::paintControls (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
    paintBackground (g);
    paintThresholdHandle (g);
    paintKnobPointer (g);
    paintFilterModeIcon (g);
}

bool VASHORNAudioProcessorEditor::ControlsPose::operator== (const ControlsPose& other) const
{
    return std::tie (window, thresholdPosition, frequencyPosition, filterModeIcon, filterModeButton)
           == std::tie (other.window, other.thresholdPosition, other.frequencyPosition, other.filterModeIcon,
                        other.filterModeButton);
}

VASHORNAudioProcessorEditor::ControlsPose VASHORNAudioProcessorEditor::currentControlsPose() const
{
    ControlsPose pose;
    pose.window = getLocalBounds();
    pose.thresholdPosition = thresholdProportion();
    pose.frequencyPosition = frequencyProportion();
    pose.filterModeButton = filterModeButton.getBounds();

    if (auto* filterMode = audioProcessor.parameters.getParameter (ParameterIDs::filterMode))
        pose.filterModeIcon = filterMode->getValue() > 0.5f ? 1 : 0;

    return pose;
}

void VASHORNAudioProcessorEditor::updateControlsPicture()
{
    const auto pose = currentControlsPose();

    if (controlsPicture.getBounds() == pose.window && pose == shownPose)
        return;

    const auto width = pose.window.getWidth();
    const auto height = pose.window.getHeight();

    if (stretchedFace.getBounds() != pose.window)
    {
        stretchedFace = juce::Image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
        juce::Graphics face (stretchedFace);
        face.fillAll (juce::Colours::white);
        paintBackground (face);

        controlsDrawing = juce::Image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
        controlsPicture = juce::Image (juce::Image::RGB, width, height, false, juce::SoftwareImageType());
    }

    {
        const juce::Image::BitmapData face (stretchedFace, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData drawing (controlsDrawing, juce::Image::BitmapData::writeOnly);

        for (auto y = 0; y < height; ++y)
            std::memcpy (drawing.getLinePointer (y), face.getLinePointer (y),
                         static_cast<size_t> (width * face.pixelStride));
    }

    {
        juce::Graphics controls (controlsDrawing);
        paintThresholdHandle (controls);
        paintKnobPointer (controls);
        paintFilterModeIcon (controls);
    }

    // Every pixel is opaque (the ground is), so dropping the alpha keeps the colour exactly.
    const juce::Image::BitmapData drawing (controlsDrawing, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData shown (controlsPicture, juce::Image::BitmapData::writeOnly);

    for (auto y = 0; y < height; ++y)
    {
        const auto* from = drawing.getLinePointer (y);
        auto* to = shown.getLinePointer (y);

        for (auto x = 0; x < width; ++x, from += drawing.pixelStride, to += shown.pixelStride)
            reinterpret_cast<juce::PixelRGB*> (to)->set (*reinterpret_cast<const juce::PixelARGB*> (from));
    }

    shownPose = pose;
}

void VASHORNAudioProcessorEditor::paintBackground (juce::Graphics& g)
{
    if (backgroundImage.isValid())
    {
        g.drawImage (backgroundImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
        return;
    }

    g.fillAll (missingBackgroundColour);
    g.setColour (juce::Colours::red);
    g.drawText ("BACKGROUND PNG NOT FOUND", getLocalBounds(), juce::Justification::centred, true);
}

void VASHORNAudioProcessorEditor::paintThresholdHandle (juce::Graphics& g)
{
    if (! handleImage.isValid())
        return;

    const auto centreY =
        thresholdTrackBottom - (thresholdTrackBottom - thresholdTrackTop) * thresholdProportion();
    const auto width = static_cast<float> (handleImage.getWidth());
    const auto height = static_cast<float> (handleImage.getHeight());

    // Half size, centred on the track at the value's height.
    g.drawImage (handleImage, static_cast<int> (thresholdTrackX - width * 0.25f),
                 static_cast<int> (centreY - height * 0.25f), static_cast<int> (width * 0.5f),
                 static_cast<int> (height * 0.5f), 0, 0, handleImage.getWidth(), handleImage.getHeight());
}

void VASHORNAudioProcessorEditor::paintKnobPointer (juce::Graphics& g)
{
    if (! pointerImage.isValid())
        return;

    const auto angle = frequencyProportion() * pointerTravelRadians + pointerStartRadians;
    const auto centre = knobBounds.getCentre();

    // Half size, turned about the image's centre, which lands 4 px below the knob's centre.
    const auto transform =
        juce::AffineTransform::translation (-static_cast<float> (pointerImage.getWidth()) / 2.0f,
                                            -static_cast<float> (pointerImage.getHeight()) / 2.0f)
            .scaled (0.5f)
            .rotated (angle)
            .translated (centre.x, centre.y + 4.0f);
    g.drawImageTransformed (pointerImage, transform);
}

void VASHORNAudioProcessorEditor::paintFilterModeIcon (juce::Graphics& g)
{
    auto* filterMode = audioProcessor.parameters.getParameter (ParameterIDs::filterMode);

    if (filterMode == nullptr)
        return;

    const auto c = filterModeButton.getBounds().toFloat().getCentre() + juce::Point<float> (0.0f, 1.0f);
    juce::Path icon;
    icon.startNewSubPath (c.x - 9.0f, c.y + 3.0f);

    if (filterMode->getValue() > 0.5f)
    {
        // "Highpass": a slope rising to a plateau.
        icon.lineTo (c.x + 2.25f, c.y - 3.0f);
        icon.lineTo (c.x + 7.2f, c.y - 3.0f);
    }
    else
    {
        // "Bandpass": a flat-topped hump.
        icon.lineTo (c.x - 2.7f, c.y - 3.0f);
        icon.lineTo (c.x + 2.7f, c.y - 3.0f);
        icon.lineTo (c.x + 9.0f, c.y + 3.0f);
    }

    g.setColour (juce::Colours::white);
    g.strokePath (icon, juce::PathStrokeType (1.5f));
}

void VASHORNAudioProcessorEditor::paintReadout (juce::Graphics& g, const juce::Label& label)
{
    const auto box = label.getBounds().toFloat();
    g.setColour (readoutBoxColour);
    g.fillRoundedRectangle (box, readoutCornerSize);
    g.setColour (juce::Colours::white);
    g.setFont (EditorFonts::make (readoutFontHeight));
    g.drawText (label.getText(), box, juce::Justification::centred, true);
}

//==============================================================================
bool VASHORNAudioProcessorEditor::isInKnobArea (juce::Point<float> p) const
{
    return p.x >= knobBounds.getX() && p.x < knobBounds.getRight() && p.y >= knobBounds.getY()
           && p.y < knobBounds.getBottom();
}

bool VASHORNAudioProcessorEditor::isInThresholdArea (juce::Point<float> p) const
{
    return p.x >= thresholdTrackX - 35.0f && p.x < thresholdTrackX + 35.0f && p.y >= thresholdTrackTop - 40.0f
           && p.y < thresholdTrackBottom + 10.0f;
}

bool VASHORNAudioProcessorEditor::isInLogoArea (juce::Point<int> p)
{
    return p.x >= logoArea.getX() && p.x < logoArea.getRight() && p.y >= logoArea.getY()
           && p.y < logoArea.getBottom();
}

float VASHORNAudioProcessorEditor::thresholdProportion() const
{
    return linearProportion (thresholdSlider);
}

float VASHORNAudioProcessorEditor::frequencyProportion() const
{
    return linearProportion (frequencySlider);
}

float VASHORNAudioProcessorEditor::handleYForThreshold (float thresholdDb) const
{
    const auto start = static_cast<float> (thresholdSlider.getMinimum());
    const auto end = static_cast<float> (thresholdSlider.getMaximum());
    return thresholdTrackBottom
           - ((thresholdDb - start) / (end - start)) * (thresholdTrackBottom - thresholdTrackTop);
}

float VASHORNAudioProcessorEditor::thresholdForHandleY (float y) const
{
    const auto start = static_cast<float> (thresholdSlider.getMinimum());
    const auto end = static_cast<float> (thresholdSlider.getMaximum());
    const auto clampedY = juce::jlimit (thresholdTrackTop, thresholdTrackBottom, y);
    return start
           + (end - start)
                 * (1.0f - (clampedY - thresholdTrackTop) / (thresholdTrackBottom - thresholdTrackTop));
}

void VASHORNAudioProcessorEditor::updateFrequencyReadoutText()
{
    const auto hz = static_cast<float> (frequencySlider.getValue());
    const auto text = hz < 1000.0f ? juce::String (static_cast<int> (hz)) + " Hz"
                                   : juce::String (static_cast<double> (hz / 1000.0f), 1) + " kHz";
    frequencyLabel.setText (text, juce::dontSendNotification);
}

void VASHORNAudioProcessorEditor::updateThresholdReadoutText()
{
    const auto db = static_cast<float> (thresholdSlider.getValue());
    thresholdLabel.setText (juce::String (static_cast<double> (db), 1) + " dB", juce::dontSendNotification);
}

void VASHORNAudioProcessorEditor::mouseMove (const juce::MouseEvent& e)
{
    const auto position = e.position;
    const auto dragging = draggingFrequency || draggingThreshold;

    if (isInKnobArea (position) && ! dragging)
    {
        showFrequencyReadout = true;
        updateFrequencyReadoutText();
    }
    else if (! draggingFrequency)
    {
        showFrequencyReadout = false;
    }

    // Tested independently of the knob: over the overlap both readouts show.
    if (isInThresholdArea (position) && ! dragging)
    {
        showThresholdReadout = true;
        updateThresholdReadoutText();
    }
    else if (! draggingThreshold)
    {
        showThresholdReadout = false;
    }

    setMouseCursor (isInLogoArea (e.getPosition()) ? juce::MouseCursor::PointingHandCursor
                                                   : juce::MouseCursor::NormalCursor);
    repaint();
}

void VASHORNAudioProcessorEditor::mouseExit (const juce::MouseEvent&)
{
    // A drag keeps its readout while the pointer is outside the window.
    if (draggingFrequency || draggingThreshold)
        return;

    showFrequencyReadout = false;
    showThresholdReadout = false;
    repaint();
}

void VASHORNAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    const auto position = e.position;

    if (isInKnobArea (position) || isInThresholdArea (position))
        finishIntroSweep();

    if (isInKnobArea (position))
    {
        // The timer's next repaint shows the readout.
        draggingFrequency = true;
        lastDragY = position.y;
        showFrequencyReadout = true;
        updateFrequencyReadoutText();
        return;
    }

    if (isInThresholdArea (position))
    {
        draggingThreshold = true;
        showThresholdReadout = true;

        auto handleY = handleYForThreshold (static_cast<float> (thresholdSlider.getValue()));
        lastDragY = position.y;

        // Away from the handle, the handle jumps to the press; on it, nothing moves until a drag.
        if (std::abs (position.y - handleY) > thresholdJumpDistance)
        {
            const auto jumpY = juce::jlimit (thresholdTrackTop, thresholdTrackBottom, position.y);
            thresholdSlider.setValue (thresholdForHandleY (jumpY), juce::sendNotificationSync);
            handleY = jumpY;
        }

        thresholdDragStartY = handleY;
        updateThresholdReadoutText();
        repaint();
    }
}

void VASHORNAudioProcessorEditor::mouseDrag (const juce::MouseEvent& e)
{
    const auto y = e.position.y;

    if (draggingFrequency)
    {
        // Relative and linear in Hz: each pixel upwards adds 0.5 % of the range, before snapping.
        const auto start = static_cast<float> (frequencySlider.getMinimum());
        const auto end = static_cast<float> (frequencySlider.getMaximum());
        const auto value = static_cast<float> (frequencySlider.getValue());
        const auto pixelsUp = lastDragY - y;
        frequencySlider.setValue (value + pixelsUp * (end - start) * knobDragShareOfRangePerPixel,
                                  juce::sendNotificationSync);
        lastDragY = y;
        updateFrequencyReadoutText();
        repaint();
    }
    else if (draggingThreshold)
    {
        // Absolute: the handle keeps the offset from the pointer that it had at the press.
        thresholdSlider.setValue (thresholdForHandleY (y - lastDragY + thresholdDragStartY),
                                  juce::sendNotificationSync);
        updateThresholdReadoutText();
        repaint();
    }
}

void VASHORNAudioProcessorEditor::mouseUp (const juce::MouseEvent& e)
{
    // Where the button comes up decides, wherever the press began.
    if (isInLogoArea (e.getPosition()))
        openWebPage (juce::URL (VASHORN_CATALOGUE_URL));

    draggingFrequency = false;
    draggingThreshold = false;
    showFrequencyReadout = false;
    showThresholdReadout = false;
    repaint();
}

//==============================================================================
void VASHORNAudioProcessorEditor::applyNextPreset()
{
    // From the parameters' values, so that a preset equal to a value the sliders do not yet show
    // still leaves them and the parameters agreeing.
    finishIntroSweep();

    currentPreset = (currentPreset + 1) % static_cast<int> (presets.size());
    const auto& preset = presets[static_cast<size_t> (currentPreset)];

    // Through the sliders, so the attachments pass both values to the parameters at once.
    frequencySlider.setValue (preset.frequencyHz, juce::sendNotificationSync);
    thresholdSlider.setValue (preset.thresholdDb, juce::sendNotificationSync);
    repaint();

    // The button repaints itself for its new text; the editor's second request coalesces with the
    // first into one frame.
    presetButton.setButtonText (presetName (currentPreset));
    repaint();
}

void VASHORNAudioProcessorEditor::toggleFilterMode()
{
    if (auto* filterMode = audioProcessor.parameters.getParameter (ParameterIDs::filterMode))
        filterMode->setValueNotifyingHost (filterMode->getValue() > 0.5f ? 0.0f : 1.0f);

    repaint();
}

//==============================================================================
void VASHORNAudioProcessorEditor::PresetButtonLookAndFeel::drawButtonBackground (juce::Graphics& g,
                                                                                 juce::Button& button,
                                                                                 const juce::Colour&, bool,
                                                                                 bool shouldDrawButtonAsDown)
{
    if (! shouldDrawButtonAsDown)
        return;

    const auto height = static_cast<float> (button.getHeight());
    g.setColour (juce::Colour (0x1AFFFFFF));
    g.fillRoundedRectangle (0.0f, 1.75f, juce::jmax (0.0f, static_cast<float> (button.getWidth())),
                            juce::jmax (0.0f, height - 1.5f), height * 0.5f);
}

juce::Font VASHORNAudioProcessorEditor::PresetButtonLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return EditorFonts::make (12.0f, juce::Font::bold);
}

void VASHORNAudioProcessorEditor::PresetButtonLookAndFeel::drawButtonText (juce::Graphics& g,
                                                                           juce::TextButton& button, bool,
                                                                           bool shouldDrawButtonAsDown)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    g.setColour (button
                     .findColour (shouldDrawButtonAsDown ? juce::TextButton::textColourOnId
                                                         : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    const auto width = button.getWidth();
    const auto height = button.getHeight();
    const auto yIndent = juce::jmin (4, juce::roundToInt (static_cast<float> (height) * 0.3f));
    const auto cornerSize = juce::jmin (width, height) / 2;
    const auto fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const auto leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const auto textWidth = width - leftIndent - rightIndent;

    // One pixel lower than the stock layout, to sit in the middle of the pad.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent + 1, textWidth, height - yIndent * 2,
                          juce::Justification::centred, 2);
}
