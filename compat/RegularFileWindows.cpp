#include "RegularFile.h"

#include <algorithm>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace dvx::compat
{
namespace
{
// Pipes, consoles and other devices live under the device namespaces, never in the file system. Such a
// path is never opened: opening a pipe's name connects to it.
bool namesADevice (const juce::String& path)
{
    return path.startsWith ("\\\\.\\") || path.startsWith ("\\\\?\\GLOBALROOT");
}

struct Handle
{
    explicit Handle (HANDLE opened) noexcept
        : h (opened)
    {
    }
    ~Handle()
    {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle (h);
    }
    Handle (const Handle&) = delete;
    Handle& operator= (const Handle&) = delete;

    const HANDLE h;
};

RegularFileBytes refused (RegularFileRead why) { return { why, {} }; }
} // namespace

bool isRegularFile (const juce::String& fullPath)
{
    if (namesADevice (fullPath))
        return false;
    const auto attributes = GetFileAttributesW (fullPath.toWideCharPointer());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

RegularFileBytes readRegularFile (const juce::String& fullPath, std::size_t maxBytes)
{
    if (namesADevice (fullPath))
        return refused (RegularFileRead::notRegular);
    const auto attributes = GetFileAttributesW (fullPath.toWideCharPointer());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return refused (RegularFileRead::missing);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return refused (RegularFileRead::notRegular);

    // The sharing the framework's file stream asks for: writers of the file are let in, replacing it is not.
    const Handle file (CreateFileW (fullPath.toWideCharPointer(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (file.h == INVALID_HANDLE_VALUE)
    {
        const auto error = GetLastError();
        return refused (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                            ? RegularFileRead::missing
                            : RegularFileRead::cannotOpen);
    }
    // A device name such as NUL or CON stands in every folder; it opens as a device, not as a file on disk.
    if (GetFileType (file.h) != FILE_TYPE_DISK)
        return refused (RegularFileRead::notRegular);

    LARGE_INTEGER size {};
    if (! GetFileSizeEx (file.h, &size) || size.QuadPart < 0)
        return refused (RegularFileRead::cannotOpen);
    return readOpenedFile (static_cast<std::size_t> (size.QuadPart), maxBytes,
                           [&file] (char* destination, std::size_t room) -> juce::int64
                           {
                               const auto wanted =
                                   static_cast<DWORD> (std::min<std::size_t> (room, 1u << 30));
                               DWORD n = 0;
                               if (! ReadFile (file.h, destination, wanted, &n, nullptr))
                                   return -1;
                               return static_cast<juce::int64> (n);
                           });
}
} // namespace dvx::compat
