#pragma once

#include "Lanes.h"
#include "TapeExp.h"
#include "TapeSettings.h"

#include <cmath>

/*  The magnetisation of the tape: Jiles-Atherton hysteresis on an anhysteretic curve that blends
    Langevin's function with tanh, integrated along the field (one exponential step per move), with
    the bias written as a real field that swings the tape down and up once in every sample.

    A tape state is 14 doubles (see TapeState); input and output are handed over in it. The curve
    tables and the small-signal gains are built once per process (thread-safe) and only read after
    that. The step, the curve and the electronics are inline and allocation-free for the sample loop.

    Sources: D. C. Jiles and D. L. Atherton, "Theory of ferromagnetic hysteresis", Journal of
    Magnetism and Magnetic Materials 61 (1986) 48-60 (irreversible and reversible magnetisation, the
    mean field alpha M); P. Langevin, "Magnetisme et theorie des electrons", Annales de chimie et de
    physique 5 (1905) 70-127 (the anhysteretic curve).
*/

namespace tape
{

/** Layout of the tape's state, at the head of each channel's numbers. */
namespace TapeState
{
    enum : int
    {
        mirr = 0,  // irreversible magnetisation
        m = 1,     // magnetisation
        h = 2,     // field where the last move ended
        invK = 3,  // 1 / k
        last = 4,  // the last input sample
        mUp = 5,   // M at the end of the last sample's up-swing
        mDown = 6, // M at the end of the last sample's down-swing
        bias = 7,  // bias amplitude A
        k = 8,
        c = 9,
        alpha = 10,
        tail = 11, // (1 - q) / 3, the curve's tail beyond the table
        in = 12,   // the sample going in
        out = 13,  // the sample coming out
        size = 14
    };
}

constexpr int TN = 4096;            // table intervals
constexpr int TSC = 256;            // table entries per field unit (the table covers 0..16)
constexpr double tailField = 15.99; // from here on the closed-form tail is used
constexpr int settleSwings = 48;    // bias swings clearTape runs to reach the steady cycle

/** The anhysteretic curves and aligned small-signal gains of the four machines. Each table holds
    the curve at x = i / TSC for i = 0..TN+1 as pairs (value, step to the next value), so that one
    lookup reads one place and has no subtraction left to wait for. */
struct TapeCurves
{
    double tables[kNumMachines][2 * (TN + 1)];
    double g0[kNumMachines];
};

/** TABLES and G0, built on first use. */
const TapeCurves& tapeCurves();

/** The anhysteretic curve of machine q at field x, evaluated directly (how the tables are filled). */
double curveExact (double x, double q) noexcept;

/** The tabled curve at t = v * TSC (v the field) with tailT = tail * TSC: linear interpolation,
    1 - tail/|v| from 15.99 on, odd. In table steps, so that the step's fields need no scaling on
    the way in (scaling by 256 is exact: the same bits as in field units). */
inline double curveScaled (double t, const double* table, double tailT) noexcept
{
    const double a = std::abs (t);
    double r;
    if (! (a < tailField * TSC)) // a NaN takes this branch too, so it can never index the table
        r = 1.0 - tailT / a;
    else
    {
        const int i = (int) a;
        r = table[2 * i] + table[2 * i + 1] * (a - i); // T[i] + (T[i+1] - T[i]) (t - i)
    }
    return t < 0.0 ? -r : r;
}

/** The same curve on both lanes, each lane's pair read with one load; bit for bit the scalar one. */
TAPE_INLINE Lanes curveScaled (Lanes t, const double* table, Lanes tailT) noexcept
{
#if TAPE_LANES_SSE2
    const Lanes a = absLanes (t);
    const LaneMask inTable = less (a, tailField * TSC);
    const bool beyond = _mm_movemask_pd (inTable.m) != 3; // rare: a lane past the table or a NaN
    const Lanes at = beyond ? where (inTable, a, broadcast (0.0)) : a;
    const __m128i i = _mm_cvttpd_epi32 (at.v);
    const Lanes f = at - Lanes{ _mm_cvtepi32_pd (i) };
    const __m128d p0 = _mm_loadu_pd (table + 2 * indexOf (i));
    const __m128d p1 = _mm_loadu_pd (table + 2 * indexOf (_mm_srli_si128 (i, 4)));
    Lanes r = Lanes{ _mm_unpacklo_pd (p0, p1) } + Lanes{ _mm_unpackhi_pd (p0, p1) } * f;
    if (beyond)
        r = where (inTable, r, 1.0 - tailT / a);
    return negateWhere (less (t, 0.0), r);
#else
    return lanes (curveScaled (left (t), table, left (tailT)), curveScaled (right (t), table, right (tailT)));
#endif
}

/** The tabled curve at field v (tail = (1 - q) / 3). */
inline double curve (double v, const double* table, double tail) noexcept
{
    return curveScaled (v * TSC, table, tail * TSC);
}

/** Record electronics of the valve deck and cassette: one half-wave passes a little more
    (a double, or both channels as Lanes). */
template <typename Sample> inline Sample electronics (Sample h, double ev) noexcept
{
    using std::abs;
    return h - ev * h * h / (1.0 + abs (h));
}

/** The tape's rate as a multiple of the sample rate: 8 below 70 kHz, else 4. */
inline int tapeOver (double fs) noexcept { return fs < 70000.0 ? 8 : 4; }

/** The tape's rate in a quality: Live as above; High at least 8x and at least 1.4 MHz (32x at
    44.1 and 48 kHz, 16x at 88.2 and 96 kHz, 8x at 176.4 and 192 kHz), at most 256x. */
inline int tapeOver (double fs, bool high) noexcept
{
    if (! high)
        return tapeOver (fs);
    constexpr double highRate = 1.4e6;
    int over = 8;
    while (over < 256 && fs * over < highRate)
        over *= 2;
    return over;
}

/** The tape's constants for a machine (k, 1/k, c, alpha, tail). */
void setTape (double* s, const Machine& machine) noexcept;

/** Clears the magnetisation; with a table and a bias above 0 settles the bias swing (48 steps). */
void clearTape (double* s, const double* table) noexcept;

/** A tape's state as the step works on it: one channel (double) or both as two lanes (Lanes),
    with the constants the moves use ready-made. */
template <typename Sample> struct Tape
{
    Sample mi, m, h0, last, mUp, mDown, bias;
    Sample invK, c, c1, alpha, alphaT, tailT; // 1/k, c, 1 - c, alpha, alpha * TSC, tail * TSC
};

namespace detail
{
    /** One move of the field to h1 (exponential step along the field). Branch-free but for the
        rare cases (a field that stays, a curve beyond its table): every lane works out each case
        and keeps its own, so one double and two lanes give the same bits. */
    template <typename Sample> TAPE_INLINE void tapeMove (Tape<Sample>& t, Sample h1, const double* table) noexcept
    {
        using std::abs;
        const Sample dH = h1 - t.h0;
        const auto down = less (dH, 0.0);
        const Sample h = abs (dH);
        const Sample hk = h * t.invK;
        const Sample hkK = hk * -detail::expToK; // the exponential's k from u's operands, beside u
        const Sample off = t.alphaT * t.m;       // mean field from where the move starts, in table steps
        const Sample g1 = curveScaled (h1 * TSC + off, table, t.tailT);
        const Sample g0 = curveScaled (t.h0 * TSC + off, table, t.tailT);
        const Sample mi = t.mi;
        const Sample d1 = negateWhere (down, g1 - mi); // how far the curve lies ahead of Mirr
        const Sample d0 = negateWhere (down, g0 - mi);
        const auto still = equal (h, 0.0);
        const auto moves = butNot (less (0.0, d1), still); // only while the curve at the end lies ahead
        const auto held = less (d0, 0.0);
        // Where both lanes take the same way (nearly always) only that way is worked out, so that
        // the predicted branch, not a blend, stands between the curve and the exponential.
        // Far from the start Mirr = a + b e^-u; M = c1 Mirr + c g1 is then taken from the
        // exponential's two parts (e^-u = s + s p) as (c1 (a + b s) + c g1) + c1 b s p, so that the
        // next move, which starts from M, waits on one product and one sum after the polynomial.
        Sample mi1, m1;
        if (all (moves) && all (held)) // held until the curve crosses Mirr
        {
            const Sample y = hkK * d1 / (d1 - d0); // first, so that its division is issued first
            const Sample u = hk * d1 / (d1 - d0);
            Sample s, p;
            expNegParts (u, y, s, p);
            const Sample sl = (g1 - mi) / u;
            const Sample a = g1 - sl;
            mi1 = a + sl * (s + s * p);
            m1 = (t.c1 * (a + sl * s) + t.c * g1) + t.c1 * sl * s * p;
            if (any (less (u, 1e-5)))
            {
                const auto small = less (u, 1e-5);
                mi1 = where (small, mi + (g1 - mi) * u * 0.5, mi1);
                m1 = where (small, t.c1 * mi1 + t.c * g1, m1);
            }
        }
        else if (all (moves) && none (held)) // following all the way, first order in alpha
        {
            const Sample grow = 1.0 + t.alpha * d0 * t.invK;
            const Sample u = hk * grow;
            Sample s, p;
            expNegParts (u, hkK * grow, s, p);
            const Sample sl = (g1 - g0) / u;
            const Sample a = g1 - sl, b = mi - g0 + sl;
            mi1 = a + b * (s + s * p);
            m1 = (t.c1 * (a + b * s) + t.c * g1) + t.c1 * b * s * p;
            if (any (less (u, 1e-5)))
            {
                const auto small = less (u, 1e-5);
                mi1 = where (small, mi + ((g0 - mi) * u + (g1 - g0) * u * 0.5), mi1);
                m1 = where (small, t.c1 * mi1 + t.c * g1, m1);
            }
        }
        else
        {
            const Sample grow = 1.0 + t.alpha * d0 * t.invK;
            const Sample y = where (held, hkK * d1 / (d1 - d0), hkK * grow);
            const Sample u = where (held, hk * d1 / (d1 - d0), hk * grow);
            Sample s, p;
            expNegParts (u, y, s, p);
            const Sample sl = where (held, g1 - mi, g1 - g0) / u;
            const Sample a = g1 - sl, b = where (held, sl, mi - g0 + sl);
            const Sample far = a + b * (s + s * p);
            const Sample farM = (t.c1 * (a + b * s) + t.c * g1) + t.c1 * b * s * p;
            const Sample near = where (held, mi + (g1 - mi) * u * 0.5, mi + ((g0 - mi) * u + (g1 - g0) * u * 0.5));
            const auto isFar = butNot (moves, less (u, 1e-5));
            mi1 = where (isFar, far, where (moves, near, mi));
            m1 = where (isFar, farM, t.c1 * mi1 + t.c * g1);
        }
        t.mi = mi1;
        if (any (still))
        {
            t.h0 = where (still, t.h0, h1);
            t.m = where (still, t.m, m1);
        }
        else
        {
            t.h0 = h1;
            t.m = m1;
        }
    }
} // namespace detail

/** One sample x on to the tape; returns the previous sample's magnetisation. */
template <typename Sample> TAPE_INLINE Sample tapeStepOn (Tape<Sample>& t, Sample x, const double* table) noexcept
{
    using std::abs;
    x = where (less (abs (x), 1e9), x, Sample{});             // a NaN or an infinity is silence too
    detail::tapeMove (t, (t.last + x) * 0.5 - t.bias, table); // down, half a sample before
    const Sample md = t.m;
    detail::tapeMove (t, x + t.bias, table); // up, at this sample
    const Sample out = 0.5 * t.mUp + 0.25 * (t.mDown + md);
    t.last = x;
    t.mUp = t.m;
    t.mDown = md;
    return out;
}

/** A channel's tape state out of its numbers (the bias amplitude included), and back. */
inline Tape<double> tapeOf (const double* s) noexcept
{
    using namespace TapeState;
    return { s[mirr], s[m], s[h],       s[last],  s[mUp],         s[mDown],     s[bias],
             s[invK], s[c], 1.0 - s[c], s[alpha], s[alpha] * TSC, s[tail] * TSC };
}
inline void keep (const Tape<double>& t, double* s) noexcept
{
    using namespace TapeState;
    s[mirr] = t.mi;
    s[m] = t.m;
    s[h] = t.h0;
    s[last] = t.last;
    s[mUp] = t.mUp;
    s[mDown] = t.mDown;
}

/** Both channels' tape states as the two lanes, and back. */
inline Tape<Lanes> tapeOf (const double* l, const double* r) noexcept
{
    using namespace TapeState;
    const Tape<double> a = tapeOf (l), b = tapeOf (r);
    return { lanes (a.mi, b.mi),      lanes (a.m, b.m),         lanes (a.h0, b.h0),       lanes (a.last, b.last),
             lanes (a.mUp, b.mUp),    lanes (a.mDown, b.mDown), lanes (a.bias, b.bias),   lanes (a.invK, b.invK),
             lanes (a.c, b.c),        lanes (a.c1, b.c1),       lanes (a.alpha, b.alpha), lanes (a.alphaT, b.alphaT),
             lanes (a.tailT, b.tailT) };
}
inline void keep (const Tape<Lanes>& t, double* l, double* r) noexcept
{
    Tape<double> a{}, b{};
    a.mi = left (t.mi), a.m = left (t.m), a.h0 = left (t.h0), a.last = left (t.last), a.mUp = left (t.mUp),
    a.mDown = left (t.mDown);
    b.mi = right (t.mi), b.m = right (t.m), b.h0 = right (t.h0), b.last = right (t.last), b.mUp = right (t.mUp),
    b.mDown = right (t.mDown);
    keep (a, l);
    keep (b, r);
}

/** One sample on to the tape: s[in] goes in, s[out] (the previous sample's magnetisation) comes out. */
inline void tapeStep (double* s, const double* table) noexcept
{
    auto t = tapeOf (s);
    s[TapeState::out] = tapeStepOn (t, s[TapeState::in], table);
    keep (t, s);
}

/** The same step on two tapes side by side (the two channels): exactly two tapeStep calls' results. */
TAPE_INLINE void tapeStep2 (double* left, double* right, const double* table) noexcept
{
    auto t = tapeOf (left, right);
    const Lanes y = tapeStepOn (t, lanes (left[TapeState::in], right[TapeState::in]), table);
    keep (t, left, right);
    left[TapeState::out] = tape::left (y);
    right[TapeState::out] = tape::right (y);
}

} // namespace tape
