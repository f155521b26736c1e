/*
 * Connects the buttons and the slider to three callbacks and shows whatever state update() is
 * handed. A click on a button changes nothing on screen by itself: it calls its callback, and the
 * display follows with the next update(). The slider differs, since it moves under the mouse;
 * `dragging` keeps update() from pulling it away until the drag ends.
 */
#include "TransportBar.h"

TransportBar::TransportBar()
{
    playButton.onClick = [this]
    {
        if (onPlayPause)
            onPlayPause();
    };
    addAndMakeVisible (playButton);

    const auto addSwitch = [this] (juce::TextButton& button, FilePlayer::Listen listen)
    {
        // A click must not light the button itself; update() does that from the listen it is
        // given.
        button.setClickingTogglesState (false);
        button.setRadioGroupId (1);
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff3d7ab8));
        button.onClick = [this, listen]
        {
            if (onListen)
                onListen (listen);
        };
        addAndMakeVisible (button);
    };
    addSwitch (originalButton, FilePlayer::Listen::original);
    addSwitch (deEssedButton, FilePlayer::Listen::deEssed);
    addSwitch (removedButton, FilePlayer::Listen::removed);

    position.setRange (0.0, 1.0);
    position.setColour (juce::Slider::trackColourId, juce::Colour (0xff3d7ab8));
    position.onDragStart = [this] { dragging = true; };
    // One seek per drag, asked for at release. The flag is cleared first, so an update() made from
    // inside onSeek can already move the bar.
    position.onDragEnd = [this]
    {
        dragging = false;

        if (onSeek)
            onSeek (position.getValue());
    };
    addAndMakeVisible (position);

    time.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (time);

    // The keys (space, 1, 2, 3) belong to the window's commands, never to a clicked button.
    for (auto* c : getChildren())
    {
        // Reaches only the children added above; a control added after this loop would keep its
        // own focus settings.
        c->setWantsKeyboardFocus (false);
        c->setMouseClickGrabsKeyboardFocus (false);
    }

    update (false, FilePlayer::Listen::deEssed, 0.0, 0.0, false);
}

juce::String TransportBar::clock (double seconds)
{
    // Truncates, so 125.7 s shows as 2:05, and a negative time as 0:00. Minutes are not carried
    // into hours: 3600 s is 60:00.
    const auto whole = juce::jmax (0, static_cast<int> (seconds));
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}

void TransportBar::update (bool playing, FilePlayer::Listen listen, double positionSeconds,
                           double lengthSeconds, bool enabled)
{
    playButton.setButtonText (playing ? "Pause" : "Play");
    originalButton.setToggleState (listen == FilePlayer::Listen::original, juce::dontSendNotification);
    deEssedButton.setToggleState (listen == FilePlayer::Listen::deEssed, juce::dontSendNotification);
    removedButton.setToggleState (listen == FilePlayer::Listen::removed, juce::dontSendNotification);

    for (auto* c :
         { static_cast<juce::Component*> (&playButton), static_cast<juce::Component*> (&position),
           static_cast<juce::Component*> (&originalButton), static_cast<juce::Component*> (&deEssedButton),
           static_cast<juce::Component*> (&removedButton) })
        c->setEnabled (enabled);

    if (! dragging)
    {
        // The floor of 0.001 keeps the range from being empty when the length is 0. The range goes
        // first because setValue() limits the value to it.
        position.setRange (0.0, juce::jmax (0.001, lengthSeconds), 0.0);
        position.setValue (positionSeconds, juce::dontSendNotification);
    }

    time.setText (clock (positionSeconds) + " / " + clock (lengthSeconds), juce::dontSendNotification);
}

void TransportBar::resized()
{
    // Each slice shortens `area`, so the order of the calls is the layout. The slider comes last
    // and takes what is left: at a width of 800, 788 inside the margin less 506 of fixed parts
    // leaves 282.
    auto area = getLocalBounds().reduced (6);
    playButton.setBounds (area.removeFromLeft (80));
    area.removeFromLeft (8);
    originalButton.setBounds (area.removeFromLeft (100));
    deEssedButton.setBounds (area.removeFromLeft (100));
    removedButton.setBounds (area.removeFromLeft (100));
    area.removeFromLeft (8);
    time.setBounds (area.removeFromRight (110));
    position.setBounds (area.reduced (0, 6));
}
