#include "platform/LargeBlock.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace platform {

void* MapLargeBlock(size_t bytes, bool hugePages) {
    // mmap aligns to a small page only: map one huge page more and give back the ends.
    const size_t mapped = bytes + kHugePageBytes;
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePageBytes - 1) & ~(uintptr_t(kHugePageBytes) - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    const uintptr_t tail = aligned + bytes;
    const uintptr_t end = start + mapped;
    if (end > tail)
        munmap(reinterpret_cast<void*>(tail), end - tail);
    void* block = reinterpret_cast<void*>(aligned);
    if (hugePages)
        madvise(block, bytes, MADV_HUGEPAGE);  // advice only: small pages when it is refused
    return block;
}

void AdviseHugePages(void* data, size_t bytes) {
    if (data == nullptr || bytes < 4 * kHugePageBytes)
        return;
    const uintptr_t start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t first = (start + kHugePageBytes - 1) & ~(uintptr_t(kHugePageBytes) - 1);
    const uintptr_t end = (start + bytes) & ~(uintptr_t(kHugePageBytes) - 1);
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

void UnmapLargeBlock(void* block, size_t bytes) {
    if (block != nullptr)
        munmap(block, bytes);
}

}  // namespace platform
