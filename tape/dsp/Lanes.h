#pragma once

/*  Two doubles processed as one: the left and the right channel side by side. Every operation is
    the same IEEE operation on each lane (no fused or reordered arithmetic), so a result is bit for
    bit what the scalar code gives per channel, at half the instructions. SSE2 where the target has
    it (every x86-64), two plain doubles otherwise.
*/

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define TAPE_LANES_SSE2 1
#endif

// What the sample loop calls is written out in it: inlined whatever the compiler's estimate.
#if defined(__GNUC__)
#define TAPE_INLINE inline __attribute__ ((always_inline))
#else
#define TAPE_INLINE __forceinline
#endif

namespace tape
{

#if TAPE_LANES_SSE2
struct Lanes
{
    __m128d v;
};

inline Lanes lanes (double l, double r) noexcept { return { _mm_set_pd (r, l) }; }
inline Lanes broadcast (double c) noexcept { return { _mm_set1_pd (c) }; }
inline Lanes operator+ (Lanes a, Lanes b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
inline Lanes operator- (Lanes a, Lanes b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
inline Lanes operator* (Lanes a, Lanes b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
inline Lanes operator/ (Lanes a, Lanes b) noexcept { return { _mm_div_pd (a.v, b.v) }; }
inline Lanes absLanes (Lanes a) noexcept { return { _mm_andnot_pd (_mm_set1_pd (-0.0), a.v) }; }
inline double left (Lanes a) noexcept { return _mm_cvtsd_f64 (a.v); }
inline double right (Lanes a) noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (a.v, a.v)); }

/** Per-lane truth, for picking between two results without a branch. */
struct LaneMask
{
    __m128d m;
};

inline LaneMask maskOf (bool l, bool r) noexcept
{
    return { _mm_castsi128_pd (_mm_set_epi64x (r ? -1 : 0, l ? -1 : 0)) };
}
inline LaneMask less (Lanes a, Lanes b) noexcept { return { _mm_cmplt_pd (a.v, b.v) }; }
inline LaneMask equal (Lanes a, Lanes b) noexcept { return { _mm_cmpeq_pd (a.v, b.v) }; }
/** a where the mask is set, else b. */
inline Lanes where (LaneMask k, Lanes a, Lanes b) noexcept
{
    return { _mm_or_pd (_mm_and_pd (k.m, a.v), _mm_andnot_pd (k.m, b.v)) };
}
/** static_cast<int> of each lane. */
inline void truncate (Lanes a, int& l, int& r) noexcept
{
    const __m128i t = _mm_cvttpd_epi32 (a.v);
    l = _mm_cvtsi128_si32 (t);
    r = _mm_cvtsi128_si32 (_mm_srli_si128 (t, 4));
}
#else
#include <cmath>
struct Lanes
{
    double l, r;
};

inline Lanes lanes (double l, double r) noexcept { return { l, r }; }
inline Lanes broadcast (double c) noexcept { return { c, c }; }
inline Lanes operator+ (Lanes a, Lanes b) noexcept { return { a.l + b.l, a.r + b.r }; }
inline Lanes operator- (Lanes a, Lanes b) noexcept { return { a.l - b.l, a.r - b.r }; }
inline Lanes operator* (Lanes a, Lanes b) noexcept { return { a.l * b.l, a.r * b.r }; }
inline Lanes operator/ (Lanes a, Lanes b) noexcept { return { a.l / b.l, a.r / b.r }; }
inline Lanes absLanes (Lanes a) noexcept { return { std::fabs (a.l), std::fabs (a.r) }; }
inline double left (Lanes a) noexcept { return a.l; }
inline double right (Lanes a) noexcept { return a.r; }

struct LaneMask
{
    bool l, r;
};

inline LaneMask maskOf (bool l, bool r) noexcept { return { l, r }; }
inline LaneMask less (Lanes a, Lanes b) noexcept { return { a.l < b.l, a.r < b.r }; }
inline LaneMask equal (Lanes a, Lanes b) noexcept { return { a.l == b.l, a.r == b.r }; }
inline Lanes where (LaneMask k, Lanes a, Lanes b) noexcept { return { k.l ? a.l : b.l, k.r ? a.r : b.r }; }
inline void truncate (Lanes a, int& l, int& r) noexcept
{
    l = static_cast<int> (a.l);
    r = static_cast<int> (a.r);
}
#endif

inline Lanes& operator+= (Lanes& a, Lanes b) noexcept
{
    return a = a + b;
}
inline Lanes operator* (double c, Lanes b) noexcept { return broadcast (c) * b; }
inline Lanes operator+ (double c, Lanes b) noexcept { return broadcast (c) + b; }
/** |a| per lane, found by unqualified abs() in code written for both doubles and Lanes. */
inline Lanes abs (Lanes a) noexcept { return absLanes (a); }

} // namespace tape
