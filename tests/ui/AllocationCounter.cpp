/*
 * Replaces the global operator new and delete with malloc and free, so every C++ allocation passes
 * through Allocate, which bumps one shared atomic count only while the calling thread's flag is
 * set. An AllocationCounting object zeroes the count and sets that flag when built and clears it
 * when destroyed. Count reads the total in between. The nothrow forms turn a failed Allocate into
 * nullptr.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Set only on the thread that opened the scope. Constant-initialised, so reading it from
// operator new never allocates.
thread_local bool countingHere = false;
std::atomic<std::size_t> allocations{0};

void* Allocate(std::size_t size) {
    if (countingHere)
        allocations.fetch_add(1, std::memory_order_relaxed);
    // A zero-byte request asks malloc for one byte, so each new returns a usable non-null pointer
    // instead of a null that would throw.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
}  // namespace

AllocationCounting::AllocationCounting() {
    allocations = 0;
    countingHere = true;
}

AllocationCounting::~AllocationCounting() {
    countingHere = false;
}

std::size_t AllocationCounting::Count() const {
    return allocations.load();
}

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
