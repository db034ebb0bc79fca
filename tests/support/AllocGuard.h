#pragma once

#include <cstddef>

namespace zu::test
{

/*  Counts the heap calls made on the current thread while armed: malloc, calloc, realloc,
    aligned_alloc, posix_memalign and free (of a non-null pointer), and so operator new and delete,
    which the test program replaces with malloc and free. The C functions are seen through the
    linker's --wrap, which every program linking the support library gets: JUCE's HeapBlock and
    AudioBuffer, which allocate with malloc, are seen as well as operator new. (Calls made inside
    the C and C++ runtime libraries themselves are not.)

        AllocGuard guard;          // armed
        processor.processBlock (buffer, midi);
        EXPECT_EQ (guard.count(), 0);
*/
class AllocGuard
{
public:
    AllocGuard();
    ~AllocGuard();

    /** Heap calls (allocations and releases) on this thread since the guard was armed. */
    std::size_t count() const;

private:
    std::size_t startCount;
    bool wasArmed;
};

} // namespace zu::test
