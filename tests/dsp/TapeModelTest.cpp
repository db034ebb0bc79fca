// The magnetisation model on its own: curve values, the aligned gains G0, and the tape alone
// measured like G0 (a sine of 512 steps per cycle through the electronics and the step, the sixth
// cycle analysed, its level against G0 times the input).

#include "dsp/TapeModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace tape;
namespace S = TapeState;

constexpr double pi = 3.14159265358979323846;
constexpr double curveTol = 6e-5; // curve figures are given to 4 decimals
constexpr double g0Tol = 5e-4;    // G0 to 3 decimals
constexpr double harmTol = 0.5;   // harmonic levels are given to the whole dB
constexpr double levelTol = 0.05; // levels given to a tenth of a dB

enum
{
    studio,
    master,
    tube,
    cassette
};

struct Tone
{
    double levelDb, h2Db, h3Db;
};

Tone measureTape (int mi, double amp, double biasA)
{
    const auto& tc = tapeCurves();
    const auto& m = MACHINES[mi];
    double s[S::size]{};
    setTape (s, m);
    s[S::bias] = biasA;
    constexpr int period = 512;
    double re[4]{}, im[4]{};
    for (int n = 0; n < 6 * period; ++n)
    {
        const double w = 2.0 * pi * (n % period) / period;
        s[S::in] = electronics (amp * std::sin (w), m.ev);
        tapeStep (s, tc.tables[mi]);
        if (n >= 5 * period)
            for (int h = 1; h <= 3; ++h)
            {
                re[h] += s[S::out] * std::cos (h * w);
                im[h] += s[S::out] * std::sin (h * w);
            }
    }
    auto mag = [&] (int h) { return 2.0 * std::hypot (re[h], im[h]) / period; };
    return { 20.0 * std::log10 (mag (1) / (tc.g0[mi] * amp)), 20.0 * std::log10 (mag (2) / mag (1) + 1e-30),
             20.0 * std::log10 (mag (3) / mag (1) + 1e-30) };
}

double refField (int mi) { return MACHINES[mi].href; }
} // namespace

TEST (TapeModel, CurveValues)
{
    const auto& tc = tapeCurves();
    const double tail = (1.0 - MACHINES[studio].q) / 3.0;
    struct Case
    {
        double x, expect;
    } cases[] = { { 0.5, 0.4501 }, { 1.0, 0.7166 }, { 2.0, 0.8987 }, { 4.0, 0.9580 } };
    for (auto c : cases)
    {
        EXPECT_NEAR (curve (c.x, tc.tables[studio], tail), c.expect, curveTol) << c.x;
        EXPECT_NEAR (curve (-c.x, tc.tables[studio], tail), -c.expect, curveTol) << -c.x;
    }
    EXPECT_NEAR (curve (1.0, tc.tables[cassette], (1.0 - MACHINES[cassette].q) / 3.0), 0.7436, curveTol);
}

TEST (TapeModel, TableMeetsTailAt1599)
{
    const auto& tc = tapeCurves();
    for (int mi = 0; mi < kNumMachines; ++mi)
    {
        const double tail = (1.0 - MACHINES[mi].q) / 3.0;
        const double below = curve (std::nextafter (tailField, 0.0), tc.tables[mi], tail);
        EXPECT_NEAR (below, 1.0 - tail / tailField, 1e-5) << mi;
        EXPECT_NEAR (curve (20.0, tc.tables[mi], tail), 1.0 - tail / 20.0, 1e-15);
    }
}

TEST (TapeModel, AlignedGains)
{
    const double expect[] = { 0.790, 0.781, 0.763, 0.783 };
    for (int mi = 0; mi < kNumMachines; ++mi)
        EXPECT_NEAR (tapeCurves().g0[mi], expect[mi], g0Tol) << MACHINES[mi].key;
}

