#include "LibrarySine.h"

namespace testing_support
{
bool librarySineIsPortableSine() noexcept { return true; }
} // namespace testing_support
