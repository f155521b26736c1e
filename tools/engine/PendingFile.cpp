#include "PendingFile.h"

#include "DisplayPath.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#if JUCE_WINDOWS
#include <windows.h>

#include <io.h>
#else
#include <unistd.h>
#endif

struct PendingFile::Status
{
    int errorNumber = 0;     // errno of the first failed write, seek or close; 0 while none has
    bool streamOpen = false; // a stream still holds the file
};

namespace
{
    // Bytes gathered before a write reaches the system: the writers hand over a block or a FLAC
    // frame at a time, often a few hundred bytes.
    constexpr size_t streamBufferBytes = 64 * 1024;

    // The system's calls on a file descriptor, which the C runtime on Windows names with a "_".
#if JUCE_WINDOWS
    int openNewFile (const juce::File& file)
    {
        return ::_wopen (file.getFullPathName().toWideCharPointer(),
                         _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    }

    long long writeSome (int fd, const char* data, size_t bytes)
    {
        return ::_write (fd, data, static_cast<unsigned int> (std::min<size_t> (bytes, 1u << 30)));
    }

    bool seekTo (int fd, juce::int64 position)
    {
        return ::_lseeki64 (fd, position, SEEK_SET) >= 0;
    }

    int closeFile (int fd)
    {
        return ::_close (fd);
    }
#else
    int openNewFile (const juce::File& file)
    {
        return ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }

    long long writeSome (int fd, const char* data, size_t bytes)
    {
        return ::write (fd, data, bytes);
    }

    bool seekTo (int fd, juce::int64 position)
    {
        return ::lseek (fd, static_cast<off_t> (position), SEEK_SET) >= 0;
    }

    int closeFile (int fd)
    {
        return ::close (fd);
    }
#endif

    /** A file written through a descriptor of its own, every call's result checked: the
        framework's file stream ignores what its last flush and its closing say, which is where a
        full disk shows up. The first failure is kept, and every write after it fails too. */
    class CheckedFileStream final : public juce::OutputStream
    {
    public:
        CheckedFileStream (int descriptor, std::shared_ptr<PendingFile::Status> shared)
            : fd (descriptor), status (std::move (shared))
        {
            buffer.reserve (streamBufferBytes);
            status->streamOpen = true;
        }

        ~CheckedFileStream() override
        {
            flushBuffer();

            // A file system that writes on closing (NFS, some FUSE ones) reports its error here.
            if (closeFile (fd) != 0)
                fail (errno);

            status->streamOpen = false;
        }

        void flush() override { flushBuffer(); }

        juce::int64 getPosition() override { return position; }

        bool setPosition (juce::int64 newPosition) override
        {
            if (! flushBuffer())
                return false;

            if (! seekTo (fd, newPosition))
                return fail (errno);

            position = newPosition;
            return true;
        }

        bool write (const void* data, size_t numBytes) override
        {
            if (status->errorNumber != 0)
                return false;

            if (buffer.size() + numBytes > streamBufferBytes && ! flushBuffer())
                return false;

            const auto* bytes = static_cast<const char*> (data);

            if (numBytes >= streamBufferBytes)
            {
                if (! writeAll (bytes, numBytes))
                    return false;
            }
            else
            {
                buffer.insert (buffer.end(), bytes, bytes + numBytes);
            }

            position += static_cast<juce::int64> (numBytes);
            return true;
        }

    private:
        bool fail (int errorNumber)
        {
            if (status->errorNumber == 0)
                status->errorNumber = errorNumber != 0 ? errorNumber : EIO;

            return false;
        }

        bool writeAll (const char* bytes, size_t numBytes)
        {
            while (numBytes > 0)
            {
                const auto written = writeSome (fd, bytes, numBytes);

                if (written < 0 && errno == EINTR)
                    continue;

                // A write that takes nothing without saying why: the disk has no room left.
                if (written <= 0)
                    return fail (written == 0 ? ENOSPC : errno);

                bytes += written;
                numBytes -= static_cast<size_t> (written);
            }

            return true;
        }

        bool flushBuffer()
        {
            if (buffer.empty())
                return status->errorNumber == 0;

            const auto ok = status->errorNumber == 0 && writeAll (buffer.data(), buffer.size());
            buffer.clear();
            return ok;
        }

        int fd;
        std::shared_ptr<PendingFile::Status> status;
        std::vector<char> buffer;
        juce::int64 position = 0;
    };

    // A leading dot hides the file from listings and from shell globs such as *.wav, so a batch
    // script never picks up a file that is still being written.
    juce::File temporaryFileBeside (const juce::File& target)
    {
        const auto prefix = "." + target.getFileName() + ".part-";

        for (;;)
        {
            const auto candidate = target.getSiblingFile (
                prefix + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));

            if (! candidate.exists())
                return candidate;
        }
    }

