#include "LibrarySine.h"

namespace testing_support
{
bool librarySineIsPortableSine() noexcept { return false; }
} // namespace testing_support
