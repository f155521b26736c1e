/*
 * Walks the top-level chunks of a RIFF/WAVE source and gathers what their headers and a few bodies
 * say into one Layout. read() checks the 12-byte file header, then passes each chunk's body
 * position and its size, cut to the bytes present, to the matching reader. Every read goes through
 * readAt, which seeks to an absolute position first, so no reader depends on where the last one
 * left the stream. A bad file header yields no Layout, while a chunk header that cannot be read
 * later ends the walk and keeps what was found.
 */
#include "WaveChunks.h"

#include "MediaSupport.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>

namespace
{
    // At most this many chunks are walked: a file of endless empty chunks is not walked for long.
    constexpr int mostChunks = 1000;

    // The bext chunk's fixed part, in bytes (EBU Tech 3285): the text fields, the time reference,
    // the version, the UMID and the loudness fields with the reserved space.
    constexpr int bextFixedBytes = 602;

    // The longest coding history kept, in bytes.
    constexpr int mostCodingHistoryBytes = 1 << 16;

    std::uint32_t little32 (const std::uint8_t* b)
    {
        // Each byte is widened to unsigned before its shift: as a plain int, a top byte of 0x80 or
        // more shifted by 24 would reach the sign bit.
        return static_cast<std::uint32_t> (b[0]) | static_cast<std::uint32_t> (b[1]) << 8
               | static_cast<std::uint32_t> (b[2]) << 16 | static_cast<std::uint32_t> (b[3]) << 24;
    }

    std::uint64_t little64 (const std::uint8_t* b)
    {
        return static_cast<std::uint64_t> (little32 (b))
               | static_cast<std::uint64_t> (little32 (b + 4)) << 32;
    }

    /** Reads exactly `count` bytes at `position`. */
    bool readAt (MediaSupport::ByteSource& bytes, std::int64_t position, std::uint8_t* to, int count)
    {
        if (MediaSupport::ByteSource::seek (&bytes, position, SEEK_SET) != position)
            return false;

        // A read may deliver fewer bytes than asked for, so the loop continues from `done` until
        // `count` is met. Zero counts as failure too, or the loop would never end at the end of
        // the source.
        for (int done = 0; done < count;)
        {
            const auto got = MediaSupport::ByteSource::readPacket (&bytes, to + done, count - done);

            if (got <= 0)
                return false;

            done += got;
        }

        return true;
    }

    /** A fixed-length text field, up to its first NUL. */
    std::string textField (const std::uint8_t* field, size_t length)
    {
        const auto* end = static_cast<const std::uint8_t*> (std::memchr (field, 0, length));
        // A field may fill its whole width with no NUL, as a ten-character date does in its 10
        // bytes, so the length bounds the string.
        return std::string (reinterpret_cast<const char*> (field),
                            end != nullptr ? static_cast<size_t> (end - field) : length);
    }

    void readBext (MediaSupport::ByteSource& bytes, std::int64_t start, std::int64_t size,
                   WaveChunks::Layout& layout)
    {
        if (size < bextFixedBytes)
            return;

        // The cap of 602 + 65536 = 66138 bytes bounds the allocation whatever size the chunk has,
        // and keeps the later cast to int in range.
        std::vector<std::uint8_t> body (
            static_cast<size_t> (std::min<std::int64_t> (size, bextFixedBytes + mostCodingHistoryBytes)));

        if (! readAt (bytes, start, body.data(), static_cast<int> (body.size())))
            return;

        // Set only once the whole body has been read, so a failed read leaves no half-filled bext
        // behind.
        layout.hasBext = true;
        const auto* b = body.data();
        auto add = [&layout] (const char* key, std::string value)
        {
            if (! value.empty())
                layout.bext.push_back ({ key, std::move (value) });
        };

        add ("description", textField (b, 256));
        add ("originator", textField (b + 256, 32));
        add ("originator_reference", textField (b + 288, 32));
        add ("origination_date", textField (b + 320, 10));
        add ("origination_time", textField (b + 330, 8));
        // A number is never an empty string, so this entry is added even when the reference is 0.
        add ("time_reference", std::to_string (little64 (b + 338)));

        // The UMID as FFmpeg spells it: hexadecimal, 32 or 64 bytes of it, none where it is empty.
        const auto umidBytes =
            std::any_of (b + 348 + 32, b + 348 + 64, [] (std::uint8_t x) { return x != 0; }) ? 64 : 32;

        if (std::any_of (b + 348, b + 348 + umidBytes, [] (std::uint8_t x) { return x != 0; }))
        {
            std::string hex = "0x";
            char digits[3];

            for (int i = 0; i < umidBytes; ++i)
            {
                std::snprintf (digits, sizeof (digits), "%02" PRIX8, b[348 + i]);
                hex += digits;
            }

            add ("umid", hex);
        }

        // With a body of exactly 602 bytes the length here is 0, the text is empty and add() drops
        // it.
        add ("coding_history", textField (b + bextFixedBytes, body.size() - bextFixedBytes));
    }

