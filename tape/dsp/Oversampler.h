#pragma once

#include "Halfband.h"
#include "Lanes.h"

#include <cstdint>

/*  The oversampling around the tape, for both channels at once (one lane each): two half-band
    stages up from the base rate to 4x and the same two down again (80 samples of delay in all),
    and the 2x stage between 4x and 8x around the tape step (3 base-rate samples of delay).

    The stages are inline so that the engine's sample loop has them written out, without a call per
    sample; each lane's sums run in the same order as a scalar filter would. The rings keep their
    lengths and indexes (masked); the 16-bit indexes wrap at a multiple of every ring length.
    Nothing allocates; clear() may run on the audio thread.
*/

namespace tape
{

/*  A ring of Size entries (a power of two) kept in Copies consecutive copies, so that a filter
    reads its whole window from one base pointer without masking every tap: entry k of the ring is
    at k & (Size - 1) in every copy, and at(k) points into the second copy, so offsets from
    -Size to (Copies - 2) * Size - 1 around it stay inside the storage. */
template <int Size, int Copies>
struct MirrorRing
{
    Lanes v[Size * Copies];

    void clear() noexcept
    {
        for (auto& e : v) e = broadcast (0.0);
    }

    TAPE_INLINE void put (int k, Lanes x) noexcept
    {
        const int p = k & (Size - 1);
        for (int c = 0; c < Copies; ++c)
            v[p + c * Size] = x;
    }

    TAPE_INLINE const Lanes* at (int k) const noexcept { return v + (k & (Size - 1)) + Size; }
};

/** 1x to 4x and back through HB and HB2. */
struct Oversampler4
{
    static constexpr int delay = 80; // base-rate samples: HB 71 + 1 + HB2 8

    MirrorRing<128, 2> x;   // input at 1x
    MirrorRing<64, 3> bx;   // 2x
    MirrorRing<128, 3> bw;  // 4x, written at 2j + phase
    MirrorRing<256, 2> w;   // 2x on the way down
    std::uint16_t i, j;     // the way down
    std::uint16_t ui, uj;   // the way up: the same count, so that up may run ahead of down

    /** Empties the rings and sets the indexes to 0. */
    void clear() noexcept
    {
        x.clear();
        bx.clear();
        bw.clear();
        w.clear();
        i = j = ui = uj = 0;
    }

    /** One base-rate sample v in, the four 4x samples u[0..3] out; the up indexes move on. */
    TAPE_INLINE void up (Lanes v, Lanes* u, const HalfbandSet& f) noexcept
    {
        const int ii = ui, jj = uj;
        x.put (ii, v);
        const Lanes* xi = x.at (ii);
        Lanes a = broadcast (0.0);
        for (int t = 0; t < HalfbandSet::hbLen; ++t)
            a += broadcast (f.hb[t]) * (xi[-36 - t] + xi[-35 + t]);
        const Lanes two = broadcast (2.0);
        bx.put (jj, xi[-36]);
        bx.put (jj + 1, two * a);
        const Lanes* bj = bx.at (jj);
        Lanes a1 = broadcast (0.0), a3 = broadcast (0.0);
        for (int t = 0; t < HalfbandSet::hb2Len; ++t)
        {
            const Lanes c = broadcast (f.hb2[t]);
            a1 += c * (bj[-8 - t] + bj[-7 + t]);
            a3 += c * (bj[-7 - t] + bj[-6 + t]);
        }
        u[0] = bj[-8];
        u[1] = two * a1;
        u[2] = bj[-7];
        u[3] = two * a3;
        ui = (std::uint16_t) (ii + 1);
        uj = (std::uint16_t) (jj + 2);
    }

    /** Two base-rate samples v0, v1 in, their 4x samples u0[0..3], u1[0..3] out: the same as two
        up() calls, with the two samples' sums side by side so that their chains overlap. */
    TAPE_INLINE void up2 (Lanes v0, Lanes v1, Lanes* u0, Lanes* u1, const HalfbandSet& f) noexcept
    {
        const int ii = ui, jj = uj;
        x.put (ii, v0);
        x.put (ii + 1, v1);
        const Lanes* x0 = x.at (ii);
        const Lanes* x1 = x.at (ii + 1);
        Lanes a0 = broadcast (0.0), b0 = broadcast (0.0);
        for (int t = 0; t < HalfbandSet::hbLen; ++t)
        {
            const Lanes c = broadcast (f.hb[t]);
            a0 += c * (x0[-36 - t] + x0[-35 + t]);
            b0 += c * (x1[-36 - t] + x1[-35 + t]);
        }
        const Lanes two = broadcast (2.0);
        bx.put (jj, x0[-36]);
        bx.put (jj + 1, two * a0);
        bx.put (jj + 2, x1[-36]);
        bx.put (jj + 3, two * b0);
        const Lanes* bj = bx.at (jj);
        const Lanes* bk = bx.at (jj + 2);
        Lanes a1 = broadcast (0.0), a3 = broadcast (0.0), b1 = broadcast (0.0), b3 = broadcast (0.0);
        for (int t = 0; t < HalfbandSet::hb2Len; ++t)
        {
            const Lanes c = broadcast (f.hb2[t]);
            a1 += c * (bj[-8 - t] + bj[-7 + t]);
            a3 += c * (bj[-7 - t] + bj[-6 + t]);
            b1 += c * (bk[-8 - t] + bk[-7 + t]);
            b3 += c * (bk[-7 - t] + bk[-6 + t]);
        }
        u0[0] = bj[-8];
        u0[1] = two * a1;
        u0[2] = bj[-7];
        u0[3] = two * a3;
        u1[0] = bk[-8];
        u1[1] = two * b1;
        u1[2] = bk[-7];
        u1[3] = two * b3;
        ui = (std::uint16_t) (ii + 2);
        uj = (std::uint16_t) (jj + 4);
    }

