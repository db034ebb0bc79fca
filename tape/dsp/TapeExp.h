#pragma once

#include "Lanes.h"

#include <cstdint>
#include <cstring>

/*  e^-u for the tape's moves, of the project's own so that every build and the page's engine get
    the same bits. With k = round(-u 128 / ln 2) = 128 n + j: e^-u = 2^n 2^(j/128) e^r, r = -u - k ln2/128
    (Cody and Waite's two-part ln 2, |r| <= ln 2 / 256), e^r - 1 by its Taylor series to r^5
    (truncation below 0.01 ulp), 2^(j/128) from a table with each entry's rounding error beside it.
    About half an ulp down to e^-700 (a bit or two more below, near the smallest normal doubles);
    0 from u = 708 on (and for a NaN), where e^-u leaves the normal doubles.
    Plain IEEE operations only, for a double or both lanes of a Lanes; the table lookup is one load
    a lane.

    Sources: P. T. P. Tang, "Table-driven implementation of the exponential function in IEEE
    floating-point arithmetic", ACM Transactions on Mathematical Software 15 (1989) 144-157 (the
    table of powers and the reduction, here with 128 entries); W. J. Cody and W. Waite, Software Manual for the
   Elementary Functions, Prentice-Hall (1980) (the two-part ln 2). Its error bounds and its use in
    the tape step: docs/tape-model.md.
*/

namespace tape
{

namespace detail
{
    /** 2^(j/128) rounded, and (2^(j/128) - that) / that, for j = 0..127 side by side. */
    alignas (16) extern const double expTable[256];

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

    /** For t = k + 1.5 * 2^52 (k = 128 n + j): 2^n 2^(j/128) and the entry's rounding error. */
    inline void expScale (double t, double& scale, double& tail) noexcept
    {
        const std::uint64_t k = bitsOf (t); // k in the low bits
        const int j = (int) (k & 127);
        scale = fromBits (bitsOf (expTable[2 * j]) + ((k & ~std::uint64_t (127)) << 45));
        tail = expTable[2 * j + 1];
    }
#if TAPE_LANES_SSE2
    inline void expScale (Lanes t, Lanes& scale, Lanes& tail) noexcept
    {
        const __m128i k = _mm_castpd_si128 (t.v);
        const __m128i j = _mm_and_si128 (k, _mm_set1_epi64x (127));
        const __m128d p0 = _mm_load_pd (expTable + 2 * indexOf (j));
        const __m128d p1 = _mm_load_pd (expTable + 2 * indexOf (_mm_unpackhi_epi64 (j, j)));
        const __m128i n = _mm_slli_epi64 (_mm_sub_epi64 (k, j), 45);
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
    constexpr double expShifter = 6755399441055744.0;            // 1.5 * 2^52: adding it rounds to a whole number
    constexpr double expToK = 128.0 * 1.4426950408889634;        // 128 / ln 2
    constexpr double ln2Hi = 6.93147180369123816490e-01 / 128.0; // ln 2 / 128 to 32 bits: k ln2Hi is exact
    constexpr double ln2Lo = 1.90821492927058770002e-10 / 128.0; // the rest of ln 2 / 128
} // namespace detail

/** e^-u as scale + scale * p, the two parts apart (both 0 from u = 708 on, and for a NaN), for a
    caller that takes the product with p straight into a sum of its own. y = -u 128 / ln 2 to within
    a rounding or two, which a caller may work out beside u (from u's own operands) so that rounding
    it to k need not wait for u. k = round(y) is then the same as from u * -128 / ln 2 but where y
    lies within 1e-12 of a half (there k may be one off: |r| is a hair over ln 2 / 256, as accurate).
    expNegPartsBelow708 leaves out the range check, for a caller that knows u < 708. */
template <typename Sample> TAPE_INLINE void expNegPartsBelow708 (Sample u, Sample y, Sample& scale, Sample& p) noexcept
{
    using namespace detail;
    const Sample t = y + expShifter;
    const Sample k = t - expShifter;
    const Sample r = (-u - k * ln2Hi) - k * ln2Lo;
    Sample tail;
    detail::expScale (t, scale, tail);
    const Sample r2 = r * r, r4 = r2 * r2;
    p = ((tail + r) + r2 * (1.0 / 2.0 + r * (1.0 / 6.0))) + r4 * (1.0 / 24.0 + r * (1.0 / 120.0));
}

template <typename Sample> TAPE_INLINE void expNegParts (Sample u, Sample y, Sample& scale, Sample& p) noexcept
{
    Sample s, q;
    expNegPartsBelow708 (u, y, s, q);
    const auto inRange = less (u, 708.0);
    scale = where (inRange, s, Sample{});
    p = where (inRange, q, Sample{});
}

/** e^-u, with y as for expNegParts. */
template <typename Sample> TAPE_INLINE Sample expNegAt (Sample u, Sample y) noexcept
{
    Sample scale, p;
    expNegParts (u, y, scale, p);
    return scale + scale * p;
}

template <typename Sample> TAPE_INLINE Sample expNeg (Sample u) noexcept { return expNegAt (u, u * -detail::expToK); }

} // namespace tape
