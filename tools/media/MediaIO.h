#pragma once

/**
    Reading and writing audio and video files through FFmpeg's libraries, for the renderer: one
    audio stream decoded to 32-bit float a block at a time, and written back in its own codec and
    container (or one chosen), with what the file says about itself (tags, cover art, chapters) and,
    for a video, every other stream copied packet for packet.

    - `MediaReader` opens a file, picks its audio stream and reads it as planar float, exactly the
      samples the file holds: an MP3's or AAC's encoder delay and padding are left out, as FFmpeg
      itself leaves them out. Every claim is held against the file (sample rate, channels, a length
      against the file's size) and every open and read is bounded in the memory and the work a
      hostile file can cause (`MediaLimits`).
    - `planOutput` says what an output is written as: the input's own encoding by default, or one of
      the formats a user can name (wav, flac, aiff, mp3, m4a, opus, ogg), at a bit rate.
    - `MediaWriter` writes float blocks into that plan, and takes everything else from the input.

    It knows nothing of the framework or of the de-esser: plain C++17 over FFmpeg 5.1 (Debian 12's).
    The FFmpeg components it uses are listed in MediaComponents.h, which the reader and the writer
    also use as their whitelists, so the set a minimal static FFmpeg build needs is the set in use.
*/

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/** The bounds on what a file may make the reader do. The defaults suit the renderer; the fuzzer
    tightens the work budgets so that each of its inputs stays quick. */
struct MediaLimits
{
    /** The processor's range of sample rates, in Hz, and the channels it de-esses. */
    double lowestSampleRate = 8000.0;
    double highestSampleRate = 384000.0;
    int mostChannels = 2;

    /** Bytes read to tell the container (FFmpeg's format_probesize), and to find the streams'
        parameters (probesize); seconds of the streams looked at for the same (max_analyze_duration). */
    std::int64_t formatProbeBytes = 1 << 20;
    std::int64_t streamProbeBytes = 4 << 20;
    double analyseSeconds = 5.0;

    /** The most streams a file may declare. */
    int mostStreams = 100;

    /** The largest single allocation FFmpeg may make, in bytes (av_max_alloc, which is
        process-wide: the first reader or writer opened sets it). */
    std::size_t largestAllocation = std::size_t (256) << 20;

    /** Bytes the demuxer may read, in all, as a multiple of the file's size plus a fixed allowance:
        a container that sends the demuxer back over the same bytes again and again is stopped. */
    double readsPerFileByte = 8.0;
    std::int64_t readAllowanceBytes = 16 << 20;

    /** Frames the decoder may produce per byte of the file, plus a fixed allowance: no real codec
        packs more (FLAC's constant blocks of digital silence come nearest, at about 4000). */
    double framesPerFileByte = 16384.0;
    std::int64_t frameAllowance = 1 << 22;

    /** Packets the demuxer may hand over per byte of the file, plus a fixed allowance: a stream of
        empty packets is stopped. */
    double packetsPerFileByte = 4.0;
    std::int64_t packetAllowance = 1 << 16;

    /** Seconds that opening a file (telling its container, finding its streams) may take. */
    double openSeconds = 20.0;
};

/** One tag: FFmpeg's generic key ("title", "artist", "date", "comment", a WAV's "description" from
    its bext chunk...) and its value, UTF-8. */
struct MediaTag
{
    std::string key, value;
};

struct MediaChapter
{
    double startSeconds = 0.0, endSeconds = 0.0;
    std::string title;
};

/** One stream of the file, as FFmpeg numbers them (ffprobe's "Stream #0:N"). */
struct MediaStream
{
    int index = 0;
    std::string type;       // "audio", "video", "subtitle", "data", "attachment"
    std::string codec;      // FFmpeg's codec name: "aac", "h264", "mjpeg"
    bool isPicture = false; // cover art: a video stream of one attached picture
    int channels = 0;       // audio
    int sampleRate = 0;     // audio, Hz
};

/** What a file holds, and the audio stream the reader reads, as it decodes (not merely as the
    header states it). */
struct MediaInfo
{
    std::string container;      // FFmpeg's demuxer: "wav", "mov,mp4,m4a,3gp,3g2,mj2", "ogg"
    std::string containerBrand; // an MP4's major brand ("M4A ", "isom", "qt  "), else empty
    std::string extension;      // the file name's, lower case, without the dot
    std::string codec;          // the audio stream's: "pcm_s16le", "flac", "mp3", "aac", "opus"
    int streamIndex = -1;       // the audio stream read
    double sampleRate = 0.0;    // Hz
    int channels = 0;
    int bitsPerSample = 0;    // a lossless stream's own sample size (16, 24, 32, 64), else 0
    bool isFloat = false;     // a lossless stream's samples are floating point
    bool isLossless = false;  // PCM, FLAC, ALAC, WavPack...: every sample as it was made
    std::int64_t bitRate = 0; // the audio stream's, bits per second; 0 when unknown
    std::int64_t fileBytes = 0;

