#include "WindowSystemErrors.h"

namespace testing_support
{
void ignoreWindowSystemErrors() {}
} // namespace testing_support
