// The oversampler's filters: the printed coefficients, the pass- and stop-band of the chain, and
// its delay, measured on the engine's own up- and down-samplers with nothing in between.

#include "dsp/Oversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double coefTol = 5e-8;    // the figures are printed to 7 decimals
constexpr double flatTolDb = 0.001; // pass band to 20 kHz
constexpr double stopTolDb = 0.5;   // stop-band figures are given to about half a dB

// Magnitude of a half-band as a filter at the doubled rate, normalised to 1 at 0 Hz.
template <size_t N> double response (const std::array<double, N>& c, double f, double rate)
{
    double h = 0.5;
    for (size_t i = 0; i < N; ++i)
        h += 2.0 * c[i] * std::cos (2.0 * pi * (2.0 * i + 1.0) * f / rate);
    return std::abs (h);
}

template <size_t N> double worstStopDb (const std::array<double, N>& c, double from, double rate)
{
    double worst = 0.0;
    for (int k = 0; k <= 4000; ++k)
        worst = std::max (worst, response (c, from + (rate / 2 - from) * k / 4000.0, rate));
    return 20.0 * std::log10 (worst);
}

// Runs x through up and down with the 4x samples passed straight across: x in the left lane,
// -x/2 in the right one, which must come out as exactly -1/2 of the left (the lanes never mix).
std::vector<double> chain (const std::vector<double>& x)
{
    const auto& f = tape::halfbands();
    tape::Oversampler4 ov;
    ov.clear();
    std::vector<double> y;
    for (double v : x)
    {
        tape::Lanes u[4];
        ov.up (tape::lanes (v, -0.5 * v), u, f);
        const auto out = ov.down (u, f);
        EXPECT_EQ (tape::right (out), -0.5 * tape::left (out));
        y.push_back (tape::left (out));
    }
    return y;
}
} // namespace

TEST (TapeHalfband, CoefficientsAsPrinted)
{
    const auto& f = tape::halfbands();
    const double hb[] = { 0.3180039, -0.1051873, 0.0621457, -0.0433719 };
    const double hb2[] = { 0.3106317, -0.0850287, 0.0340817, -0.0129520, 0.0041020, -0.0009700, 0.0001429, -0.0000077 };
    const double hb3[] = { 0.3058415, -0.0736903, 0.0224462, -0.0053152, 0.0007526, -0.0000347 };
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (f.hb[(size_t) i], hb[i], coefTol) << i;
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR (f.hb2[(size_t) i], hb2[i], coefTol) << i;
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR (f.hb3[(size_t) i], hb3[i], coefTol) << i;
}

TEST (TapeHalfband, StopBands)
{
    const auto& f = tape::halfbands();
    struct Case
    {
        double fs, expectDb;
    } cases[] = { { 44100, -103.0 }, { 48000, -107.0 }, { 96000, -114.5 } };
    for (auto c : cases)
        EXPECT_NEAR (worstStopDb (f.hb, c.fs - 20000.0, 2 * c.fs), c.expectDb, stopTolDb) << c.fs;
    EXPECT_NEAR (worstStopDb (f.hb2, 2 * 44100.0 - 20000.0, 4 * 44100.0), -120.6, stopTolDb);
    EXPECT_LT (worstStopDb (f.hb3, 4 * 44100.0 - 20000.0, 8 * 44100.0), -110.0);
}

TEST (TapeHalfband, ChainDelaysByExactly80)
{
    std::vector<double> x (400, 0.0);
    x[10] = 1.0;
    const auto y = chain (x);
    size_t peak = 0;
    for (size_t n = 0; n < y.size(); ++n)
        if (std::abs (y[n]) > std::abs (y[peak]))
            peak = n;
    EXPECT_EQ (peak, 10u + tape::Oversampler4::delay);
    for (int k = 1; k < 80; ++k) // linear phase: symmetric about the delay
        EXPECT_NEAR (y[peak - (size_t) k], y[peak + (size_t) k], 1e-15) << k;
    double dc = 0.0;
    for (double v : y)
        dc += v;
    EXPECT_NEAR (dc, 1.0, 1e-12);
}

TEST (TapeHalfband, PairsOfSamplesGiveTheSameBits)
{
    // Two samples side by side through up and down must equal them one at a time.
    const auto& f = tape::halfbands();
    tape::Oversampler4 one, two;
    one.clear();
    two.clear();
    for (int n = 0; n < 1000; n += 2)
    {
        const tape::Lanes v[2] = { tape::lanes (std::sin (0.1 * n), std::cos (0.37 * n)),
                                   tape::lanes (std::sin (0.1 * n + 0.1), std::cos (0.37 * n + 0.37)) };
        tape::Lanes a[8], b[8], ya[2], yb[2];
        one.up (v[0], a, f);
        one.up (v[1], a + 4, f);
        two.upN<2> (v, b, f);
        for (int k = 0; k < 8; ++k)
        {
            ASSERT_EQ (tape::left (a[k]), tape::left (b[k])) << n;
            ASSERT_EQ (tape::right (a[k]), tape::right (b[k])) << n;
            a[k] = b[k] = a[k] * tape::broadcast (0.9); // something other than the input
        }
        ya[0] = one.down (a, f);
        ya[1] = one.down (a + 4, f);
        two.downN<2> (b, yb, f);
        for (int k = 0; k < 2; ++k)
        {
            ASSERT_EQ (tape::left (ya[k]), tape::left (yb[k])) << n;
            ASSERT_EQ (tape::right (ya[k]), tape::right (yb[k])) << n;
        }
    }
}

