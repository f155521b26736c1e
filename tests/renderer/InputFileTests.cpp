// Opening an input believes nothing the file says that the file itself does not bear out: the
// fuzzer's seed corpus and its malformed files, replayed in every build.

#include "InputFile.h"
#include "renderer/RendererFormats.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    const juce::File corpus { VASHORN_INPUT_CORPUS_DIR };

    /** Opens a file's bytes held in memory, as the renderer opens a file. */
    InputFile::Opened openBytes (const juce::MemoryBlock& bytes)
    {
        return InputFile::open ([&bytes] { return std::make_unique<juce::MemoryInputStream> (bytes, false); },
                                static_cast<juce::int64> (bytes.getSize()), rendererFormats());
    }
} // namespace

// Each malformed file the renderer once believed: refused with its reason, or opened with only
// the audio it holds, saying so.
TEST (InputFile, BelievesNoSizeOrCountTheFileDoesNotBearOut)
{
    struct MalformedCase
    {
        const char* file;
        const char* error; // empty when it opens
        const char* note;
        juce::int64 frames;
    };

    const MalformedCase cases[] = {
        { "malformed-data-claims-4GB.wav", "", "the file claims 44739.24 s of audio but holds 0.00 s", 200 },
        { "malformed-format-claims-2GB.wav", "its \"fmt \" chunk claims 2147483648 bytes, more than the 424",
          "", 0 },
        { "malformed-65535-channels.wav", "has 65535 channels; only mono and stereo files can be de-essed",
          "", 0 },
        { "malformed-rate-1Hz.wav", "has a sample rate of 1 Hz; the processor works at 8000 to 384000 Hz", "",
          0 },
        { "regression-wav-second-data-chunk-claims-1GB.wav", "holds more than one data chunk", "", 0 },
        { "regression-wav-cue-chunk-after-audio-claims-71MB.wav",
          "its \"cue \" chunk claims 71747329 bytes, more than the 90 the file holds there", "", 0 },
        { "regression-wav-two-format-chunks-18770-channels.wav", "holds more than one \"fmt \" chunk", "",
          0 },
        { "regression-flac-second-streaminfo-hides-11-hours.flac", "holds more than one STREAMINFO block", "",
          0 },
        { "regression-flac-no-last-metadata-block-claims-11-hours.flac",
          "holds more than one STREAMINFO block", "", 0 },
        { "regression-wav-15-byte-format-chunk-data-claims-2-hours.wav", "",
          "the file claims 7165.37 s of audio but holds 0.00 s", 32 },
        { "regression-wav-block-align-0-data-claims-1GB.wav", "",
          "the file claims 5342.99 s of audio but holds", 28 },
        { "regression-aiff-comments-claim-64001-entries.aiff",
          "its \"COMT\" chunk claims 64001 entries, more than its 25 bytes can hold", "", 0 },
        { "regression-aiff-no-sound-chunk-claims-9-hours.aiff", "",
          "the file claims 34253.58 s of audio but holds 0.00 s", 0 },
        { "regression-aiff-second-common-chunk-0-bit.aiff",
          "has 0-bit samples; WAV and AIFF files of 8, 16, 24 or 32 bits can be read", "", 0 },
        { "regression-aiff-10-byte-common-chunk-claims-100-minutes.aiff", "its \"COMM\" chunk is cut short",
          "", 0 },
        { "regression-aiff-32784-bit-samples.aiff",
          "has 32784-bit samples; WAV and AIFF files of 8, 16, 24 or 32 bits can be read", "", 0 },
        { "regression-aiff-1-byte-comments-claim-32512-entries.aiff",
          "its \"COMT\" chunk claims 32512 entries, more than its 1 bytes can hold", "", 0 },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.file);
        const auto opened = InputFile::open (corpus.getChildFile (testCase.file), rendererFormats());
        EXPECT_TRUE (opened.error.startsWith (testCase.error)) << opened.error;
        EXPECT_EQ (opened.reader != nullptr, juce::String (testCase.error).isEmpty());

        if (opened.reader != nullptr)
        {
            EXPECT_EQ (opened.reader->lengthInSamples, testCase.frames);
            EXPECT_TRUE (opened.note.startsWith (testCase.note)) << opened.note;
        }
    }
}

// Every seed, as an encoder wrote it, opens as what it is, as long as the tenth of a second it
// holds (a tagged MP3's encoder delay and padding left out), and reads to its end.
TEST (InputFile, OpensWhatRealEncodersWrite)
{
    const auto seeds = corpus.findChildFiles (juce::File::findFiles, false, "seed*");
    ASSERT_GE (seeds.size(), 8);

    for (const auto& seed : seeds)
    {
        SCOPED_TRACE (seed.getFileName().toStdString());
        const auto opened = InputFile::open (seed, rendererFormats());
        ASSERT_NE (opened.reader, nullptr) << opened.error;
        EXPECT_TRUE (opened.note.isEmpty()) << opened.note;

        auto& reader = *opened.reader;
        const auto clipLength = reader.sampleRate * 0.1;

        if (seed.getFileName().contains ("untagged"))
        {
            // No encoder tag tells the delay and padding: every whole frame of 1152 counts.
            EXPECT_EQ (reader.lengthInSamples % 1152, 0);
            EXPECT_GE (static_cast<double> (reader.lengthInSamples), clipLength);
        }
        else
        {
            EXPECT_NEAR (static_cast<double> (reader.lengthInSamples), clipLength, 1.0);
        }

        juce::AudioBuffer<float> all (static_cast<int> (reader.numChannels),
                                      static_cast<int> (reader.lengthInSamples));
        EXPECT_TRUE (
            reader.read (all.getArrayOfWritePointers(), all.getNumChannels(), 0, all.getNumSamples()));
        EXPECT_GT (all.getMagnitude (0, all.getNumSamples()), 0.1f) << "it holds the speech";
    }
}

