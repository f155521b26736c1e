#include "InputFile.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace
{
    using StreamMaker = std::function<std::unique_ptr<juce::InputStream>()>;

    // At most this many chunks or metadata blocks are read: a file of endless empty chunks is
    // refused rather than walked for minutes.
    constexpr int mostChunks = 10000;

    // The least an AIFF marker (id, position, an empty name padded to even) or comment (time stamp,
    // marker id, an empty text's length) takes, in bytes.
    constexpr juce::int64 smallestAiffMarkerBytes = 8;

    // The least a FLAC frame can take, in bytes: a frame header, a subframe header and the CRC.
    constexpr juce::int64 smallestFlacFrameBytes = 10;

    // The most samples an Ogg Vorbis file can hold per byte: a packet holds at most 4096 samples
    // and takes at least a byte or two, silence included.
    constexpr juce::int64 mostOggSamplesPerByte = 2048;

    /** What a file's own structure says, read before the framework's reader is believed. */
    struct Structure
    {
        std::optional<juce::int64> channels;      // as the header states them
        std::optional<double> sampleRate;         // Hz, as the header states it
        std::optional<juce::int64> bitsPerSample; // as the framework's reader will take them
        std::optional<juce::int64> framesThere;   // the frames the file holds, where fewer than it claims
        juce::int64 framesClaimed = 0;
        bool isFlac = false; // the file starts as a FLAC stream does (after an ID3v2 tag, if any)
        juce::String error;  // set when the file is refused

        // Where the file's XML chunks start (a WAV's iXML and axml): hidden from the reader, whose
        // XML parser reads past the end of some malformed text.
        std::vector<juce::int64> xmlChunks;
    };

    /** A file as the framework's reader is to see it: its XML chunks renamed "JUNK", a name every
        reader passes over, and all else as it is. */
    class XmlHidingStream : public juce::InputStream
    {
    public:
        XmlHidingStream (std::unique_ptr<juce::InputStream> fileToRead, std::vector<juce::int64> chunksToHide)
            : file (std::move (fileToRead)), hidden (std::move (chunksToHide))
        {
        }

        juce::int64 getTotalLength() override { return file->getTotalLength(); }
        bool isExhausted() override { return file->isExhausted(); }
        juce::int64 getPosition() override { return file->getPosition(); }
        bool setPosition (juce::int64 position) override { return file->setPosition (position); }

        int read (void* destination, int maxBytesToRead) override
        {
            const auto start = file->getPosition();
            const auto bytesRead = file->read (destination, maxBytesToRead);
            auto* bytes = static_cast<char*> (destination);

            for (const auto chunk : hidden)
                for (auto i = std::max (chunk, start); i < std::min (chunk + 4, start + bytesRead); ++i)
                    bytes[i - start] = "JUNK"[i - chunk];

            return bytesRead;
        }

    private:
        std::unique_ptr<juce::InputStream> file;
        std::vector<juce::int64> hidden;
    };

    juce::uint32 littleEndian32 (const juce::uint8* bytes)
    {
        return juce::ByteOrder::littleEndianInt (bytes);
    }

    juce::uint32 bigEndian32 (const juce::uint8* bytes)
    {
        return juce::ByteOrder::bigEndianInt (bytes);
    }

    bool readAt (juce::InputStream& in, juce::int64 position, void* destination, int numBytes)
    {
        return position >= 0 && in.setPosition (position) && in.read (destination, numBytes) == numBytes;
    }

    juce::String chunkName (const juce::uint8* id)
    {
        juce::String name;

        for (auto i = 0; i < 4; ++i)
            name << (id[i] >= 32 && id[i] < 127 ? static_cast<char> (id[i]) : '?');

        return name.quoted();
    }

    juce::String claimsMore (const juce::String& what, juce::int64 claimed, juce::int64 there)
    {
        return "its " + what + " claims " + juce::String (claimed) + " bytes, more than the "
               + juce::String (there) + " the file holds there";
    }

    /** One chunk of a RIFF or IFF file as the walk meets it: its header, the size it claims, where
        its body starts and how many bytes the file holds from there. */
    struct Chunk
    {
        juce::uint8 header[8];
        juce::int64 claimed, start, there;

        bool is (const char* id) const { return std::memcmp (header, id, 4) == 0; }
    };

    /** Walks a RIFF (little-endian sizes) or IFF (big-endian) file's chunks after its 12-byte form
        header, handing each to `visit`, which returns how many bytes the chunk takes (stepped over
        with its pad byte), or nothing to end the walk. At most mostChunks are walked: the error
        where there are more. */
    template <typename Visit>
    juce::String walkChunks (juce::InputStream& in, juce::int64 size, bool bigEndianSizes, Visit&& visit)
    {
        juce::int64 offset = 12;

        for (auto chunks = 0; offset + 8 <= size; ++chunks)
        {
            if (chunks == mostChunks)
                return "holds more than " + juce::String (mostChunks) + " chunks";

            Chunk chunk;

            if (! readAt (in, offset, chunk.header, 8))
                break;

            chunk.claimed = static_cast<juce::int64> (bigEndianSizes ? bigEndian32 (chunk.header + 4)
                                                                     : littleEndian32 (chunk.header + 4));
            chunk.start = offset + 8;
            chunk.there = size - chunk.start;

            const std::optional<juce::int64> bytes = visit (chunk);

            if (! bytes.has_value())
                break;

            offset = chunk.start + *bytes + (*bytes & 1);
        }

        return {};
    }

    /** Ends a chunk walk, the file refused for `error`. */
    std::optional<juce::int64> endWalkRefusing (Structure& found, const juce::String& error)
    {
        found.error = error;
        return {};
    }

    /** A WAV's bytes per frame, from its format chunk's first 16 bytes, as the framework's reader
        reckons them (from the bits per sample, not the block alignment field). */
    juce::int64 bytesPerFrameAsTheReaderSees (const juce::uint8* format)
    {
        const auto channels = static_cast<juce::int64> (juce::ByteOrder::littleEndianShort (format + 2));
        const auto rate = static_cast<juce::int64> (littleEndian32 (format + 4));
        const auto bytesPerSecond =
            static_cast<juce::int64> (static_cast<juce::int32> (littleEndian32 (format + 8)));
        const auto bits = static_cast<juce::int64> (juce::ByteOrder::littleEndianShort (format + 14));

        if (bits > 64)
            return static_cast<juce::int32> (rate) != 0 ? bytesPerSecond / static_cast<juce::int32> (rate)
                                                        : 0;

        return channels * bits / 8;
    }

    /** The chunks after the audio that the framework's WAV reader reads into memory (iXML and axml
        too, but it never sees those: see XmlHidingStream). */
    bool isWaveMetadataTheReaderTakesIn (const juce::uint8* id)
    {
        for (const auto* name : { "bext", "smpl", "inst", "INST", "cue ", "LIST", "acid", "Trkn" })
            if (std::memcmp (id, name, 4) == 0)
                return true;

        return false;
    }

    /** A WAV's bits per sample as the framework's reader takes them: beyond 64, from the bytes
        per second. */
    juce::int64 bitsAsTheReaderSees (const juce::uint8* format, juce::int64 bytesPerFrame)
    {
        const auto channels = static_cast<juce::int64> (juce::ByteOrder::littleEndianShort (format + 2));
        const auto bits = static_cast<juce::int64> (juce::ByteOrder::littleEndianShort (format + 14));
        return bits > 64 && channels != 0 ? 8 * bytesPerFrame / channels : bits;
    }

    /** A RIFF WAVE (or RF64) file's chunks: each within the file, the format's channels and rate,
        and the audio the data chunk really holds. */
    Structure checkWave (juce::InputStream& in, juce::int64 size, bool isRf64)
    {
        Structure found;
        juce::int64 bytesPerFrame = 0, rf64DataSize = -1;
        auto seenData = false, seenFormat = false;

        const auto walkError = walkChunks (
            in, size, false,
            [&] (const Chunk& chunk) -> std::optional<juce::int64>
            {
                // The framework's reader walks on past the audio and believes the last data and
                // format chunks it meets, so the walk goes on too, and a second data chunk, or a
                // format chunk after the audio, is refused rather than believed.
                if (chunk.is ("data"))
                {
                    if (std::exchange (seenData, true))
                        return endWalkRefusing (found, "holds more than one data chunk");

                    const auto bytes = isRf64 && chunk.claimed == 0xffffffff && rf64DataSize >= 0
                                           ? rf64DataSize
                                           : chunk.claimed;

                    if (bytes > chunk.there)
                    {
                        if (bytesPerFrame > 0)
                        {
                            found.framesClaimed = bytes / bytesPerFrame;
                            found.framesThere = chunk.there / bytesPerFrame;
                        }

                        return {};
                    }

                    return bytes;
                }

                if (seenData && chunk.is ("fmt "))
                    return endWalkRefusing (found, "has its \"fmt \" chunk after its audio");

                // The reader takes in every format chunk it meets, channel layout and all, even one
                // that a later chunk replaces: one format chunk is all a WAV has.
                if (chunk.is ("fmt ") && std::exchange (seenFormat, true))
                    return endWalkRefusing (found, "holds more than one \"fmt \" chunk");

                if (chunk.is ("iXML") || chunk.is ("axml"))
                    found.xmlChunks.push_back (chunk.start - 8);

                // After the audio, a chunk cut short (or one misread after an unpadded odd-sized
                // data chunk) is passed over by the reader, unless it is metadata the reader takes
                // in: that it allocates and parses at the size it claims, whatever the file holds.
                if (chunk.claimed > chunk.there && seenData
                    && ! isWaveMetadataTheReaderTakesIn (chunk.header))
                    return {};

                if (chunk.claimed > chunk.there)
                    return endWalkRefusing (
                        found, claimsMore (chunkName (chunk.header) + " chunk", chunk.claimed, chunk.there));

                // Whatever size the chunk claims: the reader takes its first 16 bytes all the same.
                if (chunk.is ("fmt "))
                {
                    juce::uint8 format[16];

                    if (! readAt (in, chunk.start, format, 16))
                        return endWalkRefusing (found, "its \"fmt \" chunk is cut short");

                    found.channels = juce::ByteOrder::littleEndianShort (format + 2);
                    found.sampleRate = static_cast<double> (littleEndian32 (format + 4));
                    bytesPerFrame = bytesPerFrameAsTheReaderSees (format);
                    found.bitsPerSample = bitsAsTheReaderSees (format, bytesPerFrame);
                }

                if (chunk.is ("ds64") && chunk.claimed >= 16)
                {
                    juce::uint8 sizes[16];

                    if (readAt (in, chunk.start, sizes, 16))
                        rf64DataSize = static_cast<juce::int64> (
                            juce::ByteOrder::littleEndianInt64 (sizes + 8) & 0x7fffffffffffffffLL);
                }

                return chunk.claimed;
            });

        if (walkError.isNotEmpty())
            found.error = walkError;

        return found;
    }

    /** An AIFF 80-bit extended float, the form its sample rate is stored in; 0 for one out of
        range. */
    double extendedFloat (const juce::uint8* bytes)
    {
        const auto exponent = ((bytes[0] & 0x7f) << 8) | bytes[1];
        const auto mantissa = juce::ByteOrder::bigEndianInt64 (bytes + 2);

        if (exponent == 0 || exponent > 16383 + 62)
            return 0.0;

        return std::ldexp (static_cast<double> (mantissa), exponent - 16383 - 63);
    }

    /** An AIFF's chunks: each within the file, COMM's channels, frames and rate, and the audio the
        SSND chunk really holds. */
    Structure checkAiff (juce::InputStream& in, juce::int64 size)
    {
        Structure found;
        juce::int64 frames = -1, bytesPerFrame = 0, soundStart = -1, soundBytes = 0;

        const auto walkError = walkChunks (
            in, size, true,
            [&] (const Chunk& chunk) -> std::optional<juce::int64>
            {
                if (chunk.is ("SSND"))
                {
                    juce::uint8 sound[8];

                    if (readAt (in, chunk.start, sound, 8))
                    {
                        soundStart = chunk.start + 8 + static_cast<juce::int64> (bigEndian32 (sound));
                        soundBytes = std::max<juce::int64> (0, std::min (chunk.claimed, chunk.there) - 8);
                    }

                    if (chunk.claimed > chunk.there)
                        return {}; // the sound is cut short: what is there is reckoned below
                }
                else if (chunk.claimed > chunk.there)
                {
                    return endWalkRefusing (
                        found, claimsMore (chunkName (chunk.header) + " chunk", chunk.claimed, chunk.there));
                }

                if (chunk.is ("MARK") || chunk.is ("COMT"))
                {
                    // The framework's reader reads as many markers or comments as the count says,
                    // past the chunk's end if need be (the count too), each into the metadata: each
                    // takes at least 8 bytes.
                    juce::uint8 count[2];

                    if (readAt (in, chunk.start, count, 2) && juce::ByteOrder::bigEndianShort (count) > 0
                        && juce::ByteOrder::bigEndianShort (count) * smallestAiffMarkerBytes
                               > chunk.claimed - 2)
                        return endWalkRefusing (found,
                                                "its " + chunkName (chunk.header) + " chunk claims "
                                                    + juce::String (juce::ByteOrder::bigEndianShort (count))
                                                    + " entries, more than its "
                                                    + juce::String (chunk.claimed) + " bytes can hold");
                }

                // Whatever size the chunk claims: the reader takes its 18 bytes all the same.
                if (chunk.is ("COMM"))
                {
                    juce::uint8 common[18];

                    if (! readAt (in, chunk.start, common, 18))
                        return endWalkRefusing (found, "its \"COMM\" chunk is cut short");

                    found.channels = juce::ByteOrder::bigEndianShort (common);
                    found.bitsPerSample = juce::ByteOrder::bigEndianShort (common + 6);
                    frames = bigEndian32 (common + 2);
                    bytesPerFrame =
                        *found.channels * ((juce::ByteOrder::bigEndianShort (common + 6) + 7) / 8);
                    found.sampleRate = extendedFloat (common + 8);
                }

                return chunk.claimed;
            });

        if (walkError.isNotEmpty())
            found.error = walkError;

        if (found.error.isNotEmpty())
            return found;

        // Without a sound chunk the file holds none of the frames its common chunk claims.
        if (frames > 0 && bytesPerFrame > 0)
        {
            const auto framesThere =
                soundStart < 0
                    ? 0
                    : std::max<juce::int64> (0, std::min (soundBytes, size - soundStart)) / bytesPerFrame;

            if (framesThere < frames)
            {
                found.framesClaimed = frames;
                found.framesThere = framesThere;
            }
        }

        return found;
    }

    /** A FLAC's metadata blocks: each within the file, and STREAMINFO's sample count held against
        what the rest of the file can hold. */
    Structure checkFlac (juce::InputStream& in, juce::int64 size, juce::int64 streamStart)
    {
        Structure found;
        found.isFlac = true;
        juce::int64 offset = streamStart + 4, total = 0, largestBlock = 0, smallestFrame = 0;
        auto seenStreamInfo = false;

        for (auto blocks = 0;; ++blocks)
        {
            juce::uint8 header[4];

            if (blocks == mostChunks)
            {
                found.error = "holds more than " + juce::String (mostChunks) + " metadata blocks";
                return found;
            }

            // Metadata that runs to the end of the file leaves no audio: what STREAMINFO claims is
            // held against none.
            if (! readAt (in, offset, header, 4))
                break;

            const auto isLast = (header[0] & 0x80) != 0;
            const auto type = header[0] & 0x7f;
            const auto claimed = static_cast<juce::int64> ((header[1] << 16) | (header[2] << 8) | header[3]);
            const auto start = offset + 4;

            if (claimed > size - start)
            {
                found.error =
                    claimsMore ("metadata block of type " + juce::String (type), claimed, size - start);
                return found;
            }

            // A FLAC has one STREAMINFO, first: the decoder keeps the first one's claims, whatever a
            // second one says.
            if (type == 0 && std::exchange (seenStreamInfo, true))
            {
                found.error = "holds more than one STREAMINFO block";
                return found;
            }

            if (type == 0 && claimed >= 34)
            {
                juce::uint8 info[34];

                if (readAt (in, start, info, 34))
                {
                    largestBlock = juce::ByteOrder::bigEndianShort (info + 2);
                    smallestFrame = (info[4] << 16) | (info[5] << 8) | info[6];
                    found.sampleRate =
                        static_cast<double> ((info[10] << 12) | (info[11] << 4) | (info[12] >> 4));
                    found.channels = ((info[12] >> 1) & 0x07) + 1;
                    total = (static_cast<juce::int64> (info[13] & 0x0f) << 32) | bigEndian32 (info + 14);
                }
            }

            offset = start + claimed;

            if (isLast)
                break;
        }

        const auto audioBytes = std::max<juce::int64> (0, size - offset);
        const auto framesAtMost = (audioBytes / std::max (smallestFrame, smallestFlacFrameBytes) + 1)
                                  * std::max<juce::int64> (largestBlock, 16);

        if (total > framesAtMost)
            found.error = "claims " + juce::String (total) + " samples, more than its "
                          + juce::String (audioBytes) + " bytes of audio can hold";

        return found;
    }

    // Taggers may put an ID3v2 tag before a FLAC stream: its size is in four 7-bit bytes, after a
    // 10-byte header, and a footer of 10 bytes may follow it.
    juce::int64 id3v2TagLength (const juce::uint8* magic)
    {
        if (std::memcmp (magic, "ID3", 3) != 0)
            return 0;

        const auto hasFooter = (magic[5] & 0x10) != 0;
        const auto tagBytes = ((magic[6] & 0x7f) << 21) | ((magic[7] & 0x7f) << 14) | ((magic[8] & 0x7f) << 7)
                              | (magic[9] & 0x7f);
        return 10 + static_cast<juce::int64> (tagBytes) + (hasFooter ? 10 : 0);
    }

    Structure checkStructure (juce::InputStream& in, juce::int64 size)
    {
        juce::uint8 magic[12] {};

        if (! readAt (in, 0, magic, 12))
            return {};

        if ((std::memcmp (magic, "RIFF", 4) == 0 || std::memcmp (magic, "RF64", 4) == 0)
            && std::memcmp (magic + 8, "WAVE", 4) == 0)
            return checkWave (in, size, std::memcmp (magic, "RF64", 4) == 0);

        if (std::memcmp (magic, "FORM", 4) == 0
            && (std::memcmp (magic + 8, "AIFF", 4) == 0 || std::memcmp (magic + 8, "AIFC", 4) == 0))
            return checkAiff (in, size);

        const auto flacStart = id3v2TagLength (magic);
        juce::uint8 flacMagic[4] {};

        if (readAt (in, flacStart, flacMagic, 4) && std::memcmp (flacMagic, "fLaC", 4) == 0)
            return checkFlac (in, size, flacStart);

        return {};
    }

    juce::String rateRefusal (double rate)
    {
        return "has a sample rate of " + juce::String (rate, rate == std::floor (rate) ? 0 : 2)
               + " Hz; the processor works at " + juce::String (InputFile::lowestSampleRate, 0) + " to "
               + juce::String (InputFile::highestSampleRate, 0) + " Hz";
    }

    // The framework decodes WAV and AIFF samples of these sizes only; with others it copies
    // nothing, with none it divides by zero, and with frames larger than its copy buffer it copies
    // none at a time for ever.
    bool isDecodableSampleSize (juce::int64 bits)
    {
        return bits == 8 || bits == 16 || bits == 24 || bits == 32;
    }

    juce::String sampleSizeRefusal (juce::int64 bits)
    {
        return "has " + juce::String (bits)
               + "-bit samples; WAV and AIFF files of 8, 16, 24 or 32 bits can be read";
    }

    bool isWavOrAiff (const juce::AudioFormatReader& reader)
    {
        return reader.getFormatName() == juce::WavAudioFormat().getFormatName()
               || reader.getFormatName() == juce::AiffAudioFormat().getFormatName();
    }

    juce::String channelRefusal (juce::int64 channels)
    {
        return "has " + juce::String (channels) + " channels; only mono and stereo files can be de-essed";
    }

    bool isRateInRange (double rate)
    {
        return rate >= InputFile::lowestSampleRate && rate <= InputFile::highestSampleRate;
    }

    InputFile::Opened refused (const juce::String& error)
    {
        return { nullptr, error, {} };
    }

    juce::String secondsText (juce::int64 frames, double rate)
    {
        return juce::String (static_cast<double> (frames) / rate, 2) + " s";
    }
} // namespace

