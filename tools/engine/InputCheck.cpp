#include "InputCheck.h"

#include <cstring>
#include <filesystem>

namespace
{
    // Enough of a file to tell its kind: an Ogg stream names its codec at byte 28.
    constexpr size_t bytesIdentifiedFrom = 64;

    using Bytes = const juce::uint8*;

    bool startsWith (Bytes bytes, size_t size, const char* magic, size_t at = 0)
    {
        const auto length = std::strlen (magic);
        return size >= at + length && std::memcmp (bytes + at, magic, length) == 0;
    }

    bool hasBytes (Bytes bytes, size_t size, std::initializer_list<int> magic, size_t at = 0)
    {
        if (size < at + magic.size())
            return false;

        auto i = at;

        for (const auto byte : magic)
            if (bytes[i++] != byte)
                return false;

        return true;
    }

    InputCheck::Kind readable (const char* name, const char* extension)
    {
        return { name, true, extension };
    }

    InputCheck::Kind other (const char* name)
    {
        return { name, false, {} };
    }

    /** An Ogg stream by the codec its first page names. */
    InputCheck::Kind oggKind (Bytes bytes, size_t size)
    {
        if (startsWith (bytes, size, "\x01vorbis", 28))
            return readable ("Ogg Vorbis", ".ogg");

        if (startsWith (bytes, size, "OpusHead", 28))
            return readable ("Opus", ".opus");

        if (startsWith (bytes, size,
                        "\x7f"
                        "FLAC",
                        28))
            return readable ("Ogg FLAC", ".oga");

        if (startsWith (bytes, size, "Speex   ", 28))
            return readable ("Speex", ".spx");

        return readable ("Ogg", ".ogg");
    }

    /** An MPEG audio frame header's first two bytes: eleven set bits, then a layer (MP1 to MP3);
        layer bits of 0 are ADTS, the frames AAC comes in. */
    InputCheck::Kind mpegAudioKind (Bytes bytes, size_t size)
    {
        if (size < 2 || bytes[0] != 0xff || (bytes[1] & 0xe0) != 0xe0)
            return {};

        const auto layer = (bytes[1] >> 1) & 0x03;
        return layer != 0 ? readable ("MP3", ".mp3") : readable ("AAC", ".aac");
    }

    /** An ISO media file by its major brand: an M4A, a QuickTime movie, or an MP4. */
    InputCheck::Kind isoMediaKind (Bytes bytes, size_t size)
    {
        if (startsWith (bytes, size, "M4A ", 8) || startsWith (bytes, size, "M4B ", 8))
            return readable ("M4A", ".m4a");

        if (startsWith (bytes, size, "qt  ", 8))
            return readable ("MOV", ".mov");

        return readable ("MP4", ".mp4");
    }

    /** An EBML file: WebM when its header names that document type, else Matroska. */
    InputCheck::Kind matroskaKind (Bytes bytes, size_t size)
    {
        for (size_t i = 4; i + 4 <= size; ++i)
            if (std::memcmp (bytes + i, "webm", 4) == 0)
                return readable ("WebM", ".webm");

        return readable ("Matroska", ".mkv");
    }
} // namespace

namespace InputCheck
{
    Kind identify (const void* firstBytes, size_t size)
    {
        const auto* bytes = static_cast<Bytes> (firstBytes);

        if (startsWith (bytes, size, "RIFF") && startsWith (bytes, size, "WAVE", 8))
            return readable ("WAV", ".wav");

        if (startsWith (bytes, size, "RF64") && startsWith (bytes, size, "WAVE", 8))
            return readable ("RF64 WAV", ".wav");

        if (startsWith (bytes, size, "FORM")
            && (startsWith (bytes, size, "AIFF", 8) || startsWith (bytes, size, "AIFC", 8)))
            return readable ("AIFF", ".aiff");

        if (startsWith (bytes, size, "fLaC"))
            return readable ("FLAC", ".flac");

        // A FLAC may start with an ID3v2 tag too, which identify (File) looks past; here it is
        // taken for the MP3 it usually heads.
        if (startsWith (bytes, size, "ID3"))
            return readable ("MP3", ".mp3");

        if (startsWith (bytes, size, "OggS"))
            return oggKind (bytes, size);

        if (const auto mpeg = mpegAudioKind (bytes, size); mpeg.isMedia())
            return mpeg;

        if (startsWith (bytes, size, "ftyp", 4))
            return isoMediaKind (bytes, size);

        if (hasBytes (bytes, size, { 0x1a, 0x45, 0xdf, 0xa3 }))
            return matroskaKind (bytes, size);

        const struct
        {
            const char* magic;
            size_t at;
            const char* name;
            const char* extension;
        } containers[] = {
            { "caff", 0, "CAF", ".caf" },
            { "wvpk", 0, "WavPack", ".wv" },
            { "MAC ", 0, "Monkey's Audio", ".ape" },
            { "#!AMR", 0, "AMR", ".amr" },
            { ".snd", 0, "AU", ".au" },
            { "BW64", 0, "BW64", ".wav" },
            { "FLV", 0, "FLV", ".flv" },
            { "DSD ", 0, "DSD", ".dsf" },
            { "FRM8", 0, "DSDIFF", ".dff" },
            { "TTA1", 0, "TTA", ".tta" },
        };

        for (const auto& container : containers)
            if (startsWith (bytes, size, container.magic, container.at))
                return readable (container.name, container.extension);

        if (startsWith (bytes, size, "RIFF") && startsWith (bytes, size, "AVI ", 8))
            return readable ("AVI", ".avi");

        if (startsWith (bytes, size, "riff") && hasBytes (bytes, size, { 0x2e, 0x91, 0xcf, 0x11 }, 4))
            return readable ("Wave64", ".w64");

        if (hasBytes (bytes, size, { 0x30, 0x26, 0xb2, 0x75, 0x8e, 0x66, 0xcf, 0x11 }))
            return readable ("WMA or WMV", ".wma");

        if (hasBytes (bytes, size, { 0x00, 0x00, 0x01, 0xba })
            || hasBytes (bytes, size, { 0x00, 0x00, 0x01, 0xb3 }))
            return readable ("MPEG video", ".mpg");

        if (hasBytes (bytes, size, { 0x0b, 0x77 }))
            return readable ("AC-3", ".ac3");

        // Containers of audio that the renderer's FFmpeg does not read, and ffmpeg may convert: the
        // broadcast world's MXF, TwinVQ.
        if (hasBytes (bytes, size, { 0x06, 0x0e, 0x2b, 0x34, 0x02, 0x05, 0x01, 0x01 }))
            return other ("MXF");

        if (startsWith (bytes, size, "TWIN"))
            return other ("TwinVQ");

        return {};
    }

