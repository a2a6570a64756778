#pragma once

#include <cstdint>

// Makes the disk refuse this process's writes past `bytes` into any file, as a full disk would, while in
// scope. POSIX does it with the file-size limit (and SIGXFSZ ignored, so the write fails instead of
// ending the process). Windows has no per-process limit of the kind: there isAvailable() is false.
namespace testing_support
{
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (uint64_t bytes);
    ~ScopedFileSizeLimit();

    ScopedFileSizeLimit (const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator= (const ScopedFileSizeLimit&) = delete;

    bool isAvailable() const noexcept { return active; }

private:
    bool active = false;
    uint64_t savedLimit = 0;
    void (*savedHandler) (int) = nullptr;
};
} // namespace testing_support
