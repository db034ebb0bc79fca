#pragma once

/*  Two doubles processed as one: the left and the right channel side by side. Every operation is
    the same IEEE operation on each lane (no fused or reordered arithmetic), so a result is bit for
    bit what the scalar code gives per channel, at half the instructions. SSE2 where the target has
    it (every x86-64), two plain doubles otherwise.
*/

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <cstddef>
#include <emmintrin.h>
#define TAPE_LANES_SSE2 1
#endif

// What the sample loop calls is written out in it: inlined whatever the compiler's estimate.
#if defined(__GNUC__)
#define TAPE_INLINE inline __attribute__ ((always_inline))
#else
#define TAPE_INLINE __forceinline
#endif

/*  The chunk's sample loops are also compiled for the newer x86-64 levels (three-operand forms,
    and 32 vector registers on v4 for the tape's state), one chosen when the program loads. Each
    does the same IEEE operations in the same order (the engine builds with -ffp-contract=off and
    Lanes never fuses), so every machine gets the same bits. GCC on ELF, where the loader picks;
    not under ThreadSanitizer, whose instrumented resolvers would run before its runtime is set up. */
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__ELF__) &&                            \
    ! defined(__SANITIZE_THREAD__)
#define TAPE_SAMPLE_LOOP __attribute__ ((target_clones ("default", "arch=x86-64-v3", "arch=x86-64-v4")))
#else
#define TAPE_SAMPLE_LOOP
#endif

#if defined(__GNUC__)
#define TAPE_LIKELY(c) __builtin_expect (! ! (c), 1)
#else
#define TAPE_LIKELY(c) (c)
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
inline Lanes operator- (Lanes a) noexcept { return { _mm_xor_pd (_mm_set1_pd (-0.0), a.v) }; }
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
/** a and not b, per lane. */
inline LaneMask butNot (LaneMask a, LaneMask b) noexcept { return { _mm_andnot_pd (b.m, a.m) }; }
inline LaneMask both (LaneMask a, LaneMask b) noexcept { return { _mm_and_pd (a.m, b.m) }; }
/** Whether any lane is set. */
inline bool any (LaneMask k) noexcept { return _mm_movemask_pd (k.m) != 0; }
inline bool all (LaneMask k) noexcept { return _mm_movemask_pd (k.m) == 3; }
inline bool none (LaneMask k) noexcept { return _mm_movemask_pd (k.m) == 0; }
/** a < c ? a : c per lane. */
inline Lanes minimum (Lanes a, double c) noexcept { return { _mm_min_pd (a.v, _mm_set1_pd (c)) }; }
inline Lanes minimum (Lanes a, Lanes c) noexcept { return { _mm_min_pd (a.v, c.v) }; }
/** -a where the mask is set, else a. */
inline Lanes negateWhere (LaneMask k, Lanes a) noexcept
{
    return { _mm_xor_pd (a.v, _mm_and_pd (k.m, _mm_set1_pd (-0.0))) };
}
/** a where the mask is set, else b. */
inline Lanes where (LaneMask k, Lanes a, Lanes b) noexcept
{
    return { _mm_or_pd (_mm_and_pd (k.m, a.v), _mm_andnot_pd (k.m, b.v)) };
}
/** The low 32 bits of v as a table index: unsigned, so that no sign extension stands between the
    conversion and the load it addresses. */
inline std::size_t indexOf (__m128i v) noexcept { return (unsigned) _mm_cvtsi128_si32 (v); }
/** Each lane cut to its whole number toward 0, as a double (lanes within the int range). */
inline Lanes wholeOf (Lanes a) noexcept { return { _mm_cvtepi32_pd (_mm_cvttpd_epi32 (a.v)) }; }
/** c > a ? c : a per lane: a NaN in a stays (as it does in minimum (c, a)). */
inline Lanes maximum (Lanes c, Lanes a) noexcept { return { _mm_max_pd (c.v, a.v) }; }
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
inline Lanes operator- (Lanes a) noexcept { return { -a.l, -a.r }; }
inline double left (Lanes a) noexcept { return a.l; }
inline double right (Lanes a) noexcept { return a.r; }