TEST (TapeModel, ReferenceLevelAndHotter)
{
    const auto ref = measureTape (studio, refField (studio), MACHINES[studio].acal);
    EXPECT_LE (std::abs (ref.levelDb), 0.1);
    EXPECT_NEAR (ref.h3Db, -51.0, harmTol);
    EXPECT_LT (ref.h2Db, -100.0);

    const auto hot = measureTape (studio, std::pow (10.0, 12.0 / 20.0) * refField (studio), MACHINES[studio].acal);
    EXPECT_NEAR (hot.levelDb, -1.5, levelTol);
    EXPECT_NEAR (hot.h3Db, -24.0, harmTol);

    const auto mast = measureTape (master, refField (master), MACHINES[master].acal);
    EXPECT_NEAR (mast.h3Db, -57.0, harmTol);
    EXPECT_LT (mast.h2Db, -100.0);

    EXPECT_NEAR (measureTape (tube, refField (tube), MACHINES[tube].acal).h2Db, -39.0, harmTol);
}

TEST (TapeModel, BiasSweep)
{
    const double amp = 0.1 * refField (studio); // 20 dB below reference
    const double acal = MACHINES[studio].acal;
    const auto b0 = measureTape (studio, amp, biasAmp (acal, 0));
    EXPECT_NEAR (b0.levelDb, -14.0, harmTol);
    EXPECT_NEAR (b0.h3Db, -36.0, harmTol);
    EXPECT_NEAR (measureTape (studio, amp, biasAmp (acal, 50)).levelDb, 2.0, harmTol);
    const auto b100 = measureTape (studio, amp, biasAmp (acal, 100));
    EXPECT_NEAR (b100.levelDb, 0.0, levelTol);
    EXPECT_LT (b100.h3Db, -90.0);
    EXPECT_NEAR (measureTape (studio, amp, biasAmp (acal, 150)).levelDb, -0.9, levelTol);
    EXPECT_NEAR (measureTape (studio, amp, biasAmp (acal, 200)).levelDb, -1.9, levelTol);
}

TEST (TapeModel, FullScaleSquareStaysBounded)
{
    const auto& tc = tapeCurves();
    for (int mi = 0; mi < kNumMachines; ++mi)
    {
        const auto& m = MACHINES[mi];
        const double field = std::pow (10.0, 24.0 / 20.0) * m.href / REF; // full scale at INPUT +24
        double s[S::size]{};
        setTape (s, m);
        s[S::bias] = m.acal;
        clearTape (s, tc.tables[mi]);
        double settled = 0.0;
        for (int n = 0; n < 4096; ++n)
        {
            s[S::in] = electronics ((n / 256) % 2 == 0 ? field : -field, m.ev);
            tapeStep (s, tc.tables[mi]);
            ASSERT_TRUE (std::isfinite (s[S::out]));
            EXPECT_LE (std::abs (s[S::out]), 1.0);
            if (n % 256 == 255)
                settled = std::abs (s[S::out]);
        }
        // each half-wave approaches its level from below: no ringing past it
        for (int n = 0; n < 512; ++n)
        {
            s[S::in] = electronics ((n / 256) % 2 == 0 ? field : -field, m.ev);
            tapeStep (s, tc.tables[mi]);
            if (n % 256 > 1)
            {
                EXPECT_LE (std::abs (s[S::out]), settled + 1e-12) << mi << " " << n;
            }
        }
    }
}

TEST (TapeModel, BadInputsCountAsSilence)
{
    const auto& tc = tapeCurves();
    const double bad[] = { std::numeric_limits<double>::quiet_NaN(), 1e9, -1e9,
                           std::numeric_limits<double>::infinity() };
    for (double b : bad)
    {
        double s[S::size]{}, ref[S::size]{};
        setTape (s, MACHINES[studio]);
        s[S::bias] = MACHINES[studio].acal;
        clearTape (s, tc.tables[studio]);
        s[S::in] = 0.2;
        tapeStep (s, tc.tables[studio]);
        std::copy (s, s + S::size, ref);
        s[S::in] = b;
        tapeStep (s, tc.tables[studio]);
        ref[S::in] = 0.0;
        tapeStep (ref, tc.tables[studio]);
        for (int i = 0; i < S::size; ++i)
            if (i != S::in) // the caller's slot keeps what it was handed
            {
                EXPECT_TRUE (std::isfinite (s[i])) << b << " " << i;
                EXPECT_EQ (s[i], ref[i]) << b << " " << i;
            }
    }
}