// libFLAC finds a stream marker anywhere in a file; only a file that starts as FLAC, with or
// without a tagger's ID3v2 tag in front, is read as one, and its claims are checked either way.
TEST (InputFile, ReadsAsFlacOnlyWhatStartsAsFlac)
{
    const auto markerInside = InputFile::open (
        corpus.getChildFile ("regression-flac-marker-inside-an-ogg-header.ogg"), rendererFormats());
    EXPECT_EQ (markerInside.reader, nullptr) << "opened as " << markerInside.reader->getFormatName();

    juce::MemoryBlock flac;
    ASSERT_TRUE (corpus.getChildFile ("seed-24bit.flac").loadFileAsData (flac));
    const auto plain = InputFile::open (corpus.getChildFile ("seed-24bit.flac"), rendererFormats());
    ASSERT_NE (plain.reader, nullptr) << plain.error;

    // A 10-byte ID3v2.4 header whose syncsafe size says 20 bytes of (empty) frames follow.
    const juce::uint8 id3Header[] = { 'I', 'D', '3', 4, 0, 0, 0, 0, 0, 20 };

    for (const auto claimsHours : { false, true })
    {
        SCOPED_TRACE (claimsHours ? "STREAMINFO claims hours" : "as written");
        juce::MemoryBlock tagged (id3Header, sizeof (id3Header));
        tagged.ensureSize (tagged.getSize() + 20, true);
        tagged.append (flac.getData(), flac.getSize());

        // STREAMINFO's total samples: the low 32 bits sit 18 bytes after "fLaC".
        if (claimsHours)
            for (auto i = 0; i < 4; ++i)
                tagged[30 + 4 + 18 + i] = static_cast<char> (i == 0 ? 0x7f : 0xff);

        const auto opened = openBytes (tagged);

        if (claimsHours)
        {
            EXPECT_EQ (opened.reader, nullptr);
            EXPECT_TRUE (opened.error.contains ("more than its")) << opened.error;
        }
        else
        {
            ASSERT_NE (opened.reader, nullptr) << opened.error;
            EXPECT_EQ (opened.reader->getFormatName(), plain.reader->getFormatName());
            EXPECT_EQ (opened.reader->lengthInSamples, plain.reader->lengthInSamples);
        }
    }
}

// After a WAV's audio, a chunk cut short is passed over, as the reader passes it over, unless it
// is metadata the reader takes in at the size it claims (an XML chunk it never sees).
TEST (InputFile, PassesOverOnlyWhatTheReaderPassesOverAfterTheAudio)
{
    juce::MemoryBlock wav;
    ASSERT_TRUE (corpus.getChildFile ("seed-16bit-mono.wav").loadFileAsData (wav));
    const auto seed = InputFile::open (corpus.getChildFile ("seed-16bit-mono.wav"), rendererFormats());
    ASSERT_NE (seed.reader, nullptr) << seed.error;

    for (const auto* id : { "junk", "iXML", "LIST" })
    {
        SCOPED_TRACE (id);
        auto withTail = wav;
        const juce::uint8 claimsAKilobyte[] = { 0xe8, 0x03, 0, 0, 'x', 'y' };
        withTail.append (id, 4);
        withTail.append (claimsAKilobyte, sizeof (claimsAKilobyte));

        const auto opened = openBytes (withTail);

        if (juce::String (id) != "LIST")
        {
            ASSERT_NE (opened.reader, nullptr) << opened.error;
            EXPECT_EQ (opened.reader->lengthInSamples, seed.reader->lengthInSamples);
            EXPECT_TRUE (opened.note.isEmpty()) << opened.note;
        }
        else
        {
            EXPECT_EQ (opened.reader, nullptr);
            EXPECT_TRUE (opened.error.contains ("\"LIST\" chunk claims 1000 bytes")) << opened.error;
        }
    }
}

// A STREAMINFO followed by metadata blocks to the end of the file (padding here, no last-block
// flag anywhere): what it claims is held against the little that is left.
TEST (InputFile, HoldsAFlacsClaimAgainstTheFileWhereItsMetadataNeverEnds)
{
    juce::MemoryBlock flac;
    ASSERT_TRUE (corpus.getChildFile ("regression-flac-no-last-metadata-block-claims-11-hours.flac")
                     .loadFileAsData (flac));

    for (const auto header : { 42, 46, 50, 54 })
        flac[static_cast<size_t> (header)] = 1; // padding, not the last block

    const auto opened = openBytes (flac);
    EXPECT_EQ (opened.reader, nullptr);
    EXPECT_EQ (opened.error, "claims 1879048192 samples, more than its 2 bytes of audio can hold");
}

