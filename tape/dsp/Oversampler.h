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
        for (auto& e : v)
            e = broadcast (0.0);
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

    MirrorRing<128, 2> x;  // input at 1x
    MirrorRing<64, 3> bx;  // 2x
    MirrorRing<128, 3> bw; // 4x, written at 2j + phase
    MirrorRing<256, 2> w;  // 2x on the way down
    std::uint16_t i, j;    // the way down
    std::uint16_t ui, uj;  // the way up: the same count, so that up may run ahead of down

    /** Empties the rings and sets the indexes to 0. */
    void clear() noexcept
    {
        x.clear();
        bx.clear();
        bw.clear();
        w.clear();
        i = j = ui = uj = 0;
    }

    /** N consecutive base-rate samples v[0..N) in, their 4x samples u[4k + phase] out; the up
        indexes move on. With N = 2 the two samples' sums run side by side, so their chains
        overlap; each sample's arithmetic is the same whatever N. */
    template <int N>
    TAPE_INLINE void upN (const Lanes* v, Lanes* u, const HalfbandSet& f) noexcept
    {
        const int ii = ui, jj = uj;
        for (int k = 0; k < N; ++k)
            x.put (ii + k, v[k]);
        const Lanes* xk[N];
        Lanes a[N];
        for (int k = 0; k < N; ++k)
        {
            xk[k] = x.at (ii + k);
            a[k] = broadcast (0.0);
        }
        for (int t = 0; t < HalfbandSet::hbLen; ++t)
        {
            const Lanes c = f.hbPair[t];
            for (int k = 0; k < N; ++k)
                a[k] += c * (xk[k][-36 - t] + xk[k][-35 + t]);
        }
        const Lanes two = broadcast (2.0);
        for (int k = 0; k < N; ++k)
        {
            bx.put (jj + 2 * k, xk[k][-36]);
            bx.put (jj + 2 * k + 1, two * a[k]);
        }
        const Lanes* bk[N];
        Lanes a1[N], a3[N];
        for (int k = 0; k < N; ++k)
        {
            bk[k] = bx.at (jj + 2 * k);
            a1[k] = a3[k] = broadcast (0.0);
        }
        for (int t = 0; t < HalfbandSet::hb2Len; ++t)
        {
            const Lanes c = f.hb2Pair[t];
            for (int k = 0; k < N; ++k)
            {
                a1[k] += c * (bk[k][-8 - t] + bk[k][-7 + t]);
                a3[k] += c * (bk[k][-7 - t] + bk[k][-6 + t]);
            }
        }
        for (int k = 0; k < N; ++k)
        {
            u[4 * k] = bk[k][-8];
            u[4 * k + 1] = two * a1[k];
            u[4 * k + 2] = bk[k][-7];
            u[4 * k + 3] = two * a3[k];
        }
        ui = (std::uint16_t) (ii + N);
        uj = (std::uint16_t) (jj + 2 * N);
    }

    /** One base-rate sample v in, the four 4x samples u[0..3] out. */
    TAPE_INLINE void up (Lanes v, Lanes* u, const HalfbandSet& f) noexcept { upN<1> (&v, u, f); }

    /** N consecutive base-rate samples out of their 4x samples q[4k + phase]; the indexes move
        on. With N = 2 the two samples' sums run side by side. */
    template <int N>
    TAPE_INLINE void downN (const Lanes* q, Lanes* y, const HalfbandSet& f) noexcept
    {
        const int ii = i, jj = j;
        for (int k = 0; k < 4 * N; ++k)
            bw.put (2 * jj + k, q[k]);
        const Lanes half = broadcast (0.5);
        const Lanes* b[2 * N];
        Lanes a[2 * N];
        for (int k = 0; k < 2 * N; ++k)
        {
            b[k] = bw.at (2 * (jj + k - 8));
            a[k] = half * b[k][0];
        }
        for (int t = 0; t < HalfbandSet::hb2Len; ++t)
        {
            const Lanes c = f.hb2Pair[t];
            for (int k = 0; k < 2 * N; ++k)
                a[k] += c * (b[k][-2 * t - 1] + b[k][2 * t + 1]);
        }
        for (int k = 0; k < 2 * N; ++k)
            w.put (2 * ii + k, a[k]);
        const Lanes* ck[N];
        for (int k = 0; k < N; ++k)
        {
            ck[k] = w.at (2 * (ii + k)) - 72; // the centre, 2 (i - 36)
            y[k] = half * ck[k][0];
        }
        for (int t = 0; t < HalfbandSet::hbLen; ++t)
        {
            const Lanes c = f.hbPair[t];
            for (int k = 0; k < N; ++k)
                y[k] += c * (ck[k][-2 * t - 1] + ck[k][2 * t + 1]);
        }
        i = (std::uint16_t) (ii + N);
        j = (std::uint16_t) (jj + 2 * N);
    }

    /** The four 4x samples q[0..3] of one base-rate sample in, that sample out. */
    TAPE_INLINE Lanes down (const Lanes* q, const HalfbandSet& f) noexcept
    {
        Lanes y;
        downN<1> (q, &y, f);
        return y;
    }
};

/** 4x to 8x and back through HB3, around the tape step. */
struct Oversampler8
{
    static constexpr int quarterDelay = 12; // 3 base-rate samples, in 4x samples

    MirrorRing<32, 2> x8; // 4x input
    MirrorRing<64, 2> w8; // 8x output of the tape
    std::uint16_t s;      // the way down
    std::uint16_t su;     // the way up: the same count, so that up may run ahead of down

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
            a += f.hb3Pair[t] * (xs[-6 - t] + xs[-5 + t]);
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
            y += f.hb3Pair[t] * (c[-2 * t - 1] + c[2 * t + 1]);
        s = (std::uint16_t) (ss + 1);
        return y;
    }
};

} // namespace tape
