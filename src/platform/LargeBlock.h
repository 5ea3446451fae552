#pragma once
// Memory for the large arrays of a loaded program: zero-filled blocks straight from the kernel,
// aligned to a huge page and, when asked, marked for transparent huge pages. A block of millions
// of records touched for the first time costs one page fault per 4 KiB page; on huge pages it
// costs one per 2 MiB, which is most of the time of filling such an array. The kernel falls back
// to small pages when it has no huge page at hand; the memory is the same either way.

#include <cstddef>

namespace platform {

// Size and alignment of one huge page (x86-64 and AArch64 with 4 KiB base pages).
constexpr size_t kHugePageBytes = size_t(2) << 20;

// A block of `bytes` bytes (a multiple of kHugePageBytes), zero-filled, aligned to
// kHugePageBytes; only the pages written are backed by memory. Throws std::bad_alloc when the
// address space is exhausted.
void* MapLargeBlock(size_t bytes, bool hugePages);
// Returns a block of MapLargeBlock with the same size.
void UnmapLargeBlock(void* block, size_t bytes);

// Asks for huge pages on the whole huge pages inside [data, data + bytes), memory not written
// yet that the caller allocated (a reserved std::vector of millions of records). Arrays under a
// few huge pages are left as they are; advice only, nothing changes in what the memory holds.
void AdviseHugePages(void* data, size_t bytes);

}  // namespace platform
