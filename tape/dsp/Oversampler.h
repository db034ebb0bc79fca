#pragma once

#include "Halfband.h"

#include <cstdint>

/*  The oversampling around the tape, one instance per channel: two half-band stages up from the
    base rate to 4x and the same two down again (80 samples of delay in all), and the 2x stage
    between 4x and 8x around the tape step (3 base-rate samples of delay).

    The stages are inline so that the engine's sample loop has them written out, without a call per
    sample. Rings are indexed with masks; the 16-bit indexes wrap at a multiple of every ring length.
    Nothing allocates; clear() may run on the audio thread.
*/

namespace tape
{

#if defined(__GNUC__)
 #define TAPE_INLINE inline __attribute__ ((always_inline))
#else
 #define TAPE_INLINE inline
#endif

/** 1x to 4x and back through HB and HB2. */
struct Oversampler4
{
    static constexpr int delay = 80; // base-rate samples: HB 71 + 1 + HB2 8

    double x[128];  // input at 1x
    double bx[64];  // 2x
    double bw[128]; // 4x, written by the caller at 2j + phase
    double w[256];  // 2x on the way down
    std::uint16_t i, j;

    /** Empties the rings and sets both indexes to 0. */
    void clear() noexcept
    {
        for (auto& v : x) v = 0.0;
        for (auto& v : bx) v = 0.0;
        for (auto& v : bw) v = 0.0;
        for (auto& v : w) v = 0.0;
        i = j = 0;
    }

    /** One base-rate sample v in, the four 4x samples u[0..3] out. */
    TAPE_INLINE void up (double v, double* u, const HalfbandSet& f) noexcept
    {
        const int ii = i, jj = j;
        x[ii & 127] = v;
        double a = 0.0;
        for (int t = 0; t < HalfbandSet::hbLen; ++t)
            a += f.hb[t] * (x[(ii - 36 - t) & 127] + x[(ii - 35 + t) & 127]);
        bx[jj & 63] = x[(ii - 36) & 127];
        bx[(jj + 1) & 63] = 2.0 * a;
        double a1 = 0.0, a3 = 0.0;
        for (int t = 0; t < HalfbandSet::hb2Len; ++t)
        {
            a1 += f.hb2[t] * (bx[(jj - 8 - t) & 63] + bx[(jj - 7 + t) & 63]);
            a3 += f.hb2[t] * (bx[(jj - 7 - t) & 63] + bx[(jj - 6 + t) & 63]);
        }
        u[0] = bx[(jj - 8) & 63];
        u[1] = 2.0 * a1;
        u[2] = bx[(jj - 7) & 63];
        u[3] = 2.0 * a3;
    }

    /** Where the 4x sample of phase ph (0..3) of the current base-rate sample goes. */
    TAPE_INLINE double& slot (int ph) noexcept { return bw[(2 * j + ph) & 127]; }

    /** After the four phases are in place: one base-rate sample out; the indexes move on. */
    TAPE_INLINE double down (const HalfbandSet& f) noexcept
    {
        const int ii = i, jj = j;
        for (int hh = 0; hh < 2; ++hh)
        {
            const int c2 = 2 * (jj + hh - 8);
            double a = 0.5 * bw[c2 & 127];
            for (int t = 0; t < HalfbandSet::hb2Len; ++t)
                a += f.hb2[t] * (bw[(c2 - 2 * t - 1) & 127] + bw[(c2 + 2 * t + 1) & 127]);
            w[(2 * ii + hh) & 255] = a;
        }
        const int cc = 2 * (ii - 36);
        double y = 0.5 * w[cc & 255];
        for (int t = 0; t < HalfbandSet::hbLen; ++t)
            y += f.hb[t] * (w[(cc - 2 * t - 1) & 255] + w[(cc + 2 * t + 1) & 255]);
        i = (std::uint16_t) (ii + 1);
        j = (std::uint16_t) (jj + 2);
        return y;
    }
};

/** 4x to 8x and back through HB3, around the tape step. */
struct Oversampler8
{
    static constexpr int quarterDelay = 12; // 3 base-rate samples, in 4x samples

    double x8[32]; // 4x input
    double w8[64]; // 8x output of the tape
    std::uint16_t s;

    /** Empties both rings and sets the index to 0. */
    void clear() noexcept
    {
        for (auto& v : x8) v = 0.0;
        for (auto& v : w8) v = 0.0;
        s = 0;
    }

    /** One 4x sample v in; the two 8x samples for the tape come out in e0, e1. */
    TAPE_INLINE void up (double v, double& e0, double& e1, const HalfbandSet& f) noexcept
    {
        const int ss = s;
        x8[ss & 31] = v;
        double a = 0.0;
        for (int t = 0; t < HalfbandSet::hb3Len; ++t)
            a += f.hb3[t] * (x8[(ss - 6 - t) & 31] + x8[(ss - 5 + t) & 31]);
        e0 = x8[(ss - 6) & 31];
        e1 = 2.0 * a;
    }

    /** The tape's two 8x outputs r0, r1 in; one 4x sample out; the index moves on. */
    TAPE_INLINE double down (double r0, double r1, const HalfbandSet& f) noexcept
    {
        const int ss = s;
        w8[(2 * ss) & 63] = r0;
        w8[(2 * ss + 1) & 63] = r1;
        const int c = 2 * (ss - 6);
        double y = 0.5 * w8[c & 63];
        for (int t = 0; t < HalfbandSet::hb3Len; ++t)
            y += f.hb3[t] * (w8[(c - 2 * t - 1) & 63] + w8[(c + 2 * t + 1) & 63]);
        s = (std::uint16_t) (ss + 1);
        return y;
    }
};

} // namespace tape
