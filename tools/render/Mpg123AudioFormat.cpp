#include "Mpg123AudioFormat.h"

#include <mpg123.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    const juce::String mp3FormatName = "MP3 file";

    // Frames decoded per call into the reader's own buffer: 4096 frames of 32-bit float, 32 KiB in
    // stereo.
    constexpr int decodeBlockFrames = 4096;

    // Calls in a row that may decode nothing (a new format announced, junk skipped) before a read
    // gives up: far more than a real file needs, few enough that a hostile one cannot loop forever.
    constexpr int mostEmptyDecodes = 64;

    // The first bytes of the formats that come before this one: a damaged file of theirs must not be
    // taken for MPEG audio just because the decoder can find frame headers in any noise.
    bool startsAsAnotherFormat (juce::InputStream& stream)
    {
        char magic[4] {};
        const auto start = stream.getPosition();
        const auto got = stream.read (magic, 4);
        stream.setPosition (start);

        if (got < 4)
            return false;

        for (const auto* other : { "RIFF", "RF64", "FORM", "fLaC", "OggS" })
            if (std::memcmp (magic, other, 4) == 0)
                return true;

        return false;
    }

    // The decoder reads the file through these, from the juce::InputStream it is given as its handle.
    mpg123_ssize_t readFromStream (void* handle, void* buffer, size_t bytes)
    {
        auto& stream = *static_cast<juce::InputStream*> (handle);
        const auto wanted = static_cast<int> (std::min<size_t> (bytes, std::numeric_limits<int>::max()));
        return stream.read (buffer, wanted);
    }

    off_t seekInStream (void* handle, off_t offset, int whence)
    {
        auto& stream = *static_cast<juce::InputStream*> (handle);
        juce::int64 target = offset;

        if (whence == SEEK_CUR)
            target += stream.getPosition();
        else if (whence == SEEK_END)
        {
            const auto total = stream.getTotalLength();

            if (total < 0)
                return -1;

            target += total;
        }
        else if (whence != SEEK_SET)
            return -1;

        if (target < 0 || ! stream.setPosition (target))
            return -1;

        return static_cast<off_t> (stream.getPosition());
    }

    void initialiseLibraryOnce()
    {
        // A no-op since libmpg123 1.27, needed before it; safe to call from any thread once.
        static const auto initialised = mpg123_init();
        juce::ignoreUnused (initialised);
    }

    class Mpg123Reader : public juce::AudioFormatReader
    {
    public:
        explicit Mpg123Reader (juce::InputStream* stream) : AudioFormatReader (stream, mp3FormatName)
        {
            initialiseLibraryOnce();
            usesFloatingPointData = true;
            bitsPerSample = 32;

            int error = MPG123_OK;
            handle = mpg123_new (nullptr, &error);

            if (handle != nullptr && configure() && open())
                valid = true;
        }

        ~Mpg123Reader() override
        {
            if (handle != nullptr)
                mpg123_delete (handle);
        }

        bool isValid() const { return valid; }

        // When opening fails and the caller keeps its stream: the reader must not delete it.
        void releaseStream() { input = nullptr; }

        bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                               startSampleInFile, numSamples, lengthInSamples);

            if (numSamples <= 0)
                return true;

            const auto channelsToFill = std::min (numDestChannels, static_cast<int> (numChannels));

            if (startSampleInFile != position && ! seekTo (startSampleInFile))
            {
                clear (destChannels, channelsToFill, startOffsetInDestBuffer, numSamples);
                return false;
            }

            auto emptyDecodes = 0;

            while (numSamples > 0)
            {
                const auto decoded = decodeInto (destChannels, channelsToFill, startOffsetInDestBuffer,
                                                 std::min (numSamples, decodeBlockFrames));
                startOffsetInDestBuffer += decoded.frames;
                numSamples -= decoded.frames;
                emptyDecodes = decoded.frames > 0 ? 0 : emptyDecodes + 1;

                if (decoded.result == MPG123_DONE || emptyDecodes > mostEmptyDecodes
                    || (decoded.result != MPG123_OK && decoded.result != MPG123_NEW_FORMAT))
                {
                    // The scan on opening counted the frames there are, so the end comes at most a
                    // damaged last frame early: silence, as the length promised. Anything else failed.
                    clear (destChannels, channelsToFill, startOffsetInDestBuffer, numSamples);
                    return decoded.result == MPG123_DONE;
                }
            }

            return true;
        }

    private:
        struct Decoded
        {
            int frames = 0;
            int result = MPG123_OK;
        };

        bool configure()
        {
            // Quiet: no messages on stderr from a library. Gapless: the encoder's delay and padding
            // are left out, so the length and every position are the recording's own. Float: the
            // decoder's full resolution. No Frankenstein: a stream that changes its sample rate or
            // channel count part way ends there instead of changing under the reader.
            const long flags = MPG123_QUIET | MPG123_GAPLESS | MPG123_FORCE_FLOAT | MPG123_NO_FRANKENSTEIN;

            if (mpg123_param (handle, MPG123_ADD_FLAGS, flags, 0.0) != MPG123_OK)
                return false;

            // Each rate as it is, mono or stereo, always 32-bit float: never resampled or remixed.
            const long* rates = nullptr;
            size_t numRates = 0;
            mpg123_rates (&rates, &numRates);

            if (mpg123_format_none (handle) != MPG123_OK)
                return false;

            for (size_t i = 0; i < numRates; ++i)
                if (mpg123_format (handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32)
                    != MPG123_OK)
                    return false;

            return mpg123_replace_reader_handle (handle, readFromStream, seekInStream, nullptr) == MPG123_OK;
        }

        bool open()
        {
            const auto size = input->getTotalLength();

            if (size > 0 && size <= std::numeric_limits<off_t>::max())
                mpg123_set_filesize (handle, static_cast<off_t> (size));

            if (mpg123_open_handle (handle, input) != MPG123_OK)
                return false;

            long rate = 0;
            int channels = 0;
            int encoding = 0;

            if (mpg123_getformat (handle, &rate, &channels, &encoding) != MPG123_OK
                || encoding != MPG123_ENC_FLOAT_32 || channels < 1 || channels > 2 || rate <= 0)
                return false;

            // Every frame counted once, so the length is exact whatever the file's header says.
            if (mpg123_scan (handle) != MPG123_OK)
                return false;

            const auto length = mpg123_length (handle);

            if (length < 0)
                return false;

            sampleRate = static_cast<double> (rate);
            numChannels = static_cast<unsigned int> (channels);
            lengthInSamples = static_cast<juce::int64> (length);
            position = 0;
            interleaved.resize (static_cast<size_t> (decodeBlockFrames * channels));
            return true;
        }

        bool seekTo (juce::int64 sample)
        {
            if (sample > std::numeric_limits<off_t>::max())
                return false;

            const auto reached = mpg123_seek (handle, static_cast<off_t> (sample), SEEK_SET);

            if (reached < 0)
                return false;

            position = static_cast<juce::int64> (reached);
            return position == sample;
        }

        Decoded decodeInto (int* const* destChannels, int channelsToFill, int offset, int frames)
        {
            const auto channels = static_cast<size_t> (numChannels);
            const auto frameBytes = channels * sizeof (float);
            size_t bytesDone = 0;

            Decoded decoded;
            decoded.result = mpg123_read (handle, reinterpret_cast<unsigned char*> (interleaved.data()),
                                          static_cast<size_t> (frames) * frameBytes, &bytesDone);
            decoded.frames = static_cast<int> (bytesDone / frameBytes);

            for (int c = 0; c < channelsToFill; ++c)
            {
                if (destChannels[c] == nullptr)
                    continue;

                auto* dest = reinterpret_cast<float*> (destChannels[c]) + offset;

                for (int i = 0; i < decoded.frames; ++i)
                    dest[i] = interleaved[static_cast<size_t> (i) * channels + static_cast<size_t> (c)];
            }

            position += decoded.frames;
            return decoded;
        }

        static void clear (int* const* destChannels, int channelsToFill, int offset, int frames)
        {
            for (int c = 0; c < channelsToFill; ++c)
                if (destChannels[c] != nullptr)
                    std::fill_n (reinterpret_cast<float*> (destChannels[c]) + offset, frames, 0.0f);
        }

        mpg123_handle* handle = nullptr;
        bool valid = false;
        juce::int64 position = 0;       // the next sample the decoder gives, in frames from the start
        std::vector<float> interleaved; // one decoded block, as the decoder writes it
    };
} // namespace

