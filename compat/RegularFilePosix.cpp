#include "RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dvx::compat
{
namespace
{
struct Descriptor
{
    explicit Descriptor (int opened) noexcept
        : fd (opened)
    {
    }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;

    const int fd;
};

RegularFileBytes refused (RegularFileRead why) { return { why, {} }; }
} // namespace

bool isRegularFile (const juce::String& fullPath)
{
    struct stat info
    {
    };
    return ::stat (fullPath.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

RegularFileBytes readRegularFile (const juce::String& fullPath, std::size_t maxBytes)
{
    const auto* path = fullPath.toRawUTF8();
    struct stat info
    {
    };
    if (::stat (path, &info) != 0)
        return refused (RegularFileRead::missing);
    if (! S_ISREG (info.st_mode))
        return refused (RegularFileRead::notRegular);

    // Without O_NONBLOCK, opening a FIFO that took the file's place meanwhile would wait for a writer.
    const Descriptor file (::open (path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd < 0)
        return refused (errno == ENOENT ? RegularFileRead::missing : RegularFileRead::cannotOpen);
    if (::fstat (file.fd, &info) != 0 || ! S_ISREG (info.st_mode))
        return refused (RegularFileRead::notRegular);
    return readOpenedFile (static_cast<std::size_t> (info.st_size), maxBytes,
                           [&file] (char* destination, std::size_t room) -> juce::int64
                           {
                               for (;;)
                               {
                                   const auto n = ::read (file.fd, destination, room);
                                   if (n >= 0 || errno != EINTR)
                                       return n;
                               }
                           });
}
} // namespace dvx::compat
