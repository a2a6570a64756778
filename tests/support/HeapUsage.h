#pragma once

// Bytes the C runtime's heap holds for the program right now, for tests that compare what something
// leaves behind with what it holds while alive (glibc's mallinfo2; on Windows, a walk of the runtime's heap).
namespace testing_support
{
long long heapBytesInUse();
} // namespace testing_support
