#pragma once

#include "MediaIO.h"

namespace InputCheck
{
    struct Kind;
}

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

/**
    An input as the renderer reads it: the media library's reader (tools/media, over FFmpeg) behind
    the framework's reader interface, which the learning engine and the render read through.

    Its length is the frames the file holds, counted before anything reads it (the media library
    reads every container and codec FFmpeg decodes, exactly the samples the file holds). Reads come
    in order, pass after pass: a read that starts before the last one ended opens the file afresh
    (MediaReader::rewind) and reads up to it, so that every pass gets the same samples bit for bit,
    whatever the codec; one that starts after it reads up to it.
*/
class MediaFileReader final : public juce::AudioFormatReader
{
public:
    MediaFileReader (std::unique_ptr<MediaReader> reader, juce::int64 frames);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** The media library's reader, for its description of the file and for writing it back. */
    const MediaReader& media() const noexcept { return *reader; }

    /** Why the last read failed; empty while none has. */
    juce::String failure() const;

private:
    bool moveTo (juce::int64 frame);
    juce::int64 readInto (float* const* planes, juce::int64 frames);

    std::unique_ptr<MediaReader> reader;
    std::vector<float> scratch;
    std::vector<float*> planes;
};

/** Opening the renderer's inputs through the media library, and what it refuses in the renderer's
    words. */
namespace MediaInput
{
    /** The processor's range of sample rates, in Hz, and the channels it de-esses. */
    constexpr double lowestSampleRate = 8000.0;
    constexpr double highestSampleRate = 384000.0;
    constexpr int mostChannels = 2;

    /** The reader's options for the renderer: its limits, and the stream to read (FFmpeg's numbering,
        as ffprobe lists the streams; -1 for the first audio stream). */
    MediaReader::Options readerOptions (int streamIndex);

    struct Opened
    {
        std::unique_ptr<MediaFileReader> reader; // none when refused
        juce::String error;                      // why it was refused
        juce::String note;                       // what the user should know of what was read
    };

    /** Opens a file and counts its frames. */
    Opened open (const juce::File& file, int streamIndex);

    /** Opens a source (a file, or bytes in memory) and counts its frames; `named` is the file the
        messages speak of (the conversion command names it). */
    Opened open (const MediaSource& source, const MediaReader::Options& options, const juce::File& named);

    /** What a file holds, or why it cannot be read: the file is opened (its container told, its
        stream found, its first frame decoded), not read through. */
    struct Checked
    {
        juce::String problem; // empty when it can be rendered
        MediaInfo info;
    };

    Checked check (const juce::File& file, int streamIndex);

    /** A refusal in the renderer's words: the channels and the rate as it has always said them, a
        file FFmpeg reads nothing of as not audio (or, where its first bytes say it is audio or
        video, with the command that converts it), the rest as the media library says it. */
    juce::String refusalText (const juce::File& file, const MediaRefusal& refusal, const std::string& error);

    /** As above, for a file whose first bytes say it is `kind`. */
    juce::String refusalText (const juce::File& file, const InputCheck::Kind& kind,
                              const MediaRefusal& refusal, const std::string& error);
} // namespace MediaInput
