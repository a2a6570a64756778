#if ! defined(_WIN32)

#include "FileSystemCalls.h"
#include "ToolError.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace render::os
{
namespace
{
char pendingRemoval[4096] = {}; // UTF-8, as the system takes paths
} // namespace

std::optional<FileIdentity> identityOf (const juce::File& file)
{
    struct stat info
    {
    };
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return std::nullopt;
    return FileIdentity { static_cast<std::uint64_t> (info.st_dev),
                          static_cast<std::uint64_t> (info.st_ino) };
}

juce::String replaceFile (const juce::File& source, const juce::File& target)
{
    // rename replaces an existing target atomically.
    if (std::rename (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return {};
    return errnoText();
}

int processId() noexcept { return static_cast<int> (::getpid()); }

void rememberForRemoval (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    pendingRemoval[0] = '\0';
    if (path.size() < sizeof (pendingRemoval))
        std::memcpy (pendingRemoval, path.c_str(), path.size() + 1);
}

void forgetRemoval() noexcept { pendingRemoval[0] = '\0'; }

void removeRemembered() noexcept
{
    if (pendingRemoval[0] != '\0')
        ::unlink (pendingRemoval); // async-signal-safe
}
} // namespace render::os

#endif
