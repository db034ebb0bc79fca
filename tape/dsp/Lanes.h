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
#endif

inline Lanes& operator+= (Lanes& a, Lanes b) noexcept { return a = a + b; }
inline Lanes operator* (double c, Lanes b) noexcept { return broadcast (c) * b; }
inline Lanes operator+ (double c, Lanes b) noexcept { return broadcast (c) + b; }
/** |a| per lane, found by unqualified abs() in code written for both doubles and Lanes. */
inline Lanes abs (Lanes a) noexcept { return absLanes (a); }

} // namespace tape
