// Head response: bump, dip, low cut, bias tilt and head-loss filter, designed for a machine.
// Checks the design against the figures the head is specified by (the same response is measured
// through the whole engine in TapeSoundTest), the knobs' limits and the droop correction.

#include "TapeFixtures.h"
#include "dsp/HeadDesign.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tape::test
{
namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double fs48 = 48000.0;

    /** Magnitude of the linear-phase head-loss filter at f. */
    double firGain (const HeadDesign& d, double f, double fs)
    {
        double y = d.taps[HC];
        for (int k = 1; k <= HC; ++k)
            y += 2.0 * d.taps[HC + k] * std::cos (2.0 * pi * f * k / fs);
        return y;
    }

    /** The head heard after the tape: every head section and the tape's own droop, dB. */
    double headDb (const HeadDesign& d, double f, double fs)
    {
        const double iir = power2 (d.pk, f, fs) * power2 (d.dip, f, fs) * power2 (d.hp, f, fs) * power1 (d.tilt, f, fs);
        return 10.0 * std::log10 (iir) +
               toDb (std::abs (firGain (d, f, fs)) * tapeDroop (d.click, f, tapeOver (fs) * fs));
    }

    HeadDesign designed (const Settings& s, double fs, int over = 0)
    {
        HeadDesign d;
        d.clear();
        design (d, configFor (s), s[kBump], s[kHigh], s[kBias], fs, over > 0 ? over : tapeOver (fs), HeadParts::all);
        return d;
    }

    struct Figure
    {
        double hz, db, tol;
    };

    TEST (Head, DefaultResponseAt48k)
    {
        // Figures printed to 0.1 dB (0.01 at 1 kHz): half a unit of the last digit.
        const Figure figures[] = { { 10, -7.2, 0.05 },    { 20, -1.2, 0.05 },   { 27.5, -0.7, 0.05 },
                                   { 55, 1.4, 0.05 },     { 100, 0.4, 0.05 },   { 1000, -0.14, 0.005 },
                                   { 10000, -1.4, 0.05 }, { 20000, -3.0, 0.05 } };
        const auto d = designed (settingsWith(), fs48);
        for (const auto& f : figures)
            EXPECT_NEAR (headDb (d, f.hz, fs48), f.db, f.tol) << f.hz << " Hz";
    }

    TEST (Head, MachineLossesAtTheTop)
    {
        struct Case
        {
            float machine, speed;
            double at10k, at20k;
        };
        const Case cases[] = { { 3, 0, -3.2, -8.5 }, { 1, 2, -0.4, -0.8 } }; // cassette 7.5 ips, master 30 ips
        for (const auto& c : cases)
        {
            const auto d = designed (settingsWith ({ { kMachine, c.machine }, { kSpeed, c.speed } }), fs48);
            EXPECT_NEAR (headDb (d, 10000, fs48), c.at10k, 0.05) << "machine " << c.machine;
            EXPECT_NEAR (headDb (d, 20000, fs48), c.at20k, 0.05) << "machine " << c.machine;
        }
    }

    TEST (Head, StudioTapeDroop)
    {
        const auto d = designed (settingsWith(), fs48);
        const double fsT = tapeOver (fs48) * fs48;
        EXPECT_NEAR (toDb (tapeDroop (d.click, 10000, fsT)), -0.06, 0.005);
        EXPECT_NEAR (toDb (tapeDroop (d.click, 20000, fsT)), -0.24, 0.005);
    }

    TEST (Head, NoBumpKeepsTheLowCut)
    {
        const auto s = settingsWith ({ { kBump, 0.0f } });
        const auto d = designed (s, fs48);
        const auto cf = configFor (s);
        for (double f : { 10.0, 27.5, 55.0, 200.0 })
        {
            EXPECT_NEAR (power2 (d.pk, f, fs48), 1.0, 1e-12) << f;
            EXPECT_NEAR (power2 (d.dip, f, fs48), 1.0, 1e-12) << f;
        }
        EXPECT_NEAR (10.0 * std::log10 (power2 (d.hp, cf.fhp, fs48)), -3.0103, 1e-3);
    }

    TEST (Head, NoLossUndoesOnlyTheDroop)
    {
        // At every design frequency the filter is 1 / droop, so filter and tape together are flat:
        // for the tape at Live's rate and at High's (where it droops much less).
        for (int over : { tapeOver (fs48), tapeOver (fs48, true) })
        {
            const auto d = designed (settingsWith ({ { kHigh, 0.0f } }), fs48, over);
            const double fsT = over * fs48;
            for (int k = 0; k < LOSS_POINTS; ++k)
            {
                const double f = k * fs48 / TAPS;
                EXPECT_NEAR (firGain (d, f, fs48) * tapeDroop (d.click, f, fsT), 1.0, 1e-12) << over << " " << f;
            }
            EXPECT_NEAR (firGain (d, 20000, fs48) * tapeDroop (d.click, 20000, fsT), 1.0, 0.003) << over;
        }
    }

    TEST (Head, UnbiasedTapeUsesThePlainClick)
    {
        const auto d = designed (settingsWith ({ { kBias, 6.5f } }), fs48); // amplitude 0.0019
        EXPECT_DOUBLE_EQ (d.click[0], 0.125);
        EXPECT_DOUBLE_EQ (d.click[1], 0.75);
        EXPECT_DOUBLE_EQ (d.click[2], 0.125);
        const double fsT = tapeOver (fs48) * fs48;
        const double w = 2.0 * pi * 15000.0 / fsT;
        EXPECT_NEAR (tapeDroop (d.click, 15000.0, fsT), 0.75 + 0.25 * std::cos (w), 1e-12);
    }

    TEST (Head, FlagsRedesignOnlyTheirParts)
    {
        const auto cf = configFor (settingsWith());
        auto d = designed (settingsWith(), fs48);
        const auto before = d;
        design (d, cf, 50.0, 100.0, 100.0, fs48, tapeOver (fs48), HeadParts::bump);
        EXPECT_NE (d.pk.b0, before.pk.b0);
        EXPECT_EQ (d.tilt.b0, before.tilt.b0);
        EXPECT_EQ (d.taps[HC], before.taps[HC]);
        design (d, cf, 50.0, 100.0, 150.0, fs48, tapeOver (fs48), HeadParts::tilt);
        EXPECT_NE (d.tilt.b0, before.tilt.b0);
        EXPECT_EQ (d.taps[HC], before.taps[HC]);
    }

    TEST (Head, LossFilterOnItsDoubledHistory)
    {
        // runHead's FIR equals direct convolution with the taps, across the history's wrap.
        auto d = designed (settingsWith(), fs48);
        d.pk = d.dip = d.hp = Coef2{};
        d.tilt = Coef1{};
        double hist[HISTORY]{}, z[6]{}, tz = 0.0;
        double in[300];
        for (int i = 0; i < 300; ++i)
            in[i] = std::sin (0.37 * i) + 0.2 * std::cos (1.9 * i);
        for (int i = 0; i < 300; ++i)
        {
            const double y = runHead (d, in[i], tz, z, hist, i & 63);
            double ref = 0.0;
            for (int k = 0; k < TAPS; ++k)
                ref += i - k >= 0 ? d.taps[k] * in[i - k] : 0.0;
            EXPECT_NEAR (y, ref, 1e-12) << i;
        }
    }

} // namespace
} // namespace tape::test
