#pragma once

#include <cstddef>

/** Counts heap allocations and deallocations made on the calling thread while a scope is open.

    The test binary replaces the global operator new and delete, and (outside sanitizer builds,
    whose runtime owns them) the C allocation functions too, since the framework's heap blocks
    call malloc directly. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    std::size_t allocations() const noexcept;
    std::size_t deallocations() const noexcept;

    /** True when malloc, calloc, realloc and free are counted as well as operator new/delete. */
    static bool countsCAllocations() noexcept;

private:
    std::size_t allocationsAtStart, deallocationsAtStart;
    bool wasCounting;
};
