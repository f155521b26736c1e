#pragma once

// What the reader and the writer share: FFmpeg's objects owned and freed, the byte source a
// demuxer reads through with its work budget, and the demuxer itself, opened within the limits.

#include "MediaIO.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace MediaSupport
{
    /** FFmpeg's text for an error code, with the last message it logged on this thread, if any. */
    std::string errorText (int code);

    /** The last error FFmpeg logged on this thread (it logs nothing to the terminal), then forgets it. */
    std::string takeLoggedError();

    /** Sets FFmpeg's log handler and its allocation limit, once per process. */
    void initialiseOnce (const MediaLimits& limits);

    struct FrameDeleter
    {
        void operator() (AVFrame* frame) const { av_frame_free (&frame); }
    };

    struct PacketDeleter
    {
        void operator() (AVPacket* packet) const { av_packet_free (&packet); }
    };

    struct CodecContextDeleter
    {
        void operator() (AVCodecContext* context) const { avcodec_free_context (&context); }
    };

    using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
    using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
    using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;

    /**
        The bytes a demuxer reads, from a file or from memory, through FFmpeg's I/O callbacks, and
        what reading them has cost: each read and each seek is charged at least a page, so that a
        demuxer sent back and forth over the same bytes runs out of budget as surely as one that
        reads them again and again.
    */
    class ByteSource
    {
    public:
        static std::unique_ptr<ByteSource> open (const MediaSource& source, std::string& error);
        ~ByteSource();

        std::int64_t size() const noexcept { return total; }
        std::int64_t cost() const noexcept { return spent; }
        void setBudget (std::int64_t bytes) noexcept { budget = bytes; }
        bool overBudget() const noexcept { return spent > budget; }

        /** Whether reading the file itself failed (a disk's error), rather than its bytes making
            no sense. */
        bool readFailed() const noexcept { return failed; }

        static int readPacket (void* opaque, std::uint8_t* buffer, int size);
        static std::int64_t seek (void* opaque, std::int64_t offset, int whence);

    private:
        ByteSource() = default;
        int read (std::uint8_t* buffer, int size);
        std::int64_t seekTo (std::int64_t offset, int whence);

        std::FILE* file = nullptr;
        const std::uint8_t* memory = nullptr;
        std::int64_t total = 0, position = 0;
        std::int64_t spent = 0, budget = INT64_MAX;
        bool failed = false;
    };

    /** A demuxer over a source, with its I/O bounded by the limits. */
    class Demuxer
    {
    public:
        /** Opens the container and finds its streams; an empty string, or why it failed. */
        std::string open (const MediaSource& source, const MediaLimits& limits);
        ~Demuxer();

        AVFormatContext* context() const noexcept { return format; }
        ByteSource& bytes() const noexcept { return *source; }

        /** Whether the work budget stopped FFmpeg (its error then says only "interrupted"). */
        bool stoppedByBudget() const noexcept { return source != nullptr && source->overBudget(); }

        /** The text for a budget that ran out, naming the file's size. */
        std::string budgetRefusal() const;

        /** What kind of failure the last open() was. */
        MediaRefusal::Kind failureKind() const noexcept { return failure; }

    private:
        static int interrupted (void* opaque);

        std::unique_ptr<ByteSource> source;
        AVIOContext* io = nullptr;
        AVFormatContext* format = nullptr;
        std::chrono::steady_clock::time_point openDeadline;
        bool opening = false;
        MediaRefusal::Kind failure = MediaRefusal::Kind::none;
    };

    /** "1.5 MB", "300 bytes". */
    std::string bytesText (std::int64_t bytes);

    /** "2.35 s", "1.2 h". */
    std::string durationText (double seconds);

    /** The file name's extension, lower case, without the dot; empty if none. */
    std::string extensionOf (const std::string& path);

    /** A metadata dictionary's entries as tags. */
    std::vector<MediaTag> tagsOf (const AVDictionary* dictionary);
} // namespace MediaSupport
