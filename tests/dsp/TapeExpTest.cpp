// The tape's own e^-u: accuracy over the range the moves use, the same bits on both lanes and in
// the page's engine (pinned values, the same ones math.test.js holds the page to), 0 past 708.

#include "dsp/TapeExp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
using namespace tape;

// Distance from the exact value in units of the exact value's last place.
double ulpsOff (double got, long double exact)
{
    const double near = (double) exact;
    const double ulp = std::nextafter (std::abs (near), std::numeric_limits<double>::infinity()) - std::abs (near);
    return (double) (std::abs ((long double) got - exact) / ulp);
}
} // namespace

TEST (TapeExp, WithinAnUlpOverTheRange)
{
    std::mt19937_64 rng (17);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    double worst = 0.0;
    for (int i = 0; i < 200000; ++i)
    {
        // evenly over 0..700, and evenly in the logarithm from 1e-5 to 100 (the last few steps
        // before 708 lose a bit or two in the products near the smallest normal doubles)
        for (double u : { 700.0 * unit (rng), 1e-5 * std::pow (1e7, unit (rng)) })
            worst = std::max (worst, ulpsOff (expNeg (u), std::exp (-(long double) u)));
    }
    EXPECT_LE (worst, 0.6); // about half an ulp: the final rounding and a little
}

TEST (TapeExp, AsAccurateWithKOneOffAtAHalf)
{
    // The tape step rounds k from its own y, which may round the other way where -u 128 / ln 2 lies
    // at a half: both ways must stay as accurate (r a hair past ln 2 / 256 either side).
    double worst = 0.0;
    for (int n = 0; n < 20000; ++n)
    {
        const double u = (n + 0.5) * (0.6931471805599453 / 128.0);
        const double y = u * -detail::expToK;
        for (double nudge : { -1e-9, 1e-9 })
        {
            EXPECT_NE (std::nearbyint (y + nudge), std::nearbyint (y - nudge)) << u;
            worst = std::max (worst, ulpsOff (expNegAt (u, y + nudge), std::exp (-(long double) u)));
        }
    }
    EXPECT_LE (worst, 0.6);
}

TEST (TapeExp, TableHoldsTheRoundedPowersAndTheirErrors)
{
    for (int j = 0; j < 128; ++j)
    {
        const long double exact = std::exp2 ((long double) j / 128.0L);
        EXPECT_LE (ulpsOff (detail::expTable[2 * j], exact), 0.5) << j;
        const long double err = (exact - detail::expTable[2 * j]) / detail::expTable[2 * j];
        EXPECT_NEAR ((double) err, detail::expTable[2 * j + 1], 1e-19) << j;
    }
}

TEST (TapeExp, PinnedValuesAndBothLanes)
{
    // The page's engine is held to the same bits (tests/preview/math.test.js).
    struct Case
    {
        double u, e;
    } cases[] = {
        { 1e-5, 0.99999000004999983 },      { 0.5, 0.60653065971263342 },
        { 2.5, 0.0820849986238988 },        { 100.0, 3.7200759760208361e-44 },
        { 700.0, 9.8596765437597708e-305 }, { 0.127684, 0.8801314567464006 }, // libm's exp gives other last bits here
        { 0.341541, 0.710674329375024 },    { 0.601978, 0.5477271595786892 }
    };
    for (auto c : cases)
    {
        EXPECT_EQ (expNeg (c.u), c.e) << c.u;
        const Lanes both = expNeg (lanes (c.u, 0.5 * c.u));
        EXPECT_EQ (left (both), c.e) << c.u;
        EXPECT_EQ (right (both), expNeg (0.5 * c.u)) << c.u;
    }
}

TEST (TapeExp, NothingPast708)
{
    for (double u :
         { 708.0, 745.0, 1e6, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() })
    {
        EXPECT_EQ (expNeg (u), 0.0) << u;
        EXPECT_EQ (left (expNeg (lanes (u, 1.0))), 0.0) << u;
    }
    EXPECT_GT (expNeg (707.99), 0.0);
    EXPECT_EQ (expNeg (0.0), 1.0);
}
