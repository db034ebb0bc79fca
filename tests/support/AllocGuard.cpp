/*
 * Counts heap calls per thread while a guard is armed. C allocation calls enter through the
 * __wrap_ functions, which note the call and forward it to the __real_ ones; the replaced operator
 * new and delete go through the same C functions, so they are counted there and must not count
 * themselves. The counter is never reset: a guard remembers where it stood and reports the
 * difference, which lets guards nest. Nested guards must end in reverse order, on the thread that
 * made them.
 */
#include "AllocGuard.h"

#include <cstdlib>
#include <new>

namespace
{
// Per thread, so allocations on other threads do not disturb a count and no locking is needed
// inside malloc.
thread_local bool armed = false;
thread_local std::size_t heapCalls = 0;

inline void note() noexcept
{
    if (armed)
        ++heapCalls;
}

void* allocate (std::size_t size)
{
    // malloc (0) may return null, which would look like exhaustion here, so an empty request asks
    // for one byte.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t align)
{
    const auto a = static_cast<std::size_t> (align);
    // The size is rounded up to a multiple of the alignment, as aligned_alloc expects: 100 bytes
    // at 64 become 128.
    if (auto* p = std::aligned_alloc (a, ((size + a - 1) / a) * a))
        return p;

    throw std::bad_alloc();
}
} // namespace

// The C allocator, seen through the linker's --wrap (see tests/CMakeLists.txt): every call of
// malloc and its kin from the test program and the libraries linked into it (JUCE's HeapBlock
// and AudioBuffer included) comes here first. operator new below allocates with malloc, so it is
// seen here too, once.
extern "C"
{
    // The linker binds these to the real allocator. Calling plain malloc from a wrapper would lead
    // back into the wrapper without end.
    void* __real_malloc (std::size_t size);
    void* __real_calloc (std::size_t count, std::size_t size);
    void* __real_realloc (void* p, std::size_t size);
    void* __real_aligned_alloc (std::size_t align, std::size_t size);
    int __real_posix_memalign (void** p, std::size_t align, std::size_t size);
    void __real_free (void* p);

    void* __wrap_malloc (std::size_t size)
    {
        note();
        return __real_malloc (size);
    }
    void* __wrap_calloc (std::size_t count, std::size_t size)
    {
        note();
        return __real_calloc (count, size);
    }
    void* __wrap_realloc (void* p, std::size_t size)
    {
        note();
        return __real_realloc (p, size);
    }
    void* __wrap_aligned_alloc (std::size_t align, std::size_t size)
    {
        note();
        return __real_aligned_alloc (align, size);
    }
    int __wrap_posix_memalign (void** p, std::size_t align, std::size_t size)
    {
        note();
        return __real_posix_memalign (p, align, size);
    }
    void __wrap_free (void* p)
    {
        if (p != nullptr) // free (nullptr) does nothing
            note();
        __real_free (p);
    }
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        // The exception must be caught here, since one leaving a noexcept function ends the
        // program.
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// Every form can use free, as it releases memory from both malloc and aligned_alloc; size and
// alignment are not needed.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace zu::test
{

// The old flag is saved before arming, so an inner guard's end leaves an outer one still counting.
AllocGuard::AllocGuard() : startCount (heapCalls), wasArmed (armed) { armed = true; }

AllocGuard::~AllocGuard() { armed = wasArmed; }

// Releases count too: one new and its delete take the counter from 7 to 9, giving 2.
std::size_t AllocGuard::count() const { return heapCalls - startCount; }

} // namespace zu::test
