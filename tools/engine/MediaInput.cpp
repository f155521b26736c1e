/*
 * Opens media files through MediaReader, presents them to JUCE as an AudioFormatReader, and words
 * the refusals a user reads. MediaInput::check is the quick pass: it opens a file and decodes one
 * frame. MediaInput::open decodes further, counting the frames before it wraps the reader in a
 * MediaFileReader, because JUCE needs the length up front. Both take their limits from
 * readerOptions and their words from refusalText, so they judge a file alike. MediaFileReader
 * turns random access into forward decoding: moveTo rewinds or skips, then readSamples reads on
 * from there.
 */
#include "MediaInput.h"

#include "AudioFileFormats.h"
#include "InputCheck.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // Frames read at a time when reading up to a position (after a rewind, or ahead).
    constexpr int skipBlockFrames = 4096;

    // Decoded as UTF-8 explicitly, since juce::String's constructor from a plain char pointer
    // expects ASCII; error texts can hold file names with other characters.
    juce::String fromUtf8 (const std::string& text)
    {
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }

    /** "a" or "an", as a kind's name is spoken: "an Ogg", "an MP4", "an MXF"; FLAC is a word. */
    juce::String withArticle (const juce::String& name)
    {
        // F, H, L, M and the others in the second list are spoken with a vowel first when spelled
        // out. A capital after one marks a spelled-out name: "MXF" gets "an", while "Matroska" has
        // a small second letter and gets "a".
        const auto an = juce::String ("AEIOU").containsChar (name[0])
                        || (juce::String ("FHLMNRSX").containsChar (name[0])
                            && juce::CharacterFunctions::isUpperCase (name[1]) && ! name.startsWith ("FLAC"));
        return (an ? "an " : "a ") + name;
    }

    // A fractional rate gets two decimals, so 22050.5 reads "22050.50" and is not mistaken for the
    // whole rate next to it.
    juce::String rateText (double rate)
    {
        return juce::String (rate, rate == std::floor (rate) ? 0 : 2);
    }

    /** The refusal of a stream that decodes to no sound at all. */
    juce::String nothingDecoded (const MediaReader& reader)
    {
        const auto& why = reader.endNote();
        return "holds no sound: its " + juce::String (reader.info().codec) + " audio decodes to nothing"
               + (why.empty() ? juce::String() : " (" + juce::String::fromUTF8 (why.c_str()) + ")");
    }

    // Puts the note from opening and the one from the end of decoding together: equal notes are
    // said once, an empty one adds no separator, and two different ones become "first; second".
    juce::String joined (const std::string& first, const std::string& second)
    {
        if (first.empty() || first == second)
            return fromUtf8 (second);

        return fromUtf8 (second.empty() ? first : first + "; " + second);
    }
} // namespace

// The base class gets no input stream, since MediaReader does the reading. `frames` has to be the
// counted length, as JUCE takes lengthInSamples for the end of the file.
MediaFileReader::MediaFileReader (std::unique_ptr<MediaReader> mediaReader, juce::int64 frames)
    : juce::AudioFormatReader (nullptr, "media"), reader (std::move (mediaReader))
{
    const auto& info = reader->info();
    sampleRate = info.sampleRate;
    numChannels = static_cast<unsigned int> (info.channels);
    bitsPerSample = 32;
    // Tells JUCE that the int pointers it passes to readSamples really point at 32-bit floats,
    // which is what makes the casts there right.
    usesFloatingPointData = true;
    lengthInSamples = frames;

    scratch.resize (static_cast<size_t> (skipBlockFrames) * numChannels);

    // The planes point into scratch, one after another: for stereo it holds 8192 floats and the
    // second plane starts at 4096. Resizing scratch later would leave them dangling.
    for (unsigned int c = 0; c < numChannels; ++c)
        planes.push_back (scratch.data() + c * static_cast<size_t> (skipBlockFrames));
}

juce::String MediaFileReader::failure() const
{
    return fromUtf8 (reader->error());
}

// The callers treat a negative result as a failure and a count below the one asked for as the end
// of the stream.
juce::int64 MediaFileReader::readInto (float* const* destination, juce::int64 frames)
{
    return reader->read (destination, static_cast<int> (frames));
}

