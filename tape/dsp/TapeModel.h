#pragma once

#include "TapeSettings.h"

#include <cmath>

/*  The magnetisation of the tape: Jiles-Atherton hysteresis on an anhysteretic curve that blends
    Langevin's function with tanh, integrated along the field (one exponential step per move), with
    the bias written as a real field that swings the tape down and up once in every sample.

    A tape state is 14 doubles (see TapeState); input and output are handed over in it. The curve
    tables and the small-signal gains are built once per process (thread-safe) and only read after
    that. The step, the curve and the electronics are inline and allocation-free for the sample loop.
*/

namespace tape
{

/** Layout of the tape's state, at the head of each channel's numbers. */
namespace TapeState
{
enum : int
{
    mirr = 0,   // irreversible magnetisation
    m = 1,      // magnetisation
    h = 2,      // field where the last move ended
    invK = 3,   // 1 / k
    last = 4,   // the last input sample
    mUp = 5,    // M at the end of the last sample's up-swing
    mDown = 6,  // M at the end of the last sample's down-swing
    bias = 7,   // bias amplitude A
    k = 8,
    c = 9,
    alpha = 10,
    tail = 11,  // (1 - q) / 3, the curve's tail beyond the table
    in = 12,    // the sample going in
    out = 13,   // the sample coming out
    size = 14
};
}

constexpr int TN = 4096;          // table intervals
constexpr int TSC = 256;          // table entries per field unit (the table covers 0..16)
constexpr double tailField = 15.99; // from here on the closed-form tail is used
constexpr int settleSwings = 48;  // bias swings clearTape runs to reach the steady cycle

/** The anhysteretic curves and aligned small-signal gains of the four machines. */
struct TapeCurves
{
    double tables[kNumMachines][TN + 2];
    double g0[kNumMachines];
};

/** TABLES and G0, built on first use. */
const TapeCurves& tapeCurves();

/** The anhysteretic curve of machine q at field x, evaluated directly (how the tables are filled). */
double curveExact (double x, double q) noexcept;

/** The tabled curve at field v: linear interpolation, 1 - tail/|v| from 15.99 on, odd. */
inline double curve (double v, const double* table, double tail) noexcept
{
    const double a = std::abs (v);
    double r;
    if (! (a < tailField)) // a NaN takes this branch too, so it can never index the table
        r = 1.0 - tail / a;
    else
    {
        const double t = a * TSC;
        const int i = (int) t;
        r = table[i] + (table[i + 1] - table[i]) * (t - i);
    }
    return v < 0.0 ? -r : r;
}

/** Record electronics of the valve deck and cassette: one half-wave passes a little more. */
inline double electronics (double h, double ev) noexcept
{
    return h - ev * h * h / (1.0 + std::abs (h));
}

/** The tape's rate as a multiple of the sample rate: 8 below 70 kHz, else 4. */
inline int tapeOver (double fs) noexcept { return fs < 70000.0 ? 8 : 4; }

/** The tape's constants for a machine (k, 1/k, c, alpha, tail). */
void setTape (double* s, const Machine& machine) noexcept;

/** Clears the magnetisation; with a table and a bias above 0 settles the bias swing (48 steps). */
void clearTape (double* s, const double* table) noexcept;

namespace detail
{
/** One move of the field from h0 to h1 (exponential step along the field). */
inline void tapeMove (double h1, double& h0, double& mi, double& m, const double* s, const double* table) noexcept
{
    using namespace TapeState;
    const double dH = h1 - h0;
    if (dH == 0.0)
        return;
    const bool down = dH < 0.0;
    const double h = std::abs (dH);
    const double ik = s[invK], al = s[alpha], tl = s[tail];
    const double off = al * m; // mean field from where the move starts
    const double g1 = curve (h1 + off, table, tl);
    const double d1 = down ? mi - g1 : g1 - mi;
    if (d1 > 0.0)
    {
        const double g0 = curve (h0 + off, table, tl);
        const double d0 = down ? mi - g0 : g0 - mi;
        if (d0 < 0.0)
        {
            // held until the curve crosses Mirr, then follows from Man - Mirr = 0
            const double u = h * d1 / (d1 - d0) * ik;
            if (u < 1e-5)
                mi += (g1 - mi) * u * 0.5;
            else
            {
                const double sl = (g1 - mi) / u;
                mi = g1 - sl + sl * std::exp (-u);
            }
        }
        else
        {
            // following all the way; 1 / (k - alpha (Man - Mirr)) to first order in alpha
            const double u = h * ik * (1.0 + al * d0 * ik);
            if (u < 1e-5)
                mi += (g0 - mi) * u + (g1 - g0) * u * 0.5;
            else
            {
                const double sl = (g1 - g0) / u;
                mi = g1 - sl + (mi - g0 + sl) * std::exp (-u);
            }
        }
    }
    h0 = h1;
    m = mi + s[c] * (g1 - mi);
}
} // namespace detail

/** One sample on to the tape: s[in] goes in, s[out] (the previous sample's magnetisation) comes out. */
inline void tapeStep (double* s, const double* table) noexcept
{
    using namespace TapeState;
    double x = s[in];
    if (! (std::abs (x) < 1e9))
        x = 0.0;
    const double a = s[bias];
    double mi = s[mirr], m = s[TapeState::m], h0 = s[h];
    detail::tapeMove ((s[last] + x) * 0.5 - a, h0, mi, m, s, table); // down, half a sample before
    const double md = m;
    detail::tapeMove (x + a, h0, mi, m, s, table);                    // up, at this sample
    s[out] = 0.5 * s[mUp] + 0.25 * (s[mDown] + md);
    s[mirr] = mi;
    s[TapeState::m] = m;
    s[h] = h0;
    s[last] = x;
    s[mUp] = m;
    s[mDown] = md;
}

} // namespace tape
