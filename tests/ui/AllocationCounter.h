#pragma once
// Counts the C++ heap allocations (operator new) made while a counting scope is open, across the
// whole process. The test binary replaces the global operator new for this.

#include <cstddef>

class AllocationCounting {
  public:
    AllocationCounting();
    ~AllocationCounting();
    std::size_t Count() const;
};
