// The noise generator's exact sequence and statistics, the hiss normalisation and the dropouts'
// rate, length and depth.

#include "dsp/Noise.h"
#include "TapeFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tape::test
{
namespace
{
    // Checks the noise sources by running them directly at 48 kHz and comparing exact values,
    // long-run averages or extremes with fixed figures. The generator and hiss tests each build
    // their own object and need no audio. The dropout tests share runDropouts, which plays a
    // Dropouts object in blocks of 64 samples and gathers a DropStats for the test to judge.
    constexpr double fs48 = 48000.0;

    TEST (Noise, GeneratorSequenceFromItsSeed)
    {
        Lcg g;
        g.seed (seeds::driftLeft);
        // Each value is a signed 32-bit integer over 2^31, which a double holds exactly, so
        // equality is the right check.
        EXPECT_EQ (g.next(), -1966394982.0 / 2147483648.0);
        EXPECT_EQ (g.next(), 378393649.0 / 2147483648.0);
        EXPECT_EQ (g.next(), -1661517860.0 / 2147483648.0);
    }

    TEST (Noise, GeneratorIsUniformOnMinusOneToOne)
    {
        Lcg g;
        g.seed (seeds::hissLeft);
        constexpr int n = 1 << 20;
        double sum = 0.0, sq = 0.0, lo = 1.0, hi = -1.0;
        for (int i = 0; i < n; ++i)
        {
            const double u = g.next();
            sum += u;
            sq += u * u;
            lo = std::min (lo, u);
            hi = std::max (hi, u);
        }
        EXPECT_NEAR (sum / n, 0.0, 0.003); // ~3 standard errors
        EXPECT_NEAR (sq / n, 1.0 / 3.0, 0.002);
        EXPECT_GE (lo, -1.0);
        EXPECT_LT (hi, 1.0);
    }

    TEST (Noise, HissPowerOfAFlatShelfIsItsBandShare)
    {
        const Coef1 flat{};
        // The band's share of 0 to fs / 2: 19980 / 24000 = 0.8325.
        EXPECT_NEAR (hissPower (flat, fs48, 20.0, 20000.0), 19980.0 * 2.0 / fs48, 1e-12);
    }

    TEST (Noise, HissReportsItsLevel)
    {
        Hiss h;
        h.setup (configFor (settingsWith()), fs48);
        EXPECT_NEAR (h.levelDb (h.target (-83.0, true)), -83.0, 1e-9);
        EXPECT_EQ (h.target (-83.0, false), 0.0);
        // Silence reads as a floor of -120 dB, not minus infinity.
        EXPECT_EQ (h.levelDb (0.0), -120.0);
    }

    // Lengths are in samples, depths in positive dB. The extremes start out of range, so they mean
    // nothing while count is 0.
    struct DropStats
    {
        int count = 0;
        double busy = 0.0; // samples inside dropouts
        double shortest = 1e9, longest = 0.0, shallowest = 1e9, deepest = 0.0;
    };

    DropStats runDropouts (double pct, double seconds)
    {
        Dropouts d;
        d.start();
        DropStats st;
        double gain[64];
        const int chunks = (int) (seconds * fs48 / 64);
        double minGain = 1.0;
        bool inside = false;
        for (int c = 0; c < chunks; ++c)
        {
            // Read before run() changes left: a start shows as left going from 0 to above 0 across
            // one block.
            const bool wasIdle = d.left == 0;
            d.run (gain, 64, pct, fs48);
            if (wasIdle && d.left > 0)
            {
                ++st.count;
                st.shortest = std::min (st.shortest, d.length);
                st.longest = std::max (st.longest, d.length);
                inside = true;
                // Reset before the scan below, since this block's gains may already belong to the
                // new dropout.
                minGain = 1.0;
            }
            for (double g : gain)
            {
                if (g < 1.0)
                    st.busy += 1.0;
                minGain = std::min (minGain, g);
            }
            // Depth is known only once the dropout is over; one still running at the end adds to
            // count and length but not to depth.
            if (inside && d.left == 0)
            {
                const double dB = -toDb (minGain);
                st.shallowest = std::min (st.shallowest, dB);
                st.deepest = std::max (st.deepest, dB);
                inside = false;
            }
        }
        return st;
    }

    TEST (Noise, NoDropoutsAtZero) { EXPECT_EQ (runDropouts (0.0, 60.0).count, 0); }

    TEST (Noise, DropoutsAtFullSetting)
    {
        constexpr double seconds = 2000.0;
        const auto st = runDropouts (100.0, seconds);
        // 4 a second while the tape is in contact (a new dropout can only start once one is over).
        const double idleSeconds = seconds - st.busy / fs48;
        EXPECT_NEAR (st.count / idleSeconds, 4.0, 0.15); // ~3 standard errors of ~5900 events
        // 20 to 120 ms, so 959 (with one sample of slack) to 5760 samples.
        EXPECT_GE (st.shortest, 0.02 * fs48 - 1.0);
        EXPECT_LE (st.longest, 0.12 * fs48);
        EXPECT_NEAR (st.shallowest, 7.7, 0.1);
        EXPECT_LE (st.deepest, 16.0);
        EXPECT_GT (st.deepest, 15.5);
    }

} // namespace
} // namespace tape::test
