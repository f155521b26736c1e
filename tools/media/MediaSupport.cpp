/*
 * Lets FFmpeg read one media source, held in memory or in a file, within set limits, and turns
 * failures into short texts. Demuxer::open builds a ByteSource, wraps it in an I/O context and
 * hands that to a format context restricted to listed demuxers and decoders. FFmpeg then calls
 * back into the ByteSource for its bytes, and reads and seeks there are charged to a budget that
 * can stop the work. The last error FFmpeg logs is kept per thread until an error text takes it.
 * The source must outlive the I/O context, and the I/O context the format context, which fixes the
 * order of teardown.
 */
#include "MediaSupport.h"

#include "MediaComponents.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <utility>

extern "C"
{
#include <libavutil/opt.h>
}

#if defined(_WIN32)
#include <windows.h>
#endif

namespace
{
    // The size of the buffer FFmpeg reads a source through, in bytes, and the least a read or a
    // seek is charged against the work budget.
    constexpr int ioBufferBytes = 1 << 15;
    constexpr std::int64_t leastChargeBytes = 4096;

    // The most bytes FFmpeg's WAV reader puts in a packet (its own default is 4096, 680 frames of
    // 24-bit stereo): each packet costs an allocation and a decoder call, a tenth of reading a long
    // file at that size. The samples are the same however the data is cut into packets.
    constexpr std::int64_t wavePacketBytes = 1 << 16;

    // One string per thread, so files read on different threads don't mix their messages. A
    // message logged on another thread is not seen by the thread that asks here.
    thread_local std::string loggedError;

    void logHandler (void* context, int level, const char* format, va_list arguments)
    {
        // FFmpeg's levels fall as severity rises, so this drops warnings and chatter and keeps
        // errors and worse.
        if (level > AV_LOG_ERROR)
            return;

        char line[512];
        std::vsnprintf (line, sizeof (line), format, arguments);
        // Each message replaces the one before, so only the last error survives; vsnprintf cuts it
        // to 511 characters.
        loggedError = line;

        while (! loggedError.empty() && std::isspace (static_cast<unsigned char> (loggedError.back())))
            loggedError.pop_back();

        (void)context;
    }