// Decoding runs forwards, so a later position is reached by decoding and dropping what lies
// between, and an earlier one by starting over. From frame 10000 back to 2000 means a rewind and
// 2000 dropped frames; small backward steps late in a long file are therefore costly.
bool MediaFileReader::moveTo (juce::int64 frame)
{
    if (frame < reader->position() && ! reader->rewind())
        return false;

    while (reader->position() < frame)
    {
        // The last block is cut to what is left, so that the reader stops exactly at `frame`:
        // 10000 frames are skipped as 4096, 4096 and 1808.
        const auto wanted = std::min<juce::int64> (skipBlockFrames, frame - reader->position());
        const auto got = readInto (planes.data(), wanted);

        if (got < 0)
            return false;

        if (got < wanted)
            break; // the end: what follows reads as silence
    }

    return true;
}

bool MediaFileReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                   juce::int64 startSampleInFile, int numSamples)
{
    if (! moveTo (startSampleInFile))
        return false;

    // Straight into the destination where it has a plane for every channel; else through the
    // scratch planes, a block at a time.
    const auto channels = static_cast<int> (numChannels);
    // A null destination is a channel the caller does not want, but the decoder still needs
    // somewhere to put it, so a single null sends the whole read through scratch.
    auto direct = numDestChannels >= channels;

    for (auto c = 0; c < channels && direct; ++c)
        direct = destChannels[c] != nullptr;

    for (auto done = 0; done < numSamples;)
    {
        // A direct read may ask for everything at once; through scratch it is held to the planes'
        // size of 4096 frames.
        const auto wanted = direct ? numSamples - done : std::min (skipBlockFrames, numSamples - done);
        float* targets[8] {};

        for (auto c = 0; c < channels; ++c)
            targets[c] = direct ? reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer + done
                                : planes[static_cast<size_t> (c)];

        const auto got = static_cast<int> (readInto (targets, wanted));

        if (got < 0)
            return false;

        // Copies just the channels asked for. `done` counts the frames already delivered, so each
        // block lands behind the one before it.
        for (auto c = 0; c < numDestChannels && ! direct; ++c)
            if (destChannels[c] != nullptr)
                std::memcpy (reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer + done,
                             planes[static_cast<size_t> (c)], static_cast<size_t> (got) * sizeof (float));

        // Past the end (which the counted length should never ask for): silence.
        if (got < wanted)
        {
            for (auto c = 0; c < numDestChannels; ++c)
                if (destChannels[c] != nullptr)
                    std::fill_n (reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer + done
                                     + got,
                                 numSamples - done - got, 0.0f);

            break;
        }

        done += got;
    }

    return true;
}

namespace MediaInput
{
    // Shared by check and by opening a file, so that both refuse the same rates and channel
    // counts. A limit changed for one of them alone would let a checked file fail later in its
    // job.
    MediaReader::Options readerOptions (int streamIndex)
    {
        MediaReader::Options options;
        options.streamIndex = streamIndex;
        options.limits.lowestSampleRate = lowestSampleRate;
        options.limits.highestSampleRate = highestSampleRate;
        options.limits.mostChannels = mostChannels;
        return options;
    }

    juce::String refusalText (const juce::File& file, const MediaRefusal& refusal, const std::string& error)
    {
        return refusalText (file, InputCheck::identify (file), refusal, error);
    }

