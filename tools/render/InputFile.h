#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

/**
    Opens an input for rendering and believes nothing it says until the file itself bears it out.

    Before the framework's reader is trusted, the file's own structure is read: a WAV's or an AIFF's
    chunks and a FLAC's metadata blocks, each checked to lie within the file. A chunk that claims
    more than the file holds is refused, unless it is the audio itself, cut short (a file copied or
    recorded only in part): then the reader is made to end where the audio does, and a note says so.
    A FLAC's or an Ogg Vorbis file's sample count is held against what a file of its size can hold,
    and only a file that starts as a FLAC stream (after an ID3v2 tag, if any) is read as one.
    Channel counts are reported as the file states them, and only mono and stereo files at sample
    rates the processor works at (8 to 384 kHz) are opened.
*/
namespace InputFile
{
    /** The processor's range of sample rates, in Hz. */
    constexpr double lowestSampleRate = 8000.0;
    constexpr double highestSampleRate = 384000.0;

    struct Opened
    {
        std::unique_ptr<juce::AudioFormatReader> reader; // none when refused
        juce::String error;                              // why it was refused
        juce::String note;                               // what the user should know of what was opened
    };

    /** Opens a file. */
    Opened open (const juce::File& file, juce::AudioFormatManager& formats);

    /** Opens what `makeStream` reads, `size` bytes; it is called for each new look at the bytes. */
    Opened open (const std::function<std::unique_ptr<juce::InputStream>()>& makeStream, juce::int64 size,
                 juce::AudioFormatManager& formats);
} // namespace InputFile
