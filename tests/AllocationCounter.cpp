/*
 * Replaces global operator new and delete, and the C allocation functions where the build allows
 * it, with versions that note a call in per-thread totals and pass it on to the real heap. The
 * totals move only while the thread's counting flag is set. A scope sets that flag, remembers the
 * totals it started from and reports the difference, so nothing is reset and scopes can nest. The
 * build picks one of two sets of allocate and deallocate helpers, so that an operator call is
 * counted in one place: inside malloc and free, or in the helper.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

#if defined(_WIN32)
#include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Some compilers announce a sanitizer through these macros, others through __has_feature. That
// second test sits in its own nested #if because a preprocessor without __has_feature cannot parse
// the call form.
#define VASHORN_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VASHORN_UNDER_SANITIZER 1
#endif
#endif

#ifndef VASHORN_UNDER_SANITIZER
#define VASHORN_UNDER_SANITIZER 0
#endif

// The C allocation functions are replaced where glibc lets a program define them and forward to
// its __libc_* entry points, outside sanitizer builds (whose runtime owns them). On Windows the C
// runtime is a system DLL whose heap functions a program cannot take over: only operator new and
// delete are counted there.
#if VASHORN_UNDER_SANITIZER || defined(_WIN32)
#define VASHORN_COUNTS_C_ALLOCATIONS 0
#else
#define VASHORN_COUNTS_C_ALLOCATIONS 1
#endif

namespace
{
    // Plain, constant-initialised thread-locals: reading them never allocates.
    thread_local bool counting = false;
    thread_local std::size_t allocationCount = 0;
    thread_local std::size_t deallocationCount = 0;

    // The callers run this before they ask the heap, so a request that fails is counted too.
    void noteAllocation() noexcept
    {
        if (counting)
            ++allocationCount;
    }

    void noteDeallocation (void* p) noexcept
    {
        // Freeing a null pointer releases nothing and is left out of the total.
        if (counting && p != nullptr)
            ++deallocationCount;
    }
} // namespace

// The initialisers copy the old flag before the body sets it. When an inner scope closes, the flag
// goes back to true and the outer scope keeps counting; what the inner scope saw counts for both.
ScopedAllocationCounter::ScopedAllocationCounter()
    : allocationsAtStart (allocationCount), deallocationsAtStart (deallocationCount), wasCounting (counting)
{
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    counting = wasCounting;
}

std::size_t ScopedAllocationCounter::allocations() const noexcept
{
    // With 5 at the start and 8 now, the scope saw 3. The totals are thread-local, so this must be
    // asked on the thread that opened the scope.
    return allocationCount - allocationsAtStart;
}

std::size_t ScopedAllocationCounter::deallocations() const noexcept
{
    return deallocationCount - deallocationsAtStart;
}

bool ScopedAllocationCounter::countsCAllocations() noexcept
{
    return VASHORN_COUNTS_C_ALLOCATIONS;
}

//==============================================================================
#if VASHORN_COUNTS_C_ALLOCATIONS
// glibc's own entry points, which the replacements below forward to.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    // Counts as one allocation and no deallocation, even when the block moves and its old memory
    // is released. The two totals therefore need not balance in code that resizes blocks.
    void* realloc (void* p, std::size_t size)
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        *result = __libc_memalign (alignment, size);
        // The result is reported through the return value, and *result is null when the allocation
        // fails.
        return *result != nullptr ? 0 : 12; // ENOMEM
    }

    void free (void* p)
    {
        noteDeallocation (p);
        __libc_free (p);
    }
}

namespace
{
    // Operator new goes through the counted malloc; counting happens there.
    void* allocate (std::size_t size)
    {
        // operator new may not return null for zero bytes, but malloc (0) may, and allocateOrThrow
        // would take that for a failure. One byte avoids it.
        return std::malloc (size == 0 ? 1 : size);
    }
    void* allocateAligned (std::size_t size, std::size_t align)
    {
        // Reaches the counted replacement above. The size needs no rounding, since __libc_memalign
        // does not ask for a multiple of the alignment.
        return aligned_alloc (align, size);
    }
    void deallocate (void* p) noexcept
    {
        std::free (p);
    }
    void deallocateAligned (void* p) noexcept
    {
        std::free (p);
    }
} // namespace
#else
namespace
{
    // Here malloc and free are not replaced, so the helpers in this branch do the counting
    // themselves.
    void* allocate (std::size_t size)
    {
        noteAllocation();
        return std::malloc (size == 0 ? 1 : size);
    }

    // Windows' C runtime has no aligned_alloc; its aligned blocks come from _aligned_malloc and
    // must go back through _aligned_free.
    void* allocateAligned (std::size_t size, std::size_t align)
    {
        noteAllocation();
#if defined(_WIN32)
        // Takes the size first, the reverse of aligned_alloc.
        return _aligned_malloc (size, align);
#else
        // Rounds the size up to a multiple of the alignment, as the standard function expects: 100
        // bytes aligned to 64 become 163 / 64 * 64 = 128.
        return std::aligned_alloc (align, (size + align - 1) / align * align);
#endif
    }

    void deallocate (void* p) noexcept
    {
        noteDeallocation (p);
        std::free (p);
    }

    void deallocateAligned (void* p) noexcept
    {
        noteDeallocation (p);
#if defined(_WIN32)
        _aligned_free (p);
#else
        std::free (p);
#endif
    }
} // namespace
#endif

namespace
{
    void* allocateOrThrow (std::size_t size)
    {
        if (auto* p = allocate (size))
            return p;

        throw std::bad_alloc();
    }

    void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
    {
        // Zero is raised to one here because neither version of allocateAligned does it.
        if (auto* p = allocateAligned (size == 0 ? 1 : size, static_cast<std::size_t> (alignment)))
            return p;

        throw std::bad_alloc();
    }
} // namespace

void* operator new (std::size_t size)
{
    return allocateOrThrow (size);
}
void* operator new[] (std::size_t size)
{
    return allocateOrThrow (size);
}
// The nothrow forms hand a null result to the caller, so they use allocate directly.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate (size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate (size);
}
void* operator new (std::size_t size, std::align_val_t alignment)
{
    return allocateAlignedOrThrow (size, alignment);
}
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return allocateAlignedOrThrow (size, alignment);
}

void operator delete (void* p) noexcept
{
    deallocate (p);
}
void operator delete[] (void* p) noexcept
{
    deallocate (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    deallocate (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    deallocate (p);
}
// The aligned forms need their own path: on Windows their blocks come from _aligned_malloc, which
// free cannot take back.
void operator delete (void* p, std::align_val_t) noexcept
{
    deallocateAligned (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    deallocateAligned (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    deallocateAligned (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    deallocateAligned (p);
}