    std::FILE* openForReading (const std::string& path)
    {
#if defined(_WIN32)
        // The path is UTF-8; Windows' narrow API would read it in the ANSI code page.
        const auto length = MultiByteToWideChar (CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
        // The length counts the terminating null because -1 was passed. A failed conversion gives
        // 0, and the max then leaves an empty name instead of an empty buffer.
        std::wstring wide (static_cast<size_t> (std::max (length, 1)), L'\0');
        MultiByteToWideChar (CP_UTF8, 0, path.c_str(), -1, wide.data(), length);
        return _wfopen (wide.c_str(), L"rb");
#else
        return std::fopen (path.c_str(), "rb");
#endif
    }

    // Uses the 64-bit seek of each platform, because plain fseek takes a long, which has 32 bits
    // on Windows and can't reach past 2 GB.
    bool seekFile (std::FILE* file, std::int64_t position)
    {
#if defined(_WIN32)
        return _fseeki64 (file, position, SEEK_SET) == 0;
#else
        return fseeko (file, static_cast<off_t> (position), SEEK_SET) == 0;
#endif
    }

    // Finds the size by seeking to the end, then goes back to the first byte so that reading
    // starts there. A stream that can't seek, such as a pipe, gives -1.
    std::int64_t fileSize (std::FILE* file)
    {
#if defined(_WIN32)
        if (_fseeki64 (file, 0, SEEK_END) != 0)
            return -1;

        const auto size = _ftelli64 (file);
#else
        if (fseeko (file, 0, SEEK_END) != 0)
            return -1;

        const auto size = static_cast<std::int64_t> (ftello (file));
#endif
        return seekFile (file, 0) ? size : -1;
    }

    // FFmpeg's own "open another file" for the demuxers that do (playlists, concatenation lists,
    // references to other files): refused, so a file can only ever make the reader read itself.
    int refuseToOpen (AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
    {
        return AVERROR (EPERM);
    }
} // namespace

namespace MediaSupport
{
    std::string takeLoggedError()
    {
        // The exchange empties the string as it hands it over, so one message is never reported
        // for two failures.
        return std::exchange (loggedError, {});
    }

    std::string errorText (int code)
    {
        char text[AV_ERROR_MAX_STRING_SIZE] {};
        av_strerror (code, text, sizeof (text));
        std::string result (text);
        result[0] = static_cast<char> (std::tolower (static_cast<unsigned char> (result[0])));

        // Taking the message here also clears it. A caller that has already taken it gets the
        // code's text alone.
        if (auto logged = takeLoggedError(); ! logged.empty())
            result += " (" + logged + ")";

        return result;
    }

    void initialiseOnce (const MediaLimits& limits)
    {
        static std::once_flag once;
        // Both settings belong to the whole process, so the limits of the first caller hold; later
        // calls with other limits change nothing.
        std::call_once (once,
                        [&limits]
                        {
                            av_log_set_callback (logHandler);
                            av_max_alloc (limits.largestAllocation);
                        });
    }

    std::unique_ptr<ByteSource> ByteSource::open (const MediaSource& source, std::string& error)
    {
        std::unique_ptr<ByteSource> bytes (new ByteSource());

        // Memory wins when both data and a path are given. The bytes are borrowed, not copied, so
        // the caller must keep them alive as long as this object.
        if (source.data != nullptr || source.path.empty())
        {
            bytes->memory = source.data;
            bytes->total = static_cast<std::int64_t> (source.size);
            return bytes;
        }

        bytes->file = openForReading (source.path);

        if (bytes->file == nullptr)
        {
            error = "cannot open it: " + std::string (std::strerror (errno));
            return {};
        }

        bytes->total = fileSize (bytes->file);

        // The file is already open here; returning destroys the ByteSource, whose destructor
        // closes it.
        if (bytes->total < 0)
        {
            error = "cannot find its size: it must be a file, not a pipe or a device";
            return {};
        }

        return bytes;
    }

    ByteSource::~ByteSource()
    {
        if (file != nullptr)
            std::fclose (file);
    }

    int ByteSource::read (std::uint8_t* buffer, int size)
    {
        // The charge is made before the read and on the size asked for, so reads at the end of the
        // file also use up the budget. Asking for 100 bytes costs 4096; asking for 32768 costs
        // 32768.
        spent += std::max<std::int64_t> (size, leastChargeBytes);

        if (overBudget())
            return AVERROR_EXIT;

        const auto wanted = static_cast<std::int64_t> (std::max (size, 0));
        // The position can lie past the end after a seek, hence the clamp to 0. With a total of
        // 100, a read of 32 at position 90 gets 10 bytes, and at position 120 it gets none.
        const auto available = std::max<std::int64_t> (0, std::min (wanted, total - position));

        if (available == 0)
            return AVERROR_EOF;

        if (memory != nullptr)
        {
            std::memcpy (buffer, memory + position, static_cast<size_t> (available));
            position += available;
            return static_cast<int> (available);
        }

        const auto got = std::fread (buffer, 1, static_cast<size_t> (available), file);
        position += static_cast<std::int64_t> (got);

        // A short read is returned as it is. Nothing at all means either a device error or a file
        // that has shrunk since its size was taken, and ferror tells them apart.
        if (got == 0)
        {
            failed = std::ferror (file) != 0;
            return failed ? AVERROR (EIO) : AVERROR_EOF;
        }

        return static_cast<int> (got);
    }

    std::int64_t ByteSource::seekTo (std::int64_t offset, int whence)
    {
        // A question about the size moves nothing, so it is answered before any charge or budget
        // check.
        if ((whence & AVSEEK_SIZE) != 0)
            return total;

        spent += leastChargeBytes;

        if (overBudget())
            return AVERROR_EXIT;

        std::int64_t target = offset;

        // AVSEEK_FORCE is only a hint added to the mode, so it is masked off before the
        // comparison.
        switch (whence & ~AVSEEK_FORCE)
        {
            case SEEK_SET:
                break;
            case SEEK_CUR:
                target += position;
                break;
            case SEEK_END:
                target += total;
                break;
            default:
                return AVERROR (EINVAL);
        }

        // Only targets before the start are refused. One past the end is accepted, and the next
        // read there reports the end of the file.
        if (target < 0)
            return AVERROR (EINVAL);

        if (file != nullptr && ! seekFile (file, target))
            return AVERROR (EIO);

        // Set only once the file has moved, so a failed seek leaves the position as it was.
        position = target;
        return position;
    }

    int ByteSource::readPacket (void* opaque, std::uint8_t* buffer, int size)
    {
        return static_cast<ByteSource*> (opaque)->read (buffer, size);
    }

    std::int64_t ByteSource::seek (void* opaque, std::int64_t offset, int whence)
    {
        return static_cast<ByteSource*> (opaque)->seekTo (offset, whence);
    }

    std::string Demuxer::open (const MediaSource& from, const MediaLimits& limits)
    {
        initialiseOnce (limits);
        std::string error;
        source = ByteSource::open (from, error);

        if (source == nullptr)
        {
            failure = MediaRefusal::Kind::unreadable;
            return error;
        }

        const auto size = source->size();
        // The allowance matters for small files, where the least charge outweighs the size: a
        // single read of a 100-byte file already costs 4096. With 3 reads per byte and an
        // allowance of 500000, a file of 1000000 bytes gets 3500000.
        source->setBudget (static_cast<std::int64_t> (limits.readsPerFileByte * static_cast<double> (size))
                           + limits.readAllowanceBytes);

        auto* buffer = static_cast<std::uint8_t*> (av_malloc (ioBufferBytes));
        // The context keeps a bare pointer to the source, and the null is the missing write
        // callback, as this is for reading only.
        io = buffer != nullptr ? avio_alloc_context (buffer, ioBufferBytes, 0, source.get(),
                                                     ByteSource::readPacket, nullptr, ByteSource::seek)
                               : nullptr;
        format = avformat_alloc_context();

        if (io == nullptr || format == nullptr)
        {
            // Without a context nothing else owns the buffer. If only the format context failed,
            // the destructor frees the I/O context and its buffer.
            if (io == nullptr)
                av_free (buffer);

            failure = MediaRefusal::Kind::other;
            return "out of memory";
        }

        // Setting this before opening marks the I/O as the caller's own, so FFmpeg leaves it alone
        // on failure and on close, and the destructor must free it.
        format->pb = io;
        format->probesize = limits.streamProbeBytes;
        format->format_probesize = static_cast<int> (limits.formatProbeBytes);
        format->max_analyze_duration = static_cast<std::int64_t> (limits.analyseSeconds * AV_TIME_BASE);
        format->max_streams = limits.mostStreams;
        // The format context frees these strings with itself, so they have to be copies from
        // FFmpeg's own allocator.
        format->format_whitelist =
            av_strdup (MediaComponents::commaSeparated (MediaComponents::demuxers).c_str());
        format->codec_whitelist =
            av_strdup (MediaComponents::commaSeparated (MediaComponents::decoders).c_str());
        format->protocol_whitelist = av_strdup ("none");
        format->io_open = refuseToOpen;
        // FFmpeg holds on to this pointer, so the Demuxer must stay at the same address while the
        // context lives.
        format->interrupt_callback = { interrupted, this };

        // The deadline applies only while this is set; after opening, the budget alone can
        // interrupt.
        opening = true;
        openDeadline = std::chrono::steady_clock::now()
                       + std::chrono::microseconds (static_cast<std::int64_t> (limits.openSeconds * 1e6));

        // avformat_open_input frees the context when it fails.
        if (const auto result = avformat_open_input (&format, nullptr, nullptr, nullptr); result < 0)
        {
            format = nullptr;
            opening = false;
            failure = MediaRefusal::Kind::damaged;

            // Checked first because a spent budget makes reads fail, which would otherwise be
            // taken for damage.
            if (stoppedByBudget())
                return budgetRefusal();

            // A container FFmpeg tells, whose reader then gives up, logs why; one it cannot tell at all
            // logs nothing.
            const auto why = takeLoggedError();

            // A failing device can also look like an unknown format, so this comes before that
            // test. The logged message has already been taken, so errorText adds only the code's
            // own text.
            if (source->readFailed())
            {
                failure = MediaRefusal::Kind::unreadable;
                return "cannot read it: " + errorText (result);
            }

            // Nothing FFmpeg tells, or something it reads but this tool does not (a picture).
            if ((result == AVERROR_INVALIDDATA || result == AVERROR (EINVAL))
                && (why.empty() || why.rfind ("Format not on whitelist", 0) == 0))
            {
                failure = MediaRefusal::Kind::notMedia;
                return "not an audio or video file this tool reads";
            }

            return "cannot read it: it is damaged or cut short (" + (why.empty() ? errorText (result) : why)
                   + ")";
        }

        // The option belongs to the WAV reader, so it exists only after the format is known, and
        // it must be set before the stream search starts reading packets.
        if (format->iformat != nullptr && std::strcmp (format->iformat->name, "wav") == 0)
            av_opt_set_int (format->priv_data, "max_size", wavePacketBytes, 0);

        const auto found = avformat_find_stream_info (format, nullptr);
        opening = false;

        if (stoppedByBudget() || found < 0)
            failure = MediaRefusal::Kind::damaged;

        if (stoppedByBudget())
            return budgetRefusal();

        if (found < 0)
            return "cannot find its streams: " + errorText (found);

        // Drops what was logged during a successful open, so that a later errorText doesn't attach
        // it to an unrelated failure.
        takeLoggedError();
        return {};
    }

    Demuxer::~Demuxer()
    {
        // Closed first, since the format context still points at the I/O context. The source is a
        // member and goes after this body.
        if (format != nullptr)
            avformat_close_input (&format);

        if (io != nullptr)
        {
            // The buffer is freed through the context because FFmpeg may have replaced the one
            // allocated in open, and avio_context_free doesn't free it.
            av_freep (&io->buffer);
            avio_context_free (&io);
        }
    }

    int Demuxer::interrupted (void* opaque)
    {
        const auto& demuxer = *static_cast<const Demuxer*> (opaque);
        // A non-zero result makes FFmpeg give up the operation it is in.
        return demuxer.stoppedByBudget()
               || (demuxer.opening && std::chrono::steady_clock::now() > demuxer.openDeadline);
    }

    std::string Demuxer::budgetRefusal() const
    {
        return "refused as damaged: reading its container went over its " + bytesText (source->size())
               + " more times than any well-formed file needs";
    }

    std::string bytesText (std::int64_t bytes)
    {
        char text[64];

        // Units are decimal and change at five digits: 9999 gives "9999 bytes", 10000 gives "10.0
        // kB" and 10000000 gives "10.0 MB".
        if (bytes < 10000)
            std::snprintf (text, sizeof (text), "%lld bytes", static_cast<long long> (bytes));
        else if (bytes < 10000000)
            std::snprintf (text, sizeof (text), "%.1f kB", static_cast<double> (bytes) / 1e3);
        else
            std::snprintf (text, sizeof (text), "%.1f MB", static_cast<double> (bytes) / 1e6);

        return text;
    }

    std::string durationText (double seconds)
    {
        char text[64];

        // From one hour on the text changes to hours: 90 gives "90.00 s" and 5400 gives "1.5 h".
        if (seconds < 3600.0)
            std::snprintf (text, sizeof (text), "%.2f s", seconds);
        else
            std::snprintf (text, sizeof (text), "%.1f h", seconds / 3600.0);

        return text;
    }

    std::string extensionOf (const std::string& path)
    {
        const auto slash = path.find_last_of ("/\\");
        const auto dot = path.find_last_of ('.');

        // A dot before the last separator belongs to a folder, so "a.b/take" has no extension,
        // while "a.b/take.WAV" gives "wav". Both kinds of slash count on every platform.
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
            return {};

        auto extension = path.substr (dot + 1);
        std::transform (extension.begin(), extension.end(), extension.begin(),
                        [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
        return extension;
    }

    std::vector<MediaTag> tagsOf (const AVDictionary* dictionary)
    {
        std::vector<MediaTag> tags;
        const AVDictionaryEntry* entry = nullptr;

        // An empty key with the suffix ignored matches every entry, and passing the last entry
        // back moves on to the next. A null dictionary gives an empty list.
        while ((entry = av_dict_get (dictionary, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr)
            tags.push_back ({ entry->key, entry->value });

        return tags;
    }
} // namespace MediaSupport
