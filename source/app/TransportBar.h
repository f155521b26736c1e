#pragma once

#include "player/FilePlayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    Play and pause, the three-way switch (what was there, the de-essed result, what the de-esser
    takes away) and a position bar to seek with. It shows what it is told (`update`); the main
    window acts on what is clicked.
*/
class TransportBar : public juce::Component
{
public:
    TransportBar();

    std::function<void()> onPlayPause;
    std::function<void (FilePlayer::Listen)> onListen;
    std::function<void (double seconds)> onSeek;

    /** Shows the player's state: playing or not, what is heard, the position and the length (s). */
    void update (bool playing, FilePlayer::Listen listen, double positionSeconds, double lengthSeconds,
                 bool enabled);

    void resized() override;

private:
    static juce::String clock (double seconds);

    juce::TextButton playButton { "Play" };
    juce::TextButton originalButton { "1 Original" }, deEssedButton { "2 De-essed" },
        removedButton { "3 Removed" };
    juce::Slider position { juce::Slider::LinearBar, juce::Slider::NoTextBox };
    juce::Label time;
    bool dragging = false;
};
