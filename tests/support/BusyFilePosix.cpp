#include "BusyFile.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace testing_support
{
BusyFile::BusyFile (const juce::File&)
{
    rlimit limit {};
    if (getrlimit (RLIMIT_NOFILE, &limit) != 0)
        return;

    // A new descriptor takes the lowest free number; with the limit at that number, none can be had.
    const int lowestFree = ::open ("/dev/null", O_RDONLY | O_CLOEXEC);
    if (lowestFree < 0)
        return;
    ::close (lowestFree);

    held = limit.rlim_cur;
    limit.rlim_cur = static_cast<rlim_t> (lowestFree);
    busy = setrlimit (RLIMIT_NOFILE, &limit) == 0;
}

void BusyFile::release()
{
    if (! busy)
        return;
    rlimit limit {};
    getrlimit (RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t> (held);
    setrlimit (RLIMIT_NOFILE, &limit);
    busy = false;
}
} // namespace testing_support
