#include "BusyFile.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace testing_support
{
BusyFile::BusyFile (const juce::File& file)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;

    // An opening that meets the lease asks its holder to give it up with SIGIO, which would end this
    // process; the holder here gives it up only on release().
    savedHandler = std::signal (SIGIO, SIG_IGN);
    if (::fcntl (fd, F_SETLEASE, F_WRLCK) != 0)
    {
        ::close (fd);
        std::signal (SIGIO, savedHandler);
        return;
    }
    held = static_cast<std::uint64_t> (fd);
    busy = true;
}

void BusyFile::release()
{
    if (! busy)
        return;
    const auto fd = static_cast<int> (held);
    ::fcntl (fd, F_SETLEASE, F_UNLCK);
    ::close (fd);
    std::signal (SIGIO, savedHandler);
    busy = false;
}
} // namespace testing_support
