#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

/** The encoding of an audio file: what an output must keep from its input. */
struct AudioFileFacts
{
    juce::String formatName;
    double sampleRate = 0.0;
    int numChannels = 0;
    int bitsPerSample = 0;
    bool isFloat = false;
    juce::int64 lengthInSamples = 0;
};

/** What an output is written as: a format and an encoding, and why it differs from the input's. */
struct OutputEncoding
{
    juce::AudioFormat* format = nullptr;
    AudioFileFacts facts;  // the input's, with the output's format name, bit depth and float
    juce::String whyOther; // empty when the output keeps the input's own format and encoding
};

/**
    The formats vashorn-render reads and writes, and how an output's format follows from its input:
    it reads WAV, AIFF and FLAC, which it writes back as they came in, and the lossy formats episodes
    come in, MP3 and Ogg Vorbis, whose results it writes losslessly (FLAC unless the output is named
    as a WAV or AIFF file) rather than encoding them again.
*/
namespace AudioFileFormats
{
    /** The formats a renderer of this tool registers: all it reads. */
    void registerFormats (juce::AudioFormatManager& formats);

    AudioFileFacts factsOf (const juce::AudioFormatReader& reader);

    /** The one-line text for a file's encoding, e.g. "48000 Hz, 2 ch, 24-bit WAV". */
    juce::String describe (const AudioFileFacts& facts);

    /** The registered format of this name ("WAV", "MP3", ...), or none. */
    juce::AudioFormat* formatNamed (juce::AudioFormatManager& formats, const juce::String& name);

    /** MP3 and Ogg Vorbis: formats that lose some of the sound, never written by this tool. */
    bool isLossy (const juce::AudioFormat& format);

    /** "WAV (.wav), AIFF (.aif, .aiff) and FLAC (.flac)". */
    juce::String writableFormatsText();

    /** "WAV, AIFF, FLAC, MP3 or Ogg Vorbis". */
    juce::String readableFormatsText();

    /** Whether a name ends with the extension of an audio format this tool cannot write (.mp3, .ogg,
        .m4a, .opus and the like). */
    bool namesUnwritableAudio (const juce::File& file);

    /** Whether a name ends with the extension of a format this tool writes. */
    bool namesWritableAudio (const juce::File& file);

    /** An input's output in a folder: the input's name, a lossy input's with the extension .flac. */
    juce::File outputInFolder (juce::AudioFormatManager& formats, const juce::File& folder,
                               const juce::File& input);

    /** The command that converts a file this tool cannot read into one it can: "ffmpeg -i 'x.m4a'
        'x.flac'". */
    juce::String conversionCommand (const juce::File& input);

    /** What `output` is written as, for an input with these facts in `inputFormat`; none, with the
        reason in `error`, when it cannot be written. */
    std::optional<OutputEncoding> choose (juce::AudioFormatManager& formats, juce::AudioFormat& inputFormat,
                                          const AudioFileFacts& input, const juce::File& output,
                                          juce::String& error);
} // namespace AudioFileFormats
