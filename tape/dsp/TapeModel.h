#pragma once

#include "Lanes.h"
#include "TapeExp.h"
#include "TapeConfig.h"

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

    The equations as the step integrates them, each approximation with its error bound, the
    thresholds and the code's names against the symbols: docs/tape-model.md.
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

/** The anhysteretic curves and aligned small-signal gains of the four machines. Each table holds,
    for the curve's intervals i = 0..TN at x = i / TSC, the pair (intercept, slope) of its line
    through the interval's two ends in table steps (slope = T[i+1] - T[i], intercept = T[i] - slope i),
    so that one lookup reads one place and the value is a product and a sum away. */
struct TapeCurves
{
    double tables[kNumMachines][2 * (TN + 1)];
    double g0[kNumMachines];
};

/** TABLES and G0, built on first use. */
const TapeCurves& tapeCurves();

/** The anhysteretic curve of machine q at field x, evaluated directly (how the tables are filled). */
double curveExact (double x, double q) noexcept;

/** Where the curve is looked up in a move: t = hT + alphaT m in table steps (hT the field scaled by
    TSC, which is exact, and alphaT m the mean field). Inside the table the value is taken from the
    interval's line as (+-intercept + slope hT) + (slope alphaT) m, so that once the interval is known
    the value waits on m for one product and one sum; the interval is the one t lies in, odd about 0.
    From 15.99 field units on it is the closed-form tail 1 - tail / |t|. */
template <typename Sample> struct CurveLine
{
    Sample at, k;  // the value is at + k m
    Sample margin; // how far t may move (in table steps) and stay in the interval

    /** The line of the interval |t| lies in, |t| taken as at most top (a whole number). */
    TAPE_INLINE static CurveLine of (Sample t, Sample hT, const double* table, Sample alphaT, double top) noexcept;
};

/** The last interval a lookup may read (the tail starts inside it). */
constexpr double lastInterval = (double) (int) (tailField * TSC);
/** The last interval a guess may find: from there on its margin is 0 and the move reads the curve
    again, so that a margin never reaches into the tail. */
constexpr double lastGuessed = lastInterval - 1.0;

template <>
TAPE_INLINE CurveLine<double> CurveLine<double>::of (double t, double hT, const double* table, double alphaT,
                                                     double top) noexcept
{
    const double a = minimum (std::abs (t), top); // a NaN reads the top interval, with a margin of 0
    const int i = (int) a;
    const double slope = table[2 * i + 1];
    return { negateWhere (t < 0.0, table[2 * i]) + slope * hT, slope * alphaT, 0.5 - std::abs ((a - i) - 0.5) };
}

template <>
TAPE_INLINE CurveLine<Lanes> CurveLine<Lanes>::of (Lanes t, Lanes hT, const double* table, Lanes alphaT,
                                                   double top) noexcept
{
#if TAPE_LANES_SSE2
    const Lanes a = minimum (absLanes (t), top);
    const __m128i i = _mm_cvttpd_epi32 (a.v);
    const __m128d p0 = _mm_loadu_pd (table + 2 * indexOf (i));
    const __m128d p1 = _mm_loadu_pd (table + 2 * indexOf (_mm_srli_si128 (i, 4)));
    const Lanes from{ _mm_cvtepi32_pd (i) };
    const Lanes slope{ _mm_unpackhi_pd (p0, p1) };
    return { negateWhere (less (t, 0.0), Lanes{ _mm_unpacklo_pd (p0, p1) }) + slope * hT, slope * alphaT,
             0.5 - absLanes ((a - from) - 0.5) };
#else
    const auto l = CurveLine<double>::of (left (t), left (hT), table, left (alphaT), top);
    const auto r = CurveLine<double>::of (right (t), right (hT), table, right (alphaT), top);
    return { lanes (l.at, r.at), lanes (l.k, r.k), lanes (l.margin, r.margin) };
#endif
}

/** The line (value at + k m) of the curve where t = hT + alphaT m lies (see CurveLine); beyond
    the table the tail's value there as at, with k = 0. */
template <typename Sample>
TAPE_INLINE void curveLineAt (Sample t, Sample hT, const double* table, Sample alphaT, Sample tailT, Sample& at,
                              Sample& k) noexcept
{
    using std::abs;
    const auto line = CurveLine<Sample>::of (t, hT, table, alphaT, lastInterval);
    const Sample a = abs (t);
    const auto inTable = less (a, tailField * TSC); // false for a NaN
    at = line.at;
    k = line.k;
    if (! all (inTable))
    {
        at = where (inTable, at, negateWhere (less (t, 0.0), 1.0 - tailT / a));
        k = where (inTable, k, Sample{});
    }
}

