#pragma once

#include "Learning.h"
#include "TestHelpers.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <vector>

/** A labelled recording of synthesised speech, whose every 10 ms frame's true kind is known: the
    fixture of the learning engine's tests and of the renderer's. */
namespace learn_testing
{
    /** What a stretch of the speech fixture holds. */
    enum class FixturePart
    {
        pause,
        vowel,
        sibilant
    };

    /** A labelled recording of synthesised speech: vowel-like harmonic sounds (fundamentals of
        110 to 220 Hz, formants below 3.5 kHz), sibilant-like noise bursts between 4 and 10 kHz
        10 dB below the vowels (RMS), and pauses, with each 10 ms frame's true label (the part
        that fills most of it). */
    struct SpeechFixture
    {
        juce::AudioBuffer<float> audio; // mono
        std::vector<FixturePart> frameLabels;
    };

    /** The fixture at 48 kHz with its vowels at `vowelRmsDb` dBFS; `withSibilants` false leaves
        the bursts out (pauses take their place). `vowelHissDb`, when given, mixes into every vowel
        the bursts' kind of noise at that many dB against the vowel (RMS): a bright, breathy voice
        whose vowels carry as much above 4 kHz as a quiet "s". */
    SpeechFixture makeSpeechFixture (double sampleRate, float vowelRmsDb, bool withSibilants = true,
                                     std::optional<float> vowelHissDb = {});

    /** The fixture's two levels, 20 dB apart, in vowel RMS dBFS. */
    constexpr float loudVowelsDb = -18.0f;
    constexpr float quietVowelsDb = -38.0f;

    /** The kind of frame the classifier should see in a part of the fixture. */
    FrameKind kindOf (FixturePart part);

    /** A recording's band powers per 10 ms frame, as the learning engine measures them. */
    std::vector<FrameBandPowers> framePowers (const juce::AudioBuffer<float>& audio, double sampleRate);
} // namespace learn_testing
