#pragma once

#include <cstdint>

// Counts the bytes held through the global operator new across all threads of the benchmark binary.
namespace benchheap
{
std::int64_t liveBytes() noexcept;
} // namespace benchheap
