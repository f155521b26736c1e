#include "MediaIO.h"

#include "MediaComponents.h"
#include "MediaSupport.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The bit depth a lossy input's result is written with in a lossless format: finer than any
    // lossy encoding keeps, and the most FFmpeg's FLAC encoder writes.
    constexpr int bitsForLossyInput = 24;

    struct NamedFormat
    {
        const char* name;
        const char* muxer;
        const char* extension;
    };

    // The formats a user can name, and what writes each.
    const NamedFormat namedFormats[] {
        { "wav", "wav", "wav" }, { "flac", "flac", "flac" }, { "aiff", "aiff", "aiff" },
        { "mp3", "mp3", "mp3" }, { "m4a", "ipod", "m4a" },   { "opus", "ogg", "opus" },
        { "ogg", "ogg", "ogg" },
    };

    /** A lossy codec's encoder: FFmpeg's own AAC, the libraries for the rest. */
    std::string encoderForCodec (const std::string& codec)
    {
        if (codec == "mp3")
            return "libmp3lame";

        if (codec == "opus")
            return "libopus";

        if (codec == "vorbis")
            return "libvorbis";

        return MediaComponents::contains (MediaComponents::encoders, codec) ? codec : std::string();
    }

    bool isLossyEncoder (const std::string& encoder)
    {
        for (const auto* lossy : { "libmp3lame", "aac", "libopus", "libvorbis", "wmav1", "wmav2", "ac3" })
            if (encoder == lossy)
                return true;

        return false;
    }

    /** A bit rate a user would expect of a codec with nothing else to go by, in bits per second:
        transparent for speech and music alike. */
    std::int64_t usualBitRate (const std::string& encoder, int channels)
    {
        const auto perChannel = encoder == "libopus" ? 48000 : encoder == "libvorbis" ? 64000 : 80000;
        return perChannel * std::max (channels, 1);
    }

    /** An input's measured bit rate (an average over its packets, or its file's size over its
        length) as the nearest of the rates encoders are set to, in bits per second: an M4A made
        at 96 kb/s averages 99, and is written at 96 again rather than creeping up pass by pass. */
    std::int64_t nearestUsualBitRate (std::int64_t measured)
    {
        static const int usual[] { 6,  8,   12,  16,  20,  24,  32,  40,  48,  56,  64, 80,
                                   96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512 };
        const auto kbps = static_cast<double> (measured) / 1000.0;
        const auto* nearest =
            std::min_element (std::begin (usual), std::end (usual),
                              [kbps] (int a, int b)
                              { return std::abs (std::log (a / kbps)) < std::abs (std::log (b / kbps)); });
        return *nearest * 1000;
    }

    /** The bit rate `wanted` held within what the encoder takes, in bits per second. */
    std::int64_t boundedBitRate (const std::string& encoder, std::int64_t wanted, int channels, int rate)
    {
        if (encoder == "libmp3lame")
        {
            // LAME's constant bit rates: MPEG-1's at 32 kHz and above, MPEG-2's below.
            static const int mpeg1[] { 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 };
            static const int mpeg2[] { 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 };
            const auto* first = rate >= 32000 ? std::begin (mpeg1) : std::begin (mpeg2);
            const auto* last = rate >= 32000 ? std::end (mpeg1) : std::end (mpeg2);
            const auto kbps = static_cast<double> (wanted) / 1000.0;
            const auto* nearest = std::min_element (
                first, last, [kbps] (int a, int b) { return std::abs (a - kbps) < std::abs (b - kbps); });
            return *nearest * 1000;
        }

        if (encoder == "libopus")
            return std::clamp<std::int64_t> (wanted, 6000 * channels, 256000 * channels);

        if (encoder == "libvorbis")
            return std::clamp<std::int64_t> (wanted, 32000 * channels, 240000 * channels);

        return std::clamp<std::int64_t> (wanted, 8000 * channels, 320000 * channels);
    }

    /** The input's own rate where the encoder takes it, else the nearest it takes above (or its
        highest). */
    int rateFor (const AVCodec& codec, int rate)
    {
        if (codec.supported_samplerates == nullptr)
            return rate;

        int above = 0, highest = 0;

        for (const auto* r = codec.supported_samplerates; *r != 0; ++r)
        {
            if (*r == rate)
                return rate;

            if (*r > rate && (above == 0 || *r < above))
                above = *r;

            highest = std::max (highest, *r);
        }

        return above != 0 ? above : highest;
    }

    /** The PCM encoder for a sample size in a byte order: "pcm_s24le", "pcm_f32be". */
    std::string pcmEncoder (int bits, bool isFloat, bool bigEndian)
    {
        const std::string order = bigEndian ? "be" : "le";

        if (isFloat)
            return bits > 32 ? "pcm_f64" + order : "pcm_f32" + order;

        if (bits <= 8)
            return bigEndian ? "pcm_s8" : "pcm_u8";

        return bits <= 16 ? "pcm_s16" + order : bits <= 24 ? "pcm_s24" + order : "pcm_s32" + order;
    }

    /** The container an input is written back in, or empty where it is not one this tool writes. */
    std::string ownMuxer (const MediaInfo& input)
    {
        const auto& name = input.container;
        const auto& ext = input.extension;

        if (name.rfind ("mov", 0) == 0)
        {
            if (input.containerBrand.rfind ("M4A", 0) == 0 || input.containerBrand.rfind ("M4B", 0) == 0
                || ext == "m4a" || ext == "m4b")
                return "ipod";

            return input.containerBrand == "qt  " || ext == "mov" ? "mov" : "mp4";
        }

        if (name.rfind ("matroska", 0) == 0)
            return ext == "webm" ? "webm" : "matroska";

        if (name == "aac")
            return "adts";

        for (const auto* same : { "wav", "w64", "aiff", "caf", "flac", "mp3", "ogg", "asf" })
            if (name == same)
                return name;

        return {};
    }

    /** The extension an output of `muxer` takes: the input's own where it names that container. */
    std::string extensionFor (const std::string& muxer, const std::string& encoder,
                              const std::string& inputExtension)
    {
        auto oneOf = [&inputExtension] (std::initializer_list<const char*> names, const char* otherwise)
        {
            for (const auto* name : names)
                if (inputExtension == name)
                    return inputExtension;

            return std::string (otherwise);
        };

        if (muxer == "aiff")
            return oneOf ({ "aif", "aiff", "aifc" }, "aiff");
        if (muxer == "ipod")
            return oneOf ({ "m4a", "m4b", "mp4" }, "m4a");
        if (muxer == "mp4")
            return oneOf ({ "mp4", "m4v" }, "mp4");
        if (muxer == "matroska")
            return oneOf ({ "mkv", "mka" }, "mkv");
        if (muxer == "ogg")
            return encoder == "libopus" ? oneOf ({ "opus", "ogg", "oga" }, "opus")
                                        : oneOf ({ "ogg", "oga" }, "ogg");
        if (muxer == "asf")
            return oneOf ({ "wma", "asf", "wmv" }, "wma");
        if (muxer == "adts")
            return "aac";

        return muxer;
    }

    bool muxerTakes (const std::string& muxer, const std::string& encoder)
    {
        const auto* format = av_guess_format (muxer.c_str(), nullptr, nullptr);
        const auto* codec = avcodec_find_encoder_by_name (encoder.c_str());
        // 1 where the muxer knows the codec, 0 where it refuses it, an error where it keeps no list
        // (the MP3 and Ogg muxers), when writing the header tells.
        return format != nullptr && codec != nullptr
               && avformat_query_codec (format, codec->id, FF_COMPLIANCE_NORMAL) != 0;
    }

    bool keepsPicturesIn (const std::string& muxer)
    {
        for (const auto* m : { "mp3", "flac", "ipod", "mp4", "mov", "matroska" })
            if (muxer == m)
                return true;

        return false;
    }

    bool keepsChaptersIn (const std::string& muxer)
    {
        // FLAC's muxer writes no chapters, nor does the WAV one.
        for (const auto* m : { "mp3", "ipod", "mp4", "mov", "matroska", "webm", "ogg" })
            if (muxer == m)
                return true;

        return false;
    }

    void addReason (std::string& reasons, const std::string& reason)
    {
        reasons += (reasons.empty() ? "" : "; ") + reason;
    }

    /** A lossless encoding of the input's samples in a named lossless container. */
    void planLossless (OutputPlan& plan, const MediaInfo& input)
    {
        const auto bits = input.isLossless ? input.bitsPerSample : bitsForLossyInput;
        const auto isFloat = input.isLossless && input.isFloat;

        if (plan.muxer == "flac")
        {
            // FFmpeg's FLAC encoder writes 16 and 24 bits (integer only).
            plan.encoder = "flac";
            plan.bitsPerSample = bits <= 16 ? 16 : 24;

            if (isFloat || bits > 24)
                addReason (plan.whyOther, "FLAC holds at most 24-bit integer samples: written as 24-bit");

            return;
        }

        plan.encoder = pcmEncoder (bits, isFloat, plan.muxer == "aiff");
        plan.bitsPerSample = isFloat      ? (bits > 32 ? 64 : 32)
                             : bits <= 8  ? 8
                             : bits <= 16 ? 16
                             : bits <= 24 ? 24
                                          : 32;
    }

    /** The input's own codec in its own container, where both can be written here. */
    bool planOwnEncoding (OutputPlan& plan, const MediaInfo& input)
    {
        plan.muxer = ownMuxer (input);
        plan.encoder = encoderForCodec (input.codec);

        // A lossless codec of its own sample size; a PCM one of a size or order FFmpeg does not
        // write (unsigned 16-bit, 64-bit integer) in the nearest it does.
        if (plan.encoder.empty() && input.isLossless && input.codec.rfind ("pcm_", 0) == 0)
            plan.encoder = pcmEncoder (input.bitsPerSample, input.isFloat,
                                       input.codec.size() > 2
                                           && input.codec.compare (input.codec.size() - 2, 2, "be") == 0);

        if (plan.muxer.empty() || plan.encoder.empty() || ! muxerTakes (plan.muxer, plan.encoder))
            return false;

        if (input.isLossless && ! isLossyEncoder (plan.encoder))
            plan.bitsPerSample =
                plan.encoder == "flac" ? (input.bitsPerSample <= 16 ? 16 : 24) : input.bitsPerSample;

        return true;
    }
} // namespace

