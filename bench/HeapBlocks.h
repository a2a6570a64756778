#pragma once

#include <cstddef>
#include <cstdint>

// The C runtime's heap blocks behind the counting operator new, with the size each really takes, per
// system: glibc's malloc_usable_size and aligned_alloc; on Windows _msize and the runtime's aligned blocks,
// which need their own release.
namespace benchheap
{
void* allocateBlock (std::size_t size) noexcept;
void* allocateAlignedBlock (std::size_t size, std::size_t alignment) noexcept;
std::int64_t blockSize (void* block) noexcept;
std::int64_t alignedBlockSize (void* block, std::size_t alignment) noexcept;
void releaseBlock (void* block) noexcept;
void releaseAlignedBlock (void* block) noexcept;
} // namespace benchheap
