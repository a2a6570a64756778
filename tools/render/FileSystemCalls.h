#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

// The few file-system calls the renderer makes to the system itself, one implementation per system
// (FileSystemCalls_posix.cpp, FileSystemCalls_windows.cpp). Paths go to the system in its own form
// (UTF-8 bytes on POSIX, UTF-16 on Windows), so names with any letters work.
namespace render::os
{
// Which file a name leads to (through links): the volume and the file's number on it.
struct FileIdentity
{
    std::uint64_t volume = 0;
    std::uint64_t file = 0;

    bool operator== (const FileIdentity& other) const noexcept
    {
        return volume == other.volume && file == other.file;
    }
};

// Nothing when the file is missing or cannot be looked at.
std::optional<FileIdentity> identityOf (const juce::File& file);

// Moves source onto target in one step, replacing a target that exists: a reader finds the old file or the
// new one, never neither. Returns the system's reason when it fails (the source is then left in place),
// an empty text when it succeeded.
juce::String replaceFile (const juce::File& source, const juce::File& target);

// This process's number, to make names of its own.
int processId() noexcept;

// A file to delete if the program is interrupted: remembered in a fixed buffer, in the system's form, so
// that removeRemembered() may run in a signal handler (it allocates nothing and calls only what a signal
// handler may call). A path too long for the buffer is not remembered.
void rememberForRemoval (const juce::File& file);
void forgetRemoval() noexcept;
void removeRemembered() noexcept;
} // namespace render::os
