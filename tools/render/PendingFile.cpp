#include "PendingFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace
{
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

#if JUCE_WINDOWS
    juce::String lastWindowsError()
    {
        return juce::String (static_cast<juce::uint64> (::GetLastError()));
    }
#endif

    juce::String syncToDisk (const juce::File& file)
    {
#if JUCE_WINDOWS
        // The wide-character API: the path may hold characters the ANSI code page cannot spell.
        const auto handle =
            ::CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_WRITE, FILE_SHARE_READ,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);

        if (handle == INVALID_HANDLE_VALUE)
            return "cannot reopen the finished file (Windows error " + lastWindowsError() + ")";

        const auto flushed = ::FlushFileBuffers (handle) != 0;
        const auto error = lastWindowsError();
        ::CloseHandle (handle);

        if (! flushed)
            return "cannot flush the file to the disk (Windows error " + error + ")";

        return {};
#else
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY);

        if (fd < 0)
            return juce::String ("cannot reopen the finished file: ") + juce::String (std::strerror (errno));

        const auto result = ::fsync (fd);
        const auto error = errno;
        ::close (fd);

        if (result != 0)
            return juce::String ("cannot flush the file to the disk: ")
                   + juce::String (std::strerror (error));

        return {};
#endif
    }
} // namespace

PendingFile::PendingFile (const juce::File& targetFile)
    : target (targetFile), temporaryFile (temporaryFileBeside (targetFile))
{
}

PendingFile::~PendingFile()
{
    if (! committed)
        temporaryFile.deleteFile();
}

juce::String PendingFile::commit()
{
    if (auto error = syncToDisk (temporaryFile); error.isNotEmpty())
        return error;

#if JUCE_WINDOWS
    // Like rename(2), one call that replaces an existing target, so there is no moment without a
    // file under the final name; write-through returns only once the new name is on the disk.
    if (! ::MoveFileExW (temporaryFile.getFullPathName().toWideCharPointer(),
                         target.getFullPathName().toWideCharPointer(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return "cannot rename the finished file to " + target.getFullPathName() + " (Windows error "
               + lastWindowsError() + ")";
#else
    // rename(2) replaces an existing target atomically; juce::File::moveFileTo would delete it
    // first and leave a moment with no file at all.
    if (std::rename (temporaryFile.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return juce::String ("cannot rename the finished file: ") + juce::String (std::strerror (errno));
#endif

    committed = true;
    return {};
}

juce::String PendingFile::writeWholeFile (const juce::File& target, const juce::MemoryBlock& data)
{
    PendingFile pending (target);

    if (! pending.getTemporaryFile().replaceWithData (data.getData(), data.getSize()))
        return "cannot write into " + target.getParentDirectory().getFullPathName();

    return pending.commit();
}