TEST (TapeModel, ClearTapeSettlesTheBiasSwing)
{
    const auto& tc = tapeCurves();
    double s[S::size]{};
    setTape (s, MACHINES[studio]);
    s[S::m] = 0.3;
    s[S::h] = 0.4;
    clearTape (s, tc.tables[studio]); // no bias: only cleared
    for (int i : { S::mirr, S::m, S::h, S::last, S::mUp, S::mDown, S::in, S::out })
        EXPECT_EQ (s[i], 0.0) << i;
    EXPECT_EQ (s[S::k], MACHINES[studio].k);

    s[S::bias] = MACHINES[studio].acal;
    clearTape (s, tc.tables[studio]);
    s[S::in] = 0.0;
    tapeStep (s, tc.tables[studio]);
    const double first = s[S::out];
    EXPECT_NEAR (first, 0.0, 1e-6);
    for (int n = 0; n < 8; ++n)
    {
        tapeStep (s, tc.tables[studio]);
        EXPECT_NEAR (s[S::out], first, 1e-7) << n;
    }
}

TEST (TapeModel, TwoTapesSideBySideStepExactlyAsOne)
{
    // tapeStep2 interleaves two channels' steps; each must equal its own tapeStep to the bit.
    const auto& tc = tapeCurves();
    for (int mi = 0; mi < kNumMachines; ++mi)
    {
        double a[S::size]{}, b[S::size]{}, a2[S::size]{}, b2[S::size]{};
        for (double* s : { a, b, a2, b2 })
        {
            setTape (s, MACHINES[mi]);
            s[S::bias] = s == b || s == b2 ? 0.0 : MACHINES[mi].acal; // one biased, one not
        }
        for (int n = 0; n < 20000; ++n)
        {
            const double x = 3.0 * std::sin (0.013 * n) * std::sin (0.0007 * n) + (n % 97 == 0 ? 20.0 : 0.0);
            a[S::in] = a2[S::in] = x;
            b[S::in] = b2[S::in] = -0.7 * x;
            tapeStep (a, tc.tables[mi]);
            tapeStep (b, tc.tables[mi]);
            tapeStep2 (a2, b2, tc.tables[mi]);
            for (int i = 0; i < S::size; ++i)
            {
                ASSERT_EQ (a[i], a2[i]) << mi << " " << n << " " << i;
                ASSERT_EQ (b[i], b2[i]) << mi << " " << n << " " << i;
            }
        }
    }
}

TEST (TapeModel, AGuessOfWhereMStartsChangesNoBit)
{
    // The engine keeps both channels' tape as one Tape<Lanes> through a chunk, and each move reads
    // its curve where the earlier samples put M. The guess may only change the speed: a tape whose
    // guesses are nonsense (every lane's history NaN, huge or off by a table step) steps to the
    // same bits. Loud stretches reach the curve's tail; one channel has no bias.
    const auto& tc = tapeCurves();
    const double nonsense[] = { std::numeric_limits<double>::quiet_NaN(), 1e300, -3.0, 0.13 };
    for (int mi = 0; mi < kNumMachines; ++mi)
    {
        double l[S::size]{}, r[S::size]{};
        setTape (l, MACHINES[mi]);
        setTape (r, MACHINES[mi]);
        l[S::bias] = MACHINES[mi].acal;
        clearTape (l, tc.tables[mi]);
        Tape<Lanes> good = tapeOf (l, r), bad = good;
        for (int n = 0; n < 30000; ++n)
        {
            const double x = (n / 3000 % 3 == 2 ? 12.0 : 0.8) * std::sin (0.011 * n) * std::sin (0.00031 * n);
            const Lanes in = lanes (x, -0.6 * x);
            const Lanes v = broadcast (nonsense[(n / 7) % 4] * (n % 2 == 0 ? 1.0 : 0.999));
            bad.up2 = bad.up3 = bad.up4 = bad.up5 = bad.down2 = bad.down3 = bad.down4 = v;
            const Lanes y = tapeStepOn (good, in, tc.tables[mi]);
            const Lanes z = tapeStepOn (bad, in, tc.tables[mi]);
            ASSERT_EQ (left (y), left (z)) << mi << " " << n;
            ASSERT_EQ (right (y), right (z)) << mi << " " << n;
            ASSERT_EQ (left (good.m), left (bad.m)) << mi << " " << n;
            ASSERT_EQ (right (good.mi), right (bad.mi)) << mi << " " << n;
        }
    }
}