Mpg123AudioFormat::Mpg123AudioFormat() : AudioFormat (mp3FormatName, ".mp3") {}

juce::Array<int> Mpg123AudioFormat::getPossibleSampleRates()
{
    const long* rates = nullptr;
    size_t numRates = 0;
    mpg123_rates (&rates, &numRates);

    juce::Array<int> result;

    for (size_t i = 0; i < numRates; ++i)
        result.add (static_cast<int> (rates[i]));

    return result;
}

juce::Array<int> Mpg123AudioFormat::getPossibleBitDepths()
{
    return {};
}

bool Mpg123AudioFormat::canDoStereo()
{
    return true;
}

bool Mpg123AudioFormat::canDoMono()
{
    return true;
}

bool Mpg123AudioFormat::isCompressed()
{
    return true;
}

juce::AudioFormatReader* Mpg123AudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                             bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    if (! startsAsAnotherFormat (*sourceStream))
    {
        auto reader = std::make_unique<Mpg123Reader> (sourceStream);

        if (reader->isValid())
            return reader.release();

        reader->releaseStream();
    }

    if (deleteStreamIfOpeningFails)
        delete sourceStream;

    return nullptr;
}

#if JUCE_MAJOR_VERSION > 8 || (JUCE_MAJOR_VERSION == 8 && (JUCE_MINOR_VERSION > 0 || JUCE_BUILDNUMBER >= 9))
std::unique_ptr<juce::AudioFormatWriter>
Mpg123AudioFormat::createWriterFor (std::unique_ptr<juce::OutputStream>&,
                                    const juce::AudioFormatWriterOptions&)
{
    return nullptr;
}
#else
juce::AudioFormatWriter* Mpg123AudioFormat::createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                             const juce::StringPairArray&, int)
{
    return nullptr;
}
#endif
