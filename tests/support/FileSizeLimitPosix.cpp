#include "FileSizeLimit.h"

#include <csignal>
#include <sys/resource.h>

namespace testing_support
{
ScopedFileSizeLimit::ScopedFileSizeLimit (uint64_t bytes)
{
    rlimit saved {};
    if (getrlimit (RLIMIT_FSIZE, &saved) != 0)
        return;
    savedLimit = saved.rlim_cur;
    savedHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = bytes;
    active = setrlimit (RLIMIT_FSIZE, &small) == 0;
    if (! active)
        std::signal (SIGXFSZ, savedHandler);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
    if (! active)
        return;
    rlimit limit {};
    getrlimit (RLIMIT_FSIZE, &limit);
    limit.rlim_cur = savedLimit;
    setrlimit (RLIMIT_FSIZE, &limit);
    std::signal (SIGXFSZ, savedHandler);
}
} // namespace testing_support
