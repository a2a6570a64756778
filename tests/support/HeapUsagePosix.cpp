#include "HeapUsage.h"

#include <malloc.h>

namespace testing_support
{
long long heapBytesInUse() { return static_cast<long long> (mallinfo2().uordblks); }
} // namespace testing_support