    /** Puts the 4x sample of phase ph (0..3) of the current base-rate sample in place. */
    TAPE_INLINE void put (int ph, Lanes v) noexcept { bw.put (2 * j + ph, v); }

    /** After the four phases are in place: one base-rate sample out; the indexes move on. */
    TAPE_INLINE Lanes down (const HalfbandSet& f) noexcept
    {
        const int ii = i, jj = j;
        const Lanes half = broadcast (0.5);
        for (int hh = 0; hh < 2; ++hh)
        {
            const Lanes* b = bw.at (2 * (jj + hh - 8));
            Lanes a = half * b[0];
            for (int t = 0; t < HalfbandSet::hb2Len; ++t)
                a += broadcast (f.hb2[t]) * (b[-2 * t - 1] + b[2 * t + 1]);
            w.put (2 * ii + hh, a);
        }
        const Lanes* c = w.at (2 * ii) - 72; // the centre, 2 (i - 36)
        Lanes y = half * c[0];
        for (int t = 0; t < HalfbandSet::hbLen; ++t)
            y += broadcast (f.hb[t]) * (c[-2 * t - 1] + c[2 * t + 1]);
        i = (std::uint16_t) (ii + 1);
        j = (std::uint16_t) (jj + 2);
        return y;
    }

    /** Two base-rate samples out, the same as put() and down() twice: q holds both samples' eight
        4x samples in order; the sums of the two samples run side by side. */
    TAPE_INLINE void down2 (const Lanes* q, Lanes& y0, Lanes& y1, const HalfbandSet& f) noexcept
    {
        const int ii = i, jj = j;
        for (int k = 0; k < 8; ++k)
            bw.put (2 * jj + k, q[k]);
        const Lanes half = broadcast (0.5);
        const Lanes* b[4] = { bw.at (2 * (jj - 8)), bw.at (2 * (jj - 7)), bw.at (2 * (jj - 6)), bw.at (2 * (jj - 5)) };
        Lanes a[4];
        for (int k = 0; k < 4; ++k)
            a[k] = half * b[k][0];
        for (int t = 0; t < HalfbandSet::hb2Len; ++t)
        {
            const Lanes c = broadcast (f.hb2[t]);
            for (int k = 0; k < 4; ++k)
                a[k] += c * (b[k][-2 * t - 1] + b[k][2 * t + 1]);
        }
        for (int k = 0; k < 4; ++k)
            w.put (2 * ii + k, a[k]);
        const Lanes* c0 = w.at (2 * ii) - 72;
        const Lanes* c1 = w.at (2 * ii + 2) - 72;
        Lanes r0 = half * c0[0], r1 = half * c1[0];
        for (int t = 0; t < HalfbandSet::hbLen; ++t)
        {
            const Lanes c = broadcast (f.hb[t]);
            r0 += c * (c0[-2 * t - 1] + c0[2 * t + 1]);
            r1 += c * (c1[-2 * t - 1] + c1[2 * t + 1]);
        }
        y0 = r0;
        y1 = r1;
        i = (std::uint16_t) (ii + 2);
        j = (std::uint16_t) (jj + 4);
    }
};

/** 4x to 8x and back through HB3, around the tape step. */
struct Oversampler8
{
    static constexpr int quarterDelay = 12; // 3 base-rate samples, in 4x samples

    MirrorRing<32, 2> x8; // 4x input
    MirrorRing<64, 2> w8; // 8x output of the tape
    std::uint16_t s;  // the way down
    std::uint16_t su; // the way up: the same count, so that up may run ahead of down

    /** Empties both rings and sets the indexes to 0. */
    void clear() noexcept
    {
        x8.clear();
        w8.clear();
        s = su = 0;
    }

    /** One 4x sample v in; the two 8x samples for the tape come out in e0, e1; the up index moves on. */
    TAPE_INLINE void up (Lanes v, Lanes& e0, Lanes& e1, const HalfbandSet& f) noexcept
    {
        const int ss = su;
        x8.put (ss, v);
        const Lanes* xs = x8.at (ss);
        Lanes a = broadcast (0.0);
        for (int t = 0; t < HalfbandSet::hb3Len; ++t)
            a += broadcast (f.hb3[t]) * (xs[-6 - t] + xs[-5 + t]);
        e0 = xs[-6];
        e1 = broadcast (2.0) * a;
        su = (std::uint16_t) (ss + 1);
    }

    /** The tape's two 8x outputs r0, r1 in; one 4x sample out; the index moves on. */
    TAPE_INLINE Lanes down (Lanes r0, Lanes r1, const HalfbandSet& f) noexcept
    {
        const int ss = s;
        w8.put (2 * ss, r0);
        w8.put (2 * ss + 1, r1);
        const Lanes* c = w8.at (2 * ss) - 12; // the centre, 2 (s - 6)
        Lanes y = broadcast (0.5) * c[0];
        for (int t = 0; t < HalfbandSet::hb3Len; ++t)
            y += broadcast (f.hb3[t]) * (c[-2 * t - 1] + c[2 * t + 1]);
        s = (std::uint16_t) (ss + 1);
        return y;
    }
};

} // namespace tape