struct LaneMask
{
    bool l, r;
};

inline LaneMask maskOf (bool l, bool r) noexcept { return { l, r }; }
inline LaneMask less (Lanes a, Lanes b) noexcept { return { a.l < b.l, a.r < b.r }; }
inline LaneMask equal (Lanes a, Lanes b) noexcept { return { a.l == b.l, a.r == b.r }; }
inline LaneMask butNot (LaneMask a, LaneMask b) noexcept { return { a.l && ! b.l, a.r && ! b.r }; }
inline LaneMask both (LaneMask a, LaneMask b) noexcept { return { a.l && b.l, a.r && b.r }; }
inline bool any (LaneMask k) noexcept { return k.l || k.r; }
inline bool all (LaneMask k) noexcept { return k.l && k.r; }
inline bool none (LaneMask k) noexcept { return ! k.l && ! k.r; }
inline Lanes minimum (Lanes a, double c) noexcept { return { a.l < c ? a.l : c, a.r < c ? a.r : c }; }
inline Lanes minimum (Lanes a, Lanes c) noexcept { return { a.l < c.l ? a.l : c.l, a.r < c.r ? a.r : c.r }; }
inline Lanes negateWhere (LaneMask k, Lanes a) noexcept { return { k.l ? -a.l : a.l, k.r ? -a.r : a.r }; }
inline Lanes where (LaneMask k, Lanes a, Lanes b) noexcept { return { k.l ? a.l : b.l, k.r ? a.r : b.r }; }
inline void truncate (Lanes a, int& l, int& r) noexcept
{
    l = static_cast<int> (a.l);
    r = static_cast<int> (a.r);
}
inline Lanes wholeOf (Lanes a) noexcept { return { (double) static_cast<int> (a.l), (double) static_cast<int> (a.r) }; }
inline Lanes maximum (Lanes c, Lanes a) noexcept { return { c.l > a.l ? c.l : a.l, c.r > a.r ? c.r : a.r }; }
#endif

inline Lanes& operator+= (Lanes& a, Lanes b) noexcept { return a = a + b; }
inline Lanes operator* (double c, Lanes b) noexcept { return broadcast (c) * b; }
inline Lanes operator+ (double c, Lanes b) noexcept { return broadcast (c) + b; }
inline Lanes operator- (double c, Lanes b) noexcept { return broadcast (c) - b; }
inline Lanes operator* (Lanes a, double c) noexcept { return a * broadcast (c); }
inline Lanes operator+ (Lanes a, double c) noexcept { return a + broadcast (c); }
inline Lanes operator- (Lanes a, double c) noexcept { return a - broadcast (c); }
inline LaneMask less (Lanes a, double c) noexcept { return less (a, broadcast (c)); }
inline LaneMask less (double c, Lanes b) noexcept { return less (broadcast (c), b); }
inline LaneMask equal (Lanes a, double c) noexcept { return equal (a, broadcast (c)); }

// The same words for one double, so that code written once serves a channel or both lanes.
inline bool less (double a, double b) noexcept { return a < b; }
inline bool equal (double a, double b) noexcept { return a == b; }
inline bool butNot (bool a, bool b) noexcept { return a && ! b; }
inline bool both (bool a, bool b) noexcept { return a && b; }
inline bool any (bool k) noexcept { return k; }
inline bool all (bool k) noexcept { return k; }
inline bool none (bool k) noexcept { return ! k; }
inline double minimum (double a, double c) noexcept { return a < c ? a : c; }
inline double negateWhere (bool k, double a) noexcept { return k ? -a : a; }
inline double where (bool k, double a, double b) noexcept { return k ? a : b; }
/** |a| per lane, found by unqualified abs() in code written for both doubles and Lanes. */
inline Lanes abs (Lanes a) noexcept { return absLanes (a); }

} // namespace tape
