#include "StreamFiles.h"

#include "InputCheck.h"
#include "PendingFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>

#if JUCE_WINDOWS
#include <io.h>
#else
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace
{
    constexpr size_t chunkBytes = 256 * 1024;

    // How long a wait for a stream's next bytes lasts before an interrupt is looked for, in ms.
    constexpr int interruptPollMs = 100;

    juce::String systemReason (int errorNumber)
    {
        return juce::String (std::strerror (errorNumber));
    }

#if JUCE_WINDOWS
    int openForReading (const juce::File& file)
    {
        return ::_wopen (file.getFullPathName().toWideCharPointer(), _O_RDONLY | _O_BINARY);
    }

    long long readSome (int fd, char* buffer, size_t bytes)
    {
        return ::_read (fd, buffer, static_cast<unsigned int> (bytes));
    }

    long long writeSome (int fd, const char* data, size_t bytes)
    {
        return ::_write (fd, data, static_cast<unsigned int> (bytes));
    }

    void closeFile (int fd)
    {
        ::_close (fd);
    }

    constexpr short forReading = 0, forWriting = 0;

    // Windows reports Ctrl-C on another thread; a read waits until its bytes come.
    bool waitUntil (int, short, const std::atomic<bool>&)
    {
        return true;
    }
#else
    int openForReading (const juce::File& file)
    {
        return ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    }

    long long readSome (int fd, char* buffer, size_t bytes)
    {
        return ::read (fd, buffer, bytes);
    }

    long long writeSome (int fd, const char* data, size_t bytes)
    {
        return ::write (fd, data, bytes);
    }

    void closeFile (int fd)
    {
        ::close (fd);
    }

    constexpr short forReading = POLLIN, forWriting = POLLOUT;

    /** Waits until `fd` can be read (POLLIN) or written (POLLOUT) without blocking, looking for an
        interrupt in between; false once one came. A signal's handler sets the flag without
        waking a blocked read, which the system restarts. */
    bool waitUntil (int fd, short events, const std::atomic<bool>& interrupt)
    {
        while (! interrupt.load())
        {
            pollfd poller { fd, events, 0 };
            const auto ready = ::poll (&poller, 1, interruptPollMs);

            // A signal ends the wait early (EINTR): the loop looks at the flag it set.
            if (ready > 0 || (ready < 0 && errno != EINTR))
                return true; // ready, or an error that the read or write itself will report
        }

        return false;
    }
#endif

    /** Standard input or output as binary: on Windows they start in text mode, which would turn
        every byte 10 of the audio into 13 10. */
    int binaryStandardStream (int fd)
    {
#if JUCE_WINDOWS
        ::_setmode (fd, _O_BINARY);
#endif
        return fd;
    }

    /** Where a copy is kept: `name` in its folder, with the extension its bytes call for unless
        the name has it. */
    juce::File copyNamed (const juce::String& name, const juce::File& copy)
    {
        const auto kind = InputCheck::identify (copy);
        const auto named = copy.getSiblingFile (
            juce::File::createLegalFileName (name.isNotEmpty() ? name : juce::String ("input")));

        if (kind.extension.isEmpty() || named.hasFileExtension (kind.extension))
            return named;

        return named.getSiblingFile (named.getFileName() + kind.extension);
    }
} // namespace

RunFolder::~RunFolder()
{
    if (folder != juce::File())
        folder.deleteRecursively();
}

juce::File RunFolder::get (juce::String& error)
{
    if (folder != juce::File())
        return folder;

    const auto temporary = juce::File::getSpecialLocation (juce::File::tempDirectory);
#if JUCE_WINDOWS
    const auto made = temporary.getNonexistentChildFile ("vashorn-render-", {}, false);

    if (const auto created = made.createDirectory(); created.failed())
    {
        error = "cannot make a folder in " + temporary.getFullPathName() + ": " + created.getErrorMessage();
        return {};
    }

    folder = made;
#else
    // mkdtemp: a name nobody else can have taken first, readable by its owner alone.
    auto pattern = temporary.getChildFile ("vashorn-render-XXXXXX").getFullPathName().toStdString();

    if (::mkdtemp (pattern.data()) == nullptr)
    {
        error = "cannot make a folder in " + temporary.getFullPathName() + ": " + systemReason (errno);
        return {};
    }

    folder = juce::File (juce::String::fromUTF8 (pattern.c_str()));
#endif
    return folder;
}

