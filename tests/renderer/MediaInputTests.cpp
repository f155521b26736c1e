// The renderer opens its inputs through the media library and believes nothing a file says that the
// file does not bear out: the fuzzers' seeds (every format, as real encoders write them) and the
// malformed files the framework's readers once believed, replayed in every build; the refusals in
// the renderer's own words.

#include "MediaInput.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    const juce::File corpus { VASHORN_MEDIA_CORPUS_DIR };

    MediaInput::Opened openBytes (const juce::MemoryBlock& bytes, const juce::String& name)
    {
        return MediaInput::open (MediaSource::memory (bytes.getData(), bytes.getSize()),
                                 MediaInput::readerOptions (-1), juce::File ("/" + name));
    }

    juce::MemoryBlock bytesOf (const juce::String& name)
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (corpus.getChildFile (name).loadFileAsData (bytes)) << name;
        return bytes;
    }

    /** A WAV of 200 frames of 16-bit mono whose format chunk names `formatTag`. */
    juce::MemoryBlock waveWithFormatTag (int formatTag, int bitsPerSample)
    {
        constexpr int audioBytes = 400;
        juce::MemoryOutputStream out;
        out << "RIFF";
        out.writeInt (4 + 8 + 16 + 8 + audioBytes);
        out << "WAVEfmt ";
        out.writeInt (16);
        out.writeShort (static_cast<short> (formatTag));
        out.writeShort (1);
        out.writeInt (48000);
        out.writeInt (96000);
        out.writeShort (2);
        out.writeShort (static_cast<short> (bitsPerSample));
        out << "data";
        out.writeInt (audioBytes);

        for (auto i = 0; i < audioBytes / 2; ++i)
            out.writeShort (static_cast<short> (3000.0 * std::sin (i / 5.0)));

        return out.getMemoryBlock();
    }

    /** Every frame of a reader, channel after channel, read from `start` in blocks of `block`. */
    std::vector<float> readFrom (MediaFileReader& reader, juce::int64 start, int block)
    {
        const auto channels = static_cast<int> (reader.numChannels);
        std::vector<float> samples;
        juce::AudioBuffer<float> buffer (channels, block);

        for (auto position = start; position < reader.lengthInSamples; position += block)
        {
            const auto count =
                static_cast<int> (std::min<juce::int64> (block, reader.lengthInSamples - position));
            EXPECT_TRUE (reader.read (buffer.getArrayOfWritePointers(), channels, position, count));

            for (auto i = 0; i < count; ++i)
                for (auto c = 0; c < channels; ++c)
                    samples.push_back (buffer.getSample (c, i));
        }

        return samples;
    }
} // namespace

// Each malformed file the renderer's readers once believed: refused with its reason, or opened with
// only the audio it holds, saying so.
TEST (MediaInput, BelievesNoSizeOrCountTheFileDoesNotBearOut)
{
    struct MalformedCase
    {
        const char* file;
        const char* error; // empty when it opens
        const char* note;
        juce::int64 frames;
    };

    const MalformedCase cases[] = {
        { "malformed-data-claims-4GB.wav", "", "the file claims 12.4 h of audio but holds 0.00 s", 200 },
        { "malformed-format-claims-2GB.wav",
          "cannot read it: it starts as a WAV file, but FFmpeg finds it damaged or cut short", "", 0 },
        { "malformed-65535-channels.wav", "has 65535 channels; only mono and stereo files can be de-essed",
          "", 0 },
        { "malformed-rate-1Hz.wav", "has a sample rate of 1 Hz; the processor works at 8000 to 384000 Hz", "",
          0 },
        { "regression-wav-second-data-chunk-claims-1GB.wav", "",
          "the file claims 1.1 h of audio but holds 0.00 s", 44 },
        { "regression-wav-two-format-chunks-18770-channels.wav",
          "has 18770 channels; only mono and stereo files can be de-essed", "", 0 },
        { "regression-wav-15-byte-format-chunk-data-claims-2-hours.wav", "",
          "the file claims 2.0 h of audio but holds 0.00 s", 32 },
        { "regression-wav-block-align-0-data-claims-1GB.wav", "",
          "the file claims 1.5 h of audio but holds 0.00 s", 28 },
        { "regression-aiff-comments-claim-64001-entries.aiff", "",
          "it claims 0.10 s of audio, more than its 8667 bytes can hold", 4289 },
        { "regression-aiff-10-byte-common-chunk-claims-100-minutes.aiff",
          "cannot read it: it starts as an AIFF file, but FFmpeg finds it damaged or cut short", "", 0 },
        { "regression-flac-second-streaminfo-hides-11-hours.flac",
          "cannot read it: it starts as a FLAC file, but FFmpeg finds it damaged or cut short", "", 0 },
        { "regression-flac-marker-inside-an-ogg-header.ogg", "cannot read it: it is damaged or cut short", "",
          0 },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.file);
        const auto opened = MediaInput::open (corpus.getChildFile (testCase.file), -1);
        EXPECT_TRUE (opened.error.startsWith (testCase.error)) << opened.error;
        EXPECT_EQ (opened.reader != nullptr, juce::String (testCase.error).isEmpty()) << opened.error;

        if (opened.reader != nullptr)
        {
            EXPECT_EQ (opened.reader->lengthInSamples, testCase.frames);
            EXPECT_TRUE (opened.note.startsWith (testCase.note)) << opened.note;
        }

        // The check before anything is made says the same.
        EXPECT_EQ (MediaInput::check (corpus.getChildFile (testCase.file), -1).problem, opened.error);
    }
}

