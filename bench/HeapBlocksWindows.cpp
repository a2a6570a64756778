#include "HeapBlocks.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>

// Aligned blocks are carved out of plain ones, with the plain block's address kept just before the aligned
// one: the runtime's own aligned blocks cannot tell their size with the runtime MinGW links.
namespace benchheap
{
namespace
{
void*& plainBlockOf (void* aligned) noexcept { return static_cast<void**> (aligned)[-1]; }
} // namespace

void* allocateBlock (std::size_t size) noexcept { return std::malloc (size); }

void* allocateAlignedBlock (std::size_t size, std::size_t alignment) noexcept
{
    void* plain = std::malloc (size + alignment + sizeof (void*));
    if (plain == nullptr)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t> (plain) + sizeof (void*);
    auto* aligned = reinterpret_cast<void*> ((start + alignment - 1) / alignment * alignment);
    plainBlockOf (aligned) = plain;
    return aligned;
}

std::int64_t blockSize (void* block) noexcept { return static_cast<std::int64_t> (_msize (block)); }
std::int64_t alignedBlockSize (void* block, std::size_t) noexcept { return blockSize (plainBlockOf (block)); }
void releaseBlock (void* block) noexcept { std::free (block); }
void releaseAlignedBlock (void* block) noexcept { std::free (plainBlockOf (block)); }
} // namespace benchheap
