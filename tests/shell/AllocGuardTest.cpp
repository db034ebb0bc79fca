#include "AllocGuard.h"

#include <gtest/gtest.h>

#include <memory>

// The guard must see allocations, or every "no allocation" test would pass vacuously.
TEST (AllocGuard, SeesAnAllocationInsideItsScope)
{
    zu::test::AllocGuard guard;
    auto p = std::make_unique<int> (7);
    EXPECT_GE (guard.count(), 1u);
}