const std::vector<std::string>& namedOutputFormats()
{
    static const std::vector<std::string> names = []
    {
        std::vector<std::string> list;

        for (const auto& format : namedFormats)
            list.emplace_back (format.name);

        return list;
    }();

    return names;
}

std::string OutputPlan::describe() const
{
    std::string text = std::to_string (sampleRate) + " Hz, " + std::to_string (channels) + " ch, ";

    if (bitsPerSample > 0)
        text += std::to_string (bitsPerSample) + "-bit ";
    else if (bitRate > 0)
        text += std::to_string (bitRate / 1000) + " kb/s ";

    return text + encoder + " in " + muxer + (copiesOtherStreams ? ", other streams copied" : "");
}

std::optional<OutputPlan> planOutput (const MediaInfo& input, const OutputRequest& request,
                                      std::string& error)
{
    OutputPlan plan;
    plan.channels = input.channels;
    const auto inputRate = static_cast<int> (input.sampleRate);

    if (request.format.empty())
    {
        if (! planOwnEncoding (plan, input))
        {
            // Written in the nearest format that is written here: a lossless one losslessly, a
            // lossy one as AAC at its own bit rate.
            const auto what = input.codec + " in " + input.container;
            plan = OutputPlan();
            plan.channels = input.channels;

            if (input.isLossless)
            {
                plan.muxer = "flac";
                planLossless (plan, input);
                addReason (plan.whyOther, what + " is not written here: written as FLAC");
            }
            else
            {
                plan.muxer = "ipod";
                plan.encoder = "aac";
                addReason (plan.whyOther, what + " is not written here: written as AAC in M4A");
            }
        }

        // Cover art and data streams (an MP4's chapter titles, time codes) are no streams of their
        // own to copy: the muxers write those from the tags and chapters.
        const auto others =
            std::count_if (input.streams.begin(), input.streams.end(),
                           [&input] (const MediaStream& s)
                           { return s.index != input.streamIndex && ! s.isPicture && s.type != "data"; });
        plan.copiesOtherStreams = others > 0
                                  && (plan.muxer == "mp4" || plan.muxer == "mov" || plan.muxer == "matroska"
                                      || plan.muxer == "webm" || plan.muxer == "ipod");

        if (input.hasVideo && ! plan.copiesOtherStreams)
            addReason (plan.whyOther,
                       "its video cannot be kept in " + plan.muxer + ": the audio alone is written");
    }
    else
    {
        const auto* named =
            std::find_if (std::begin (namedFormats), std::end (namedFormats),
                          [&request] (const NamedFormat& f) { return request.format == f.name; });

        if (named == std::end (namedFormats))
        {
            error = "cannot write " + request.format
                    + ": the formats written are wav, flac, aiff, mp3, m4a, opus and ogg";
            return {};
        }

        plan.muxer = named->muxer;

        if (request.format == "mp3")
            plan.encoder = "libmp3lame";
        else if (request.format == "m4a")
            plan.encoder = "aac";
        else if (request.format == "opus")
            plan.encoder = "libopus";
        else if (request.format == "ogg")
            plan.encoder = "libvorbis";
        else
            planLossless (plan, input);

        if (input.hasVideo)
            addReason (plan.whyOther, "the audio alone is written: " + request.format + " holds no video");
    }

    const auto* encoder = avcodec_find_encoder_by_name (plan.encoder.c_str());

    if (encoder == nullptr || ! MediaComponents::contains (MediaComponents::encoders, plan.encoder))
    {
        error = "cannot write " + plan.encoder + ": this build of FFmpeg has no such encoder";
        return {};
    }

    plan.sampleRate = rateFor (*encoder, inputRate);

    if (plan.sampleRate != inputRate)
        addReason (plan.whyOther, plan.encoder + " cannot take " + std::to_string (inputRate)
                                      + " Hz: resampled to " + std::to_string (plan.sampleRate) + " Hz");

    if (isLossyEncoder (plan.encoder))
    {
        plan.bitsPerSample = 0;
        const auto sameCodec = encoderForCodec (input.codec) == plan.encoder;
        const auto wanted = request.bitRate > 0 ? request.bitRate
                            : input.bitRate > 0 && ! input.isLossless && (sameCodec || request.format.empty())
                                ? input.bitRate
                                : usualBitRate (plan.encoder, plan.channels);
        plan.bitRate =
            boundedBitRate (plan.encoder, request.bitRate > 0 ? wanted : nearestUsualBitRate (wanted),
                            plan.channels, plan.sampleRate);
    }

    plan.extension = extensionFor (plan.muxer, plan.encoder, input.extension);
    plan.keepsPictures = input.pictures > 0 && keepsPicturesIn (plan.muxer);
    plan.keepsChapters = ! input.chapters.empty() && keepsChaptersIn (plan.muxer);

    if (input.pictures > 0 && ! plan.keepsPictures)
        addReason (plan.whyOther, "its cover art cannot be kept in " + plan.muxer);

    if (! input.chapters.empty() && ! plan.keepsChapters)
        addReason (plan.whyOther, "its chapters cannot be kept in " + plan.muxer);

    return plan;
}