namespace StreamFiles
{
    bool isStream (const juce::File& input)
    {
        std::error_code error;
        const auto status = std::filesystem::status (input.getFullPathName().toStdString(), error);
        return ! error && std::filesystem::exists (status) && ! std::filesystem::is_regular_file (status)
               && ! std::filesystem::is_directory (status);
    }

    bool isTerminal (int standardStream)
    {
#if JUCE_WINDOWS
        return ::_isatty (standardStream) != 0;
#else
        return ::isatty (standardStream) != 0;
#endif
    }

    juce::File keepCopy (const juce::File& source, const juce::String& name, const juce::File& folder,
                         const std::atomic<bool>& interrupt, juce::String& error)
    {
        const auto fromStandardInput = source == juce::File();
        const auto fd = fromStandardInput ? binaryStandardStream (0) : openForReading (source);

        if (fd < 0)
        {
            error = "cannot open it: " + systemReason (errno);
            return {};
        }

        // Each copy in a folder of its own: two pipes of the same name must not meet.
        const auto copyFolder = folder.getNonexistentChildFile ("input", {}, false);
        juce::File copy;

        if (const auto created = copyFolder.createDirectory(); created.failed())
            error =
                "cannot keep a copy in " + copyFolder.getFullPathName() + ": " + created.getErrorMessage();
        else
            copy = copyFolder.getChildFile ("copy");

        PendingFile pending (copy);
        auto stream = error.isEmpty() ? pending.createStream (error) : nullptr;
        std::vector<char> buffer (chunkBytes);

        while (stream != nullptr)
        {
            if (! waitUntil (fd, forReading, interrupt))
            {
                error = "interrupted";
                break;
            }

            const auto bytesRead = readSome (fd, buffer.data(), buffer.size());

            if (bytesRead < 0 && (errno == EINTR || errno == EAGAIN))
                continue;

            if (bytesRead < 0)
                error = "cannot read it: " + systemReason (errno);

            if (bytesRead <= 0 || ! stream->write (buffer.data(), static_cast<size_t> (bytesRead)))
                break;
        }

        stream.reset();

        if (! fromStandardInput)
            closeFile (fd);

        if (error.isEmpty())
            error = pending.failure();

        // A private copy, removed at the end of the run: no need to wait for the disk.
        if (error.isEmpty())
            error = pending.commit (false);

        if (error.isNotEmpty())
        {
            if (error.startsWith ("cannot write"))
                error = "cannot keep a copy in " + folder.getFullPathName() + ": "
                        + error.fromFirstOccurrenceOf (": ", false, false);

            return {};
        }

        const auto named = copyNamed (name, copy);

        if (! copy.moveFileTo (named))
        {
            error = "cannot keep a copy in " + folder.getFullPathName();
            return {};
        }

        return named;
    }

    juce::String sendToStandardOutput (const juce::File& file, const std::atomic<bool>& interrupt)
    {
        const auto out = binaryStandardStream (1);
        const auto in = openForReading (file);

        if (in < 0)
            return "cannot read back " + file.getFullPathName() + ": " + systemReason (errno);

        std::vector<char> buffer (chunkBytes);
        juce::String error;

        for (;;)
        {
            const auto bytesRead = readSome (in, buffer.data(), buffer.size());

            if (bytesRead < 0 && errno == EINTR)
                continue;

            if (bytesRead < 0)
                error = "cannot read back " + file.getFullPathName() + ": " + systemReason (errno);

            if (bytesRead <= 0)
                break;

            for (long long sent = 0; sent < bytesRead && error.isEmpty();)
            {
                if (! waitUntil (out, forWriting, interrupt))
                {
                    error = "interrupted";
                    break;
                }

                const auto written =
                    writeSome (out, buffer.data() + sent, static_cast<size_t> (bytesRead - sent));

                if (written < 0 && (errno == EINTR || errno == EAGAIN))
                    continue;

                if (written <= 0)
                    error = "cannot write to standard output: " + systemReason (written == 0 ? EIO : errno);
                else
                    sent += written;
            }

            if (error.isNotEmpty())
                break;
        }

        closeFile (in);
        return error;
    }
} // namespace StreamFiles
