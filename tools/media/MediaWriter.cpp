#include "MediaIO.h"

#include "MediaComponents.h"
#include "MediaSupport.h"
#include "SampleConversion.h"
#include "WaveChunks.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

extern "C"
{
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#if defined(_WIN32)
#include <windows.h>
#endif

using namespace MediaSupport;

namespace
{
    constexpr int ioBufferBytes = 1 << 16;

    // Frames handed to an encoder that takes any number at once (PCM), per frame.
    constexpr int variableFrameSize = 4096;

    // A WAV of more than this many bytes needs RF64's 64-bit sizes (a little under 4 GiB, for the
    // header), and the most frames per byte of a lossy file, for a WAV's length before it is read.
    constexpr double riffLimitBytes = 4.0e9;
    constexpr std::int64_t largestLossyExpansion = 64;

    // The AIFF text chunks FFmpeg's AIFF muxer writes by itself; any other tag needs its ID3 chunk.
    const char* const aiffTextKeys[] { "title", "author", "copyright", "comment" };

    // Tags a demuxer makes up from the file's structure rather than reads from its tags: an MP4's
    // brands, and on a stream, its encoder's name from the codec's own header (an MP3's LAME
    // header). A muxer would write them back as tags the input never had. An Ogg stream's
    // "encoder" is an ENCODER comment the file holds, and is kept.
    const char* const madeUpKeys[] { "major_brand", "minor_version", "compatible_brands" };

    void copyTags (AVDictionary** to, const AVDictionary* from, bool dropsEncoder)
    {
        for (const auto& tag : tagsOf (from))
        {
            const auto madeUp = std::any_of (std::begin (madeUpKeys), std::end (madeUpKeys),
                                             [&tag] (const char* key) { return tag.key == key; });

            if (! madeUp && ! (dropsEncoder && tag.key == "encoder"))
                av_dict_set (to, tag.key.c_str(), tag.value.c_str(), AV_DICT_DONT_OVERWRITE);
        }
    }

    /** Whether a muxer writes the container a demuxer read: the same tags mean the same there. */
    bool sameFamily (const std::string& demuxer, const std::string& muxer)
    {
        if (demuxer.rfind ("mov", 0) == 0)
            return muxer == "mp4" || muxer == "mov" || muxer == "ipod";

        if (demuxer.rfind ("matroska", 0) == 0)
            return muxer == "matroska" || muxer == "webm";

        return demuxer == muxer;
    }

    /** The version of the ID3v2 tag a file starts with (3 or 4), or 0. */
    int id3Version (const MediaSource& source)
    {
        std::string error;
        auto bytes = ByteSource::open (source, error);
        std::uint8_t header[4] {};

        if (bytes == nullptr || ByteSource::readPacket (bytes.get(), header, 4) != 4
            || std::memcmp (header, "ID3", 3) != 0)
            return 0;

        return header[3];
    }

    /** A WAV input's bext chunk into a WAV output as the input had it, rather than as FFmpeg's
        demuxer names its fields (its description as "comment", its originator as "encoded_by",
        its date as "date", names that the muxer writes into LIST/INFO): those names are kept only
        where the input's INFO list has them. */
    void keepWaveChunks (const MediaSource& source, AVDictionary*& tags, AVDictionary** options)
    {
        const auto layout = WaveChunks::read (source);

        if (! layout.has_value() || ! layout->hasBext)
            return;

        for (const auto& [generic, infoId] :
             { std::pair { "comment", "ICMT" }, std::pair { "encoded_by", "ITCH" },
               std::pair { "date", "ICRD" } })
            if (layout->infoIds.count (infoId) == 0)
                av_dict_set (&tags, generic, nullptr, 0);

        av_dict_set (&tags, "creation_time", nullptr, 0);

        for (const auto& field : layout->bext)
            av_dict_set (&tags, field.key.c_str(), field.value.c_str(), 0);

        av_dict_set (options, "write_bext", "1", 0);
    }

    std::FILE* openForWriting (const std::string& path)
    {
#if defined(_WIN32)
        const auto length = MultiByteToWideChar (CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
        std::wstring wide (static_cast<size_t> (std::max (length, 1)), L'\0');
        MultiByteToWideChar (CP_UTF8, 0, path.c_str(), -1, wide.data(), length);
        return _wfopen (wide.c_str(), L"wb");
#else
        return std::fopen (path.c_str(), "wb");
#endif
    }

    /** A file the writer opens itself (create with a path), with the first write error kept. */
    class FileSink final : public MediaSink
    {
    public:
        explicit FileSink (std::FILE* f) : file (f) {}
        ~FileSink() override { close(); }

        bool write (const void* bytes, std::size_t count) override
        {
            if (std::fwrite (bytes, 1, count, file) == count)
                return true;

            keep (errno);
            return false;
        }

        bool seek (std::int64_t position) override
        {
#if defined(_WIN32)
            const auto failed = _fseeki64 (file, position, SEEK_SET) != 0;
#else
            const auto failed = fseeko (file, static_cast<off_t> (position), SEEK_SET) != 0;
#endif
            if (failed)
                keep (errno);

            return ! failed;
        }

        /** Closes the file; false when that or any write before it failed. */
        bool close()
        {
            if (file != nullptr && std::fclose (file) != 0)
                keep (errno);

            file = nullptr;
            return firstError == 0;
        }

        int firstError = 0;

    private:
        void keep (int errorNumber)
        {
            firstError = firstError != 0 ? firstError : (errorNumber != 0 ? errorNumber : EIO);
        }

        std::FILE* file;
    };

    /** The output's bytes on their way from FFmpeg's I/O callbacks into a sink, with the position
        and the size kept here. */
    struct OutputBytes
    {
        MediaSink* sink = nullptr;
        std::int64_t position = 0, size = 0;
        bool failed = false;

        static int write (void* opaque, std::uint8_t* buffer, int count)
        {
            auto& out = *static_cast<OutputBytes*> (opaque);

            if (out.failed || ! out.sink->write (buffer, static_cast<size_t> (count)))
            {
                out.failed = true;
                return AVERROR (EIO);
            }

            out.position += count;
            out.size = std::max (out.size, out.position);
            return count;
        }

        static std::int64_t seek (void* opaque, std::int64_t offset, int whence)
        {
            auto& out = *static_cast<OutputBytes*> (opaque);

            if ((whence & AVSEEK_SIZE) != 0)
                return out.size;

            auto target = offset;

            switch (whence & ~AVSEEK_FORCE)
            {
                case SEEK_SET:
                    break;
                case SEEK_CUR:
                    target += out.position;
                    break;
                case SEEK_END:
                    target += out.size;
                    break;
                default:
                    return AVERROR (EINVAL);
            }

            if (target < 0 || target > out.size)
                return AVERROR (EINVAL);

            if (out.failed || ! out.sink->seek (target))
            {
                out.failed = true;
                return AVERROR (EIO);
            }

            out.position = target;
            return target;
        }
    };

    /** The encoder's sample format for the plan: floating point where a lossy encoder takes it,
        else the integer format that holds the output's sample size. */
    AVSampleFormat sampleFormatFor (const AVCodec& codec, int bitsPerSample)
    {
        const auto* formats = codec.sample_fmts;

        if (formats == nullptr)
            return AV_SAMPLE_FMT_FLTP;

        const auto takes = [formats] (AVSampleFormat wanted)
        {
            for (const auto* f = formats; *f != AV_SAMPLE_FMT_NONE; ++f)
                if (*f == wanted)
                    return true;

            return false;
        };

        if (bitsPerSample > 16)
            for (const auto f : { AV_SAMPLE_FMT_S32, AV_SAMPLE_FMT_S32P })
                if (takes (f))
                    return f;

        // An encoder that takes both (ALAC) writes 24 bits from 32-bit integers: 16 from 16-bit ones.
        if (bitsPerSample > 0 && bitsPerSample <= 16)
            for (const auto f : { AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16P })
                if (takes (f))
                    return f;

        for (const auto f : { AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT })
            if (takes (f) && bitsPerSample == 0)
                return f;

        return formats[0];
    }

    void copyChapters (const AVFormatContext& in, AVFormatContext& out)
    {
        if (in.nb_chapters == 0)
            return;

        auto* list = static_cast<AVChapter**> (av_calloc (in.nb_chapters, sizeof (AVChapter*)));

        if (list == nullptr)
            return;

        out.chapters = list;

        for (unsigned i = 0; i < in.nb_chapters; ++i)
        {
            const auto& source = *in.chapters[i];
            auto* chapter = static_cast<AVChapter*> (av_mallocz (sizeof (AVChapter)));

            if (chapter == nullptr)
                return;

            chapter->id = source.id;
            chapter->time_base = source.time_base;
            chapter->start = source.start;
            chapter->end = source.end;
            av_dict_copy (&chapter->metadata, source.metadata, 0);
            out.chapters[out.nb_chapters++] = chapter;
        }
    }

    bool isMatroska (const std::string& muxer)
    {
        return muxer == "matroska" || muxer == "webm";
    }

    /** Cover art as Matroska keeps it: an attachment holding the picture's bytes, with a file name
        and a media type (the muxer would write an attached picture as a one-frame video track). */
    bool asAttachment (AVStream& out, const AVStream& picture)
    {
        const auto& bytes = picture.attached_pic;
        auto* data = static_cast<std::uint8_t*> (
            av_mallocz (static_cast<size_t> (bytes.size) + AV_INPUT_BUFFER_PADDING_SIZE));

        if (data == nullptr)
            return false;

        std::memcpy (data, bytes.data, static_cast<size_t> (bytes.size));
        av_freep (&out.codecpar->extradata);
        out.codecpar->extradata = data;
        out.codecpar->extradata_size = bytes.size;
        out.codecpar->codec_type = AVMEDIA_TYPE_ATTACHMENT;
        out.disposition = 0;

        const auto isPng = picture.codecpar->codec_id == AV_CODEC_ID_PNG;
        av_dict_set (&out.metadata, "filename", isPng ? "cover.png" : "cover.jpg", AV_DICT_DONT_OVERWRITE);
        av_dict_set (&out.metadata, "mimetype", isPng ? "image/png" : "image/jpeg", AV_DICT_DONT_OVERWRITE);
        return true;
    }

    /** Whether a copied stream keeps its codec tag (an MP4's "hvc1" rather than "hev1"): where the
        output container knows it as the same codec, as FFmpeg's own stream copy decides. */
    std::uint32_t codecTagFor (const AVOutputFormat& format, const AVCodecParameters& parameters)
    {
        unsigned int tag = 0;

        if (format.codec_tag == nullptr
            || av_codec_get_id (format.codec_tag, parameters.codec_tag) == parameters.codec_id
            || av_codec_get_tag2 (format.codec_tag, parameters.codec_id, &tag) == 0)
            return parameters.codec_tag;

        return 0;
    }
} // namespace

/** Decode times for a copied video stream whose container records only presentation times
    (Matroska, WebM). With B-frames a frame arrives before those it is shown after, so a decode time
    taken from its presentation time runs backwards, which the muxers refuse. The decode times are
    the presentation times in order, held back by the stream's reordering depth: as FFmpeg's muxers
    derive them when a decoder has told them that depth, which nothing here decodes to learn. */
class DecodeTimes
{
public:
    /** From the first packets of the stream, in the order they are stored: whether their decode
        times can be copied as they are, and if not, the reordering depth and a frame's length. */
    static std::optional<DecodeTimes>
    neededFor (const std::vector<std::pair<std::int64_t, std::int64_t>>& ptsAndDts)
    {
        auto usable = true;

        for (size_t i = 0; i < ptsAndDts.size() && usable; ++i)
        {
            const auto [pts, dts] = ptsAndDts[i];
            usable = dts != AV_NOPTS_VALUE && (pts == AV_NOPTS_VALUE || dts <= pts)
                     && (i == 0 || dts > ptsAndDts[i - 1].second);
        }

        if (usable || ptsAndDts.empty())
            return std::nullopt;

        DecodeTimes times;
        std::vector<std::int64_t> sorted;

        for (size_t i = 0; i < ptsAndDts.size(); ++i)
        {
            if (ptsAndDts[i].first == AV_NOPTS_VALUE)
                return std::nullopt; // nothing to order them by: left to the muxer

            sorted.push_back (ptsAndDts[i].first);
            int earlierShownLater = 0; // frames stored after this one but shown before it

            for (size_t j = i + 1; j < ptsAndDts.size(); ++j)
                earlierShownLater += ptsAndDts[j].first < ptsAndDts[i].first ? 1 : 0;

            times.depth = std::max (times.depth, earlierShownLater);
        }

        std::sort (sorted.begin(), sorted.end());

        for (size_t i = 1; i < sorted.size(); ++i)
            if (const auto step = sorted[i] - sorted[i - 1]; step > 0)
                times.frameTicks = times.frameTicks > 0 ? std::min (times.frameTicks, step) : step;

        times.frameTicks = std::max<std::int64_t> (times.frameTicks, 1);
        return times;
    }

    /** The next packet's decode time, in the stream's time base. */
    std::int64_t next (std::int64_t pts, std::int64_t duration)
    {
        if (pts == AV_NOPTS_VALUE)
            return AV_NOPTS_VALUE;

        if (! started)
        {
            // Frames before the first, as many as the depth, so that the first decode times come
            // before the first presentation time.
            const auto step = duration > 0 ? duration : frameTicks;

            for (int i = depth; i >= 1; --i)
                waiting.push_back (pts - i * step);

            started = true;
        }

        waiting.insert (std::upper_bound (waiting.begin(), waiting.end(), pts), pts);
        auto dts = waiting.front();
        waiting.erase (waiting.begin());

        if (last != AV_NOPTS_VALUE && dts <= last)
            dts = last + 1;

        last = dts;
        return dts;
    }

private:
    int depth = 0;
    std::int64_t frameTicks = 0;
    std::vector<std::int64_t> waiting; // presentation times not yet given out, in order
    std::int64_t last = AV_NOPTS_VALUE;
    bool started = false;
};

class MediaWriter::Impl
{
public:
    ~Impl();

    std::string create (const MediaReader& input, const OutputPlan& plan, const std::string& path);
    std::string create (const MediaReader& input, const OutputPlan& plan, MediaSink& sink);

private:
    /** Everything create does, with the sink opened once the input is read again and the streams
        are planned, as late as can be: a failure before leaves no file behind. */
    std::string start (const MediaReader& input, const OutputPlan& plan,
                       const std::function<MediaSink*(std::string&)>& openSink);

public:
    bool write (const float* const* channels, int frames);
    bool finish();

    std::string error;
    std::string notes; // what of the input was not copied

    int audioStreamIndex() const noexcept { return audioOut != nullptr ? audioOut->index : -1; }

private:
    std::string addAudioStream (const MediaReader& input);
    std::string addCopiedStreams (const MediaReader& input);
    void planDecodeTimes (const MediaReader& input);
    void setTags (const MediaReader& input, AVDictionary** options);
    bool encodeFromFifo (bool flushing);
    bool sendFrame (int frames);
    bool drainEncoder();
    bool copyOtherPacketsUntil (double seconds);
    bool writePacket (AVPacket& packet);
    bool fail (const std::string& what, int code);

    OutputPlan plan;
    std::unique_ptr<FileSink> ownFile; // the file create (path) opened
    OutputBytes sent;                  // the output's bytes, on their way into the sink
    AVIOContext* io = nullptr;
    AVFormatContext* output = nullptr;
    CodecContextPtr encoder;
    AVStream* audioOut = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* fifo = nullptr;
    FramePtr frame;
    PacketPtr packet, copied;
    std::int64_t nextPts = 0; // in samples at the output's rate
    int frameSize = variableFrameSize;
    bool headerWritten = false, finished = false;

    // The input again, for the streams copied from it: the audio read is discarded there.
    std::unique_ptr<Demuxer> source;
    std::vector<int> outputIndexOf; // per input stream, its output stream, or -1
    int audioIndex = -1;            // the input stream read, whose packets are never copied
    bool copyPending = false, copyEnded = false;
    std::map<int, DecodeTimes> decodeTimes; // per input stream whose decode times are made here
    std::vector<float> resampled, planes;   // scratch: resampled audio, one frame's planes
};

MediaWriter::Impl::~Impl()
{
    swr_free (&resampler);

    if (fifo != nullptr)
        av_audio_fifo_free (fifo);

    if (output != nullptr)
        avformat_free_context (output);

    if (io != nullptr)
    {
        av_freep (&io->buffer);
        avio_context_free (&io);
    }
}

bool MediaWriter::Impl::fail (const std::string& what, int code)
{
    if (ownFile != nullptr && ownFile->firstError != 0)
        error = what + ": " + std::strerror (ownFile->firstError);
    else
        error = what + ": " + errorText (code);

    return false;
}

std::string MediaWriter::Impl::addAudioStream (const MediaReader& input)
{
    const auto* codec = avcodec_find_encoder_by_name (plan.encoder.c_str());

    if (codec == nullptr)
        return "cannot write " + plan.encoder + ": this build of FFmpeg has no such encoder";

    encoder.reset (avcodec_alloc_context3 (codec));

    if (encoder == nullptr)
        return "out of memory";

    encoder->sample_rate = plan.sampleRate;
    av_channel_layout_default (&encoder->ch_layout, plan.channels);
    encoder->sample_fmt = sampleFormatFor (*codec, plan.bitsPerSample);
    encoder->time_base = AVRational { 1, plan.sampleRate };
    encoder->bit_rate = plan.bitRate;
    encoder->flags |= AV_CODEC_FLAG_BITEXACT;
    encoder->thread_count = 1;

    if (plan.bitsPerSample > 0)
        encoder->bits_per_raw_sample = plan.bitsPerSample;

    if ((output->oformat->flags & AVFMT_GLOBALHEADER) != 0)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    if (const auto result = avcodec_open2 (encoder.get(), codec, nullptr); result < 0)
        return "cannot encode " + plan.describe() + ": " + errorText (result);

    audioOut = avformat_new_stream (output, nullptr);

    if (audioOut == nullptr)
        return "out of memory";

    avcodec_parameters_from_context (audioOut->codecpar, encoder.get());
    audioOut->time_base = encoder->time_base;

    // The track's own tags (an MP4's language and handler name) where the output is of the
    // input's kind, which has the same tags; the file's go with the file (setTags).
    const auto& inStream = *source->context()->streams[input.info().streamIndex];
    audioOut->disposition = inStream.disposition;

    if (sameFamily (input.info().container, plan.muxer))
        copyTags (&audioOut->metadata, inStream.metadata, input.info().container != "ogg");

    frameSize = encoder->frame_size > 0 && (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) == 0
                    ? encoder->frame_size
                    : variableFrameSize;
    fifo = av_audio_fifo_alloc (AV_SAMPLE_FMT_FLTP, plan.channels, frameSize * 2);
    frame.reset (av_frame_alloc());
    packet.reset (av_packet_alloc());
    copied.reset (av_packet_alloc());

    if (fifo == nullptr || frame == nullptr || packet == nullptr || copied == nullptr)
        return "out of memory";

    if (plan.sampleRate != static_cast<int> (input.info().sampleRate))
    {
        AVChannelLayout layout {};
        av_channel_layout_default (&layout, plan.channels);
        const auto made =
            swr_alloc_set_opts2 (&resampler, &layout, AV_SAMPLE_FMT_FLTP, plan.sampleRate, &layout,
                                 AV_SAMPLE_FMT_FLTP, static_cast<int> (input.info().sampleRate), 0, nullptr);

        if (made < 0 || swr_init (resampler) < 0)
            return "cannot resample to " + std::to_string (plan.sampleRate) + " Hz";
    }

    // The output's audio starts where the input's did, so that it stays in step with a copied video.

    if (plan.copiesOtherStreams && inStream.start_time != AV_NOPTS_VALUE && inStream.start_time > 0)
        nextPts = av_rescale_q (inStream.start_time, inStream.time_base, encoder->time_base);

    // Matroska stores an Opus track from its first packet on, priming included, and tells the
    // priming apart as the track's codec delay: its first packet starts at 0 (as the input's
    // did), rather than the priming before it, which would make the muxer shift every stream,
    // the copied video too, by that much on each pass.
    if (plan.copiesOtherStreams && (plan.muxer == "matroska" || plan.muxer == "webm"))
        nextPts += encoder->initial_padding;

    return {};
}

std::string MediaWriter::Impl::addCopiedStreams (const MediaReader& input)
{
    auto& in = *source->context();
    outputIndexOf.assign (in.nb_streams, -1);
    audioIndex = input.info().streamIndex;

    for (unsigned i = 0; i < in.nb_streams; ++i)
    {
        auto& inStream = *in.streams[i];
        const auto isAudioRead = static_cast<int> (i) == input.info().streamIndex;
        const auto picture = (inStream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        inStream.discard = AVDISCARD_ALL;

        if (isAudioRead)
        {
            if (auto why = addAudioStream (input); ! why.empty())
                return why;

            outputIndexOf[i] = audioOut->index;
            continue;
        }

        const auto type = inStream.codecpar->codec_type;
        const auto copies =
            picture ? plan.keepsPictures
                    : plan.copiesOtherStreams && type != AVMEDIA_TYPE_DATA && type != AVMEDIA_TYPE_UNKNOWN;

        // Cover art is the muxers' own business (an MP4's covr atom is no track), whatever codecs
        // they list for tracks.
        if (! copies)
            continue;

        // Matroska takes attachments (fonts) of any kind, as FFmpeg's stream copy does.
        const auto compliance =
            type == AVMEDIA_TYPE_ATTACHMENT ? FF_COMPLIANCE_EXPERIMENTAL : FF_COMPLIANCE_NORMAL;

        if (! picture && avformat_query_codec (output->oformat, inStream.codecpar->codec_id, compliance) == 0)
        {
            notes += std::string (notes.empty() ? "" : "; ") + "its stream " + std::to_string (i) + " ("
                     + avcodec_get_name (inStream.codecpar->codec_id) + ") cannot be copied into "
                     + plan.muxer;
            continue;
        }

        auto* outStream = avformat_new_stream (output, nullptr);

        if (outStream == nullptr || avcodec_parameters_copy (outStream->codecpar, inStream.codecpar) < 0)
            return "out of memory";

        outStream->codecpar->codec_tag = codecTagFor (*output->oformat, *inStream.codecpar);
        outStream->time_base = inStream.time_base;
        outStream->disposition = inStream.disposition;
        outStream->avg_frame_rate = inStream.avg_frame_rate;
        outStream->r_frame_rate = inStream.r_frame_rate;
        outStream->sample_aspect_ratio = inStream.sample_aspect_ratio;
        av_dict_copy (&outStream->metadata, inStream.metadata, 0);

        // The stream's side data: a phone video's display matrix (its rotation) above all.
        for (int d = 0; d < inStream.nb_side_data; ++d)
        {
            const auto& side = inStream.side_data[d];
            auto* copy = av_stream_new_side_data (outStream, side.type, side.size);

            if (copy == nullptr)
                return "out of memory";

            std::memcpy (copy, side.data, side.size);
        }

        outputIndexOf[i] = outStream->index;

        if (picture && isMatroska (plan.muxer))
        {
            if (! asAttachment (*outStream, inStream))
                return "out of memory";

            outputIndexOf[i] = -1; // no packet: the attachment is written with the header
        }

        if (! picture)
            inStream.discard = AVDISCARD_DEFAULT;
    }

    copyEnded = ! plan.copiesOtherStreams;

    if (! copyEnded)
        planDecodeTimes (input);

    return {};
}

void MediaWriter::Impl::planDecodeTimes (const MediaReader& input)
{
    constexpr size_t packetsLookedAt = 300; // per video stream: several groups of pictures
    constexpr int packetsRead = 5000;

    auto& in = *source->context();
    std::map<int, std::vector<std::pair<std::int64_t, std::int64_t>>> times;

    for (unsigned i = 0; i < in.nb_streams; ++i)
        if (outputIndexOf[i] >= 0 && static_cast<int> (i) != audioIndex
            && in.streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
            && (in.streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
            times[static_cast<int> (i)];

    if (times.empty())
        return;

    Demuxer scan;

    if (! scan.open (input.source(), input.options().limits).empty())
        return; // the copy itself will say what is wrong

    PacketPtr p { av_packet_alloc() };

    for (int n = 0; n < packetsRead && p != nullptr && av_read_frame (scan.context(), p.get()) >= 0; ++n)
    {
        if (auto found = times.find (p->stream_index);
            found != times.end() && found->second.size() < packetsLookedAt)
            found->second.emplace_back (p->pts, p->dts);

        av_packet_unref (p.get());

        if (std::all_of (times.begin(), times.end(),
                         [] (const auto& t) { return t.second.size() >= packetsLookedAt; }))
            break;
    }

    for (const auto& [stream, seen] : times)
        if (auto needed = DecodeTimes::neededFor (seen))
            decodeTimes.emplace (stream, *needed);
}

void MediaWriter::Impl::setTags (const MediaReader& input, AVDictionary** options)
{
    const auto& in = *source->context();
    copyTags (&output->metadata, in.metadata, false);

    // An Ogg file keeps its tags (Vorbis comments) with its stream: they are the file's, and an
    // output in Ogg keeps the file's tags with its stream in turn.
    if (input.info().container == "ogg")
        copyTags (&output->metadata, in.streams[input.info().streamIndex]->metadata, false);

    if (plan.muxer == "ogg")
        copyTags (&audioOut->metadata, output->metadata, false);

    if (plan.keepsChapters)
        copyChapters (in, *output);

    if (plan.muxer == "wav")
    {
        keepWaveChunks (input.source(), output->metadata, options);

        // An output that may pass 4 GB becomes an RF64 file instead of breaking; it reserves room
        // for that in a JUNK chunk, which a shorter one is spared.
        const auto& info = input.info();
        const auto frames =
            static_cast<double> (info.statedFrames.value_or (info.fileBytes * largestLossyExpansion));
        const auto bytes = frames * plan.channels * std::max (plan.bitsPerSample, 8) / 8.0;

        if (bytes > riffLimitBytes)
            av_dict_set (options, "rf64", "auto", 0);
    }

    // An MP3's ID3v2 tag comes back in the input's version (2.3 or 2.4).
    if (plan.muxer == "mp3" && id3Version (input.source()) == 3)
        av_dict_set (options, "id3v2_version", "3", 0);

    if (plan.muxer == "aiff")
        for (const auto& tag : tagsOf (output->metadata))
            if (std::none_of (std::begin (aiffTextKeys), std::end (aiffTextKeys),
                              [&tag] (const char* k) { return tag.key == k; }))
                av_dict_set (options, "write_id3v2", "1", 0);
}

std::string MediaWriter::Impl::create (const MediaReader& input, const OutputPlan& outputPlan,
                                       const std::string& path)
{
    return start (input, outputPlan,
                  [this, &path] (std::string& why) -> MediaSink*
                  {
                      auto* file = openForWriting (path);

                      if (file == nullptr)
                      {
                          why = "cannot create " + path + ": " + std::strerror (errno);
                          return nullptr;
                      }

                      ownFile = std::make_unique<FileSink> (file);
                      return ownFile.get();
                  });
}

std::string MediaWriter::Impl::create (const MediaReader& input, const OutputPlan& outputPlan,
                                       MediaSink& sink)
{
    return start (input, outputPlan, [&sink] (std::string&) { return &sink; });
}

std::string MediaWriter::Impl::start (const MediaReader& input, const OutputPlan& outputPlan,
                                      const std::function<MediaSink*(std::string&)>& openSink)
{
    plan = outputPlan;
    initialiseOnce (input.options().limits);

    source = std::make_unique<Demuxer>();

    if (auto why = source->open (input.source(), input.options().limits); ! why.empty())
        return "cannot read the input again: " + why;

    if (avformat_alloc_output_context2 (&output, nullptr, plan.muxer.c_str(), nullptr) < 0
        || output == nullptr || ! MediaComponents::contains (MediaComponents::muxers, plan.muxer))
        return "cannot write " + plan.muxer + ": this build of FFmpeg has no such container";

    output->flags |= AVFMT_FLAG_BITEXACT;

    if (auto why = addCopiedStreams (input); ! why.empty())
        return why;

    std::string why;
    sent.sink = openSink (why);

    if (sent.sink == nullptr)
        return why;

    auto* buffer = static_cast<std::uint8_t*> (av_malloc (ioBufferBytes));
    io = buffer != nullptr ? avio_alloc_context (buffer, ioBufferBytes, 1, &sent, nullptr, OutputBytes::write,
                                                 OutputBytes::seek)
                           : nullptr;

    if (io == nullptr)
    {
        av_free (buffer);
        return "out of memory";
    }

    output->pb = io;
    output->flags |= AVFMT_FLAG_CUSTOM_IO;

    AVDictionary* options = nullptr;
    setTags (input, &options);
    const auto result = avformat_write_header (output, &options);
    av_dict_free (&options);

    if (result < 0)
    {
        fail ("cannot write " + plan.describe(), result);
        return error;
    }

    headerWritten = true;

    // Cover art goes first: the MP3 and FLAC muxers hold the audio back until they have it.
    auto& in = *source->context();

    for (unsigned i = 0; i < in.nb_streams; ++i)
    {
        const auto& inStream = *in.streams[i];

        if ((inStream.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0 || outputIndexOf[i] < 0)
            continue;

        if (av_packet_ref (copied.get(), &inStream.attached_pic) < 0)
            return "out of memory";

        copied->stream_index = outputIndexOf[i];

        if (const auto written = av_interleaved_write_frame (output, copied.get()); written < 0)
        {
            fail ("cannot write its cover art", written);
            return error;
        }
    }

    return {};
}

bool MediaWriter::Impl::writePacket (AVPacket& p)
{
    if (const auto result = av_interleaved_write_frame (output, &p); result < 0)
        return fail ("cannot write the output", result);

    return true;
}

bool MediaWriter::Impl::copyOtherPacketsUntil (double seconds)
{
    auto& in = *source->context();

    while (! copyEnded)
    {
        if (! copyPending)
        {
            const auto result = av_read_frame (&in, copied.get());

            if (source->stoppedByBudget())
            {
                error = "cannot copy its other streams: " + source->budgetRefusal();
                return false;
            }

            if (result < 0)
            {
                copyEnded = true;
                break;
            }

            if (copied->stream_index < 0 || copied->stream_index >= static_cast<int> (outputIndexOf.size())
                || outputIndexOf[static_cast<size_t> (copied->stream_index)] < 0
                || copied->stream_index == audioIndex)
            {
                av_packet_unref (copied.get());
                continue;
            }

            copyPending = true;
        }

        const auto& inStream = *in.streams[copied->stream_index];
        const auto time = copied->dts != AV_NOPTS_VALUE ? copied->dts : copied->pts;

        if (time != AV_NOPTS_VALUE && static_cast<double> (time) * av_q2d (inStream.time_base) > seconds)
            break;

        if (auto made = decodeTimes.find (copied->stream_index); made != decodeTimes.end())
            copied->dts = made->second.next (copied->pts, copied->duration);

        auto& outStream = *output->streams[outputIndexOf[static_cast<size_t> (copied->stream_index)]];
        av_packet_rescale_ts (copied.get(), inStream.time_base, outStream.time_base);
        copied->stream_index = outStream.index;
        copied->pos = -1;
        copyPending = false;

        if (! writePacket (*copied))
            return false;
    }

    return true;
}

bool MediaWriter::Impl::drainEncoder()
{
    for (;;)
    {
        const auto result = avcodec_receive_packet (encoder.get(), packet.get());

        if (result == AVERROR (EAGAIN) || result == AVERROR_EOF)
            return true;

        if (result < 0)
            return fail ("cannot encode the audio", result);

        av_packet_rescale_ts (packet.get(), encoder->time_base, audioOut->time_base);
        packet->stream_index = audioOut->index;
        const auto time = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;

        if (! copyOtherPacketsUntil (
                time != AV_NOPTS_VALUE ? static_cast<double> (time) * av_q2d (audioOut->time_base) : 0.0))
            return false;

        if (! writePacket (*packet))
            return false;
    }
}

bool MediaWriter::Impl::sendFrame (int frames)
{
    av_frame_unref (frame.get());
    frame->nb_samples = frames;
    frame->format = encoder->sample_fmt;
    frame->sample_rate = encoder->sample_rate;

    if (av_channel_layout_copy (&frame->ch_layout, &encoder->ch_layout) < 0
        || av_frame_get_buffer (frame.get(), 0) < 0)
        return fail ("cannot encode the audio", AVERROR (ENOMEM));

    planes.resize (static_cast<size_t> (frames * plan.channels));
    std::array<float*, 8> pointers {};

    for (int c = 0; c < plan.channels; ++c)
        pointers[static_cast<size_t> (c)] = planes.data() + c * frames;

    av_audio_fifo_read (fifo, reinterpret_cast<void**> (pointers.data()), frames);
    SampleConversion::fromFloat (pointers.data(), frames, *frame, 0, plan.bitsPerSample);
    frame->pts = nextPts;
    nextPts += frames;

    if (const auto result = avcodec_send_frame (encoder.get(), frame.get()); result < 0)
        return fail ("cannot encode the audio", result);

    return drainEncoder();
}

bool MediaWriter::Impl::encodeFromFifo (bool flushing)
{
    while (av_audio_fifo_size (fifo) >= frameSize)
        if (! sendFrame (frameSize))
            return false;

    if (! flushing)
        return true;

    if (av_audio_fifo_size (fifo) > 0)
    {
        // An encoder of fixed frames that cannot take a short last one gets it filled with silence.
        const auto rest = av_audio_fifo_size (fifo);
        const auto takesShort = (encoder->codec->capabilities
                                 & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
                                != 0;

        if (! takesShort)
        {
            std::vector<float> silence (static_cast<size_t> (frameSize - rest), 0.0f);
            std::array<void*, 8> silentPlanes {};

            for (int c = 0; c < plan.channels; ++c)
                silentPlanes[static_cast<size_t> (c)] = silence.data();

            av_audio_fifo_write (fifo, silentPlanes.data(), frameSize - rest);
        }

        if (! sendFrame (av_audio_fifo_size (fifo)))
            return false;
    }

    if (const auto result = avcodec_send_frame (encoder.get(), nullptr); result < 0)
        return fail ("cannot encode the audio", result);

    return drainEncoder();
}

bool MediaWriter::Impl::write (const float* const* channels, int frames)
{
    if (! error.empty() || finished)
        return false;

    if (resampler != nullptr)
    {
        const auto most = swr_get_out_samples (resampler, frames);
        resampled.resize (static_cast<size_t> (std::max (most, 1) * plan.channels));
        std::array<std::uint8_t*, 8> out {};

        for (int c = 0; c < plan.channels; ++c)
            out[static_cast<size_t> (c)] = reinterpret_cast<std::uint8_t*> (resampled.data() + c * most);

        const auto made = swr_convert (
            resampler, out.data(), most,
            reinterpret_cast<const std::uint8_t**> (const_cast<const float**> (channels)), frames);

        if (made < 0 || av_audio_fifo_write (fifo, reinterpret_cast<void**> (out.data()), made) < made)
            return fail ("cannot resample the audio", made < 0 ? made : AVERROR (ENOMEM));
    }
    else if (av_audio_fifo_write (fifo, reinterpret_cast<void**> (const_cast<float**> (channels)), frames)
             < frames)
        return fail ("cannot encode the audio", AVERROR (ENOMEM));

    return encodeFromFifo (false);
}

bool MediaWriter::Impl::finish()
{
    if (! error.empty() || finished)
        return false;

    finished = true;

    if (resampler != nullptr)
    {
        const auto most = std::max (swr_get_out_samples (resampler, 0), 1);
        resampled.resize (static_cast<size_t> (most * plan.channels));
        std::array<std::uint8_t*, 8> out {};

        for (int c = 0; c < plan.channels; ++c)
            out[static_cast<size_t> (c)] = reinterpret_cast<std::uint8_t*> (resampled.data() + c * most);

        const auto made = swr_convert (resampler, out.data(), most, nullptr, 0);

        if (made > 0)
            av_audio_fifo_write (fifo, reinterpret_cast<void**> (out.data()), made);
    }

    if (! encodeFromFifo (true) || ! copyOtherPacketsUntil (1e300))
        return false;

    if (const auto result = av_write_trailer (output); result < 0)
        return fail ("cannot complete the output", result);

    avio_flush (io);

    if ((ownFile != nullptr && ! ownFile->close()) || sent.failed)
        return fail ("cannot complete the output", AVERROR (EIO));

    return true;
}

MediaWriter::MediaWriter (std::unique_ptr<Impl> i) : impl (std::move (i)) {}

MediaWriter::~MediaWriter() = default;

std::unique_ptr<MediaWriter> MediaWriter::create (const MediaReader& input, const OutputPlan& plan,
                                                  const std::string& path, std::string& error)
{
    auto impl = std::make_unique<Impl>();
    error = impl->create (input, plan, path);

    if (! error.empty())
        return {};

    return std::unique_ptr<MediaWriter> (new MediaWriter (std::move (impl)));
}

std::unique_ptr<MediaWriter> MediaWriter::create (const MediaReader& input, const OutputPlan& plan,
                                                  MediaSink& sink, std::string& error)
{
    auto impl = std::make_unique<Impl>();
    error = impl->create (input, plan, sink);

    if (! error.empty())
        return {};

    return std::unique_ptr<MediaWriter> (new MediaWriter (std::move (impl)));
}

bool MediaWriter::write (const float* const* channels, int frames)
{
    return impl->write (channels, frames);
}

bool MediaWriter::finish()
{
    return impl->finish();
}

const std::string& MediaWriter::error() const noexcept
{
    return impl->error;
}

const std::string& MediaWriter::notes() const noexcept
{
    return impl->notes;
}

int MediaWriter::audioStreamIndex() const noexcept
{
    return impl->audioStreamIndex();
}