// What FFmpeg cannot read is said in the renderer's words: not audio at all, or audio it might convert
// with the command that does; a stream asked for that is not audio, with the audio streams there are.
TEST (MediaInput, SaysWhyAFileCannotBeReadAndWhatToDo)
{
    juce::MemoryBlock mxf;
    const juce::uint8 mxfKey[] = { 0x06, 0x0e, 0x2b, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0d, 0x01, 0x02, 0x01 };
    mxf.append (mxfKey, sizeof (mxfKey));
    mxf.ensureSize (256, true);

    const juce::String text ("a shopping list, not a sound");
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* refusal;
    } cases[] = {
        { "notes.wav", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()),
          "is not an audio file (vashorn-render reads the audio of the files FFmpeg reads: WAV, AIFF, FLAC" },
        { "take.mxf", mxf,
          "is an MXF file, which vashorn-render does not read; convert it first, for example: ffmpeg -i "
          "'take.mxf' 'take.flac'" },
        { "creative.wav", waveWithFormatTag (0x0200, 4),
          "cannot read it: a WAV file in an encoding vashorn-render does not read (adpcm_ct); convert it "
          "first, "
          "for example: ffmpeg -i 'creative.wav' 'creative.flac'" },
        { "unknown.wav", waveWithFormatTag (0x1234, 16),
          "cannot read it: its audio is in an encoding FFmpeg does not know" },
        { "mp3-frames.wav", waveWithFormatTag (0x0055, 16),
          "holds no sound: its mp3 audio decodes to nothing" },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        const auto opened = openBytes (testCase.bytes, testCase.name);
        EXPECT_EQ (opened.reader, nullptr);
        EXPECT_TRUE (opened.error.startsWith (testCase.refusal)) << opened.error;
    }

    const auto video = corpus.getChildFile ("seed-video.mp4");
    EXPECT_EQ (MediaInput::check (video, 0).problem,
               "its stream 0 is video (h264), not audio: its audio stream is 1");
    EXPECT_EQ (MediaInput::check (video, 7).problem, "has no stream 7 (its audio stream is 1)");
    EXPECT_EQ (MediaInput::check (video, 1).problem, "");
}

// Every seed, as an encoder wrote it, opens as what it is, as long as the twentieth of a second it
// holds (a codec of whole blocks a block more at most), and reads to its end with the speech in it.
TEST (MediaInput, OpensWhatRealEncodersWrite)
{
    const auto seeds = corpus.findChildFiles (juce::File::findFiles, false, "seed*");
    ASSERT_GE (seeds.size(), 25);

    for (const auto& seed : seeds)
    {
        SCOPED_TRACE (seed.getFileName().toStdString());
        const auto opened = MediaInput::open (seed, -1);
        ASSERT_NE (opened.reader, nullptr) << opened.error;
        EXPECT_TRUE (opened.note.isEmpty()) << opened.note;

        auto& reader = *opened.reader;
        EXPECT_GE (static_cast<double> (reader.lengthInSamples), 0.045 * reader.sampleRate);
        EXPECT_LE (static_cast<double> (reader.lengthInSamples), 0.05 * reader.sampleRate + 2048);

        juce::AudioBuffer<float> all (static_cast<int> (reader.numChannels),
                                      static_cast<int> (reader.lengthInSamples));
        EXPECT_TRUE (
            reader.read (all.getArrayOfWritePointers(), all.getNumChannels(), 0, all.getNumSamples()));
        EXPECT_GT (all.getMagnitude (0, all.getNumSamples()), 0.03f) << "it holds the speech";
    }
}

