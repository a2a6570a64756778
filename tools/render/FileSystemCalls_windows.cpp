#if defined(_WIN32)

#include "FileSystemCalls.h"

#include <windows.h>

#include <cwchar>

namespace render::os
{
namespace
{
wchar_t pendingRemoval[32768] = {}; // UTF-16, the longest path the wide calls take

// A wide path as the system takes it; JUCE keeps the converted text with the string, for as long as that
// string lives.
const wchar_t* widePath (const juce::String& path) { return path.toWideCharPointer(); }

juce::String lastErrorText()
{
    const auto code = ::GetLastError();
    wchar_t* text = nullptr;
    const auto length = ::FormatMessageW (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                              | FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, code, 0, reinterpret_cast<wchar_t*> (&text), 0, nullptr);
    juce::String message = length > 0 && text != nullptr
                               ? juce::String (text, static_cast<size_t> (length)).trim().toLowerCase()
                               : "system error " + juce::String (code);
    if (text != nullptr)
        ::LocalFree (text);
    return message.trimCharactersAtEnd (".");
}
} // namespace

std::optional<FileIdentity> identityOf (const juce::File& file)
{
    // The C library's stat leaves the device and the file number 0 on Windows; the handle's information
    // carries the volume's serial number and the file's index on it. Opened for no access and sharing
    // everything, so a file that others hold open is looked at all the same; folders need the backup flag.
    const auto handle = ::CreateFileW (widePath (file.getFullPathName()), 0,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;

    BY_HANDLE_FILE_INFORMATION info {};
    const bool known = ::GetFileInformationByHandle (handle, &info) != 0;
    ::CloseHandle (handle);
    if (! known)
        return std::nullopt;
    return FileIdentity { info.dwVolumeSerialNumber,
                          (static_cast<std::uint64_t> (info.nFileIndexHigh) << 32) | info.nFileIndexLow };
}

juce::String replaceFile (const juce::File& source, const juce::File& target)
{
    // The C library's rename refuses an existing target on Windows; MoveFileExW replaces it in one step,
    // and returns only once the move is on the disk.
    if (::MoveFileExW (widePath (source.getFullPathName()), widePath (target.getFullPathName()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
        != 0)
        return {};
    return lastErrorText();
}

int processId() noexcept { return static_cast<int> (::GetCurrentProcessId()); }

void rememberForRemoval (const juce::File& file)
{
    // Held by name: the converted text lives only as long as the string it was made from.
    const auto fullPath = file.getFullPathName();
    const auto* path = widePath (fullPath);
    const auto length = std::wcslen (path);
    pendingRemoval[0] = L'\0';
    if (length < sizeof (pendingRemoval) / sizeof (pendingRemoval[0]))
        std::wmemcpy (pendingRemoval, path, length + 1);
}

void forgetRemoval() noexcept { pendingRemoval[0] = L'\0'; }

void removeRemembered() noexcept
{
    // Console interrupts run their handler on a thread of their own, where any call is allowed.
    if (pendingRemoval[0] != L'\0')
        ::DeleteFileW (pendingRemoval);
}
} // namespace render::os

#endif
