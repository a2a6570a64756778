#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstddef>

// Reading a file that a path from outside names. The framework's file stream opens whatever stands at the
// path and waits as long as that takes: a FIFO (on Windows a named pipe) holds the opening or the first
// read until some program writes to it, and a device may never end. Here only regular files are opened,
// and opening never waits. One implementation per system: RegularFilePosix.cpp, RegularFileWindows.cpp.
namespace dvx::compat
{
// True for a regular file that exists (links followed); false for pipes, devices, sockets, folders and
// paths that name nothing. Nothing is opened to find out.
bool isRegularFile (const juce::String& fullPath);

enum class RegularFileRead
{
    read,       // the bytes are the whole file
    missing,    // nothing at the path
    notRegular, // a folder, a pipe, a device or a socket: never opened, or refused once opened
    cannotOpen, // a regular file that cannot be opened now (on Windows one held without sharing)
    tooLarge    // more than the limit, which is never read past
};

struct RegularFileBytes
{
    RegularFileRead result = RegularFileRead::missing;
    juce::MemoryBlock bytes; // only with RegularFileRead::read
};

// The whole file when it is a regular file of at most maxBytes. What stands at the path is checked before
// opening and again on the open file, so a pipe put in the file's place between the two is refused too.
RegularFileBytes readRegularFile (const juce::String& fullPath, std::size_t maxBytes);

// Both systems' readers end here, on a file already opened: readSome (destination, room) gives the number
// of bytes it read, 0 at the end, or a negative number when reading failed. The buffer has room for one
// byte more than the file held when opened (sizeHint), so the end shows; a file that grows meanwhile is
// read on up to one byte beyond the limit, which tells that it is too large.
template <typename ReadSome>
RegularFileBytes readOpenedFile (std::size_t sizeHint, std::size_t maxBytes, ReadSome&& readSome)
{
    if (sizeHint > maxBytes)
        return { RegularFileRead::tooLarge, {} };

    RegularFileBytes got { RegularFileRead::read, {} };
    auto capacity = sizeHint + 1;
    got.bytes.setSize (capacity);
    std::size_t total = 0;
    for (;;)
    {
        if (total == capacity)
        {
            if (capacity > maxBytes)
                return { RegularFileRead::tooLarge, {} };
            capacity = std::min (maxBytes + 1, capacity * 2);
            got.bytes.setSize (capacity);
        }
        const auto n = readSome (static_cast<char*> (got.bytes.getData()) + total, capacity - total);
        if (n < 0)
            return { RegularFileRead::cannotOpen, {} };
        if (n == 0)
            break;
        total += static_cast<std::size_t> (n);
    }
    got.bytes.setSize (total);
    return got;
}
} // namespace dvx::compat
