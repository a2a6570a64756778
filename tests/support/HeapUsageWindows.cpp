#include "HeapUsage.h"

#include <windows.h>

#include <malloc.h>

namespace testing_support
{
long long heapBytesInUse()
{
    const auto heap = reinterpret_cast<HANDLE> (_get_heap_handle());
    long long inUse = 0;
    if (! HeapLock (heap))
        return 0;
    PROCESS_HEAP_ENTRY entry {};
    while (HeapWalk (heap, &entry))
        if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0)
            inUse += static_cast<long long> (entry.cbData);
    HeapUnlock (heap);
    return inUse;
}
} // namespace testing_support