namespace InputFile
{
    Opened open (const StreamMaker& makeStream, juce::int64 size, juce::AudioFormatManager& formats)
    {
        Structure structure;

        if (auto in = makeStream())
            structure = checkStructure (*in, size);

        if (structure.error.isNotEmpty())
            return refused (structure.error);

        // Before the framework's reader sees them: it reads a channel count as a signed 16-bit
        // number, and allocates for it.
        if (structure.channels.has_value() && (*structure.channels < 1 || *structure.channels > 2))
            return refused (channelRefusal (*structure.channels));

        if (structure.sampleRate.has_value() && ! isRateInRange (*structure.sampleRate))
            return refused (rateRefusal (*structure.sampleRate));

        if (structure.bitsPerSample.has_value() && ! isDecodableSampleSize (*structure.bitsPerSample))
            return refused (sampleSizeRefusal (*structure.bitsPerSample));

        Opened opened;
        auto stream = makeStream();

        if (stream != nullptr && ! structure.xmlChunks.empty())
            stream = std::make_unique<XmlHidingStream> (std::move (stream), structure.xmlChunks);

        opened.reader.reset (formats.createReaderFor (std::move (stream)));

        if (opened.reader == nullptr)
            return refused ({});

        auto& reader = *opened.reader;

        // libFLAC hunts through any bytes for a stream marker, so a file of another kind with
        // "fLaC" somewhere inside opens as FLAC with whatever length that spot claims. Only a file
        // that starts as FLAC, and whose claims were checked above, is read as one.
        if (reader.getFormatName() == juce::FlacAudioFormat().getFormatName() && ! structure.isFlac)
            return refused ({});

        const auto channels = static_cast<juce::int64> (reader.numChannels);

        if (channels < 1 || channels > 2)
            return refused (channelRefusal (channels));

        if (! isRateInRange (reader.sampleRate))
            return refused (rateRefusal (reader.sampleRate));

        if (reader.lengthInSamples < 0)
            return refused ("states a negative length");

        // What the reader itself took, which its own quirks (a chunk it stops at, one it reads
        // twice) can make other than what the structure said.
        const auto bits = static_cast<juce::int64> (reader.bitsPerSample);

        if (isWavOrAiff (reader) && ! isDecodableSampleSize (bits))
            return refused (sampleSizeRefusal (bits));

        if (structure.framesThere.has_value() && *structure.framesThere < reader.lengthInSamples)
        {
            opened.note = "the file claims " + secondsText (structure.framesClaimed, reader.sampleRate)
                          + " of audio but holds " + secondsText (*structure.framesThere, reader.sampleRate)
                          + ": only what it holds was rendered";
            reader.lengthInSamples = *structure.framesThere;
        }

        if (reader.getFormatName().startsWith ("Ogg")
            && reader.lengthInSamples > size * mostOggSamplesPerByte)
            return refused ("claims " + juce::String (reader.lengthInSamples) + " samples, more than its "
                            + juce::String (size) + " bytes can hold");

        return opened;
    }

    Opened open (const juce::File& file, juce::AudioFormatManager& formats)
    {
        return open ([&file] { return std::unique_ptr<juce::InputStream> (file.createInputStream()); },
                     file.getSize(), formats);
    }
} // namespace InputFile
