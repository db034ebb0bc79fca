#pragma once

#include <cstddef>

namespace zu::test
{

/*  Counts heap allocations made on the current thread while armed. The test executable replaces
    the global operator new, so any allocation inside an armed scope is seen, whoever makes it.

        AllocGuard guard;          // armed
        processor.processBlock (buffer, midi);
        EXPECT_EQ (guard.count(), 0);
*/
class AllocGuard
{
public:
    AllocGuard();
    ~AllocGuard();

    /** Allocations on this thread since the guard was armed. */
    std::size_t count() const;

private:
    std::size_t startCount;
    bool wasArmed;
};

} // namespace zu::test
