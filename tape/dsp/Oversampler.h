#pragma once

#include "Halfband.h"
#include "Lanes.h"

#include <cstdint>

/*  The oversampling around the tape, for both channels at once (one lane each): two half-band
    stages up from the base rate to 4x and the same two down again (80 samples of delay in all),
    and the 2x stage between 4x and 8x around the tape step (3 base-rate samples of delay).

    The stages are inline so that the engine's sample loop has them written out, without a call per
    sample; each lane's sums run in the same order as a scalar filter would. Rings are indexed with
    masks; the 16-bit indexes wrap at a multiple of every ring length. Nothing allocates; clear()
    may run on the audio thread.
*/

namespace tape
{

/** 1x to 4x and back through HB and HB2. */
struct Oversampler4
{
    static constexpr int delay = 80; // base-rate samples: HB 71 + 1 + HB2 8

    Lanes x[128];  // input at 1x
    Lanes bx[64];  // 2x
    Lanes bw[128]; // 4x, written by the caller at 2j + phase
    Lanes w[256];  // 2x on the way down
    std::uint16_t i, j;     // the way down
    std::uint16_t ui, uj;   // the way up: the same count, so that up may run ahead of down

    /** Empties the rings and sets the indexes to 0. */
    void clear() noexcept
    {
        const Lanes zero = broadcast (0.0);
        for (auto& v : x) v = zero;
        for (auto& v : bx) v = zero;
        for (auto& v : bw) v = zero;
        for (auto& v : w) v = zero;
        i = j = ui = uj = 0;
    }

    /** One base-rate sample v in, the four 4x samples u[0..3] out; the up indexes move on. */
    TAPE_INLINE void up (Lanes v, Lanes* u, const HalfbandSet& f) noexcept
    {
        const int ii = ui, jj = uj;
        x[ii & 127] = v;
        Lanes a = broadcast (0.0);
        for (int t = 0; t < HalfbandSet::hbLen; ++t)
            a += broadcast (f.hb[t]) * (x[(ii - 36 - t) & 127] + x[(ii - 35 + t) & 127]);
        const Lanes two = broadcast (2.0);
        bx[jj & 63] = x[(ii - 36) & 127];
        bx[(jj + 1) & 63] = two * a;
        Lanes a1 = broadcast (0.0), a3 = broadcast (0.0);
        for (int t = 0; t < HalfbandSet::hb2Len; ++t)
        {
            const Lanes c = broadcast (f.hb2[t]);
            a1 += c * (bx[(jj - 8 - t) & 63] + bx[(jj - 7 + t) & 63]);
            a3 += c * (bx[(jj - 7 - t) & 63] + bx[(jj - 6 + t) & 63]);
        }
        u[0] = bx[(jj - 8) & 63];
        u[1] = two * a1;
        u[2] = bx[(jj - 7) & 63];
        u[3] = two * a3;
        ui = (std::uint16_t) (ii + 1);
        uj = (std::uint16_t) (jj + 2);
    }

    /** Where the 4x sample of phase ph (0..3) of the current base-rate sample goes. */
    TAPE_INLINE Lanes& slot (int ph) noexcept { return bw[(2 * j + ph) & 127]; }

    /** After the four phases are in place: one base-rate sample out; the indexes move on. */
    TAPE_INLINE Lanes down (const HalfbandSet& f) noexcept
    {
        const int ii = i, jj = j;
        const Lanes half = broadcast (0.5);
        for (int hh = 0; hh < 2; ++hh)
        {
            const int c2 = 2 * (jj + hh - 8);
            Lanes a = half * bw[c2 & 127];
            for (int t = 0; t < HalfbandSet::hb2Len; ++t)
                a += broadcast (f.hb2[t]) * (bw[(c2 - 2 * t - 1) & 127] + bw[(c2 + 2 * t + 1) & 127]);
            w[(2 * ii + hh) & 255] = a;
        }
        const int cc = 2 * (ii - 36);
        Lanes y = half * w[cc & 255];
        for (int t = 0; t < HalfbandSet::hbLen; ++t)
            y += broadcast (f.hb[t]) * (w[(cc - 2 * t - 1) & 255] + w[(cc + 2 * t + 1) & 255]);
        i = (std::uint16_t) (ii + 1);
        j = (std::uint16_t) (jj + 2);
        return y;
    }
};

/** 4x to 8x and back through HB3, around the tape step. */
struct Oversampler8
{
    static constexpr int quarterDelay = 12; // 3 base-rate samples, in 4x samples

    Lanes x8[32]; // 4x input
    Lanes w8[64]; // 8x output of the tape
    std::uint16_t s;  // the way down
    std::uint16_t su; // the way up: the same count, so that up may run ahead of down

    /** Empties both rings and sets the indexes to 0. */
    void clear() noexcept
    {
        for (auto& v : x8) v = broadcast (0.0);
        for (auto& v : w8) v = broadcast (0.0);
        s = su = 0;
    }

    /** One 4x sample v in; the two 8x samples for the tape come out in e0, e1; the up index moves on. */
    TAPE_INLINE void up (Lanes v, Lanes& e0, Lanes& e1, const HalfbandSet& f) noexcept
    {
        const int ss = su;
        x8[ss & 31] = v;
        Lanes a = broadcast (0.0);
        for (int t = 0; t < HalfbandSet::hb3Len; ++t)
            a += broadcast (f.hb3[t]) * (x8[(ss - 6 - t) & 31] + x8[(ss - 5 + t) & 31]);
        e0 = x8[(ss - 6) & 31];
        e1 = broadcast (2.0) * a;
        su = (std::uint16_t) (ss + 1);
    }

    /** The tape's two 8x outputs r0, r1 in; one 4x sample out; the index moves on. */
    TAPE_INLINE Lanes down (Lanes r0, Lanes r1, const HalfbandSet& f) noexcept
    {
        const int ss = s;
        w8[(2 * ss) & 63] = r0;
        w8[(2 * ss + 1) & 63] = r1;
        const int c = 2 * (ss - 6);
        Lanes y = broadcast (0.5) * w8[c & 63];
        for (int t = 0; t < HalfbandSet::hb3Len; ++t)
            y += broadcast (f.hb3[t]) * (w8[(c - 2 * t - 1) & 63] + w8[(c + 2 * t + 1) & 63]);
        s = (std::uint16_t) (ss + 1);
        return y;
    }
};

} // namespace tape