    void readInfo (MediaSupport::ByteSource& bytes, std::int64_t start, std::int64_t size,
                   WaveChunks::Layout& layout)
    {
        std::uint8_t header[8];

        if (size < 4 || ! readAt (bytes, start, header, 4) || std::memcmp (header, "INFO", 4) != 0)
            return;

        for (std::int64_t offset = start + 4;
             offset + 8 <= start + size && layout.infoIds.size() < mostChunks;)
        {
            if (! readAt (bytes, offset, header, 8))
                return;

            layout.infoIds.insert (std::string (reinterpret_cast<const char*> (header), 4));
            const auto length = static_cast<std::int64_t> (little32 (header + 4));
            // Bodies are padded to an even length that the size field leaves out: a length of 5
            // advances 8 + 5 + 1 = 14 bytes.
            offset += 8 + length + (length & 1);
        }
    }
} // namespace

namespace WaveChunks
{
    std::optional<Layout> read (const MediaSource& source)
    {
        std::string error;
        auto bytes = MediaSupport::ByteSource::open (source, error);
        std::uint8_t header[12];

        if (bytes == nullptr || ! readAt (*bytes, 0, header, 12) || std::memcmp (header, "RIFF", 4) != 0
            || std::memcmp (header + 8, "WAVE", 4) != 0)
            return {};

        Layout layout;
        const auto size = bytes->size();
        std::int64_t offset = 12;

        for (int chunks = 0; chunks < mostChunks && offset + 8 <= size; ++chunks)
        {
            if (! readAt (*bytes, offset, header, 8))
                break;

            const auto claimed = static_cast<std::int64_t> (little32 (header + 4));
            const auto start = offset + 8;
            // A chunk claiming 1000 bytes with 600 left in the source gives 600 here, so the
            // readers stay within the source.
            const auto there = std::min (claimed, size - start);

            if (std::memcmp (header, "data", 4) == 0)
            {
                layout.dataClaimedBytes = claimed;
                layout.dataThereBytes = there;
            }
            else if (std::memcmp (header, "fmt ", 4) == 0 && there >= 14)
            {
                // The block alignment is in the first 14 bytes, which is all a short format chunk
                // may hold; one of 0 is reckoned from the channels and the sample size, as FFmpeg
                // does.
                std::uint8_t format[16] {};

                if (readAt (*bytes, start, format, static_cast<int> (std::min<std::int64_t> (there, 16))))
                {
                    const auto channels = format[2] | format[3] << 8;
                    const auto bits = format[14] | format[15] << 8;
                    layout.blockAlign = format[12] | format[13] << 8;

                    if (layout.blockAlign == 0)
                        layout.blockAlign = channels * ((bits + 7) / 8);
                }
            }
            else if (std::memcmp (header, "bext", 4) == 0)
                readBext (*bytes, start, there, layout);
            else if (std::memcmp (header, "LIST", 4) == 0)
                readInfo (*bytes, start, there, layout);

            // Steps by the claimed size, not the clamped one, so an overlong chunk puts the offset
            // past the end and stops the loop. The 64-bit offset cannot overflow from 32-bit sizes
            // over at most 1000 chunks.
            offset = start + claimed + (claimed & 1);
        }

        return layout;
    }
} // namespace WaveChunks