    Kind identify (const juce::File& file)
    {
        juce::FileInputStream in (file);
        juce::uint8 bytes[bytesIdentifiedFrom] {};

        if (! in.openedOk())
            return {};

        const auto size = static_cast<size_t> (std::max (0, in.read (bytes, sizeof (bytes))));

        // Past an ID3v2 tag: a FLAC stream, or the MP3 such a tag usually heads.
        if (startsWith (bytes, size, "ID3") && size >= 10)
        {
            const auto tagBytes = ((bytes[6] & 0x7f) << 21) | ((bytes[7] & 0x7f) << 14)
                                  | ((bytes[8] & 0x7f) << 7) | (bytes[9] & 0x7f);
            const auto streamStart =
                10 + static_cast<juce::int64> (tagBytes) + ((bytes[5] & 0x10) != 0 ? 10 : 0);
            char magic[4] {};

            if (in.setPosition (streamStart) && in.read (magic, 4) == 4
                && std::memcmp (magic, "fLaC", 4) == 0)
                return readable ("FLAC", ".flac");
        }

        return identify (bytes, size);
    }

    bool isRegularFile (const juce::File& file)
    {
        std::error_code error;
        return std::filesystem::is_regular_file (file.getFullPathName().toStdString(), error);
    }

    MediaInput::Checked check (const juce::File& input, int streamIndex)
    {
        if (input.isDirectory())
            return { "holds no audio files (subfolders are not looked into)", {} };

        if (! input.exists())
            return { "no such file", {} };

        if (input.getSize() == 0)
            return { "is empty", {} };

        if (juce::FileInputStream in (input); ! in.openedOk())
            return { "cannot open it: " + in.getStatus().getErrorMessage(), {} };

        return MediaInput::check (input, streamIndex);
    }

    /** A name that says audio or a video with speech: such a file in a folder is one the user
        means to render, so it is checked and refused aloud if it is empty or not what it says. */
    bool isNamedAsMedia (const juce::File& file)
    {
        static const juce::StringArray extensions { ".wav",  ".wave", ".bwf",  ".rf64", ".w64", ".aif",
                                                    ".aiff", ".aifc", ".caf",  ".flac", ".mp3", ".mp2",
                                                    ".m4a",  ".m4b",  ".aac",  ".mp4",  ".m4v", ".mov",
                                                    ".mkv",  ".mka",  ".webm", ".ogg",  ".oga", ".opus",
                                                    ".wma",  ".wmv",  ".asf",  ".ac3",  ".avi", ".mpg",
                                                    ".mpeg", ".tta",  ".wv",   ".ape",  ".amr", ".3gp" };

        return extensions.contains (file.getFileExtension(), true);
    }

    juce::Array<juce::File> audioFilesIn (const juce::File& folder)
    {
        juce::Array<juce::File> files;

        for (const auto& file :
             folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false))
            if (isRegularFile (file) && (isNamedAsMedia (file) || identify (file).isMedia()))
                files.add (file);

        struct ByName
        {
            static int compareElements (const juce::File& a, const juce::File& b)
            {
                const auto natural = a.getFileName().compareNatural (b.getFileName());
                return natural != 0 ? natural : a.getFileName().compare (b.getFileName());
            }
        } byName;

        files.sort (byName);
        return files;
    }
} // namespace InputCheck