/** The tabled curve at field v (tail = (1 - q) / 3): the line's value where the mean field is 0. */
inline double curve (double v, const double* table, double tail) noexcept
{
    double at, k;
    curveLineAt (v * TSC, v * TSC, table, 0.0, tail * TSC, at, k);
    return at;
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
    Sample invK, c, c1, alpha, alphaT, invAlphaT, tailT; // 1/k, c, 1 - c, alpha, alpha TSC, its inverse, tail TSC
    // Earlier samples' mUp (two to five back) and mDown (two to four back): from them each move
    // guesses where M will start it, so that its curve intervals are read before M is known. Only
    // the speed depends on them; a wrong guess costs a second lookup.
    Sample up2, up3, up4, up5, down2, down3, down4;
};

namespace detail
{
    /** One move of the field to h1 (exponential step along the field), M guessed to start near
        guess. It branches only where both lanes agree (a guess that held, the common way below);
        otherwise every lane works out each case and keeps its own, so one double and two lanes give
        the same bits, whatever the guess. */
    template <typename Sample>
    TAPE_INLINE void tapeMove (Tape<Sample>& t, Sample h1, Sample guess, const double* table) noexcept
    {
        using std::abs;
        const Sample dH = h1 - t.h0;
        const Sample h = abs (dH);
        const Sample hk = h * t.invK;
        const Sample hkK = hk * -detail::expToK; // the exponential's k from u's operands, beside u
        const Sample h1T = h1 * TSC, h0T = t.h0 * TSC;
        // The curve's intervals where M is guessed to start; if M lands in them (nearly always) the
        // curve's values wait on M for one product and one sum, else they are read again where M is.
        const Sample offGuess = t.alphaT * guess;
        const auto line1 = CurveLine<Sample>::of (h1T + offGuess, h1T, table, t.alphaT, lastGuessed);
        const auto line0 = CurveLine<Sample>::of (h0T + offGuess, h0T, table, t.alphaT, lastGuessed);
        Sample at1 = line1.at, k1 = line1.k, at0 = line0.at, k0 = line0.k;
        // M lands in both intervals where the mean field moves t by less than their margins: where
        // M lies less than the smaller margin over alphaT from the guess (two nanosteps less cover
        // the roundings in t and in the reach)
        const Sample m = t.m, mi = t.mi;
        const Sample reach = (minimum (line1.margin, line0.margin) - 2e-9) * t.invAlphaT;
        if (! all (less (abs (m - guess), reach)))
        {
            const Sample off = t.alphaT * m; // mean field from where the move starts, in table steps
            curveLineAt (h1T + off, h1T, table, t.alphaT, t.tailT, at1, k1);
            curveLineAt (h0T + off, h0T, table, t.alphaT, t.tailT, at0, k0);
        }
        // The curve at both ends (g1, g0), and what the move needs of them taken straight from the
        // lines, each one product and one sum after M: g1 - Mirr, g0 - Mirr and g1 - g0.
        const Sample g1 = at1 + k1 * m;
        const Sample e1 = (at1 - mi) + k1 * m;
        const Sample e0 = (at0 - mi) + k0 * m;
        const Sample dg = (at1 - at0) + (k1 - k0) * m;
        // Far from the start Mirr = a + b e^-u. With the exponential's two parts (e^-u = s + s p)
        // Mirr is taken as (a + b s) + b s p and M = c1 Mirr + c g1 as (c1 (a + b s) + c g1) + c1 b s p,
        // so that the next move, which starts from both, waits on one product and one sum after
        // the polynomial.
        // Nearly always both lanes are held (until the curve crosses Mirr: u = hk d1 / (d1 - d0))
        // and far from the start. That way is worked out first and alone, and taken where the
        // signs show it for certain (the curve ahead of Mirr at the end of the move, behind it at
        // the start); every other case lane by lane, only where a lane needs it, so that the
        // common way keeps its values in registers and a predicted branch stands on it.
        const Sample w = e1 / dg;
        const Sample hu = hk * w;
        Sample hs, hp;
        expNegPartsBelow708 (hu, hkK * w, hs, hp); // where u >= 708 the other way takes over
        const Sample hsl = dg / hk;
        const Sample ha = g1 - hsl, hbs = hsl * hs;
        const auto heldFar = both (both (less (0.0, e1 * dH), less (e0 * dH, 0.0)), less (hu, 708.0));
        if (TAPE_LIKELY (all (butNot (heldFar, less (hu, 1e-5)))))
        {
            t.mi = (ha + hbs) + hbs * hp;
            t.m = (t.c1 * (ha + hbs) + t.c * g1) + t.c1 * hbs * hp;
            t.h0 = h1;
            return;
        }
        const auto down = less (dH, 0.0);
        const Sample d1 = negateWhere (down, e1); // how far the curve lies ahead of Mirr
        const Sample d0 = negateWhere (down, e0);
        const auto still = equal (h, 0.0);
        const auto moves = butNot (less (0.0, d1), still); // only while the curve at the end lies ahead
        const auto held = less (d0, 0.0);
        const Sample grow = 1.0 + t.alpha * d0 * t.invK; // following all the way, first order in alpha
        const Sample u = where (held, hu, hk * grow);
        Sample s, p;
        expNegParts (u, where (held, hkK * w, hkK * grow), s, p);
        const Sample sl = dg / where (held, hk, u);
        const Sample a = g1 - sl, bs = where (held, sl, sl - e0) * s;
        const Sample far = (a + bs) + bs * p;
        const Sample farM = (t.c1 * (a + bs) + t.c * g1) + t.c1 * bs * p;
        const Sample near = where (held, mi + e1 * u * 0.5, mi + (e0 * u + dg * u * 0.5));
        const auto isFar = butNot (moves, less (u, 1e-5));
        const Sample mi1 = where (isFar, far, where (moves, near, mi));
        const Sample m1 = where (isFar, farM, t.c1 * mi1 + t.c * g1);
        t.mi = mi1;
        t.h0 = where (still, t.h0, h1);
        t.m = where (still, t.m, m1);
    }
} // namespace detail

