#pragma once
// Counts the C++ heap allocations (operator new) that the thread which opened a counting scope
// makes while the scope is open; other threads of the process (the toolkit's own, a worker a
// previous test left) are not counted. The test binary replaces the global operator new for
// this. One scope at a time.

#include <cstddef>

class AllocationCounting {
  public:
    AllocationCounting();
    ~AllocationCounting();
    std::size_t Count() const;
};