    /** The frames the container states, where that is believable (an exact record, within what the
        file's size can hold); the frames read are what counts (MediaReader::countFrames). */
    std::optional<std::int64_t> statedFrames;

    bool hasVideo = false; // a moving picture stream, not cover art
    std::vector<MediaStream> streams;
    std::vector<MediaTag> tags; // the container's and the audio stream's
    std::vector<MediaChapter> chapters;
    int pictures = 0; // cover art streams

    /** What the user should know of the file as it was opened (a length it cannot hold). */
    std::string note;
};

/** Why a reader could not open a file, beside its message: for a caller that words its refusals
    its own way (the renderer's are older than this library). */
struct MediaRefusal
{
    enum class Kind
    {
        none,
        unreadable,  // the file cannot be read at all (missing, no permission, a disk's error)
        notMedia,    // no container FFmpeg's demuxers here tell
        damaged,     // a container told, but damaged, cut short or over a budget
        noAudio,     // no audio stream, or not the stream asked for
        undecodable, // an audio codec no decoder here takes: `codec`, "none" when FFmpeg knows none
        channels,    // `value` channels: none, or more than the limits allow
        sampleRate,  // `value` Hz, outside the limits
        other        // out of memory and the like
    };

    Kind kind = Kind::none;
    std::string codec;     // undecodable: FFmpeg's name for the codec
    std::string container; // the demuxer that told the file, where one did
    double value = 0.0;
};

/** Where a reader's bytes come from: a file, or bytes held in memory (tests, the fuzzer). */
struct MediaSource
{
    std::string path;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;

    static MediaSource file (std::string path) { return { std::move (path), nullptr, 0 }; }
    static MediaSource memory (const void* bytes, std::size_t count)
    {
        return { {}, static_cast<const std::uint8_t*> (bytes), count };
    }
};

/**
    Reads one audio stream of a file as planar 32-bit float, a block at a time, in constant memory.

    The stream is the file's first audio stream unless `streamIndex` names another (FFmpeg's
    numbering, as ffprobe lists the streams). Its samples come at the file's own rate and channel
    count; mono and stereo only. What comes out is exactly what the file holds: the decoder's and
    encoder's delay at the start and the padding at the end are left out where the file records
    them (an MP3's LAME tag, an MP4's edit list, an Ogg stream's granule positions, WebM's codec
    delay and discard padding).

    To read the file again, `rewind` opens it afresh rather than seeking: a fresh decoder gives the
    same samples bit for bit on every pass, which a seek in a stream without an index (Ogg, ADTS,
    MP3 without a seek table) followed by a decoder's warm-up does not promise.
*/
class MediaReader
{
public:
    struct Options
    {
        int streamIndex = -1; // -1: the first audio stream
        MediaLimits limits;
    };

    /** Opens a source; none, with the reason in `error`, when it cannot be read. */
    static std::unique_ptr<MediaReader> open (const MediaSource& source, std::string& error,
                                              const Options& options);
    static std::unique_ptr<MediaReader> open (const MediaSource& source, std::string& error)
    {
        return open (source, error, Options());
    }

    /** As above, and what kind of refusal it was, in `refusal`. */
    static std::unique_ptr<MediaReader> open (const MediaSource& source, std::string& error,
                                              const Options& options, MediaRefusal& refusal);

    ~MediaReader();

    const MediaInfo& info() const noexcept;

    /** Reads up to `frames` frames into `channels` (info().channels planes of at least `frames`
        floats each). Returns the frames read: fewer than asked only at the end of the stream, 0
        after it, and -1 when the file cannot be read further (see error()). */
    std::int64_t read (float* const* channels, int frames);

    /** Frames read since the start. */
    std::int64_t position() const noexcept;

    /** Back to the start, by opening the source again; false (see error()) if that fails. */
    bool rewind();

    /** Reads the stream to its end and rewinds: the exact number of frames it holds, or none (see
        error()). Where the container states no bit rate for the stream, info().bitRate is then
        the one measured over its packets. */
    std::optional<std::int64_t> countFrames();

    /** Why the last read or rewind failed. */
    const std::string& error() const noexcept;

    /** What the user should know of what was read, once the end is reached (a file that held less
        than it claimed); empty otherwise. */
    const std::string& endNote() const noexcept;

