#pragma once

#include "Lanes.h"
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
        r = table[2 * i] + table[2 * i + 1] * (t - i); // T[i] + (T[i+1] - T[i]) (t - i)
    }
    return v < 0.0 ? -r : r;
}

/** Record electronics of the valve deck and cassette: one half-wave passes a little more
    (a double, or both channels as Lanes). */
template <typename Sample>
inline Sample electronics (Sample h, double ev) noexcept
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

namespace detail
{
    /** One move of the field to h1 on N tapes at once (exponential step along the field). The tapes
        go through it stage by stage, so that their dependency chains overlap; each one's arithmetic
        is exactly that of a single tape. */
    template <int N>
    TAPE_INLINE void tapeMoves (const double* h1, double* h0, double* mi, double* m, double* const* s, const double* table) noexcept
    {
        using namespace TapeState;
        double h[N], g0[N], g1[N], d0[N], d1[N], u[N], e[N];
        bool down[N], moves[N], held[N];
        for (int c = 0; c < N; ++c)
        {
            const double dH = h1[c] - h0[c];
            down[c] = dH < 0.0;
            h[c] = std::abs (dH);
            const double off = s[c][alpha] * m[c]; // mean field from where the move starts
            g1[c] = curve (h1[c] + off, table, s[c][tail]);
            g0[c] = curve (h0[c] + off, table, s[c][tail]);
        }
        for (int c = 0; c < N; ++c)
        {
            d1[c] = down[c] ? mi[c] - g1[c] : g1[c] - mi[c];
            d0[c] = down[c] ? mi[c] - g0[c] : g0[c] - mi[c];
            // only while the curve at the end lies ahead of Mirr in the direction of the move
            moves[c] = h[c] != 0.0 && d1[c] > 0.0;
            held[c] = d0[c] < 0.0;
            const double ik = s[c][invK];
            u[c] = held[c] ? h[c] * d1[c] / (d1[c] - d0[c]) * ik           // held until the curve crosses Mirr
                           : h[c] * ik * (1.0 + s[c][alpha] * d0[c] * ik); // following all the way, first order in alpha
        }
        for (int c = 0; c < N; ++c)
            e[c] = moves[c] && ! (u[c] < 1e-5) ? std::exp (-u[c]) : 0.0;
        for (int c = 0; c < N; ++c)
        {
            if (moves[c])
            {
                if (held[c])
                {
                    if (u[c] < 1e-5)
                        mi[c] += (g1[c] - mi[c]) * u[c] * 0.5;
                    else
                    {
                        const double sl = (g1[c] - mi[c]) / u[c];
                        mi[c] = g1[c] - sl + sl * e[c];
                    }
                }
                else
                {
                    if (u[c] < 1e-5)
                        mi[c] += (g0[c] - mi[c]) * u[c] + (g1[c] - g0[c]) * u[c] * 0.5;
                    else
                    {
                        const double sl = (g1[c] - g0[c]) / u[c];
                        mi[c] = g1[c] - sl + (mi[c] - g0[c] + sl) * e[c];
                    }
                }
            }
            if (h[c] != 0.0)
            {
                h0[c] = h1[c];
                m[c] = mi[c] + s[c][TapeState::c] * (g1[c] - mi[c]);
            }
        }
    }

    /** One sample on to N tapes, stage by stage. */
    template <int N>
    TAPE_INLINE void tapeSteps (double* const* s, const double* table) noexcept
    {
        using namespace TapeState;
        double x[N], a[N], mi[N], m[N], h0[N], h1[N], md[N];
        for (int c = 0; c < N; ++c)
        {
            x[c] = s[c][in];
            if (! (std::abs (x[c]) < 1e9))
                x[c] = 0.0;
            a[c] = s[c][bias];
            mi[c] = s[c][mirr];
            m[c] = s[c][TapeState::m];
            h0[c] = s[c][h];
            h1[c] = (s[c][last] + x[c]) * 0.5 - a[c]; // down, half a sample before
        }
        tapeMoves<N> (h1, h0, mi, m, s, table);
        for (int c = 0; c < N; ++c)
        {
            md[c] = m[c];
            h1[c] = x[c] + a[c]; // up, at this sample
        }
        tapeMoves<N> (h1, h0, mi, m, s, table);
        for (int c = 0; c < N; ++c)
        {
            s[c][out] = 0.5 * s[c][mUp] + 0.25 * (s[c][mDown] + md[c]);
            s[c][mirr] = mi[c];
            s[c][TapeState::m] = m[c];
            s[c][h] = h0[c];
            s[c][last] = x[c];
            s[c][mUp] = m[c];
            s[c][mDown] = md[c];
        }
    }
} // namespace detail

/** One sample on to the tape: s[in] goes in, s[out] (the previous sample's magnetisation) comes out. */
inline void tapeStep (double* s, const double* table) noexcept
{
    double* const one[1] = { s };
    detail::tapeSteps<1> (one, table);
}

/** The same step on two tapes side by side (the two channels): exactly two tapeStep calls' results. */
TAPE_INLINE void tapeStep2 (double* left, double* right, const double* table) noexcept
{
    double* const both[2] = { left, right };
    detail::tapeSteps<2> (both, table);
}

} // namespace tape