// Learning reads a file several times, the render once more: from any position, a read gives what a
// read from the start gave there, bit for bit, in every codec (the file is opened afresh, not sought
// in), in whatever blocks it is read.
TEST (MediaInput, ReadsTheSameSamplesOnEveryPass)
{
    for (const auto* name : { "seed-cover.mp3", "seed.ogg", "seed.opus", "seed.aac", "seed-cover.m4a",
                              "seed.wma", "seed-cover.flac", "seed-24bit-stereo.wav", "seed-video.webm" })
    {
        SCOPED_TRACE (name);
        const auto opened = MediaInput::open (corpus.getChildFile (name), -1);
        ASSERT_NE (opened.reader, nullptr) << opened.error;
        auto& reader = *opened.reader;
        const auto channels = static_cast<size_t> (reader.numChannels);
        const auto whole = readFrom (reader, 0, 512);
        ASSERT_EQ (whole.size(), static_cast<size_t> (reader.lengthInSamples) * channels);

        for (const auto start :
             { reader.lengthInSamples / 2, juce::int64 (1), juce::int64 (0), reader.lengthInSamples - 1 })
        {
            SCOPED_TRACE (start);
            const auto part = readFrom (reader, start, 100);
            ASSERT_EQ (part.size(), whole.size() - static_cast<size_t> (start) * channels);
            EXPECT_EQ (std::memcmp (part.data(), whole.data() + static_cast<size_t> (start) * channels,
                                    part.size() * sizeof (float)),
                       0);
        }
    }
}

// A WAV's XML chunks (iXML, axml), which the framework's XML parser once read past the end of, are
// no concern of the reader's: whatever they hold, the file opens with all its audio.
TEST (MediaInput, ReadsAWaveWhateverItsXmlChunksHold)
{
    const auto wav = bytesOf ("seed-16bit.wav");
    const auto seed = openBytes (wav, "seed.wav");
    ASSERT_NE (seed.reader, nullptr) << seed.error;
    const auto expected = readFrom (*seed.reader, 0, 512);

    for (const auto* xml :
         { "<BWFXML><NOTE>Caf\xe9</NOTE></BWFXML>\n", "<d>O!M&#d>O!M&#XADd>OD", "<x>\xf1\xa2" })
    {
        SCOPED_TRACE (xml);
        auto withXml = wav;
        const auto length = static_cast<juce::uint32> (std::strlen (xml));
        const juce::uint8 size[] = { static_cast<juce::uint8> (length), 0, 0, 0 };
        withXml.append ("iXML", 4);
        withXml.append (size, sizeof (size));
        withXml.append (xml, length);

        if (length % 2 != 0)
            withXml.append ("", 1); // the pad byte

        const auto opened = openBytes (withXml, "seed.wav");
        ASSERT_NE (opened.reader, nullptr) << opened.error;
        EXPECT_EQ (readFrom (*opened.reader, 0, 512), expected);
    }
}

// The inputs the fuzzers found faults with (regression-*): each opens or is refused, and what opens
// reads to its end, from the start and from its middle. The sanitizer builds check every access.
TEST (MediaInput, SurvivesTheInputsTheFuzzersFound)
{
    const auto regressions = corpus.findChildFiles (juce::File::findFiles, false, "regression-*");
    ASSERT_FALSE (regressions.isEmpty());

    for (const auto& regression : regressions)
    {
        SCOPED_TRACE (regression.getFileName().toStdString());
        const auto opened = MediaInput::open (regression, -1);

        if (opened.reader == nullptr)
        {
            EXPECT_TRUE (opened.error.isNotEmpty());
            continue;
        }

        const auto whole = readFrom (*opened.reader, 0, 512);
        const auto middle = opened.reader->lengthInSamples / 2;
        EXPECT_EQ (readFrom (*opened.reader, middle, 512).size(),
                   whole.size() - static_cast<size_t> (middle) * opened.reader->numChannels);
    }
}
