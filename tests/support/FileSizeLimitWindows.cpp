#include "FileSizeLimit.h"

namespace testing_support
{
ScopedFileSizeLimit::ScopedFileSizeLimit (uint64_t) {}
ScopedFileSizeLimit::~ScopedFileSizeLimit() = default;
} // namespace testing_support