    const MediaSource& source() const noexcept;
    const Options& options() const noexcept;

    class Impl;

private:
    explicit MediaReader (std::unique_ptr<Impl>);
    std::unique_ptr<Impl> impl;
};

/** What an output is asked to be. */
struct OutputRequest
{
    /** "" for the input's own format, or one of wav, flac, aiff, mp3, m4a, opus, ogg. */
    std::string format;

    /** Bits per second for a lossy codec; 0 for the input's own (or the codec's usual one). */
    std::int64_t bitRate = 0;
};

/** What an output is written as. */
struct OutputPlan
{
    std::string muxer;     // FFmpeg's: "wav", "flac", "mp3", "ipod", "mp4", "matroska", "ogg"
    std::string encoder;   // FFmpeg's: "pcm_s24le", "flac", "libmp3lame", "aac", "libopus"
    std::string extension; // what the output's name should end with, without the dot
    int sampleRate = 0;    // Hz; the input's, unless the codec cannot take it (Opus: 48 kHz)
    int channels = 0;
    int bitsPerSample = 0;           // a lossless output's sample size, else 0
    std::int64_t bitRate = 0;        // a lossy output's, bits per second
    bool copiesOtherStreams = false; // a video: every stream but the audio read is copied as it is
    bool keepsPictures = false;      // cover art goes into the output
    bool keepsChapters = false;

    /** Why the output is not the input's own encoding, or what of the input it cannot keep; empty
        when it keeps everything. */
    std::string whyOther;

    /** "44100 Hz, 2 ch, MP3 (libmp3lame) 128 kb/s in mp3". */
    std::string describe() const;
};

/** The output formats a user can name, as `OutputRequest::format` spells them. */
const std::vector<std::string>& namedOutputFormats();

/** What `input` is written as for `request`; none, with the reason in `error`, when it cannot be. */
std::optional<OutputPlan> planOutput (const MediaInfo& input, const OutputRequest& request,
                                      std::string& error);

/** Where a writer's bytes go, for a caller that writes its files its own way (under a temporary
    name, renamed once complete). The writer keeps the position; a sink only moves to one. */
class MediaSink
{
public:
    virtual ~MediaSink() = default;

    /** Writes `count` bytes at the current position; false when they could not all be written. */
    virtual bool write (const void* bytes, std::size_t count) = 0;

    /** Moves to `position` bytes from the start, within what was written; false when it cannot. */
    virtual bool seek (std::int64_t position) = 0;
};

/**
    Writes blocks of planar float into a file as `plan` says, and takes the rest from the input the
    reader reads: its tags, cover art and chapters, and for a video every other stream, copied
    packet for packet and interleaved with the new audio. Nothing is added that the input did not
    have: FFmpeg's bit-exact mode leaves out its own encoder tags, and no chunk is invented.

    The audio is quantised to a lossless output's sample size by rounding to the nearest step (so
    that a sample read and written back unchanged comes back as it was), and resampled only where
    the codec cannot take the input's rate.
*/
class MediaWriter
{
public:
    /** Starts writing `path` (created or replaced); none, with the reason in `error`, on failure. */
    static std::unique_ptr<MediaWriter> create (const MediaReader& input, const OutputPlan& plan,
                                                const std::string& path, std::string& error);

    /** Starts writing into `sink`, which must outlive the writer; none, with the reason in `error`,
        on failure. The sink's own failures are the caller's to tell. */
    static std::unique_ptr<MediaWriter> create (const MediaReader& input, const OutputPlan& plan,
                                                MediaSink& sink, std::string& error);

    ~MediaWriter();

    /** Writes `frames` frames from `channels` (plan.channels planes); false on failure (see
        error()). */
    bool write (const float* const* channels, int frames);

    /** Flushes the encoder, copies what is left of the other streams, and completes the file;
        false on failure (see error()). Without it the file is incomplete. */
    bool finish();

    const std::string& error() const noexcept;

    /** What of the input the output could not take (a stream of a codec its container does not
        hold); empty when it took everything the plan said. */
    const std::string& notes() const noexcept;

    /** How many samples given to write() lay past full scale (beyond -1 to 1) for an output that
        holds integers or a lossy codec, where they are clipped (now or when played); 0 for a
        floating-point output, which keeps them. */
    std::int64_t clippedSamples() const noexcept;

    /** The written audio's stream number in the output (as ffprobe numbers it): beside a copied
        video, where the input's was, counting only the streams copied. */
    int audioStreamIndex() const noexcept;

    class Impl;

private:
    explicit MediaWriter (std::unique_ptr<Impl>);
    std::unique_ptr<Impl> impl;
};