    juce::String systemReason (int errorNumber)
    {
        return juce::String (std::strerror (errorNumber));
    }

#if JUCE_WINDOWS
    juce::String lastWindowsError()
    {
        const auto code = ::GetLastError();
        wchar_t* text = nullptr;
        ::FormatMessageW (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                              | FORMAT_MESSAGE_IGNORE_INSERTS,
                          nullptr, code, 0, reinterpret_cast<wchar_t*> (&text), 0, nullptr);
        const auto reason = text != nullptr ? juce::String (text).trim() : juce::String();
        ::LocalFree (text);
        return (reason.isNotEmpty() ? reason + " " : juce::String()) + "(Windows error "
               + juce::String (static_cast<juce::uint64> (code)) + ")";
    }
#endif

    /** Flushes the finished file to the disk; returns the failure's error number, or 0. */
    int syncToDisk (const juce::File& file)
    {
#if JUCE_WINDOWS
        const auto fd = ::_wopen (file.getFullPathName().toWideCharPointer(), _O_RDWR | _O_BINARY);

        if (fd < 0)
            return errno;

        const auto result = ::_commit (fd);
        const auto error = errno;
        ::_close (fd);
        return result != 0 ? error : 0;
#else
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

        if (fd < 0)
            return errno;

        const auto result = ::fsync (fd);
        const auto error = errno;
        ::close (fd);
        return result != 0 ? error : 0;
#endif
    }
} // namespace

PendingFile::PendingFile (const juce::File& targetFile, const juce::File& namedInErrors)
    : target (targetFile)
    , temporaryFile (temporaryFileBeside (targetFile))
    , named (namedInErrors != juce::File() ? namedInErrors : targetFile)
    , status (std::make_shared<Status>())
{
}

PendingFile::~PendingFile()
{
    if (! committed)
        temporaryFile.deleteFile();
}

juce::String PendingFile::cannotWrite (int errorNumber) const
{
    return "cannot write " + displayPath (named) + ": " + systemReason (errorNumber);
}

std::unique_ptr<juce::OutputStream> PendingFile::createStream (juce::String& error)
{
    jassert (! status->streamOpen);
    const auto fd = openNewFile (temporaryFile);

    if (fd < 0)
    {
        error = cannotWrite (errno);
        return {};
    }

    return std::make_unique<CheckedFileStream> (fd, status);
}

juce::String PendingFile::failure() const
{
    return status->errorNumber != 0 ? cannotWrite (status->errorNumber) : juce::String();
}

juce::String PendingFile::commit (bool flushToDisk)
{
    // The stream closes the file when it goes; only then is every write known to have succeeded.
    jassert (! status->streamOpen);

    if (auto error = failure(); error.isNotEmpty())
        return error;

    if (const auto syncError = flushToDisk ? syncToDisk (temporaryFile) : 0; syncError != 0)
        return cannotWrite (syncError);

#if JUCE_WINDOWS
    // Like rename(2), one call that replaces an existing target, so there is no moment without a
    // file under the final name; write-through returns only once the new name is on the disk.
    if (! ::MoveFileExW (temporaryFile.getFullPathName().toWideCharPointer(),
                         target.getFullPathName().toWideCharPointer(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return "cannot write " + displayPath (named) + ": " + lastWindowsError();
#else
    // rename(2) replaces an existing target atomically; juce::File::moveFileTo would delete it
    // first and leave a moment with no file at all. A folder of the target's name in the way
    // makes it fail, and stays.
    if (std::rename (temporaryFile.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return cannotWrite (errno);
#endif

    committed = true;
    return {};
}

juce::Result PendingFile::createSharedFolder (const juce::File& folder)
{
    // The framework's createDirectory() fails when a mkdir along the way finds the folder made by
    // another process since it looked. Each retry gets at least one level further.
    auto created = juce::Result::ok();

    for (auto attempt = 0; attempt < 16; ++attempt)
    {
        created = folder.createDirectory();

        if (created.wasOk() || folder.isDirectory())
            return juce::Result::ok();

        if (folder.existsAsFile())
            break;
    }

    return created;
}

juce::String PendingFile::writeWholeFile (const juce::File& target, const juce::MemoryBlock& data,
                                          const juce::File& namedInErrors)
{
    PendingFile pending (target, namedInErrors);
    juce::String error;

    if (auto stream = pending.createStream (error))
        stream->write (data.getData(), data.getSize()); // a failure is kept for commit()
    else
        return error;

    return pending.commit();
}
