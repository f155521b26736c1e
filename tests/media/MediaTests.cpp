// The media library (tools/media) on real files made by ffmpeg and sox (make_fixtures.sh): each
// format read with exactly the frames it holds (or within its codec's own rule) and written back
// as it was, the files it must refuse, the budgets against hostile files, the named output formats,
// and writing's quantisation and errors; and every FFmpeg component it names there in the FFmpeg
// it is linked with.

#include "MediaComponents.h"
#include "MediaIO.h"

#include <gtest/gtest.h>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace
{
    // The fixtures' recording: 0.3 s of stereo at 44.1 kHz; at Opus's 48 kHz, the same 0.3 s.
    constexpr std::int64_t recordingFrames = 13230;
    constexpr std::int64_t recordingFramesAt48k = 14400;

    std::string fixture (const std::string& name)
    {
        return std::string (VASHORN_MEDIA_FIXTURES) + "/" + name;
    }

    std::string scratch (const std::string& name)
    {
        return std::string (VASHORN_MEDIA_SCRATCH) + "/" + name;
    }

    /** How many frames a format's decoding may give of a recording of `n`. */
    struct FrameRule
    {
        std::int64_t fewest, most; // as offsets from n
        const char* why;
    };

    constexpr FrameRule exact { 0, 0, "exact" };
    constexpr FrameRule imaBlocks { 0, 1016, "whole blocks of 1017 frames" };
    constexpr FrameRule msBlocks { 0, 1011, "whole blocks of 1012 frames" };
    constexpr FrameRule adtsPadding { 0, 2047, "the encoder's 1024 frames of delay and padding to 1024" };
    constexpr FrameRule wmaFrames { -2048, 2048, "within a WMA frame of 2048" };

    struct Format
    {
        const char* file;
        const char* codec; // FFmpeg's, as read
        int sampleRate;    // Hz, as decoded
        FrameRule rule;
        const char* muxer; // written back with
        const char* encoder;
        bool lossless; // so written back sample for sample
    };

    const Format formats[] {
        { "wav-16bit.wav", "pcm_s16le", 44100, exact, "wav", "pcm_s16le", true },
        { "wav-24bit.wav", "pcm_s24le", 44100, exact, "wav", "pcm_s24le", true },
        { "wav-float.wav", "pcm_f32le", 44100, exact, "wav", "pcm_f32le", true },
        { "wav-64bit-float.wav", "pcm_f64le", 44100, exact, "wav", "pcm_f64le", true },
        { "wav-alaw.wav", "pcm_alaw", 44100, exact, "wav", "pcm_alaw", true },
        { "wav-mulaw.wav", "pcm_mulaw", 44100, exact, "wav", "pcm_mulaw", true },
        { "wav-ima-adpcm.wav", "adpcm_ima_wav", 44100, imaBlocks, "wav", "adpcm_ima_wav", false },
        { "wav-ms-adpcm.wav", "adpcm_ms", 44100, msBlocks, "wav", "adpcm_ms", false },
        { "w64.w64", "pcm_s16le", 44100, exact, "w64", "pcm_s16le", true },
        { "aiff.aiff", "pcm_s16be", 44100, exact, "aiff", "pcm_s16be", true },
        { "aiff-c.aifc", "pcm_f32be", 44100, exact, "aiff", "pcm_f32be", true },
        { "caf.caf", "pcm_s16be", 44100, exact, "caf", "pcm_s16be", true },
        { "flac.flac", "flac", 44100, exact, "flac", "flac", true },
        { "alac.m4a", "alac", 44100, exact, "ipod", "alac", true },
        { "mp3.mp3", "mp3", 44100, exact, "mp3", "libmp3lame", false },
        { "m4a.m4a", "aac", 44100, exact, "ipod", "aac", false },
        { "aac.aac", "aac", 44100, adtsPadding, "adts", "aac", false },
        { "opus.opus", "opus", 48000, exact, "ogg", "libopus", false },
        { "opus.webm", "opus", 48000, exact, "webm", "libopus", false },
        { "vorbis.ogg", "vorbis", 44100, exact, "ogg", "libvorbis", false },
        { "wma.wma", "wmav2", 44100, wmaFrames, "asf", "wmav2", false },
        { "video.mp4", "aac", 44100, exact, "mp4", "aac", false },
        { "video.mov", "aac", 44100, exact, "mov", "aac", false },
        { "video.mkv", "opus", 48000, exact, "matroska", "libopus", false },
        { "video.webm", "opus", 48000, exact, "webm", "libopus", false },
    };

    std::unique_ptr<MediaReader> openOrFail (const std::string& path,
                                             const MediaReader::Options& options = {})
    {
        std::string error;
        auto reader = MediaReader::open (MediaSource::file (path), error, options);
        EXPECT_NE (reader, nullptr) << path << ": " << error;
        return reader;
    }

    /** Every sample of a stream, channel after channel per frame, read `blockFrames` at a time. */
    std::vector<float> readAll (MediaReader& reader, int blockFrames)
    {
        const auto channels = reader.info().channels;
        std::vector<float> block (static_cast<size_t> (blockFrames * channels)), all;
        std::vector<float*> planes;

        for (int c = 0; c < channels; ++c)
            planes.push_back (block.data() + c * blockFrames);

        for (;;)
        {
            const auto got = reader.read (planes.data(), blockFrames);
            EXPECT_GE (got, 0) << reader.error();

            for (std::int64_t i = 0; i < got; ++i)
                for (int c = 0; c < channels; ++c)
                    all.push_back (planes[static_cast<size_t> (c)][i]);

            if (got < blockFrames)
                return all;
        }
    }

    /** Reads `reader` into a writer of `plan` at `path`, as a render that changes nothing does. */
    void copyInto (MediaReader& reader, const OutputPlan& plan, const std::string& path)
    {
        std::string error;
        auto writer = MediaWriter::create (reader, plan, path, error);
        ASSERT_NE (writer, nullptr) << error;

        const auto samples = readAll (reader, 1000);
        const auto channels = reader.info().channels;
        const auto frames = static_cast<int> (samples.size()) / channels;
        std::vector<float> planar (samples.size());
        std::vector<const float*> planes;

        for (int c = 0; c < channels; ++c)
        {
            for (int i = 0; i < frames; ++i)
                planar[static_cast<size_t> (c * frames + i)] =
                    samples[static_cast<size_t> (i * channels + c)];

            planes.push_back (planar.data() + c * frames);
        }

        ASSERT_TRUE (writer->write (planes.data(), frames)) << writer->error();
        ASSERT_TRUE (writer->finish()) << writer->error();
    }

    std::int64_t framesAt (int rate)
    {
        return rate == 48000 ? recordingFramesAt48k : recordingFrames;
    }

    void expectWithinRule (std::int64_t frames, std::int64_t n, const FrameRule& rule,
                           const std::string& what)
    {
        EXPECT_GE (frames, n + rule.fewest) << what << " (" << rule.why << ")";
        EXPECT_LE (frames, n + rule.most) << what << " (" << rule.why << ")";
    }

    class EachFormat : public testing::TestWithParam<Format>
    {
    };

    // A case is named by its file in a failure's message.
    void PrintTo (const Format& format, std::ostream* out)
    {
        *out << format.file;
    }

    TEST_P (EachFormat, ReadsTheFramesItHoldsTheSameOnEveryPass)
    {
        const auto& format = GetParam();
        auto reader = openOrFail (fixture (format.file));
        ASSERT_NE (reader, nullptr);

        const auto& info = reader->info();
        EXPECT_EQ (info.codec, format.codec);
        EXPECT_EQ (info.sampleRate, format.sampleRate);
        EXPECT_EQ (info.channels, 2);

        const auto counted = reader->countFrames();
        ASSERT_TRUE (counted.has_value()) << reader->error();
        expectWithinRule (*counted, framesAt (format.sampleRate), format.rule, format.file);

        // Read after the count (which rewinds), in blocks of another size, then again after a
        // rewind: the same samples each time, and as many as counted.
        const auto first = readAll (*reader, 333);
        ASSERT_TRUE (reader->rewind()) << reader->error();
        const auto second = readAll (*reader, 4096);
        EXPECT_EQ (static_cast<std::int64_t> (first.size()), *counted * 2);
        EXPECT_TRUE (first == second) << "a second pass read other samples";
    }

    TEST_P (EachFormat, ComesBackInItsOwnCodecAndContainer)
    {
        const auto& format = GetParam();
        auto reader = openOrFail (fixture (format.file));
        ASSERT_NE (reader, nullptr);

        std::string error;
        const auto plan = planOutput (reader->info(), {}, error);
        ASSERT_TRUE (plan.has_value()) << error;
        EXPECT_EQ (plan->muxer, format.muxer);
        EXPECT_EQ (plan->encoder, format.encoder);
        EXPECT_EQ (plan->sampleRate, format.sampleRate);
        EXPECT_EQ (plan->whyOther, "");
        EXPECT_EQ (plan->copiesOtherStreams, reader->info().hasVideo);

        const auto inputSamples = readAll (*reader, 4096);
        ASSERT_TRUE (reader->rewind());
        const auto output = scratch (std::string ("own-") + format.file + "." + plan->extension);
        copyInto (*reader, *plan, output);

        auto written = openOrFail (output);
        ASSERT_NE (written, nullptr);
        EXPECT_EQ (written->info().codec, format.codec);
        EXPECT_EQ (written->info().sampleRate, format.sampleRate);
        EXPECT_EQ (written->info().hasVideo, reader->info().hasVideo);
        EXPECT_EQ (written->info().streams.size(), reader->info().streams.size());

        const auto outputSamples = readAll (*written, 4096);
        const auto inputFrames = static_cast<std::int64_t> (inputSamples.size() / 2);
        expectWithinRule (static_cast<std::int64_t> (outputSamples.size() / 2), inputFrames, format.rule,
                          std::string ("written back: ") + format.file);

        if (format.lossless)
        {
            EXPECT_TRUE (inputSamples == outputSamples) << "a lossless file came back with other samples";
            EXPECT_EQ (written->info().bitsPerSample, reader->info().bitsPerSample);
        }
    }

    INSTANTIATE_TEST_SUITE_P (MediaFormats, EachFormat, testing::ValuesIn (formats),
                              [] (const testing::TestParamInfo<Format>& info)
                              {
                                  std::string name = info.param.file;

                                  for (auto& c : name)
                                      c = std::isalnum (static_cast<unsigned char> (c)) ? c : '_';

                                  return name;
                              });

    // A file written back in its own container keeps its name: a podcast's feed and a player's
    // library know it by that name, whichever of the container's extensions it has.
    TEST (MediaOutput, KeepsTheInputsExtensionWhereItNamesTheContainer)
    {
        struct Case
        {
            const char* fixture;
            const char* renamedTo;
            const char* extension;
        };

        for (const auto& c :
             { Case { "opus.opus", "voice.oga", "oga" }, Case { "opus.opus", "voice.ogg", "ogg" },
               Case { "vorbis.ogg", "voice.oga", "oga" }, Case { "m4a.m4a", "memo.mp4", "mp4" },
               Case { "m4a.m4a", "book.m4b", "m4b" }, Case { "aac.aac", "clip.aac", "aac" },
               Case { "video.mkv", "talk.mka", "mka" } })
        {
            // Each case a name of its own, removed first: MinGW's copy_file cannot overwrite.
            const auto renamed = scratch (std::string ("extension-") + c.fixture + "-" + c.renamedTo);
            std::filesystem::remove (renamed);
            std::filesystem::copy_file (fixture (c.fixture), renamed);
            auto reader = openOrFail (renamed);
            ASSERT_NE (reader, nullptr);

            std::string error;
            const auto plan = planOutput (reader->info(), {}, error);
            ASSERT_TRUE (plan.has_value()) << error;
            EXPECT_EQ (plan->extension, c.extension) << c.fixture << " named " << c.renamedTo;
        }
    }

    // The static FFmpeg is configured from the component lists, whose names are those FFmpeg's
    // formats and codecs go by when it runs; configure knows a few by others
    // (MediaComponents::configureNames), and a component left out would be refused as unknown.
    TEST (MediaComponentsLinked, EveryComponentItNamesIsThere)
    {
        const auto has = [] (const char* kind, std::string_view name, const void* found)
        { EXPECT_NE (found, nullptr) << "no " << kind << " " << name; };

        for (auto name : MediaComponents::demuxers)
            has ("demuxer", name, av_find_input_format (std::string (name).c_str()));

        for (auto name : MediaComponents::decoders)
            has ("decoder", name, avcodec_find_decoder_by_name (std::string (name).c_str()));

        for (auto name : MediaComponents::muxers)
        {
            const auto* muxer = av_guess_format (std::string (name).c_str(), nullptr, nullptr);
            has ("muxer", name, muxer != nullptr && name == muxer->name ? muxer : nullptr);
        }

        for (auto name : MediaComponents::encoders)
            has ("encoder", name, avcodec_find_encoder_by_name (std::string (name).c_str()));

        for (auto name : MediaComponents::bitstreamFilters)
            has ("bitstream filter", name, av_bsf_get_by_name (std::string (name).c_str()));
    }

    TEST (MediaReading, RefusesWhatItCannotDeEssAndSaysWhy)
    {
        using Kind = MediaRefusal::Kind;

        struct Case
        {
            const char* file;
            int stream;
            const char* says;
            Kind kind; // for a caller that words it its own way
            double value;
        };

        const Case cases[] {
            { "refuse-6-channels.wav", -1, "has 6 channels; only mono and stereo", Kind::channels, 6.0 },
            { "refuse-4kHz.wav", -1, "its sample rate, 4000 Hz, is outside 8000 to 384000 Hz",
              Kind::sampleRate, 4000.0 },
            { "refuse-text.wav", -1, "not an audio or video file", Kind::notMedia, 0.0 },
            { "cover.png", -1, "not an audio or video file", Kind::notMedia, 0.0 },
            { "cut-short.wav", 3, "has no stream 3", Kind::noAudio, 0.0 },
            { "video.mp4", 0, "its stream 0 is video (h264), not audio: its audio stream is 1", Kind::noAudio,
              0.0 },
            { "video.mp4", 7, "has no stream 7 (its audio stream is 1)", Kind::noAudio, 0.0 },
            { "no-such-file.wav", -1, "cannot open it: No such file or directory", Kind::unreadable, 0.0 },
        };

        for (const auto& c : cases)
        {
            MediaReader::Options options;
            options.streamIndex = c.stream;
            std::string error;
            MediaRefusal refusal;
            const auto reader =
                MediaReader::open (MediaSource::file (fixture (c.file)), error, options, refusal);
            EXPECT_EQ (reader, nullptr) << c.file;
            EXPECT_NE (error.find (c.says), std::string::npos) << c.file << ": " << error;
            EXPECT_EQ (refusal.kind, c.kind) << c.file << ": " << error;
            EXPECT_EQ (refusal.value, c.value) << c.file;
        }

        // A codec FFmpeg knows and this build does not decode: a WAV of Creative's ADPCM.
        std::vector<std::uint8_t> creative { 'R', 'I', 'F',  'F',  36 + 64, 0,   0,    0,    'W', 'A',  'V',
                                             'E', 'f', 'm',  't',  ' ',     16,  0,    0,    0,   0x00, 0x02,
                                             1,   0,   0x80, 0xbb, 0,       0,   0xc0, 0x5d, 0,   0,    1,
                                             0,   4,   0,    'd',  'a',     't', 'a',  64,   0,   0,    0 };
        creative.resize (creative.size() + 64, 0x17);
        std::string error;
        MediaRefusal refusal;
        EXPECT_EQ (
            MediaReader::open (MediaSource::memory (creative.data(), creative.size()), error, {}, refusal),
            nullptr);
        EXPECT_EQ (refusal.kind, Kind::undecodable) << error;
        EXPECT_EQ (refusal.codec, "adpcm_ct");
        EXPECT_EQ (refusal.container, "wav");
    }

    TEST (MediaReading, ReadsAStreamByItsNumber)
    {
        MediaReader::Options options;
        options.streamIndex = 1;
        auto reader = openOrFail (fixture ("video.mp4"), options);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->info().streamIndex, 1);
        EXPECT_TRUE (reader->info().hasVideo);
    }

    TEST (MediaReading, AFileCutShortIsReadAsFarAsItGoesWithANote)
    {
        struct Case
        {
            const char* file;
            std::int64_t frames;
            const char* says;
        };

        // 20000 bytes of a 52964-byte WAV: 4989 frames after its 44-byte header. A data chunk
        // claiming 4 GB over 400 bytes: 100 frames, and a claim of hours that allocates nothing.
        for (const auto& c : { Case { "cut-short.wav", 4989, "claims 0.30 s of audio but holds 0.11 s" },
                               Case { "claims-4GB.wav", 100, "claims 6.8 h of audio but holds 0.00 s" } })
        {
            auto reader = openOrFail (fixture (c.file));
            ASSERT_NE (reader, nullptr);
            EXPECT_NE (reader->info().note.find (c.says), std::string::npos) << reader->info().note;
            EXPECT_EQ (reader->countFrames(), c.frames) << c.file;
        }
    }

    /** A fixture's bytes, for reading from memory as the fuzzer does. */
    std::vector<std::uint8_t> bytesOf (const std::string& path)
    {
        std::vector<std::uint8_t> bytes;

        if (auto* file = std::fopen (path.c_str(), "rb"))
        {
            std::uint8_t buffer[4096];

            for (size_t got; (got = std::fread (buffer, 1, sizeof (buffer), file)) > 0;)
                bytes.insert (bytes.end(), buffer, buffer + got);

            std::fclose (file);
        }

        return bytes;
    }

    TEST (MediaReading, AWavesSamplesAreThoseOfTheSameClipInAnotherContainer)
    {
        // The clip is 16-bit: its WAVs at 16 and 24 bits and in floating point hold the same
        // values as its AIFF (big-endian, another reader and decoder), sample for sample.
        auto aiff = openOrFail (fixture ("aiff.aiff"));
        ASSERT_NE (aiff, nullptr);
        const auto expected = readAll (*aiff, 4096);
        ASSERT_EQ (static_cast<std::int64_t> (expected.size()), recordingFrames * 2);

        for (const auto* file : { "wav-16bit.wav", "wav-24bit.wav", "wav-float.wav" })
        {
            auto reader = openOrFail (fixture (file));
            ASSERT_NE (reader, nullptr);
            EXPECT_TRUE (readAll (*reader, 1000) == expected) << file;
        }
    }

    /** A 16-bit stereo PCM WAV of `dataBytes` bytes of a ramp, with a LIST chunk after the data
        when `chunkAfter`. */
    std::vector<std::uint8_t> waveBytes (std::uint32_t dataBytes, bool chunkAfter)
    {
        std::vector<std::uint8_t> bytes;
        const auto add32 = [&bytes] (std::uint32_t v)
        {
            for (auto shift = 0; shift < 32; shift += 8)
                bytes.push_back (static_cast<std::uint8_t> (v >> shift));
        };
        const auto add16 = [&bytes] (std::uint16_t v)
        {
            bytes.push_back (static_cast<std::uint8_t> (v));
            bytes.push_back (static_cast<std::uint8_t> (v >> 8));
        };
        const auto tag = [&bytes] (const char* fourCc) { bytes.insert (bytes.end(), fourCc, fourCc + 4); };
        const std::uint32_t list = chunkAfter ? 8 + 12 : 0, padded = dataBytes + (dataBytes & 1);

        tag ("RIFF");
        add32 (4 + 24 + 8 + padded + list);
        tag ("WAVE");
        tag ("fmt ");
        add32 (16);
        add16 (1);         // PCM
        add16 (2);         // channels
        add32 (44100);     // Hz
        add32 (44100 * 4); // bytes per second
        add16 (4);         // block align
        add16 (16);        // bits per sample
        tag ("data");
        add32 (dataBytes);

        for (std::uint32_t i = 0; i < padded; ++i)
            bytes.push_back (static_cast<std::uint8_t> (i * 7));

        if (chunkAfter)
        {
            tag ("LIST");
            add32 (12);
            tag ("INFO");
            tag ("ICMT");
            add32 (0);
        }

        return bytes;
    }

    TEST (MediaReading, AWavesFramesAreCountedAsTheyAreRead)
    {
        struct Case
        {
            std::uint32_t dataBytes;
            bool chunkAfter;
        };

        // Whole blocks and a last partial one, with and without a chunk after the data.
        for (const auto& c :
             { Case { 4000, false }, Case { 4000, true }, Case { 4006, true }, Case { 4003, false } })
        {
            const auto bytes = waveBytes (c.dataBytes, c.chunkAfter);
            const auto source = MediaSource::memory (bytes.data(), bytes.size());
            std::string error;
            auto reader = MediaReader::open (source, error);
            ASSERT_NE (reader, nullptr) << error;

            const auto counted = reader->countFrames();
            ASSERT_TRUE (counted.has_value()) << reader->error();
            EXPECT_EQ (*counted, c.dataBytes / 4) << c.dataBytes << " bytes";
            EXPECT_EQ (static_cast<std::int64_t> (readAll (*reader, 333).size()), *counted * 2)
                << c.dataBytes << " bytes";
        }
    }

    TEST (MediaReading, ItsBudgetsStopWhatNoWellFormedFileNeeds)
    {
        const auto bytes = bytesOf (fixture ("flac.flac"));
        ASSERT_FALSE (bytes.empty());
        const auto source = MediaSource::memory (bytes.data(), bytes.size());

        // The real file reads within the default budgets, from memory as from the disk.
        std::string error;
        auto reader = MediaReader::open (source, error);
        ASSERT_NE (reader, nullptr) << error;
        EXPECT_EQ (reader->countFrames(), recordingFrames);

        // Fewer frames allowed per byte than it decodes to (its first frame of 4608 allowed):
        // refused part way, not read on.
        MediaReader::Options fewFrames;
        fewFrames.limits.framesPerFileByte = 0.4;
        fewFrames.limits.frameAllowance = 0;
        reader = MediaReader::open (source, error, fewFrames);
        ASSERT_NE (reader, nullptr) << error;
        EXPECT_FALSE (reader->countFrames().has_value());
        EXPECT_NE (reader->error().find ("decodes to more audio than its"), std::string::npos)
            << reader->error();

        // Reading the container more often than allowed: refused while opening.
        MediaReader::Options fewReads;
        fewReads.limits.readsPerFileByte = 0.0;
        fewReads.limits.readAllowanceBytes = 1000;
        reader = MediaReader::open (source, error, fewReads);
        EXPECT_EQ (reader, nullptr);
        EXPECT_NE (error.find ("reading its container went over"), std::string::npos) << error;

        // Rates outside the processor's range, as a caller may set them.
        MediaReader::Options narrowRates;
        narrowRates.limits.highestSampleRate = 22050.0;
        reader = MediaReader::open (source, error, narrowRates);
        EXPECT_EQ (reader, nullptr);
        EXPECT_NE (error.find ("44100 Hz, is outside 8000 to 22050 Hz"), std::string::npos) << error;
    }

    void putLittle (std::vector<std::uint8_t>& bytes, std::uint32_t value, int count = 4)
    {
        for (int i = 0; i < count; ++i)
            bytes.push_back (static_cast<std::uint8_t> (value >> (8 * i)));
    }

    void putChunk (std::vector<std::uint8_t>& bytes, const char* id, const std::vector<std::uint8_t>& body)
    {
        bytes.insert (bytes.end(), id, id + 4);
        putLittle (bytes, static_cast<std::uint32_t> (body.size()));
        bytes.insert (bytes.end(), body.begin(), body.end());
    }

    /** An AVI of one MP3 stream that states no bit rate, whose header claims a length of `length`
        ticks of `scale`/`rate` seconds, and whose index lists `packets` packets of `packetBytes`
        bytes each (each packet in the file holds 4). */
    std::vector<std::uint8_t> aviWithIndex (std::uint32_t scale, std::uint32_t rate, std::uint32_t length,
                                            int packets, std::uint32_t packetBytes)
    {
        std::vector<std::uint8_t> avih, strh { 'a', 'u', 'd', 's', 0, 0, 0, 0 }, strf,
            movi { 'm', 'o', 'v', 'i' }, index, strl { 's', 't', 'r', 'l' }, hdrl { 'h', 'd', 'r', 'l' },
            riff { 'A', 'V', 'I', ' ' };

        for (auto field :
             { 0u, 0u, 0u, 0x10u /* has an index */, 0u, 0u, 1u /* stream */, 0u, 0u, 0u, 0u, 0u, 0u, 0u })
            putLittle (avih, field);

        for (auto field : { 0u, 0u, 0u, scale, rate, 0u, length, 0u, 0u, 0u, 0u, 0u })
            putLittle (strh, field);

        // WAVEFORMATEX: MP3, mono, 44.1 kHz, no average byte rate, block align 1.
        for (auto [value, count] :
             { std::pair { 0x55u, 2 }, { 1u, 2 }, { 44100u, 4 }, { 0u, 4 }, { 1u, 2 }, { 0u, 2 }, { 0u, 2 } })
            putLittle (strf, value, count);

        for (int i = 0; i < packets; ++i)
        {
            putChunk (movi, "00wb", { 0xff, 0xff, 0xff, 0xff });
            index.insert (index.end(), { '0', '0', 'w', 'b' });
            putLittle (index, 0x10); // a key frame
            putLittle (index, static_cast<std::uint32_t> (4 + 12 * i));
            putLittle (index, packetBytes);
        }

        putChunk (strl, "strh", strh);
        putChunk (strl, "strf", strf);
        putChunk (hdrl, "avih", avih);
        putChunk (hdrl, "LIST", strl);
        putChunk (riff, "LIST", hdrl);
        putChunk (riff, "LIST", movi);
        putChunk (riff, "idx1", index);
        std::vector<std::uint8_t> file;
        putChunk (file, "RIFF", riff);
        return file;
    }

    TEST (MediaReading, AStreamsBitRateFromItsIndexIsOneTheFileCanHold)
    {
        struct Case
        {
            std::uint32_t rate, length; // of the stream's time base (1/rate s), in its ticks
            std::uint32_t packetBytes;
            std::int64_t bitRate;
            const char* what;
        };

        // The index's 20 packets of 4 bytes over a second make 640 b/s. Claims past what the file
        // can hold state none: before, the first two made rates past an integer's range (undefined
        // behaviour, found by the sanitizers) and the third one of 1.3 Tb/s.
        const Case cases[] {
            { 44100, 44100, 4, 640, "4-byte packets over a second" },
            { 2000000000, 1, 1000000000, 0, "packets of 10^9 bytes, past the index's 30 bits, in one tick" },
            { 2000000000, 1, (1u << 29) - 1, 0, "packets of 2^29 bytes in one tick" },
            { 2000000000, 1, 4, 0, "4-byte packets in one tick" },
        };

        for (const auto& c : cases)
        {
            const auto bytes = aviWithIndex (1, c.rate, c.length, 20, c.packetBytes);
            std::string error;
            auto reader = MediaReader::open (MediaSource::memory (bytes.data(), bytes.size()), error);
            ASSERT_NE (reader, nullptr) << c.what << ": " << error;
            EXPECT_EQ (reader->info().bitRate, c.bitRate) << c.what;
        }
    }

    TEST (MediaWriting, EachNamedFormatAtItsBitRate)
    {
        struct Case
        {
            const char* input;
            OutputRequest request;
            const char* codec;
            int rate, bits;
            std::int64_t bitRate; // as the plan states it, 0 for lossless
        };

        const Case cases[] {
            { "wav-16bit.wav", { "flac", 0 }, "flac", 44100, 16, 0 },
            { "wav-24bit.wav", { "aiff", 0 }, "pcm_s24be", 44100, 24, 0 },
            { "mp3.mp3", { "wav", 0 }, "pcm_s24le", 44100, 24, 0 },
            { "wav-float.wav", { "flac", 0 }, "flac", 44100, 24, 0 },
            { "wav-16bit.wav", { "mp3", 64000 }, "mp3", 44100, 0, 64000 },
            { "wav-16bit.wav", { "m4a", 96000 }, "aac", 44100, 0, 96000 },
            { "wav-16bit.wav", { "opus", 32000 }, "opus", 48000, 0, 32000 },
            { "wav-16bit.wav", { "ogg", 0 }, "vorbis", 44100, 0, 128000 },
            { "video.mp4", { "m4a", 0 }, "aac", 44100, 0, 0 },
        };

        for (const auto& c : cases)
        {
            auto reader = openOrFail (fixture (c.input));
            ASSERT_NE (reader, nullptr);
            std::string error;
            const auto plan = planOutput (reader->info(), c.request, error);
            ASSERT_TRUE (plan.has_value()) << error;
            EXPECT_EQ (plan->sampleRate, c.rate) << c.input << " as " << c.request.format;
            EXPECT_EQ (plan->bitsPerSample, c.bits) << c.input << " as " << c.request.format;

            if (c.bitRate > 0)
                EXPECT_EQ (plan->bitRate, c.bitRate) << c.input << " as " << c.request.format;

            const auto output = scratch (std::string ("named-") + c.input + "." + plan->extension);
            copyInto (*reader, *plan, output);
            auto written = openOrFail (output);
            ASSERT_NE (written, nullptr);
            EXPECT_EQ (written->info().codec, c.codec) << output;
            EXPECT_EQ (written->info().sampleRate, c.rate) << output;
            EXPECT_FALSE (written->info().hasVideo) << output;

            // The length of the recording, at the output's rate (the lossy codecs here keep it exactly).
            EXPECT_EQ (written->countFrames(), framesAt (c.rate)) << output;
        }

        std::string error;
        auto reader = openOrFail (fixture ("wav-16bit.wav"));
        EXPECT_FALSE (planOutput (reader->info(), { "wma", 0 }, error).has_value());
        EXPECT_NE (error.find ("the formats written are wav, flac, aiff, mp3, m4a, opus and ogg"),
                   std::string::npos);
    }

    TEST (MediaWriting, RoundsEachSampleToTheNearestStep)
    {
        // k / full scale comes back as k, halfway between two steps goes to the even one, full
        // scale and beyond are held at the ends, and a NaN becomes silence; at 16 bits and at 24
        // (written two samples at a time, an odd count leaving one over).
        struct Case
        {
            const char* file;
            float full;
        };

        for (const auto& c : { Case { "wav-16bit.wav", 32768.0f }, Case { "wav-24bit.wav", 8388608.0f } })
        {
            auto reader = openOrFail (fixture (c.file));
            ASSERT_NE (reader, nullptr);
            std::string error;
            auto plan = planOutput (reader->info(), {}, error);
            ASSERT_TRUE (plan.has_value());

            const std::vector<float> left {
                (c.full - 1.0f) / c.full, -1.0f,           2.0f,          -3.0f, 0.5f / c.full, 1.5f / c.full,
                std::nanf (""),           100.4f / c.full, -2.5f / c.full
            };
            const std::vector<float> expected { c.full - 1.0f, -c.full, c.full - 1.0f, -c.full, 0.0f,
                                                2.0f,          0.0f,    100.0f,        -2.0f };
            const std::vector<float> right (left.size(), 0.25f);
            const auto output = scratch (std::string ("quantised-") + c.file);
            auto writer = MediaWriter::create (*reader, *plan, output, error);
            ASSERT_NE (writer, nullptr) << error;
            const float* planes[] { left.data(), right.data() };
            ASSERT_TRUE (writer->write (planes, static_cast<int> (left.size())));
            ASSERT_TRUE (writer->finish()) << writer->error();

            auto written = openOrFail (output);
            ASSERT_NE (written, nullptr);
            const auto back = readAll (*written, 64);
            ASSERT_EQ (back.size(), left.size() * 2);

            for (size_t i = 0; i < expected.size(); ++i)
            {
                EXPECT_EQ (back[2 * i], expected[i] / c.full) << c.file << ", sample " << i;
                EXPECT_EQ (back[2 * i + 1], 0.25f) << c.file;
            }
        }
    }

    /** A caller's sink that keeps the bytes in memory, and may refuse every write after some. */
    class MemorySink final : public MediaSink
    {
    public:
        bool write (const void* data, std::size_t count) override
        {
            if (bytes.size() + count > refusesPast)
                return false;

            const auto* from = static_cast<const std::uint8_t*> (data);

            if (at + count > bytes.size())
                bytes.resize (at + count);

            std::copy (from, from + count, bytes.begin() + static_cast<std::ptrdiff_t> (at));
            at += count;
            return true;
        }

        bool seek (std::int64_t position) override
        {
            at = static_cast<size_t> (position);
            return position <= static_cast<std::int64_t> (bytes.size());
        }

        std::vector<std::uint8_t> bytes;
        size_t refusesPast = SIZE_MAX;

    private:
        size_t at = 0;
    };

    // Written into a caller's sink, a file is the very bytes written into a file by its name (the
    // WAV's header completed and an M4A's sample table placed by seeking back); a sink that refuses a
    // write makes the write fail.
    TEST (MediaWriting, IntoACallersSinkAsIntoAFile)
    {
        for (const auto* file : { "wav-16bit.wav", "m4a.m4a", "flac.flac" })
        {
            SCOPED_TRACE (file);
            auto reader = openOrFail (fixture (file));
            ASSERT_NE (reader, nullptr);
            std::string error;
            const auto plan = planOutput (reader->info(), {}, error);
            ASSERT_TRUE (plan.has_value()) << error;
            const auto samples = readAll (*reader, 4096);
            const auto path = scratch (std::string ("sink-") + file);
            ASSERT_TRUE (reader->rewind());
            copyInto (*reader, *plan, path);

            MemorySink sink;
            ASSERT_TRUE (reader->rewind());
            auto writer = MediaWriter::create (*reader, *plan, sink, error);
            ASSERT_NE (writer, nullptr) << error;
            std::vector<float> left (samples.size() / 2), right (samples.size() / 2);

            for (size_t i = 0; i < left.size(); ++i)
            {
                left[i] = samples[2 * i];
                right[i] = samples[2 * i + 1];
            }

            const float* planes[] { left.data(), right.data() };
            ASSERT_TRUE (writer->write (planes, static_cast<int> (left.size())) && writer->finish())
                << writer->error();
            EXPECT_TRUE (sink.bytes == bytesOf (path)) << "the sink holds other bytes than the file";

            MemorySink refusing;
            refusing.refusesPast = 100;
            ASSERT_TRUE (reader->rewind());
            auto failing = MediaWriter::create (*reader, *plan, refusing, error);

            if (failing != nullptr)
                EXPECT_FALSE (failing->write (planes, static_cast<int> (left.size())) && failing->finish());
        }
    }

    TEST (MediaWriting, AFullDiskIsAnErrorNotAShortFile)
    {
        auto reader = openOrFail (fixture ("wav-24bit.wav"));
        ASSERT_NE (reader, nullptr);
        std::string error;
        const auto plan = planOutput (reader->info(), {}, error);
        ASSERT_TRUE (plan.has_value());

        // /dev/full takes the file but refuses every byte, as a full disk does.
        auto writer = MediaWriter::create (*reader, *plan, "/dev/full", error);
        auto failed = writer == nullptr;

        if (! failed)
        {
            const auto samples = readAll (*reader, 4096);
            std::vector<float> silence (samples.size() / 2, 0.0f);
            const float* planes[] { silence.data(), silence.data() };
            failed = ! writer->write (planes, static_cast<int> (silence.size())) || ! writer->finish();
            error = writer->error();
        }

        EXPECT_TRUE (failed);
        EXPECT_NE (error.find ("No space left on device"), std::string::npos) << error;
    }
} // namespace
