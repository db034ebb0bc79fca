#pragma once

#include "Lanes.h"

#include <cstdint>
#include <cstring>

/*  e^-u for the tape's moves, of the project's own so that every build and the page's engine get
    the same bits. With k = round(-u 32 / ln 2) = 32 n + j: e^-u = 2^n 2^(j/32) e^r, r = -u - k ln2/32
    (Cody and Waite's two-part ln 2, |r| <= ln 2 / 64), e^r - 1 by its Taylor series to r^6
    (truncation below 0.02 ulp), 2^(j/32) from a table with each entry's rounding error beside it.
    About half an ulp down to e^-700 (a bit or two more below, near the smallest normal doubles);
    0 from u = 708 on (and for a NaN), where e^-u leaves the normal doubles.
    Plain IEEE operations only, for a double or both lanes of a Lanes; the table lookup is one load
    a lane.

    Sources: P. T. P. Tang, "Table-driven implementation of the exponential function in IEEE
    floating-point arithmetic", ACM Transactions on Mathematical Software 15 (1989) 144-157 (the
    2^(j/32) table and the reduction); W. J. Cody and W. Waite, Software Manual for the Elementary
    Functions, Prentice-Hall (1980) (the two-part ln 2).
*/

namespace tape
{

namespace detail
{
    /** 2^(j/32) rounded, and (2^(j/32) - that) / that, for j = 0..31 side by side. */
    alignas (16) extern const double expTable[64];

    inline std::uint64_t bitsOf (double v) noexcept
    {
        std::uint64_t b;
        std::memcpy (&b, &v, sizeof b);
        return b;
    }
    inline double fromBits (std::uint64_t b) noexcept
    {
        double v;
        std::memcpy (&v, &b, sizeof v);
        return v;
    }

    /** For t = k + 1.5 * 2^52 (k = 32 n + j): 2^n 2^(j/32) and the entry's rounding error. */
    inline void expScale (double t, double& scale, double& tail) noexcept
    {
        const std::uint64_t k = bitsOf (t); // k in the low bits
        const int j = (int) (k & 31);
        scale = fromBits (bitsOf (expTable[2 * j]) + ((k & ~std::uint64_t (31)) << 47));
        tail = expTable[2 * j + 1];
    }
#if TAPE_LANES_SSE2
    inline void expScale (Lanes t, Lanes& scale, Lanes& tail) noexcept
    {
        const __m128i k = _mm_castpd_si128 (t.v);
        const __m128i j = _mm_and_si128 (k, _mm_set1_epi64x (31));
        const __m128d p0 = _mm_load_pd (expTable + 2 * _mm_cvtsi128_si32 (j));
        const __m128d p1 = _mm_load_pd (expTable + 2 * _mm_cvtsi128_si32 (_mm_unpackhi_epi64 (j, j)));
        const __m128i n = _mm_slli_epi64 (_mm_sub_epi64 (k, j), 47);
        scale = { _mm_castsi128_pd (_mm_add_epi64 (_mm_castpd_si128 (_mm_unpacklo_pd (p0, p1)), n)) };
        tail = { _mm_unpackhi_pd (p0, p1) };
    }
#else
    inline void expScale (Lanes t, Lanes& scale, Lanes& tail) noexcept
    {
        expScale (t.l, scale.l, tail.l);
        expScale (t.r, scale.r, tail.r);
    }
#endif
} // namespace detail

namespace detail
{
    constexpr double expShifter = 6755399441055744.0;           // 1.5 * 2^52: adding it rounds to a whole number
    constexpr double expToK = 32.0 * 1.4426950408889634;        // 32 / ln 2
    constexpr double ln2Hi = 6.93147180369123816490e-01 / 32.0; // ln 2 / 32 to 32 bits: k ln2Hi is exact
    constexpr double ln2Lo = 1.90821492927058770002e-10 / 32.0; // the rest of ln 2 / 32
} // namespace detail

/** e^-u with y = -u 32 / ln 2 to within a rounding or two, which a caller may work out beside u
    (from u's own operands) so that rounding it to k need not wait for u. k = round(y) is then the
    same as from u * -32 / ln 2 but where y lies within 1e-12 of a half (there k may be one off:
    |r| is a hair over ln 2 / 64, as accurate). */
template <typename Sample>
TAPE_INLINE Sample expNegAt (Sample u, Sample y) noexcept
{
    using namespace detail;
    const Sample t = y + expShifter;
    const Sample k = t - expShifter;
    const Sample r = (-u - k * ln2Hi) - k * ln2Lo;
    Sample scale, tail;
    detail::expScale (t, scale, tail);
    const Sample r2 = r * r, r4 = r2 * r2;
    const Sample p = ((tail + r) + r2 * (1.0 / 2.0 + r * (1.0 / 6.0))) + r4 * ((1.0 / 24.0 + r * (1.0 / 120.0)) + r2 * (1.0 / 720.0));
    return where (less (u, 708.0), scale + scale * p, Sample{});
}

template <typename Sample>
TAPE_INLINE Sample expNeg (Sample u) noexcept
{
    return expNegAt (u, u * -detail::expToK);
}

} // namespace tape
