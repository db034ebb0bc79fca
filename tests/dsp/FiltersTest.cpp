// Filter identities and the designs' defining points: pre- then de-emphasis is the identity, the
// bottom lift is -6 dB / +6 dB or absent, and each cookbook design meets its gain at its frequency.

#include "dsp/Filters.h"
#include "TapeFixtures.h"
#include "dsp/Emphasis.h"
#include "dsp/Noise.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tape::test
{
namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double fs48 = 48000.0;
    constexpr double identityTol = 1e-12; // rounding only
    constexpr double designTol = 1e-9;    // a defining point of a design, in dB

    double gainDb1 (const Coef1& c, double f, double fs) { return 10.0 * std::log10 (power1 (c, f, fs)); }
    double gainDb2 (const Coef2& c, double f, double fs) { return 10.0 * std::log10 (power2 (c, f, fs)); }

    TEST (Filters, PreThenDeEmphasisIsTheIdentity)
    {
        struct Case
        {
            float machine, speed, eq;
        };
        const Case cases[] = { { 0, 1, 0 }, { 0, 0, 1 }, { 0, 2, 0 }, { 3, 0, 0 }, { 3, 2, 1 } };
        for (const auto& c : cases)
        {
            Emphasis e;
            e.setup (configFor (settingsWith ({ { kMachine, c.machine }, { kSpeed, c.speed }, { kEq, c.eq } })), fs48);
            double z1 = 0.0, z2 = 0.0, z3 = 0.0, z4 = 0.0, worst = 0.0;
            Lcg noise;
            noise.seed (1);
            for (int i = 0; i < 20000; ++i)
            {
                const double x = noise.next();
                worst = std::max (worst, std::abs (run1 (e.de, run1 (e.pe, x, z1), z2) - x));
                worst = std::max (worst, std::abs (run1 (e.ld, run1 (e.lu, x, z3), z4) - x));
            }
            EXPECT_LT (worst, identityTol) << c.machine << " " << c.speed << " " << c.eq;
        }
    }

    TEST (Filters, BottomLiftOnlyWhereTheStandardHasIt)
    {
        struct Case
        {
            float machine, speed, eq;
            bool lifts;
        };
        // NAB at 7.5 and 15 ips and the cassette lift the bottom; IEC and 30 ips do not.
        const Case cases[] = { { 0, 1, 0, true },  { 0, 0, 0, true },  { 3, 1, 1, true },
                               { 0, 1, 1, false }, { 0, 0, 1, false }, { 0, 2, 0, false } };
        for (const auto& c : cases)
        {
            Emphasis e;
            e.setup (configFor (settingsWith ({ { kMachine, c.machine }, { kSpeed, c.speed }, { kEq, c.eq } })), fs48);
            if (c.lifts)
            {
                EXPECT_NEAR (gainDb1 (e.ld, 0.0, fs48), -6.0206, 1e-4);
                EXPECT_NEAR (gainDb1 (e.lu, 0.0, fs48), 6.0206, 1e-4);
                EXPECT_NEAR (gainDb1 (e.ld, 1000.0, fs48), 0.0, 0.01); // unity well above 50 Hz
            }
            else
            {
                for (const auto& f : { e.ld, e.lu })
                {
                    EXPECT_EQ (f.b0, 1.0);
                    EXPECT_EQ (f.b1, 0.0);
                    EXPECT_EQ (f.a1, 0.0);
                }
            }
        }
    }

    TEST (Filters, ShelfRisesByTheLift)
    {
        // The default record lift: flat at the bottom, +5.70 dB at the top (bilinear, so checked at
        // 4 fs where the top of the audio band is far below the warp).
        const auto cf = configFor (settingsWith());
        const auto pe = shelf1 (cf.fz, cf.fp, 4.0 * fs48);
        EXPECT_NEAR (gainDb1 (pe, 0.0, 4.0 * fs48), 0.0, designTol);
        EXPECT_NEAR (gainDb1 (pe, 60000.0, 4.0 * fs48), cf.lift, 0.1);
    }

    TEST (Filters, TiltHasHalfItsLiftAtTheCorner)
    {
        for (double dB : { 2.5, -6.0 })
        {
            const auto t = tilt1 (5000.0, dB, fs48);
            EXPECT_NEAR (gainDb1 (t, 0.0, fs48), 0.0, designTol);
            EXPECT_NEAR (gainDb1 (t, 5000.0, fs48), dB / 2.0, designTol);
            EXPECT_NEAR (gainDb1 (t, fs48 / 2.0, fs48), dB, designTol);
        }
    }

    TEST (Filters, CookbookDesignsAtTheirFrequency)
    {
        EXPECT_NEAR (gainDb2 (peak2 (55.0, 1.3, 1.5, fs48), 55.0, fs48), 1.5, designTol);
        EXPECT_NEAR (gainDb2 (peak2 (27.5, 1.5, -0.675, fs48), 27.5, fs48), -0.675, designTol);
        EXPECT_NEAR (gainDb2 (high2 (14.3, std::sqrt (0.5), fs48), 14.3, fs48), -3.0103, 1e-4);
        EXPECT_NEAR (gainDb2 (band2 (3400.0, 3.0, fs48), 3400.0, fs48), 0.0, designTol);
        EXPECT_LT (power2 (band2 (3400.0, 3.0, fs48), 0.0, fs48), 1e-20);
        // Corners are kept inside 5 Hz .. 0.45 fs.
        const auto low = high2 (1.0, 0.7, fs48), atLimit = high2 (5.0, 0.7, fs48);
        EXPECT_EQ (low.b0, atLimit.b0);
        EXPECT_EQ (low.a1, atLimit.a1);
    }

    TEST (Filters, RotorStaysOnItsSine)
    {
        Rotor r;
        r.setStep (50.0, fs48);
        double worst = 0.0;
        for (int chunk = 0; chunk < 3000; ++chunk)
        {
            for (int i = 1; i <= 64; ++i)
            {
                r.turn();
                const int n = chunk * 64 + i;
                worst = std::max (worst, std::abs (r.s - std::sin (2.0 * pi * 50.0 * n / fs48)));
            }
            r.renormalise();
        }
        EXPECT_LT (worst, 1e-9);
    }

} // namespace
} // namespace tape::test