// The inputs the fuzzer found faults with (regression-*): each opens or is refused, and what opens
// reads to its end, from the start and from its middle. The sanitizer builds check every access.
TEST (InputFile, SurvivesTheInputsTheFuzzerFound)
{
    const auto regressions = corpus.findChildFiles (juce::File::findFiles, false, "regression-*");
    ASSERT_FALSE (regressions.isEmpty());

    for (const auto& regression : regressions)
    {
        SCOPED_TRACE (regression.getFileName().toStdString());
        const auto opened = InputFile::open (regression, rendererFormats());

        if (opened.reader == nullptr)
            continue;

        auto& reader = *opened.reader;
        const auto length = static_cast<int> (std::min<juce::int64> (reader.lengthInSamples, 1 << 20));
        juce::AudioBuffer<float> all (static_cast<int> (reader.numChannels), std::max (length, 1));
        reader.read (all.getArrayOfWritePointers(), all.getNumChannels(), 0, length);
        reader.read (all.getArrayOfWritePointers(), all.getNumChannels(), length / 2, length - length / 2);
    }
}

// An MP3 read from any position gives the samples a read from the start gives there, to within
// the decoder's float rounding (its synthesis filter restarts at another point of its ring buffer):
// the renderer reads its inputs more than once. A sample's shift would differ by far more.
TEST (InputFile, SeeksInAnMp3ToTheSample)
{
    const auto opened = InputFile::open (corpus.getChildFile ("seed.mp3"), rendererFormats());
    ASSERT_NE (opened.reader, nullptr) << opened.error;
    auto& reader = *opened.reader;
    const auto length = static_cast<int> (reader.lengthInSamples);
    const auto channels = static_cast<int> (reader.numChannels);

    juce::AudioBuffer<float> whole (channels, length);
    ASSERT_TRUE (reader.read (whole.getArrayOfWritePointers(), channels, 0, length));

    for (const auto start : { 1500, 1, 2305, 0, length - 1 })
    {
        SCOPED_TRACE (start);
        juce::AudioBuffer<float> part (channels, length - start);
        ASSERT_TRUE (reader.read (part.getArrayOfWritePointers(), channels, start, length - start));

        for (int c = 0; c < channels; ++c)
        {
            auto largestDifference = 0.0f;

            for (int i = 0; i < length - start; ++i)
                largestDifference = std::max (
                    largestDifference, std::abs (part.getSample (c, i) - whole.getSample (c, start + i)));

            EXPECT_LT (largestDifference, 1.0e-5f); // -100 dBFS
        }
    }
}

// The framework's XML parser reads past the end of some malformed text, so a WAV's iXML and axml
// chunks are hidden from the reader: whatever they hold, the file opens with all its audio.
TEST (InputFile, HidesXmlChunksFromTheReader)
{
    juce::MemoryBlock wav;
    ASSERT_TRUE (corpus.getChildFile ("seed-16bit-mono.wav").loadFileAsData (wav));
    const auto seed = InputFile::open (corpus.getChildFile ("seed-16bit-mono.wav"), rendererFormats());
    ASSERT_NE (seed.reader, nullptr) << seed.error;

    struct XmlCase
    {
        const char* id;
        const char* text;
    };

    const XmlCase cases[] = {
        { "iXML", "<BWFXML><NOTE>Caf\xc3\xa9</NOTE></BWFXML>" },
        { "iXML", "<BWFXML><NOTE>Caf\xe9</NOTE></BWFXML>\n" }, // Latin-1
        { "iXML", "<d>O!M&#d>O!M&#XADd>OD" },                  // an entity cut off by the end
        { "axml", "<x>\xf1\xa2" },                             // a character cut off by the end
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.id);
        auto withXml = wav;
        const auto length = static_cast<juce::uint32> (std::strlen (testCase.text));
        const juce::uint8 size[] = { static_cast<juce::uint8> (length), 0, 0, 0 };
        withXml.append (testCase.id, 4);
        withXml.append (size, sizeof (size));
        withXml.append (testCase.text, length);

        if (length % 2 != 0)
            withXml.append ("", 1); // the pad byte

        const auto opened = openBytes (withXml);

        ASSERT_NE (opened.reader, nullptr) << opened.error;
        EXPECT_EQ (opened.reader->lengthInSamples, seed.reader->lengthInSamples);

        juce::AudioBuffer<float> fromSeed (1, 64), fromFile (1, 64);
        seed.reader->read (&fromSeed, 0, 64, 0, true, false);
        opened.reader->read (&fromFile, 0, 64, 0, true, false);
        EXPECT_EQ (
            std::memcmp (fromSeed.getReadPointer (0), fromFile.getReadPointer (0), 64 * sizeof (float)), 0);
    }
}
