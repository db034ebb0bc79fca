// The built-in drum loop: its length, its peak and that it is the same on every call.

#include "DrumLoop.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (DrumLoop, TwoBarsAt104BpmPeakingAt07)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        const auto loop = tape::drumLoop (rate);
        const auto expected = (size_t) std::lround (8.0 * 60.0 / 104.0 * rate);
        ASSERT_EQ (loop.left.size(), expected);
        ASSERT_EQ (loop.right.size(), expected);
        float peak = 0.0f;
        for (size_t i = 0; i < expected; ++i)
            peak = std::max ({ peak, std::abs (loop.left[i]), std::abs (loop.right[i]) });
        EXPECT_NEAR (peak, 0.7f, 1e-6f);
    }
}

TEST (DrumLoop, SameEveryTimeAndPannedApart)
{
    const auto a = tape::drumLoop (48000.0), b = tape::drumLoop (48000.0);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
    // hats sit left on the beat and right off it, so the channels differ
    double diff = 0.0;
    for (size_t i = 0; i < a.left.size(); ++i)
        diff += std::abs (a.left[i] - a.right[i]);
    EXPECT_GT (diff, 1.0);
    // the first kick, hat and bass note start at once
    EXPECT_GT (std::abs (a.left[100]), 0.0f);
}
