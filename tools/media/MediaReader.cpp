#include "MediaIO.h"

#include "MediaComponents.h"
#include "MediaSupport.h"
#include "SampleConversion.h"
#include "WaveChunks.h"

#include <algorithm>
#include <array>
#include <cmath>

extern "C"
{
#include <libavutil/channel_layout.h>
}

using namespace MediaSupport;

namespace
{
    // The most channels a reader hands out; the limits ask for fewer (the processor's two).
    constexpr int mostChannelsEver = 8;

    // Damaged packets the decoder may refuse before a file is given up on: a few bad frames in a
    // long recording are passed over (as every player does), a file of nothing but is not.
    constexpr int mostDamagedPackets = 1000;

    // How far short of its stated length a file may end before the reader says it was cut short,
    // in frames and as a share of the length: a lossy stream's stated length is often a frame or
    // two more than it decodes to.
    constexpr std::int64_t cutShortFrames = 8192;
    constexpr double cutShortShare = 0.01;

    // No audio stream's bit rate comes near this, in bits per second: 384 kHz, 8 channels of 64-bit
    // samples is 197 Mb/s.
    constexpr double mostBitsPerSecond = 1e9;

    const char* mediaTypeName (AVMediaType type)
    {
        switch (type)
        {
            case AVMEDIA_TYPE_AUDIO:
                return "audio";
            case AVMEDIA_TYPE_VIDEO:
                return "video";
            case AVMEDIA_TYPE_SUBTITLE:
                return "subtitle";
            case AVMEDIA_TYPE_ATTACHMENT:
                return "attachment";
            default:
                return "data";
        }
    }

