#include "HostReactor.h"

#include <poll.h>

namespace testing_support
{
std::vector<int> readyDescriptors (const std::vector<int>& fds)
{
    std::vector<pollfd> watched;
    for (int fd : fds)
        watched.push_back ({ fd, POLLIN, 0 });

    std::vector<int> ready;
    if (! watched.empty() && poll (watched.data(), watched.size(), 0) > 0)
        for (const auto& p : watched)
            if ((p.revents & (POLLIN | POLLERR | POLLHUP)) != 0)
                ready.push_back (p.fd);
    return ready;
}

void dispatchWindowMessages() {}
} // namespace testing_support
