#include "HeapBlocks.h"

#include <cstdlib>
#include <malloc.h>

namespace benchheap
{
void* allocateBlock (std::size_t size) noexcept { return std::malloc (size); }

void* allocateAlignedBlock (std::size_t size, std::size_t alignment) noexcept
{
    return std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment);
}

std::int64_t blockSize (void* block) noexcept
{
    return static_cast<std::int64_t> (malloc_usable_size (block));
}
std::int64_t alignedBlockSize (void* block, std::size_t) noexcept { return blockSize (block); }
void releaseBlock (void* block) noexcept { std::free (block); }
void releaseAlignedBlock (void* block) noexcept { std::free (block); }
} // namespace benchheap