    bool isPicture (const AVStream& stream)
    {
        return (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
    }

    /** The preferred decoder of the whitelist for a codec, or none. */
    const AVCodec* decoderFor (AVCodecID id)
    {
        for (const auto& name : MediaComponents::decoders)
            if (const auto* codec = avcodec_find_decoder_by_name (std::string (name).c_str());
                codec != nullptr && codec->id == id)
                return codec;

        return nullptr;
    }

    std::string codecName (AVCodecID id)
    {
        return avcodec_get_name (id);
    }

    /** "its audio streams are 1 and 2" / "it has no audio stream". */
    std::string audioStreamsText (const AVFormatContext& format)
    {
        std::vector<std::string> indices;

        for (unsigned i = 0; i < format.nb_streams; ++i)
            if (format.streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                indices.push_back (std::to_string (i));

        if (indices.empty())
            return "it has no audio stream";

        std::string text = indices.size() == 1 ? "its audio stream is " : "its audio streams are ";

        for (size_t i = 0; i < indices.size(); ++i)
            text += (i == 0 ? "" : (i + 1 == indices.size() ? " and " : ", ")) + indices[i];

        return text;
    }

    /** The stream to read, or why there is none. */
    int chooseStream (const AVFormatContext& format, int requested, std::string& error)
    {
        if (requested >= 0)
        {
            if (requested >= static_cast<int> (format.nb_streams))
            {
                error =
                    "has no stream " + std::to_string (requested) + " (" + audioStreamsText (format) + ")";
                return -1;
            }

            const auto& stream = *format.streams[requested];

            if (stream.codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            {
                error = "its stream " + std::to_string (requested) + " is "
                        + mediaTypeName (stream.codecpar->codec_type) + " ("
                        + codecName (stream.codecpar->codec_id)
                        + "), not audio: " + audioStreamsText (format);
                return -1;
            }

            return requested;
        }

        for (unsigned i = 0; i < format.nb_streams; ++i)
            if (format.streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                return static_cast<int> (i);

        error = "holds no audio";
        return -1;
    }

    std::string channelRefusal (int channels)
    {
        if (channels < 1)
            return "states " + std::to_string (channels) + " channels";

        return "has " + std::to_string (channels) + " channels; only mono and stereo can be de-essed (pick a "
               + "stereo stream, or mix it down first, e.g. ffmpeg -i IN -ac 2 OUT)";
    }

    std::string rateRefusal (double rate, const MediaLimits& limits)
    {
        return "its sample rate, " + std::to_string (static_cast<long long> (rate)) + " Hz, is outside "
               + std::to_string (static_cast<long long> (limits.lowestSampleRate)) + " to "
               + std::to_string (static_cast<long long> (limits.highestSampleRate))
               + " Hz, where the processor is designed to work";
    }

    /** Whether a container states its streams' lengths exactly, to the sample (an MP4's edit list
        and sample table, an Ogg stream's last granule position), so that a decoder's padding past
        that length can be cut off. Other containers' lengths are estimates or whole packets. */
    bool statesExactLength (const AVFormatContext& format)
    {
        const std::string name = format.iformat->name;
        return name.rfind ("mov", 0) == 0 || name == "ogg";
    }

    /** A stream's average bit rate from its index (an MP4's sample table): its bytes over its
        duration; 0 where there is no index, or none to believe. The sizes and the duration are the
        container's claims, checked against the file: an AVI's index may claim packets of 2^29
        bytes (a size past the index entry's 30 bits comes back negative) over a duration of one
        tick of 1/2000000000 s, a rate past any integer's range. */
    std::int64_t bitRateFromIndex (AVStream& stream, std::int64_t fileBytes)
    {
        const auto entries = avformat_index_get_entries_count (&stream);

        if (entries <= 0 || stream.duration <= 0)
            return 0;

        std::int64_t bytes = 0;

        for (int i = 0; i < entries; ++i)
            if (const auto* entry = avformat_index_get_entry (&stream, i))
            {
                if (entry->size < 0)
                    return 0;

                bytes += entry->size;
            }

        if (bytes > fileBytes)
            return 0;

        const auto seconds = static_cast<double> (stream.duration) * av_q2d (stream.time_base);
        const auto rate = seconds > 0.0 ? 8.0 * static_cast<double> (bytes) / seconds : 0.0;
        return rate < mostBitsPerSecond ? static_cast<std::int64_t> (rate) : 0;
    }
} // namespace

class MediaReader::Impl
{
public:
    Impl (MediaSource s, Options o) : source (std::move (s)), options (std::move (o)) {}

    std::string open();
    std::int64_t read (float* const* channels, int frames);
    bool nextFrame();
    void finishNote();
    std::optional<std::int64_t> framesOfWholeWave() const;

    MediaSource source;
    Options options;
    std::unique_ptr<Demuxer> demuxer;
    AVStream* stream = nullptr;
    CodecContextPtr decoder;
    PacketPtr packet;
    FramePtr frame;

    MediaInfo info;
    MediaRefusal refusal; // why open() failed
    std::string error, endNote;
    bool failed = false, ended = false, demuxerEnded = false;
    int frameOffset = 0;    // the next of the current frame's samples to hand out
    bool haveFrame = false; // `frame` holds decoded samples, or with `packetHeld` `packet` does

    // A WAV's PCM is converted from its packets' bytes, with no decoder between (after the first
    // frame, which the decoder gives as it describes the stream): what the decoder would give,
    // without its copy into a frame of its own.
    std::optional<SampleConversion::Packed> packedPcm;
    bool packetHeld = false;
    int packetFrames = 0;

    int currentFrames() const noexcept { return packetHeld ? packetFrames : frame->nb_samples; }
    bool nextPacket();
    std::int64_t position = 0;
    std::int64_t decodedFrames = 0, packets = 0, frameBudget = 0, packetBudget = 0;
    std::int64_t streamBytes = 0;         // of the packets of the stream read
    std::optional<std::int64_t> endFrame; // where the container says the stream ends
    int damagedPackets = 0;

private:
    std::string openDecoder();
    std::string refuse (MediaRefusal::Kind kind, std::string why, double value = 0.0);
    void describeFile();
    void describeStream();
    std::string checkStatedLength();
    bool fail (std::string why);
    bool receive();
};

bool MediaReader::Impl::fail (std::string why)
{
    error = std::move (why);
    failed = true;
    return false;
}

std::string MediaReader::Impl::refuse (MediaRefusal::Kind kind, std::string why, double value)
{
    refusal.kind = kind;
    refusal.value = value;
    return why;
}

std::string MediaReader::Impl::openDecoder()
{
    const auto* parameters = stream->codecpar;
    const auto* codec = decoderFor (parameters->codec_id);

    if (codec == nullptr)
    {
        refusal.codec = codecName (parameters->codec_id);
        return refuse (MediaRefusal::Kind::undecodable,
                       "its audio codec, " + refusal.codec + ", is not one this tool decodes");
    }

    decoder.reset (avcodec_alloc_context3 (codec));
    packet.reset (av_packet_alloc());
    frame.reset (av_frame_alloc());

    if (decoder == nullptr || packet == nullptr || frame == nullptr)
        return refuse (MediaRefusal::Kind::other, "out of memory");

    if (const auto result = avcodec_parameters_to_context (decoder.get(), parameters); result < 0)
        return refuse (MediaRefusal::Kind::damaged, "cannot decode it: " + errorText (result));

    decoder->pkt_timebase = stream->time_base;
    decoder->thread_count = 1; // the same samples on every machine, and one file's memory
    decoder->codec_whitelist =
        av_strdup (MediaComponents::commaSeparated (MediaComponents::decoders).c_str());

    if (const auto result = avcodec_open2 (decoder.get(), codec, nullptr); result < 0)
        return refuse (MediaRefusal::Kind::damaged, "cannot decode its " + codecName (parameters->codec_id)
                                                        + " audio: " + errorText (result));

    return {};
}

void MediaReader::Impl::describeFile()
{
    const auto& format = *demuxer->context();
    info.container = format.iformat->name;
    info.extension = extensionOf (source.path);
    info.fileBytes = demuxer->bytes().size();

    if (const auto* brand = av_dict_get (format.metadata, "major_brand", nullptr, 0))
        info.containerBrand = brand->value;

    for (unsigned i = 0; i < format.nb_streams; ++i)
    {
        const auto& s = *format.streams[i];
        MediaStream described;
        described.index = static_cast<int> (i);
        described.type = mediaTypeName (s.codecpar->codec_type);
        described.codec = codecName (s.codecpar->codec_id);
        described.isPicture = isPicture (s);
        described.channels = s.codecpar->ch_layout.nb_channels;
        described.sampleRate = s.codecpar->sample_rate;
        info.streams.push_back (described);

        info.pictures += described.isPicture ? 1 : 0;
        info.hasVideo =
            info.hasVideo || (s.codecpar->codec_type == AVMEDIA_TYPE_VIDEO && ! described.isPicture);
    }

    info.tags = tagsOf (format.metadata);

    for (unsigned i = 0; i < format.nb_chapters; ++i)
    {
        const auto& chapter = *format.chapters[i];
        const auto* title = av_dict_get (chapter.metadata, "title", nullptr, 0);
        info.chapters.push_back ({ static_cast<double> (chapter.start) * av_q2d (chapter.time_base),
                                   static_cast<double> (chapter.end) * av_q2d (chapter.time_base),
                                   title != nullptr ? title->value : "" });
    }
}

void MediaReader::Impl::describeStream()
{
    const auto& parameters = *stream->codecpar;
    const auto* descriptor = avcodec_descriptor_get (parameters.codec_id);
    info.codec = codecName (parameters.codec_id);
    info.streamIndex = stream->index;
    info.isLossless = descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_LOSSLESS) != 0;

    for (auto& tag : tagsOf (stream->metadata))
        if (std::none_of (info.tags.begin(), info.tags.end(),
                          [&tag] (const MediaTag& t) { return t.key == tag.key; }))
            info.tags.push_back (std::move (tag));

    if (info.isLossless)
    {
        const auto decoded = av_get_packed_sample_fmt (decoder->sample_fmt);
        const auto codedBits = av_get_bits_per_sample (parameters.codec_id);
        info.isFloat = decoded == AV_SAMPLE_FMT_FLT || decoded == AV_SAMPLE_FMT_DBL;
        info.bitsPerSample = parameters.bits_per_raw_sample > 0 ? parameters.bits_per_raw_sample
                             : codedBits > 0                    ? codedBits
                                                                : 8 * av_get_bytes_per_sample (decoded);
    }

    info.bitRate = parameters.bit_rate;

    if (info.bitRate <= 0)
        info.bitRate = bitRateFromIndex (*stream, info.fileBytes);

    // With nothing else in the file, the whole file's rate is the stream's.
    const auto& format = *demuxer->context();
    const auto others = std::count_if (info.streams.begin(), info.streams.end(),
                                       [] (const MediaStream& s) { return ! s.isPicture; });

    if (info.bitRate <= 0 && others == 1 && format.bit_rate > 0)
        info.bitRate = format.bit_rate;
}

std::string MediaReader::Impl::checkStatedLength()
{
    const auto& format = *demuxer->context();
    const auto rate = static_cast<int> (info.sampleRate);

    // FFmpeg holds a WAV's data chunk to what the file holds without a word: the user is told.
    if (info.container == "wav")
        if (const auto layout = WaveChunks::read (source);
            layout.has_value() && layout->blockAlign > 0 && layout->dataClaimedBytes > layout->dataThereBytes)
            info.note = "the file claims "
                        + durationText (static_cast<double> (layout->dataClaimedBytes / layout->blockAlign)
                                        / info.sampleRate)
                        + " of audio but holds "
                        + durationText (static_cast<double> (layout->dataThereBytes / layout->blockAlign)
                                        / info.sampleRate)
                        + ": only what it holds is read";

    if (av_fmt_ctx_get_duration_estimation_method (&format) == AVFMT_DURATION_FROM_BITRATE)
        return {};

    std::int64_t stated = -1;

    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        stated = av_rescale_q (stream->duration, stream->time_base, AVRational { 1, rate });
    else if (format.duration != AV_NOPTS_VALUE && format.duration > 0)
        stated = av_rescale_q (format.duration, AV_TIME_BASE_Q, AVRational { 1, rate });

    if (stated <= 0)
        return {};

    // A codec of so many bits a sample (PCM, ADPCM) fits no more frames than that into the file;
    // any other, no more than the decoding budget allows.
    const auto bits = av_get_bits_per_sample (stream->codecpar->codec_id);
    const auto size = static_cast<double> (info.fileBytes);
    const auto most = bits > 0 ? 8.0 * size / (bits * info.channels) + 1.0
                               : options.limits.framesPerFileByte * size
                                     + static_cast<double> (options.limits.frameAllowance);

    if (static_cast<double> (stated) > most)
    {
        info.note = "it claims " + durationText (static_cast<double> (stated) / info.sampleRate)
                    + " of audio, more than its " + bytesText (info.fileBytes)
                    + " can hold: it is read as far as it goes";
        return {};
    }

    info.statedFrames = stated;

    if (statesExactLength (format) && stream->duration != AV_NOPTS_VALUE)
        endFrame = stated;

    return {};
}

std::string MediaReader::Impl::open()
{
    demuxer = std::make_unique<Demuxer>();

    if (auto why = demuxer->open (source, options.limits); ! why.empty())
        return refuse (demuxer->failureKind(), why);

    auto& format = *demuxer->context();
    refusal.container = format.iformat->name;
    std::string why;
    const auto index = chooseStream (format, options.streamIndex, why);

    if (index < 0)
        return refuse (MediaRefusal::Kind::noAudio, why);

    stream = format.streams[index];

    // The header's channel count is checked before a decoder allocates for it.
    if (const auto stated = stream->codecpar->ch_layout.nb_channels;
        stated > std::min (options.limits.mostChannels, mostChannelsEver))
        return refuse (MediaRefusal::Kind::channels, channelRefusal (stated), stated);

    for (unsigned i = 0; i < format.nb_streams; ++i)
        format.streams[i]->discard = static_cast<int> (i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    if (auto decoderError = openDecoder(); ! decoderError.empty())
        return decoderError;

    const auto size = static_cast<double> (demuxer->bytes().size());
    frameBudget =
        static_cast<std::int64_t> (options.limits.framesPerFileByte * size) + options.limits.frameAllowance;
    packetBudget =
        static_cast<std::int64_t> (options.limits.packetsPerFileByte * size) + options.limits.packetAllowance;

    describeFile();

    // The first frame says what the decoder really gives (an AAC stream's header may state half
    // its rate, an MP3's first frame is its own), and the stream is described from it.
    const auto decodedAny = nextFrame();
    haveFrame = decodedAny;
    frameOffset = 0;

    if (failed)
        return refuse (MediaRefusal::Kind::damaged, error);

    info.sampleRate = decodedAny ? frame->sample_rate : stream->codecpar->sample_rate;
    info.channels = decodedAny ? frame->ch_layout.nb_channels : stream->codecpar->ch_layout.nb_channels;
    describeStream();

    if (info.channels < 1 || info.channels > std::min (options.limits.mostChannels, mostChannelsEver))
        return refuse (MediaRefusal::Kind::channels, channelRefusal (info.channels), info.channels);

    if (! (info.sampleRate >= options.limits.lowestSampleRate
           && info.sampleRate <= options.limits.highestSampleRate))
        return refuse (MediaRefusal::Kind::sampleRate, rateRefusal (info.sampleRate, options.limits),
                       info.sampleRate);

    if (info.container == "wav" && decodedAny)
    {
        using SampleConversion::Packed;
        const auto id = stream->codecpar->codec_id;
        packedPcm = id == AV_CODEC_ID_PCM_S16LE   ? std::optional<Packed> (Packed::s16)
                    : id == AV_CODEC_ID_PCM_S24LE ? std::optional<Packed> (Packed::s24)
                    : id == AV_CODEC_ID_PCM_S32LE ? std::optional<Packed> (Packed::s32)
                    : id == AV_CODEC_ID_PCM_F32LE ? std::optional<Packed> (Packed::f32)
                                                  : std::nullopt;
    }

    return checkStatedLength();
}

bool MediaReader::Impl::receive()
{
    const auto result = avcodec_receive_frame (decoder.get(), frame.get());

    if (result == 0)
        return true;

    if (result == AVERROR_EOF)
        ended = true;
    else if (result != AVERROR (EAGAIN) && ++damagedPackets > mostDamagedPackets)
        fail ("cannot decode it: more than " + std::to_string (mostDamagedPackets) + " damaged packets ("
              + errorText (result) + ")");

    return false;
}

bool MediaReader::Impl::nextPacket()
{
    auto& format = *demuxer->context();
    av_packet_unref (packet.get());
    packetHeld = false;

    while (! failed && ! ended)
    {
        const auto result = av_read_frame (&format, packet.get());

        if (demuxer->stoppedByBudget())
            return fail (demuxer->budgetRefusal());

        if (result < 0)
        {
            takeLoggedError();
            ended = true;
            break;
        }

        if (++packets > packetBudget)
        {
            av_packet_unref (packet.get());
            return fail ("refused as damaged: it holds more packets than its " + bytesText (info.fileBytes)
                         + " can hold");
        }

        if (packet->stream_index != stream->index)
        {
            av_packet_unref (packet.get());
            continue;
        }

        streamBytes += packet->size;
        const auto blockBytes = SampleConversion::bytesPerSample (*packedPcm) * info.channels;
        const auto frames = packet->size / blockBytes;

        // Less than a frame is what the decoder refuses as damaged; the bytes past the last whole
        // frame it leaves out.
        if (frames == 0)
        {
            av_packet_unref (packet.get());

            if (++damagedPackets > mostDamagedPackets)
                return fail ("cannot decode it: more than " + std::to_string (mostDamagedPackets)
                             + " damaged packets (" + errorText (AVERROR_INVALIDDATA) + ")");

            continue;
        }

        decodedFrames += frames;

        if (decodedFrames > frameBudget)
            return fail ("refused as damaged: it decodes to more audio than its " + bytesText (info.fileBytes)
                         + " can hold");

        packetFrames = frames;
        packetHeld = true;
        return true;
    }

    return false;
}

bool MediaReader::Impl::nextFrame()
{
    if (packedPcm.has_value())
        return nextPacket();

    auto& format = *demuxer->context();

    while (! failed && ! ended)
    {
        if (receive())
        {
            if (frame->nb_samples <= 0)
                continue;

            decodedFrames += frame->nb_samples;

            if (decodedFrames > frameBudget)
                return fail ("refused as damaged: it decodes to more audio than its "
                             + bytesText (info.fileBytes) + " can hold");

            // The reader's format is the first frame's: a stream that changes it part way ends there
            // rather than changing under the renderer.
            if (info.sampleRate > 0
                && (frame->sample_rate != static_cast<int> (info.sampleRate)
                    || frame->ch_layout.nb_channels != info.channels))
                return fail ("changes from " + std::to_string (static_cast<int> (info.sampleRate)) + " Hz, "
                             + std::to_string (info.channels) + " ch to "
                             + std::to_string (frame->sample_rate) + " Hz, "
                             + std::to_string (frame->ch_layout.nb_channels) + " ch part way, at "
                             + durationText (static_cast<double> (position) / info.sampleRate));

            return true;
        }

        if (failed || ended)
            break;

        if (demuxerEnded)
        {
            // A decoder that neither gives a frame nor ends after being flushed is done.
            ended = true;
            break;
        }

        const auto result = av_read_frame (&format, packet.get());

        if (demuxer->stoppedByBudget())
            return fail (demuxer->budgetRefusal());

        if (result < 0)
        {
            // The end, or a tail the demuxer cannot make sense of (a file cut short): the decoder
            // gives what it still holds.
            takeLoggedError();
            avcodec_send_packet (decoder.get(), nullptr);
            demuxerEnded = true;
            continue;
        }

        if (++packets > packetBudget)
        {
            av_packet_unref (packet.get());
            return fail ("refused as damaged: it holds more packets than its " + bytesText (info.fileBytes)
                         + " can hold");
        }

        if (packet->stream_index != stream->index)
        {
            av_packet_unref (packet.get());
            continue;
        }

        streamBytes += packet->size;
        const auto sent = avcodec_send_packet (decoder.get(), packet.get());
        av_packet_unref (packet.get());

        if (sent < 0 && sent != AVERROR (EAGAIN) && ++damagedPackets > mostDamagedPackets)
            return fail ("cannot decode it: more than " + std::to_string (mostDamagedPackets)
                         + " damaged packets (" + errorText (sent) + ")");
    }

    haveFrame = false;
    return false;
}

std::int64_t MediaReader::Impl::read (float* const* channels, int frames)
{
    if (failed)
        return -1;

    std::array<float*, mostChannelsEver> destination {};
    std::int64_t done = 0;

    while (done < frames)
    {
        if (endFrame.has_value() && position >= *endFrame)
            break;

        if (! haveFrame || frameOffset >= currentFrames())
        {
            haveFrame = nextFrame();
            frameOffset = 0;

            if (! haveFrame)
                break;
        }

        auto count = std::min<std::int64_t> (frames - done, currentFrames() - frameOffset);

        if (endFrame.has_value())
            count = std::min (count, *endFrame - position);

        for (int c = 0; c < info.channels; ++c)
            destination[static_cast<size_t> (c)] = channels[c] + done;

        if (packetHeld)
            SampleConversion::packedToFloat (packet->data, *packedPcm, info.channels, frameOffset,
                                             static_cast<int> (count), destination.data());
        else
            SampleConversion::toFloat (*frame, frameOffset, static_cast<int> (count), destination.data());
        frameOffset += static_cast<int> (count);
        position += count;
        done += count;
    }

    if (done < frames && ! failed)
        finishNote();

    // What was read before a failure is handed out; the failure comes with the next read.
    return done > 0 || ! failed ? done : -1;
}

void MediaReader::Impl::finishNote()
{
    endNote.clear();

    if (info.statedFrames.has_value())
    {
        const auto stated = *info.statedFrames;
        const auto tolerance = std::max (
            cutShortFrames, static_cast<std::int64_t> (cutShortShare * static_cast<double> (stated)));

        if (position + tolerance < stated)
            endNote = "the file claims " + durationText (static_cast<double> (stated) / info.sampleRate)
                      + " of audio but holds "
                      + durationText (static_cast<double> (position) / info.sampleRate)
                      + ": only what it holds was read";
    }

    if (damagedPackets > 0)
        endNote += std::string (endNote.empty() ? "" : "; ") + std::to_string (damagedPackets)
                   + " damaged packets were passed over";
}

MediaReader::MediaReader (std::unique_ptr<Impl> i) : impl (std::move (i)) {}

MediaReader::~MediaReader() = default;

std::unique_ptr<MediaReader> MediaReader::open (const MediaSource& source, std::string& error,
                                                const Options& options, MediaRefusal& refusal)
{
    auto impl = std::make_unique<Impl> (source, options);
    error = impl->open();
    refusal = error.empty() ? MediaRefusal() : impl->refusal;

    if (! error.empty())
        return {};

    return std::unique_ptr<MediaReader> (new MediaReader (std::move (impl)));
}

std::unique_ptr<MediaReader> MediaReader::open (const MediaSource& source, std::string& error,
                                                const Options& options)
{
    MediaRefusal unused;
    return open (source, error, options, unused);
}

const MediaInfo& MediaReader::info() const noexcept
{
    return impl->info;
}

std::int64_t MediaReader::read (float* const* channels, int frames)
{
    return impl->read (channels, frames);
}

std::int64_t MediaReader::position() const noexcept
{
    return impl->position;
}

bool MediaReader::rewind()
{
    auto fresh = std::make_unique<Impl> (impl->source, impl->options);

    if (auto why = fresh->open(); ! why.empty())
    {
        impl->error = "cannot read it again: " + why;
        impl->failed = true;
        return false;
    }

    if (fresh->info.sampleRate != impl->info.sampleRate || fresh->info.channels != impl->info.channels)
    {
        impl->error = "it changed while being read";
        impl->failed = true;
        return false;
    }

    // Moved into the same object, so that references to info() stay good.
    *impl = std::move (*fresh);
    return true;
}

std::optional<std::int64_t> MediaReader::Impl::framesOfWholeWave() const
{
    // A PCM WAV whose data chunk is all there decodes to its whole blocks, a frame each, which
    // FFmpeg states as the stream's length: counted without decoding the file.
    if (info.container != "wav" || stream == nullptr || info.codec.rfind ("pcm_", 0) != 0
        || ! info.statedFrames.has_value() || info.bitRate <= 0)
        return {};

    const auto bits = av_get_bits_per_sample (stream->codecpar->codec_id);
    const auto layout = WaveChunks::read (source);

    if (bits <= 0 || bits % 8 != 0 || ! layout.has_value() || layout->blockAlign != bits / 8 * info.channels
        || layout->dataClaimedBytes != layout->dataThereBytes)
        return {};

    const auto frames = layout->dataThereBytes / layout->blockAlign;

    if (frames != *info.statedFrames)
        return {};

    return frames;
}

std::optional<std::int64_t> MediaReader::countFrames()
{
    if (const auto frames = impl->framesOfWholeWave(); frames.has_value() && ! impl->failed)
        return frames;

    constexpr int blockFrames = 4096;
    std::vector<float> scratch (static_cast<size_t> (blockFrames * info().channels));
    std::array<float*, mostChannelsEver> planes {};

    for (int c = 0; c < info().channels; ++c)
        planes[static_cast<size_t> (c)] = scratch.data() + c * blockFrames;

    for (;;)
    {
        const auto got = read (planes.data(), blockFrames);

        if (got < 0)
            return {};

        if (got < blockFrames)
            break;
    }

    if (impl->failed)
        return {};

    const auto frames = impl->position;
    const auto note = impl->endNote;
    const auto measuredBitRate =
        frames > 0 ? static_cast<std::int64_t> (8.0 * static_cast<double> (impl->streamBytes)
                                                * info().sampleRate / static_cast<double> (frames))
                   : 0;

    if (! rewind())
        return {};

    impl->endNote = note;

    // A container that states no bit rate for the stream (Matroska, a video's Ogg) has it measured
    // now, over every packet.
    if (impl->info.bitRate <= 0)
        impl->info.bitRate = measuredBitRate;

    return frames;
}

const std::string& MediaReader::error() const noexcept
{
    return impl->error;
}

const std::string& MediaReader::endNote() const noexcept
{
    return impl->endNote;
}

const MediaSource& MediaReader::source() const noexcept
{
    return impl->source;
}

const MediaReader::Options& MediaReader::options() const noexcept
{
    return impl->options;
}