    // The texts begin with a verb, to be read after the file's name. `kind` is passed in because
    // sound held in memory has no file to identify; `file` still goes into the suggested
    // conversion command.
    juce::String refusalText (const juce::File& file, const InputCheck::Kind& kind,
                              const MediaRefusal& refusal, const std::string& error)
    {
        using Kind = MediaRefusal::Kind;
        const auto convert = "; convert it first, for example: " + AudioFileFormats::conversionCommand (file);

        switch (refusal.kind)
        {
            case Kind::channels:
                return "has " + juce::String (static_cast<int> (refusal.value))
                       + " channels; only mono and stereo files can be de-essed";

            case Kind::sampleRate:
                return "has a sample rate of " + rateText (refusal.value) + " Hz; the processor works at "
                       + rateText (lowestSampleRate) + " to " + rateText (highestSampleRate) + " Hz";

            case Kind::notMedia:
            {
                // FFmpeg tells no container in it: not audio at all, a damaged file that starts as
                // one FFmpeg reads, or one of a kind FFmpeg's full build may convert.
                if (! kind.isMedia())
                    return "is not an audio file (vashorn-render reads "
                           + AudioFileFormats::readableFormatsText() + ")";

                if (kind.readable)
                    return "cannot read it: it starts as " + withArticle (kind.name)
                           + " file, but FFmpeg finds it damaged or cut short";

                return "is " + withArticle (kind.name) + " file, which vashorn-render does not read"
                       + convert;
            }

            case Kind::undecodable:
            {
                if (refusal.codec.empty() || refusal.codec == "none")
                    return "cannot read it: its audio is in an encoding FFmpeg does not know";

                // The name found from the file's first bytes is preferred; the container FFmpeg
                // reported stands in when those bytes tell nothing.
                const auto container =
                    kind.isMedia() ? kind.name : AudioFileFormats::containerName (refusal.container, {}, {});
                return "cannot read it: " + withArticle (container)
                       + " file in an encoding vashorn-render does not read (" + fromUtf8 (refusal.codec)
                       + ")" + convert;
            }

            // These kinds have no wording of their own and use the reader's error text. They are
            // listed instead of caught by a default, so a compiler can warn when a new kind is
            // added.
            case Kind::none:
            case Kind::unreadable:
            case Kind::damaged:
            case Kind::noAudio:
            case Kind::other:
                break;
        }

        return fromUtf8 (error);
    }

    // Each way out gives either a reader or a problem text, never both; the note comes with a
    // reader.
    Opened open (const MediaSource& source, const MediaReader::Options& options, const juce::File& named)
    {
        std::string error;
        MediaRefusal refusal;
        auto reader = MediaReader::open (source, error, options, refusal);

        if (reader == nullptr)
        {
            // What its first bytes say, where the words need it.
            const auto kind = source.data != nullptr
                                  ? InputCheck::identify (source.data, std::min<size_t> (source.size, 64))
                                  : InputCheck::identify (named);
            return { nullptr, refusalText (named, kind, refusal, error), {} };
        }

        // Learning and the render need the length first: it is the frames the file holds.
        const auto frames = reader->countFrames();

        // A stream can open well and still fail while it is being counted; the reader then holds
        // the reason.
        if (! frames.has_value())
            return { nullptr, fromUtf8 (reader->error()), {} };

        if (*frames == 0)
            return { nullptr, nothingDecoded (*reader), {} };

        // Taken before the next line moves the reader away, and after countFrames, so that the end
        // note can tell how decoding ended.
        const auto note = joined (reader->info().note, reader->endNote());
        return { std::make_unique<MediaFileReader> (std::move (reader), *frames), {}, note };
    }

    Opened open (const juce::File& file, int streamIndex)
    {
        return open (MediaSource::file (file.getFullPathName().toStdString()), readerOptions (streamIndex),
                     file);
    }

    // Opens and closes the file without counting its frames, which keeps checking a long batch
    // quick. Damage beyond the first frame is therefore found later, in open or while reading.
    Checked check (const juce::File& file, int streamIndex)
    {
        std::string error;
        MediaRefusal refusal;
        const auto reader = MediaReader::open (MediaSource::file (file.getFullPathName().toStdString()),
                                               error, readerOptions (streamIndex), refusal);

        if (reader == nullptr)
            return { refusalText (file, refusal, error), {} };

        // Its first frame is decoded already: a stream that gives none holds nothing to de-ess.
        float sample[mostChannels] {};
        // One plane of a single frame for each of two channels. Were mostChannels raised, the
        // further planes would be null until they are listed here.
        float* planes[mostChannels] { &sample[0], &sample[1] };
        const auto got = reader->read (planes, 1);

        // Failure is told apart from emptiness: below 0 the reader's error is passed on, while 0
        // is a stream that decodes to nothing.
        if (got < 0)
            return { fromUtf8 (reader->error()), {} };

        if (got == 0)
            return { nothingDecoded (*reader), {} };

        return { {}, reader->info() };
    }
} // namespace MediaInput