/** One sample x on to the tape; returns the previous sample's magnetisation. */
template <typename Sample> TAPE_INLINE Sample tapeStepOn (Tape<Sample>& t, Sample x, const double* table) noexcept
{
    using std::abs;
    x = where (less (abs (x), 1e9), x, Sample{}); // a NaN or an infinity is silence too
    // M where each move starts, guessed from the same point of the four samples before (cubic)
    const Sample downFrom = 4.0 * (t.up2 + t.up4) - (6.0 * t.up3 + t.up5);
    const Sample upFrom = 4.0 * (t.mDown + t.down3) - (6.0 * t.down2 + t.down4);
    detail::tapeMove (t, (t.last + x) * 0.5 - t.bias, downFrom, table); // down, half a sample before
    const Sample md = t.m;
    detail::tapeMove (t, x + t.bias, upFrom, table); // up, at this sample
    const Sample out = 0.5 * t.mUp + 0.25 * (t.mDown + md);
    t.last = x;
    t.up5 = t.up4;
    t.up4 = t.up3;
    t.up3 = t.up2;
    t.up2 = t.mUp;
    t.down4 = t.down3;
    t.down3 = t.down2;
    t.down2 = t.mDown;
    t.mUp = t.m;
    t.mDown = md;
    return out;
}

/** A channel's tape state out of its numbers (the bias amplitude included), and back. */
inline Tape<double> tapeOf (const double* s) noexcept
{
    using namespace TapeState;
    return { s[mirr],
             s[m],
             s[h],
             s[last],
             s[mUp],
             s[mDown],
             s[bias],
             s[invK],
             s[c],
             1.0 - s[c],
             s[alpha],
             s[alpha] * TSC,
             1.0 / (s[alpha] * TSC),
             s[tail] * TSC,
             s[mUp],
             s[mUp],
             s[mUp],
             s[mUp],
             s[mDown],
             s[mDown],
             s[mDown] };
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
    return { lanes (a.mi, b.mi),
             lanes (a.m, b.m),
             lanes (a.h0, b.h0),
             lanes (a.last, b.last),
             lanes (a.mUp, b.mUp),
             lanes (a.mDown, b.mDown),
             lanes (a.bias, b.bias),
             lanes (a.invK, b.invK),
             lanes (a.c, b.c),
             lanes (a.c1, b.c1),
             lanes (a.alpha, b.alpha),
             lanes (a.alphaT, b.alphaT),
             lanes (a.invAlphaT, b.invAlphaT),
             lanes (a.tailT, b.tailT),
             lanes (a.up2, b.up2),
             lanes (a.up3, b.up3),
             lanes (a.up4, b.up4),
             lanes (a.up5, b.up5),
             lanes (a.down2, b.down2),
             lanes (a.down3, b.down3),
             lanes (a.down4, b.down4) };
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
