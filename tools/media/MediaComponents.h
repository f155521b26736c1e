#pragma once

/**
    Every FFmpeg component the media library uses, in one place. The reader and the writer take
    their whitelists from these lists (a container or codec left out here is refused even where the
    system's FFmpeg has it), so a static FFmpeg built with exactly these enabled behaves as the
    system's does. scripts/static-deps.sh builds the static FFmpeg of the release binaries with
    exactly these (configureArguments() below), and `vashorn-media components` prints its configure
    line (`--disable-everything --enable-demuxer=... `).

    No protocol is used: the library reads and writes through its own I/O callbacks (files, memory),
    so FFmpeg never opens a file or a URL itself, and a playlist or a reference to another file in a
    container (HLS, concat, an MP4's data references) opens nothing.
*/

#include <string>
#include <string_view>

namespace MediaComponents
{
    /** Containers read: those audio comes in, the video containers a recording of speech may be
        in, and the raw streams of common codecs. Raw PCM without a header is not probed by FFmpeg
        and so not listed. */
    inline constexpr std::string_view demuxers[] {
        "wav", "w64",   "aiff", "caf",    "flac", "mp3",   "ogg",        "mov",  "matroska", "asf", "aac",
        "ac3", "eac3",  "amr",  "ape",    "wv",   "tta",   "tak",        "mpc",  "mpc8",     "au",  "voc",
        "dts", "dtshd", "mlp",  "truehd", "avi",  "flv",   "mpegts",     "mpeg", "xwma",     "dsf", "shn",
        "sox", "gsm",   "loas", "iff",    "rm",   "ircam", "nistsphere", "oma",  "wsaud"
    };

    /** Audio decoders, in the order they are preferred for one codec (the floating-point MP3
        decoder over the fixed-point one, FFmpeg's own Opus and Vorbis decoders over the libraries').
        Video is never decoded: it is only copied (the picture decoders at the end only tell a cover's
        size, from its first bytes, while the streams are looked at). */
    inline constexpr std::string_view decoders[] {
        "pcm_s8", "pcm_u8", "pcm_s16le", "pcm_s16be", "pcm_s24le", "pcm_s24be", "pcm_s32le", "pcm_s32be",
        "pcm_s64le", "pcm_s64be", "pcm_u16le", "pcm_u16be", "pcm_u24le", "pcm_u24be", "pcm_u32le",
        "pcm_u32be", "pcm_f16le", "pcm_f24le", "pcm_f32le", "pcm_f32be", "pcm_f64le", "pcm_f64be",
        "pcm_s8_planar", "pcm_s16le_planar", "pcm_s16be_planar", "pcm_s24le_planar", "pcm_s32le_planar",
        "pcm_bluray", "pcm_dvd", "pcm_alaw", "pcm_mulaw", "adpcm_ima_wav", "adpcm_ms", "adpcm_ima_qt",
        "adpcm_ima_dk3", "adpcm_ima_dk4", "adpcm_yamaha", "adpcm_swf", "g722", "g726", "g726le", "g723_1",
        "g729", "gsm", "gsm_ms", "flac", "alac", "ape", "wavpack", "tta", "tak", "shorten", "als", "mlp",
        "truehd", "mp1float", "mp2float", "mp3float", "mp3", "aac", "aac_latm", "ac3", "eac3", "dca",
        "vorbis", "opus", "libopus", "wmav1", "wmav2", "wmapro", "wmalossless", "wmavoice", "amrnb", "amrwb",
        "qdm2", "qdmc", "mpc7", "mpc8", "cook", "atrac3", "atrac3plus", "nellymoser", "real_144", "real_288",
        "sipr", "ralf", "dsd_lsbf", "dsd_msbf", "dsd_lsbf_planar", "dsd_msbf_planar", "speex", "iac", "imc",
        "mace3", "mace6", "8svx_exp",
        // Cover art is never shown, but its size must be known to write it into another file.
        "png", "mjpeg"
    };

    /** Parsers the demuxers above ask for (frames split out of a raw stream, or their headers read),
        for the audio codecs and for the video codecs that are copied. */
    inline constexpr std::string_view parsers[] { "aac", "aac_latm", "ac3",       "amr",        "cook",
                                                  "dca", "dolby_e",  "flac",      "g723_1",     "g729",
                                                  "gsm", "mlp",      "mpegaudio", "opus",       "sipr",
                                                  "tak", "vorbis",   "xma",       "h264",       "hevc",
                                                  "vp8", "vp9",      "av1",       "mpeg4video", "mjpeg" };

