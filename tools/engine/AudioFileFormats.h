#pragma once

#include "MediaIO.h"

#include <juce_core/juce_core.h>

#include <optional>

/** A file's encoding as the summary and the report describe it: what the file holds (its codec, its
    bit depth or bit rate), not what a decoder makes of it. */
struct AudioFileFacts
{
    juce::String formatName; // the container as users know it: "WAV", "FLAC", "MP3", "M4A", "Ogg", "MP4"
    juce::String codec;      // FFmpeg's name for the codec: "pcm_s16le", "flac", "mp3", "aac", "opus"
    double sampleRate = 0.0;
    int numChannels = 0;
    int bitsPerSample = 0; // a lossless encoding's sample size; 0 for a lossy one
    bool isFloat = false;
    bool isLossless = false;
    std::int64_t bitRate = 0; // a lossy encoding's, bits per second; 0 when unknown
    bool withVideo = false;   // beside a video, which comes back copied
    juce::int64 lengthInSamples = 0;
};

/**
    The formats vashorn-render reads and writes, through the media library (tools/media): it reads the
    audio of whatever FFmpeg decodes, and writes each output as its input was (the same container,
    codec, rate and bit depth, or a lossy one at its own bit rate, a video with its other streams
    copied), unless asked for one of the named formats (vashorn-render's --format, or the output's
    name).
*/
namespace AudioFileFormats
{
    /** What an output (or a delta) is asked to be. */
    struct Request
    {
        /** A named format (wav, flac, aiff, mp3, m4a, opus, ogg), or empty for the input's own. */
        juce::String format;

        /** A lossy output's bit rate, in bits per second; 0 for the input's own. */
        std::int64_t bitRate = 0;

        /** The file as the user named it, whose extension may ask for a format; none for an output
            in a folder. */
        juce::File named;

        /** It goes into a pipe (vashorn-render -o -), so it must be readable from one. */
        bool toStandardOutput = false;
    };

    /** What an output is written as, and why that is not the input's own encoding (empty when it
        is). */
    struct Choice
    {
        OutputPlan plan;
        juce::String whyOther;
    };

    /** What `input`'s output is written as for `request`; none, with the reason in `error`. */
    std::optional<Choice> choose (const MediaInfo& input, const Request& request, juce::String& error);

    AudioFileFacts factsOf (const MediaInfo& input, juce::int64 frames);
    AudioFileFacts factsOf (const OutputPlan& output, const MediaInfo& input, juce::int64 frames);

    /** The one-line text for a file's encoding: "48000 Hz, 2 ch, 24-bit WAV", "44100 Hz, 2 ch, MP3
        128 kb/s", "44100 Hz, 2 ch, AAC 96 kb/s in M4A". */
    juce::String describe (const AudioFileFacts& facts);

    /** A container as users know it, from FFmpeg's demuxer or muxer name ("mov,mp4,m4a,3gp,3g2,mj2"
        with an M4A brand, "ipod": "M4A"; "matroska": "MKV"). */
    juce::String containerName (const std::string& demuxerOrMuxer, const std::string& brand,
                                const std::string& extension);

    /** The named format (as --format spells it) that a file name's extension asks for ("aiff" for
        .aif), or empty. */
    juce::String formatNamedBy (const juce::File& file);

    /** Whether a named format keeps every sample (wav, flac, aiff). */
    bool isLosslessFormat (const juce::String& format);

    /** Whether a name ends with the extension of a format written here: the named formats', and
        the containers an input comes back in as it was (.caf, .w64, .mp4, .mkv...). */
    bool namesWritableMedia (const juce::File& file);

    /** Whether a name ends with the extension of an audio format that is read but never written
        (.ape, .wv, .ac3...): an output named so is a mistake, not a folder. */
    bool namesUnwritableMedia (const juce::File& file);

    /** "the input's own format, or WAV, FLAC, AIFF, MP3, M4A, Opus or Ogg Vorbis (--format)". */
    juce::String writableFormatsText();

    /** What the renderer reads, for the refusal of a file that is not audio. */
    juce::String readableFormatsText();

    /** An input's output in a folder: the input's name, with the extension of the format it is
        written in where its own is not one of that format's. */
    juce::File outputInFolder (const juce::File& folder, const juce::File& input, const OutputPlan& plan);

    /** The command that converts a file this tool cannot read into one it can: "ffmpeg -i 'x.mxf'
        'x.flac'". */
    juce::String conversionCommand (const juce::File& input);
} // namespace AudioFileFormats