TEST (TapeHalfband, ChainFlatTo20kHz)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (double hz : { 100.0, 1000.0, 5000.0, 10000.0, 15000.0, 18000.0, 19000.0, 20000.0 })
        {
            const int n = 6000, skip = 1000;
            std::vector<double> x ((size_t) n);
            for (int k = 0; k < n; ++k)
                x[(size_t) k] = std::sin (2.0 * pi * hz * k / fs);
            const auto y = chain (x);
            // least-squares fit of a sine at the delayed phase
            double re = 0.0, im = 0.0, cc = 0.0, ss = 0.0, cs = 0.0;
            for (int k = skip; k < n; ++k)
            {
                const double w = 2.0 * pi * hz * (k - 80) / fs;
                re += y[(size_t) k] * std::sin (w);
                im += y[(size_t) k] * std::cos (w);
                ss += std::sin (w) * std::sin (w);
                cc += std::cos (w) * std::cos (w);
                cs += std::sin (w) * std::cos (w);
            }
            const double det = ss * cc - cs * cs;
            const double a = (re * cc - im * cs) / det, b = (im * ss - re * cs) / det;
            EXPECT_NEAR (20.0 * std::log10 (std::hypot (a, b)), 0.0, flatTolDb) << fs << " " << hz;
            EXPECT_NEAR (b, 0.0, 1e-6) << "phase at " << fs << " " << hz;
        }
}

namespace
{
// An impulse at 4x through a chain of n stages, with a stand-in for the tape between up and down
// that delays by one sample of its rate, as the tape does: the 4x output.
std::vector<double> chainImpulse (int n, int length, int at)
{
    const auto& f = tape::halfbands();
    tape::TapeRateChain chain;
    chain.setStages (n);
    tape::Lanes last = tape::broadcast (0.0);
    std::vector<double> y;
    for (int q = 0; q < length; ++q)
    {
        tape::Lanes e[tape::TapeRateChain::maxOver / 4];
        chain.up (tape::broadcast (q == at ? 1.0 : 0.0), e, f);
        for (int k = 0; k < chain.perQuarter(); ++k)
        {
            const tape::Lanes out = last; // the tape's own sample of delay
            last = e[k];
            e[k] = chain.holdBack (out);
        }
        y.push_back (tape::left (chain.down (e, f)));
    }
    return y;
}
} // namespace

TEST (TapeRateChain, DelaysByWholeQuarterSamplesAtEveryDepth)
{
    const int expected[] = { 0, 12, 18, 21, 22, 23, 23 };
    for (int n = 0; n <= tape::TapeRateChain::maxStages; ++n)
    {
        SCOPED_TRACE (n);
        EXPECT_EQ (tape::TapeRateChain::quarterDelayFor (n), expected[n]);
        const int at = 10, lag = tape::TapeRateChain::quarterDelayFor (n) + 1; // with the tape's own
        const auto y = chainImpulse (n, 100, at);
        double dc = 0.0, worstOff = 0.0;
        for (size_t q = 0; q < y.size(); ++q)
        {
            dc += y[q];
            if ((int) q != at + lag)
                worstOff = std::max (worstOff, std::abs (y[q]));
        }
        EXPECT_NEAR (dc, 1.0, 1e-12);
        EXPECT_GT (y[(size_t) (at + lag)], 0.5);
        EXPECT_LT (worstOff, y[(size_t) (at + lag)]);
        for (int k = 1; k < 10; ++k) // linear phase: symmetric about the delay
            EXPECT_NEAR (y[(size_t) (at + lag - k)], y[(size_t) (at + lag + k)], 1e-15) << k;
    }
}

TEST (TapeRateChain, OneStageIsThePlain8xStageWithItsHeldOutput)
{
    // Live below 70 kHz: the chain of one stage gives the bits of the 8x stage and one held value.
    const auto& f = tape::halfbands();
    tape::TapeRateChain chain;
    chain.setStages (1);
    tape::Oversampler8 plain;
    plain.clear();
    tape::Lanes held = tape::broadcast (0.0);
    for (int q = 0; q < 500; ++q)
    {
        const tape::Lanes v = tape::lanes (std::sin (0.3 * q), std::cos (0.11 * q));
        tape::Lanes a[2], b[2];
        chain.up (v, a, f);
        plain.up (v, b[0], b[1], f);
        for (int k = 0; k < 2; ++k)
        {
            ASSERT_EQ (tape::left (a[k]), tape::left (b[k])) << q;
            ASSERT_EQ (tape::right (a[k]), tape::right (b[k])) << q;
            const tape::Lanes y = a[k] * tape::broadcast (0.7); // a stand-in tape
            a[k] = chain.holdBack (y);
            b[k] = held;
            held = y;
        }
        const auto ya = chain.down (a, f), yb = plain.down (b[0], b[1], f);
        ASSERT_EQ (tape::left (ya), tape::left (yb)) << q;
        ASSERT_EQ (tape::right (ya), tape::right (yb)) << q;
    }
}

TEST (TapeRateChain, EveryStageStopsAtLeastAsDeepAsThe8xStage)
{
    // Each stage's images and aliases of the audio band (its lower rate less 20 kHz, up to its
    // Nyquist) lie further into HB3's stop-band the higher the stage runs.
    const auto& f = tape::halfbands();
    for (double fs : { 44100.0, 48000.0 })
    {
        const double first = worstStopDb (f.hb3, 4 * fs - 20000.0, 8 * fs);
        EXPECT_LT (first, -110.0);
        for (int k = 1; k < tape::TapeRateChain::maxStages; ++k)
        {
            const double low = 4 * fs * (1 << k);
            EXPECT_LE (worstStopDb (f.hb3, low - 20000.0, 2 * low), first) << fs << " stage " << k;
        }
    }
}
