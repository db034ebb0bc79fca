#pragma once

#include "Halfband.h"
#include "Lanes.h"

#include <algorithm>
#include <cstdint>

/*  The oversampling around the tape, for both channels at once (one lane each): two half-band
    stages up from the base rate to 4x and the same two down again (80 samples of delay in all),
    and around the tape step a chain of 2x stages from 4x up to the tape's own rate and down again:
    one (4x to 8x, 3 base-rate samples of delay) in Live below 70 kHz, more in High.

    The stages are inline so that the engine's sample loop has them written out, without a call per
    sample; each lane's sums run in the same order as a scalar filter would. The rings keep their
    lengths and indexes (masked); the 16-bit indexes wrap at a multiple of every ring length.
    Nothing allocates; clear() may run on the audio thread.
*/

// The tap loops written out: no loop counting between the taps' sums.
#if defined(__GNUC__)
#define TAPE_UNROLL_TAPS _Pragma ("GCC unroll 64")
#else
#define TAPE_UNROLL_TAPS
#endif

namespace tape
{

/*  A ring of Size entries (a power of two) kept in Copies consecutive copies, so that a filter
    reads its whole window from one base pointer without masking every tap: entry k of the ring is
    at k & (Size - 1) in every copy, and at(k) points into the second copy, so offsets from
    -Size to (Copies - 2) * Size - 1 around it stay inside the storage. */
template <int Size, int Copies> struct MirrorRing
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

    MirrorRing<128, 2> x;         // input at 1x
    MirrorRing<64, 3> bx;         // 2x
    MirrorRing<128, 3> bw;        // 4x, written at 2j + phase
    MirrorRing<256, 2> w;         // 2x on the way down
    std::uint16_t i = 0, j = 0;   // the way down
    std::uint16_t ui = 0, uj = 0; // the way up: the same count, so that up may run ahead of down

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
    template <int N> TAPE_INLINE void upN (const Lanes* v, Lanes* u, const HalfbandSet& f) noexcept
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
        TAPE_UNROLL_TAPS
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
        TAPE_UNROLL_TAPS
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
    template <int N> TAPE_INLINE void downN (const Lanes* q, Lanes* y, const HalfbandSet& f) noexcept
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
        TAPE_UNROLL_TAPS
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
        TAPE_UNROLL_TAPS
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

/** One 2x stage through HB3 around the tape step: 4x to 8x and back, or any rate to its double. */
struct Oversampler8
{
    static constexpr int quarterDelay = 12; // 3 base-rate samples, in 4x samples

    MirrorRing<32, 2> x8; // 4x input
    MirrorRing<64, 2> w8; // 8x output of the tape
    std::uint16_t s = 0;  // the way down
    std::uint16_t su = 0; // the way up: the same count, so that up may run ahead of down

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
        TAPE_UNROLL_TAPS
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
        TAPE_UNROLL_TAPS
        for (int t = 0; t < HalfbandSet::hb3Len; ++t)
            y += f.hb3Pair[t] * (c[-2 * t - 1] + c[2 * t + 1]);
        s = (std::uint16_t) (ss + 1);
        return y;
    }
};

/** The 2x stages from 4x up to the tape's rate, 4 * 2^stages x, and down again, with the tape's
    output held so that the whole chain, tape included, delays by whole quarter-samples. Stage k
    runs between 4 * 2^k x and 4 * 2^(k+1) x; each is HB3, 12 samples of its lower rate late. */
struct TapeRateChain
{
    static constexpr int maxStages = 6; // up to 256x: 1.4 MHz down to a base rate of 5.5 kHz
    static constexpr int maxOver = 4 << maxStages;
    static constexpr int holdSize = 32; // more than the longest hold

    Oversampler8 stage[maxStages];
    Lanes held[holdSize]; // the tape's last outputs
    int stages = 0;       // 0: the tape runs at 4x and the chain passes straight through
    int hold = 0;         // tape outputs held back (at the tape's rate)
    int hw = 0;           // write position in held

    /** Steps of the tape per 4x sample. */
    int perQuarter() const noexcept { return 1 << stages; }

    /** Tape outputs held for a chain of n stages, at the tape's rate: with the tape's own sample of
        delay and the stages' delays the chain comes to whole quarter-samples (1 for n = 1). */
    static constexpr int holdFor (int n) noexcept
    {
        const int per = 1 << n;
        return (per - (stageDelay (n) + 1) % per) % per;
    }

    /** Quarter-samples the stages and the hold add to the tape's own one quarter-sample:
        0, 12, 18, 21, 22, 23, 23 for 0..6 stages. */
    static constexpr int quarterDelayFor (int n) noexcept { return (stageDelay (n) + 1 + holdFor (n)) / (1 << n) - 1; }

    /** Sets the number of stages and empties everything. */
    void setStages (int n) noexcept
    {
        stages = n;
        hold = holdFor (n);
        clear();
    }

    /** Empties every stage and the held outputs. */
    void clear() noexcept
    {
        for (auto& st : stage)
            st.clear();
        for (auto& h : held)
            h = broadcast (0.0);
        hw = 0;
    }

    /** One 4x sample v in, perQuarter() samples for the tape out in e. */
    TAPE_INLINE void up (Lanes v, Lanes* e, const HalfbandSet& f) noexcept
    {
        if (stages == 0)
        {
            e[0] = v;
            return;
        }
        // Each stage reads the one below from the other of two buffers, the last writing e.
        Lanes a[maxOver / 2], b[maxOver / 2];
        Lanes* from = stages == 1 ? e : a;
        stage[0].up (v, from[0], from[1], f);
        for (int k = 1; k < stages; ++k)
        {
            Lanes* const to = k == stages - 1 ? e : (from == a ? b : a);
            for (int i = 0; i < (1 << k); ++i)
                stage[k].up (from[i], to[2 * i], to[2 * i + 1], f);
            from = to;
        }
    }

    /** The tape's newest output y in, the one held back hold outputs ago out. */
    TAPE_INLINE Lanes holdBack (Lanes y) noexcept
    {
        held[hw] = y;
        const Lanes out = held[(hw - hold) & (holdSize - 1)];
        hw = (hw + 1) & (holdSize - 1);
        return out;
    }

    /** The tape's newest output, the one holdBack took last. */
    TAPE_INLINE Lanes newest() const noexcept { return held[(hw - 1) & (holdSize - 1)]; }

    /** perQuarter() samples from the tape in r (used as scratch), one 4x sample out. */
    TAPE_INLINE Lanes down (Lanes* r, const HalfbandSet& f) noexcept
    {
        for (int k = stages - 1; k > 0; --k)
            for (int i = 0; i < (1 << k); ++i)
                r[i] = stage[k].down (r[2 * i], r[2 * i + 1], f);
        return stages == 0 ? r[0] : stage[0].down (r[0], r[1], f);
    }

private:
    /** The stages' delay at the tape's rate: stage k's 12 samples are 12 * 2^(n - k) there. */
    static constexpr int stageDelay (int n) noexcept
    {
        int d = 0;
        for (int k = 0; k < n; ++k)
            d += Oversampler8::quarterDelay << (n - k);
        return d;
    }
};

} // namespace tape
