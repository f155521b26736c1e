#pragma once

#include "MediaInput.h"

#include <juce_core/juce_core.h>

/**
    What an input is, told from its first bytes, and whether it can be rendered: every input is
    checked this way before any output folder or file is made.
*/
namespace InputCheck
{
    /** What a file's first bytes say it holds. */
    struct Kind
    {
        juce::String name;      // "WAV", "M4A", "Matroska or WebM", ...; empty when nothing audio or video
        bool readable = false;  // a container the renderer's FFmpeg reads
        juce::String extension; // the usual extension of a readable container (".wav"), else empty

        bool isMedia() const noexcept { return name.isNotEmpty(); }
    };

    /** From at least the first 64 bytes of a file, where it has them. */
    Kind identify (const void* firstBytes, size_t numBytes);

    /** From the file itself; nothing known for one that cannot be read. */
    Kind identify (const juce::File& file);

    /** Why an input cannot be rendered (empty when it can), and what it holds: it exists, is not
        empty, and the media library opens it as a mono or stereo recording at a rate the processor
        works at (MediaInput::check), from its first audio stream or the one `streamIndex` names. */
    MediaInput::Checked check (const juce::File& input, int streamIndex);

    /** The files in a folder named as audio or video, or that hold it by their first bytes, by
        name (numbers by their value: "2" before "10"); hidden files and subfolders are left out. */
    juce::Array<juce::File> audioFilesIn (const juce::File& folder);

    /** Whether `file` is a regular file (through links), not a folder, a pipe or a device. */
    bool isRegularFile (const juce::File& file);
} // namespace InputCheck