    /** Containers written: the formats a user can name and every container an input is written
        back in. */
    inline constexpr std::string_view muxers[] { "wav", "w64", "aiff",     "caf",  "flac", "mp3", "ipod",
                                                 "mp4", "mov", "matroska", "webm", "ogg",  "asf", "adts" };

    /** Audio encoders: each lossless format's own sample sizes, and the lossy codecs inputs come in
        (MP3 through LAME, Opus through libopus, Vorbis through libvorbis, AAC with FFmpeg's own). */
    inline constexpr std::string_view encoders[] {
        "pcm_u8",        "pcm_s8",    "pcm_s16le",    "pcm_s16be", "pcm_s24le", "pcm_s24be", "pcm_s32le",
        "pcm_s32be",     "pcm_f32le", "pcm_f32be",    "pcm_f64le", "pcm_f64be", "pcm_alaw",  "pcm_mulaw",
        "adpcm_ima_wav", "adpcm_ms",  "adpcm_ima_qt", "flac",      "alac",      "wavpack",   "libmp3lame",
        "aac",           "libopus",   "libvorbis",    "wmav1",     "wmav2",     "ac3"
    };

    /** Bitstream filters the muxers insert by themselves when copying (an ADTS AAC track into MP4
        or Matroska, VP9 into MP4). */
    inline constexpr std::string_view bitstreamFilters[] { "aac_adtstoasc", "vp9_superframe" };

    /** Whether `name` is in `list`. */
    template <typename List>
    bool contains (const List& list, std::string_view name)
    {
        for (const auto& entry : list)
            if (entry == name)
                return true;

        return false;
    }

    /** The components FFmpeg's configure knows by other names than those their formats and codecs
        go by when it runs, which the lists above give (they are whitelists). */
    struct ConfigureName
    {
        std::string_view kind, name, component;
    };

    inline constexpr ConfigureName configureNames[] {
        { "demuxer", "mpeg", "mpegps" },          { "demuxer", "shn", "shorten" },
        { "decoder", "g722", "adpcm_g722" },      { "decoder", "g726", "adpcm_g726" },
        { "decoder", "g726le", "adpcm_g726le" },  { "decoder", "atrac3plus", "atrac3p" },
        { "decoder", "real_144", "ra_144" },      { "decoder", "real_288", "ra_288" },
        { "decoder", "8svx_exp", "eightsvx_exp" }
    };

    /** The name configure knows a component of `kind` by. */
    inline std::string_view configureName (std::string_view kind, std::string_view name)
    {
        for (const auto& entry : configureNames)
            if (entry.kind == kind && entry.name == name)
                return entry.component;

        return name;
    }

    /** FFmpeg's configure arguments for a build with these components and nothing else: no
        programs, documents, network, devices, filters or picture scaling, and LAME, libopus and
        libvorbis behind their encoders. scripts/static-deps.sh builds the static FFmpeg with them
        (through ConfigureArguments.cpp); `vashorn-media components` prints them. */
    inline std::string configureArguments()
    {
        std::string arguments = "--disable-everything --disable-programs --disable-doc --disable-network"
                                " --disable-avdevice --disable-avfilter --disable-swscale --disable-postproc"
                                " --enable-libmp3lame --enable-libopus --enable-libvorbis";

        const auto enable = [&arguments] (std::string_view kind, const auto& list)
        {
            for (const auto& name : list)
                arguments.append (" --enable-")
                    .append (kind)
                    .append ("=")
                    .append (configureName (kind, name));
        };

        enable ("demuxer", demuxers);
        enable ("decoder", decoders);
        enable ("parser", parsers);
        enable ("muxer", muxers);
        enable ("encoder", encoders);
        enable ("bsf", bitstreamFilters);
        return arguments;
    }

    /** A list as FFmpeg's whitelists spell it: "wav,w64,aiff". */
    template <typename List>
    std::string commaSeparated (const List& list)
    {
        std::string text;

        for (const auto& entry : list)
            text.append (text.empty() ? "" : ",").append (entry);

        return text;
    }
} // namespace MediaComponents
