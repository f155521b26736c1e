#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/**
    What an input is, told from its first bytes, and whether it can be rendered: every input is
    checked this way before any output folder or file is made.
*/
namespace InputCheck
{
    /** What a file's first bytes say it holds. */
    struct Kind
    {
        juce::String name;      // "WAV", "MP4 or M4A", ...; empty when nothing audio or video
        bool readable = false;  // a format vashorn-render reads (in most of its encodings)
        juce::String extension; // the usual extension of a readable format (".wav"), else empty

        bool isMedia() const noexcept { return name.isNotEmpty(); }
    };

    /** From at least the first 64 bytes of a file, where it has them. */
    Kind identify (const void* firstBytes, size_t numBytes);

    /** From the file itself; nothing known for one that cannot be read. */
    Kind identify (const juce::File& file);

    /** Why an input cannot be rendered, or nothing when it can: it exists, is not empty, is a
        mono or stereo recording in a format and encoding this tool reads (InputFile). A file in
        a container that FFmpeg reads is told the command that converts it; one that is not
        audio at all is told so. */
    juce::String problemWith (const juce::File& input, juce::AudioFormatManager& formats);

    /** The files in a folder that hold audio or video by their first bytes, by name (numbers by
        their value: "2" before "10"); hidden files and subfolders are left out. */
    juce::Array<juce::File> audioFilesIn (const juce::File& folder);

    /** Whether `file` is a regular file (through links), not a folder, a pipe or a device. */
    bool isRegularFile (const juce::File& file);
} // namespace InputCheck
