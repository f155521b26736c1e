#pragma once

// What FFmpeg's WAV demuxer does not say about a WAV file: the length its data chunk claims (the
// demuxer quietly holds it to what the file holds), which LIST/INFO fields it has, and its bext
// chunk's fields as they are (the demuxer files the bext description under "comment" and the
// originator under "encoded_by", the names of INFO's ICMT and ITCH, so a file with both keeps one).
// Only chunk headers and the bext chunk are read, each held to what the file holds.

#include "MediaIO.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace WaveChunks
{
    struct Layout
    {
        std::int64_t dataClaimedBytes = 0; // what the data chunk's header says
        std::int64_t dataThereBytes = 0;   // what the file holds of it
        int blockAlign = 0;                // bytes per frame, from the format chunk
        std::set<std::string> infoIds;     // "INAM", "ICMT", ...
        bool hasBext = false;
        std::vector<MediaTag> bext; // FFmpeg's bext names: description, originator, ...
    };

    /** A RIFF WAVE file's layout, or none for any other file. */
    std::optional<Layout> read (const MediaSource& source);
} // namespace WaveChunks
