// Transport: the nominal distance and the latency it declares, the Hermite read, the wobble's
// limits and width, tape stop and start timings, and the print-through's 1 kHz normalisation.

#include "dsp/Transport.h"
#include "TapeFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tape::test
{
namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double fs48 = 48000.0;
    constexpr int baseLatency = 111; // oversampling 80 + head-loss filter 31

    TEST (Transport, LatencyTable)
    {
        struct Case
        {
            float machine, speed, wow, flutter;
            double fs;
            int latency;
        };
        const Case cases[] = { { 0, 1, 100, 100, fs48, 135 },  { 0, 1, 400, 400, fs48, 207 },
                               { 2, 0, 400, 400, fs48, 495 },  { 3, 1, 100, 100, fs48, 207 },
                               { 3, 0, 400, 400, fs48, 1311 }, { 0, 1, 100, 100, 44100.0, 133 } };
        for (const auto& c : cases)
        {
            const auto s = settingsWith (
                { { kMachine, c.machine }, { kSpeed, c.speed }, { kWow, c.wow }, { kFlutter, c.flutter } });
            EXPECT_EQ (baseLatency + centre (s.data(), c.fs), c.latency) << c.machine << " " << c.speed << " " << c.wow;
        }
    }

    TEST (Transport, ExcursionPerHundredPercent)
    {
        const auto cf = configFor (settingsWith());
        EXPECT_NEAR (1000.0 * excursion (cf, wowPk (cf, 100), flutPk (cf, 100)), 0.13119, 0.000005);
    }

    TEST (Transport, AgeThreshold)
    {
        // WOW and FLUTTER moved together: 135 samples up to about 228.7 %, 207 above.
        for (float pct : { 0.0f, 100.0f, 228.6f })
            EXPECT_EQ (baseLatency + centre (settingsWith ({ { kWow, pct }, { kFlutter, pct } }).data(), fs48), 135)
                << pct;
        for (float pct : { 228.8f, 300.0f, 400.0f })
            EXPECT_EQ (baseLatency + centre (settingsWith ({ { kWow, pct }, { kFlutter, pct } }).data(), fs48), 207)
                << pct;
    }

    TEST (Transport, HermiteReadIsExactOnWholeDistancesAndLines)
    {
        std::vector<float> tape (64);
        for (int i = 0; i < 64; ++i)
            tape[(size_t) i] = (float) (0.25 * i - 3.0);
        const int w = 40;
        EXPECT_EQ (readTape (tape.data(), 63, w, 7.0), tape[33]);
        for (double d : { 2.25, 5.5, 9.875 })
            EXPECT_NEAR (readTape (tape.data(), 63, w, d), 0.25 * (w - d) - 3.0, 1e-6) << d;
        // The indices wrap with the mask.
        EXPECT_EQ (readTape (tape.data(), 63, 3, 5.0), tape[62]);
    }

    TEST (Transport, HermiteReadIsTheSameAtEveryPlaceOfTheRing)
    {
        // Both channels at once, each at its own distance, one of them often across the ring's end:
        // each lane is the four-point cubic on the points the mask gives.
        std::vector<float> t0 (64), t1 (64);
        for (int i = 0; i < 64; ++i)
        {
            t0[(size_t) i] = (float) std::sin (0.7 * i + 0.5);
            t1[(size_t) i] = (float) std::cos (1.3 * i);
        }
        const auto cubic = [] (const std::vector<float>& t, int w, double d)
        {
            const int n = (int) d;
            const double f = d - n;
            const auto at = [&] (int k) { return (double) t[(size_t) ((w - n + k) & 63)]; };
            const double y0 = at (0), ym = at (1), y1 = at (-1), y2 = at (-2);
            const double c1 = 0.5 * (y1 - ym);
            const double c2 = ym - 2.5 * y0 + 2.0 * y1 - 0.5 * y2;
            const double c3 = 0.5 * (y2 - ym) + 1.5 * (y0 - y1);
            return f == 0.0 ? y0 : ((c3 * f + c2) * f + c1) * f + y0;
        };
        const double pairs[][2] = { { 1.5, 61.25 }, { 2.0, 3.75 }, { 60.5, 1.0 }, { 7.125, 7.125 } };
        for (int w = 0; w < 64; ++w)
            for (const auto& d : pairs)
            {
                const Lanes z = readTape2 (t0.data(), t1.data(), 63, w, lanes (d[0], d[1]));
                ASSERT_EQ (left (z), cubic (t0, w, d[0])) << w << " " << d[0];
                ASSERT_EQ (right (z), cubic (t1, w, d[1])) << w << " " << d[1];
                ASSERT_EQ (readTape (t0.data(), 63, w, d[0]), left (z)) << w << " " << d[0];
            }
    }

    TEST (Transport, NothingIsReadFromBeyondTheBlankMark)
    {
        std::vector<float> tape (64, 1.0f);
        EXPECT_EQ (playback (tape.data(), 63, 10, 8, 5, 56, 0, 0, 0, 1, 1, 0, 0), 0.0); // needs 5 + 1 + 3 < since
        EXPECT_EQ (playback (tape.data(), 63, 10, 10, 5, 56, 0, 0, 0, 1, 1, 0, 0), 1.0);
        // Written since the tape was blank beyond the deepest read: nothing is blank any more.
        EXPECT_EQ (playback (tape.data(), 63, 10, 60, 5, 56, 0, 0, 0, 1, 1, 0, 0), 1.0);
    }

    struct WobbleRun
    {
        double maxOffset = 0.0, maxDiff = 0.0;
    };

    WobbleRun runWobble (const Settings& s, double lim, int chunks)
    {
        const auto cf = configFor (s);
        Wobble wb;
        wb.start();
        wb.setup (cf, fs48);
        double dl[65], dr[65];
        WobbleRun r;
        const double theta = s[kWidth] / 100.0 * pi / 4.0;
        for (int c = 0; c < chunks; ++c)
        {
            wb.run (dl, dr, 64, wowPk (cf, s[kWow]), flutPk (cf, s[kFlutter]), theta, lim, c == 0, cf, fs48);
            for (int i = 0; i <= 64; ++i)
            {
                r.maxOffset = std::max ({ r.maxOffset, std::abs (dl[i]), std::abs (dr[i]) });
                r.maxDiff = std::max (r.maxDiff, std::abs (dl[i] - dr[i]));
            }
        }
        return r;
    }

    TEST (Transport, WobbleStaysWithinTheLimit)
    {
        // The cassette at 7.5 ips with everything at 400 % against a small limit.
        const auto s =
            settingsWith ({ { kMachine, 3 }, { kSpeed, 0 }, { kWow, 400 }, { kFlutter, 400 }, { kWidth, 100 } });
        const double lim = 30.0;
        const auto r = runWobble (s, lim, 3000);
        EXPECT_LE (r.maxOffset, lim);
        EXPECT_EQ (r.maxOffset, lim); // it does reach it
    }

    TEST (Transport, WobbleFitsItsTier)
    {
        // At the declared room the default wobble never needs clamping: its offsets stay inside dbase - 2.
        const auto s = settingsWith();
        const int dbase = 4 * centre (s.data(), fs48) - 1 - 12;
        const auto r = runWobble (s, 1e9, 48000 * 20 / 64);
        EXPECT_LT (r.maxOffset, dbase - 2.0);
        EXPECT_GT (r.maxOffset, 0.0);
    }

    TEST (Transport, NoWidthWobblesBothSidesAlike)
    {
        EXPECT_EQ (runWobble (settingsWith ({ { kWidth, 0 } }), 1e9, 2000).maxDiff, 0.0);
        EXPECT_GT (runWobble (settingsWith ({ { kWidth, 100 } }), 1e9, 2000).maxDiff, 1.0);
    }

    TEST (Transport, StopAndStartTimes)
    {
        // STOP TIME 0.8 s at 48 kHz: down in 38400 samples, back up in 19200.
        Reels reels;
        double sp[64], so[64], xf[64];
        int n = 0;
        while (reels.spd > 0.0 && n < 100000)
        {
            reels.run (sp, so, xf, 64, true, 0.8, fs48, 1e9);
            for (double v : sp)
                n += v > 0.0 ? 1 : 0;
        }
        EXPECT_NEAR (n, 38400, 1);
        EXPECT_GT (reels.so, 0.0);
        reels.run (sp, so, xf, 64, true, 0.8, fs48, 1e9);
        EXPECT_EQ (so[0], 0.0); // standing: back at the nominal read point, and silent
        EXPECT_EQ (sp[63], 0.0);
        n = 0;
        while (reels.spd < 1.0 && n < 100000)
        {
            reels.run (sp, so, xf, 64, false, 0.8, fs48, 1e9);
            for (double v : sp)
                n += v < 1.0 ? 1 : 0;
        }
        EXPECT_NEAR (n, 19200, 1);
        // Back at speed the late read point glides away in 25 ms.
        const double late = reels.so;
        EXPECT_GT (late, 0.0);
        int glide = 0;
        for (int c = 0; c < 40; ++c)
        {
            reels.run (sp, so, xf, 64, false, 0.8, fs48, 1e9);
            EXPECT_EQ (c == 0 ? reels.oA : late, late);
            for (double v : xf)
                glide += v < 1.0 ? 1 : 0;
            reels.endChunk();
        }
        EXPECT_NEAR (glide, 0.025 * fs48, 1);
        EXPECT_EQ (reels.oA, 0.0);
    }

    TEST (Transport, PrintThroughIsUnityAtOneKilohertz)
    {
        PrintThrough p;
        p.setup (configFor (settingsWith()), fs48);
        const double q = 4.0 * fs48;
        double p1 = 0.0, p2 = 0.0, peak = 0.0;
        std::vector<float> tape (1 << 20);
        for (size_t i = 0; i < tape.size(); ++i)
            tape[i] = (float) std::sin (2.0 * pi * 1000.0 * (double) i / q);
        const int mask = (int) tape.size() - 1;
        for (int w = 0; w < 400000; ++w)
        {
            const double y = p.add (0.0, tape.data(), mask, w, 1 << 30, 0, p.norm, p1, p2);
            if (w > 300000)
                peak = std::max (peak, std::abs (y));
        }
        EXPECT_NEAR (toDb (peak), 0.0, 0.001);
        EXPECT_EQ (p.turn, 105600); // 0.55 s at 4 x 48 kHz
    }

} // namespace
} // namespace tape::test
