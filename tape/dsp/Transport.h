#pragma once

#include "Filters.h"
#include "Lanes.h"
#include "Noise.h"

/*  The transport between the record and the playback head: the wobble of the read point (wow,
    flutter, a second flutter, drift and scrape), tape stop and start, the Hermite read of the tape
    buffer and print-through.

    Distances are in quarter-samples (the tape runs at four times the sample rate). The chunk step
    fills per-sample arrays once for both channels (offsets, speed, stop offset, glide); the channel
    loop then reads the tape through them. Nothing here allocates or locks.

    Sources: E. Catmull and R. Rom, "A class of local interpolating splines", in Computer Aided
    Geometric Design, R. E. Barnhill and R. F. Riesenfeld (eds.), Academic Press (1974) 317-326
    (the four-point cubic the tape is read with); O. Niemitalo, "Polynomial interpolators for
    high-quality resampling of oversampled audio" (2001) (its form as a resampler).
*/

namespace tape
{

struct TapeConfig;

constexpr double FLUT2 = 2.7;      // second flutter, times the main flutter's frequency
constexpr double FLUT2_AMP = 0.35; // its size relative to the main flutter
constexpr double DRIFT_HZ = 0.5;   // corner of the drift's two one-pole stages
constexpr double DRIFT_RMS = 0.25; // drift RMS relative to the wow peak
constexpr double SCRAPE_RMS = 0.3; // scrape RMS relative to the flutter peak
constexpr double SCRAPE_Q = 3.0;
constexpr double STOP_START = 0.5;                             // the reels come back up in this share of the stop time
constexpr double GLIDE_S = 0.025;                              // glide from the late read point back to nominal
inline constexpr double TIERS_MS[4] = { 0.5, 2.0, 8.0, 25.0 }; // room given to the wobble

/** How far wow W and flutter F (fractions of the speed, peak) can move the tape in time, seconds. */
double excursion (const TapeConfig& cf, double w, double f) noexcept;
/** Nominal write-to-read distance in samples for these settings: the smallest tier that holds the wobble. */
int centre (const float* settings, double fs) noexcept;
/** The largest centre at a sample rate: the widest tier. */
int widestCentre (double fs) noexcept;

/** The read point's wobble, shared by both channels and pulled apart by the width. */
struct Wobble
{
    Rotor wow, flut, flut2;
    Lcg driftLeft, driftRight, scrapeGen;
    double a1 = 0.0, a2 = 0.0, b1 = 0.0, b2 = 0.0; // drift stages, left and right
    double da = 0.0, zRms = 1.0;                   // drift coefficient and output RMS
    Coef2 scrape{};
    double sc0 = 0.0, sc1 = 0.0, scRms = 1.0;                  // scrape resonance memories and RMS
    double aw = 0.0, af = 0.0, af2 = 0.0, ad = 0.0, asc = 0.0; // sizes at the end of the last chunk
    double lastL = 0.0, lastR = 0.0;                           // last offsets of the previous chunk
    double slowL = 0.0, slowR = 0.0;                           // last offsets without the scrape
    bool skip = true;                                          // the next pitch reading is not one

    /** Seeds, memories, phases and sizes as after start. */
    void start() noexcept;
    /** As start for a song position (samples), keeping setup's steps and normalisations: the
        oscillators where they stand that many samples after phase 0, drift and scrape seeded for
        the position from rest. */
    void startAt (long long position) noexcept;
    /** Oscillator steps, drift coefficient and the two normalisations for a configuration. */
    void setup (const TapeConfig& cf, double fs) noexcept;
    /** Fills dl[0..m] and dr[0..m] (dl[0] the previous chunk's last) for glided depths w and f,
        width angle theta, offsets clamped to +-lim. A jump takes the sizes at once. */
    void run (double* dl, double* dr, int m, double w, double f, double theta, double lim, bool jump,
              const TapeConfig& cf, double fs) noexcept;
    /** Zeroes the scrape memories when tiny or not finite (after each block). */
    void flush() noexcept;
};

/** Tape stop and start: reel speed, how far the read point has fallen behind, and the glide back. */
struct Reels
{
    double spd = 1.0; // 0 standing .. 1 running
    double so = 0.0;  // read point behind nominal, quarter-samples
    double xf = 0.0;  // glide progress, 0 when none
    double oA = 0.0;  // late read point the glide starts from
    double oAnext = 0.0;
    double pos = 0.0; // tape position, the sum of the speed

    /** Fills speed sp, stop offset so and glide weight xfw for m samples. */
    void run (double* sp, double* soOut, double* xfw, int m, bool stopOn, double stopTime, double fs,
              double soMax) noexcept;
    /** Takes the late read point for the next chunk, after both channels have read. */
    void endChunk() noexcept { oA = oAnext; }
    /** Forgets the late read point (reset). */
    void reset() noexcept { so = xf = oA = oAnext = 0.0; }
};

/** Four-point Hermite reads on two tapes at once: lane c reads tape c d[c] quarter-samples behind w
    (d >= 1), exact at whole d. */
inline Lanes readTape2 (const float* t0, const float* t1, int mask, int w, Lanes d) noexcept
{
    int n0, n1;
    truncate (d, n0, n1);
    const Lanes f = d - wholeOf (d);
    Lanes y0, ym, y1, y2;
#if TAPE_LANES_SSE2
    // The four points lie side by side (y2 y1 y0 ym) unless they wrap the ring: one load a tape.
    const int p0 = (w - n0 - 2) & mask, p1 = (w - n1 - 2) & mask;
    if (p0 <= mask - 3 && p1 <= mask - 3)
    {
        const __m128 a = _mm_loadu_ps (t0 + p0), b = _mm_loadu_ps (t1 + p1);
        const __m128 lo = _mm_unpacklo_ps (a, b), hi = _mm_unpackhi_ps (a, b);
        y2 = { _mm_cvtps_pd (lo) };
        y1 = { _mm_cvtps_pd (_mm_movehl_ps (lo, lo)) };
        y0 = { _mm_cvtps_pd (hi) };
        ym = { _mm_cvtps_pd (_mm_movehl_ps (hi, hi)) };
    }
    else
#endif
    {
        y0 = lanes (t0[(w - n0) & mask], t1[(w - n1) & mask]);
        ym = lanes (t0[(w - n0 + 1) & mask], t1[(w - n1 + 1) & mask]);
        y1 = lanes (t0[(w - n0 - 1) & mask], t1[(w - n1 - 1) & mask]);
        y2 = lanes (t0[(w - n0 - 2) & mask], t1[(w - n1 - 2) & mask]);
    }
    const Lanes c1 = 0.5 * (y1 - ym);
    const Lanes c2 = ym - 2.5 * y0 + 2.0 * y1 - 0.5 * y2;
    const Lanes c3 = 0.5 * (y2 - ym) + 1.5 * (y0 - y1);
    return where (equal (f, broadcast (0.0)), y0, ((c3 * f + c2) * f + c1) * f + y0);
}

/** Four-point Hermite read d quarter-samples behind w (d >= 1), exact at whole d. */
inline double readTape (const float* tape, int mask, int w, double d) noexcept
{
    return left (readTape2 (tape, tape, mask, w, broadcast (d)));
}

/** What the playback heads of both channels read at quarter ph of a sample: the wobble offsets
    dm0 -> dm1 across the sample (a lane each), stop offset so, speed sp, glide weight xfw from the
    late point oA. since counts the quarter-samples written since the tape was declared blank;
    anything older reads as silence. */
TAPE_INLINE Lanes playback2 (const float* t0, const float* t1, int mask, int w, int since, int dbase, int dmax,
                             Lanes dm0, Lanes dm1, double so, double sp, double xfw, double oA, int ph) noexcept
{
    const Lanes one = broadcast (1.0), top = broadcast (static_cast<double> (dmax)), zero = broadcast (0.0);
    Lanes d = broadcast (static_cast<double> (dbase)) + dm0 + broadcast (so) +
              ((dm1 - dm0) * broadcast (0.25) + one - broadcast (sp)) * broadcast (static_cast<double> (ph + 1));
    d = minimum (top, maximum (one, d)); // from 1 to dmax (a NaN stays)
    int n0, n1;
    truncate (d, n0, n1);
    Lanes z = readTape2 (t0, t1, mask, w, d);
    if (since <= dmax + 3) // else every point read was written since the tape was declared blank
        z = where (maskOf (n0 + 3 < since, n1 + 3 < since), z, zero);
    if (xfw < 1.0)
    {
        const Lanes later = d + broadcast (oA);
        const Lanes d2 = where (less (later, top), later, top);
        truncate (d2, n0, n1);
        const Lanes late = where (maskOf (n0 + 4 < since, n1 + 4 < since), readTape2 (t0, t1, mask, w, d2), zero);
        z = z * broadcast (xfw) + broadcast (1.0 - xfw) * late;
    }
    return z * broadcast (sp);
}

/** One channel's playback2 (lane 0 of it). */
inline double playback (const float* tape, int mask, int w, int since, int dbase, int dmax, double dm0, double dm1,
                        double so, double sp, double xfw, double oA, int ph) noexcept
{
    return left (
        playback2 (tape, tape, mask, w, since, dbase, dmax, broadcast (dm0), broadcast (dm1), so, sp, xfw, oA, ph));
}

/** Print-through: a band-limited copy of what lies one reel turn away, 1 at 1 kHz before the gain. */
struct PrintThrough
{
    double a = 0.0, b = 0.0; // one-pole coefficients (2 kHz, 300 Hz at 4 fs)
    double norm = 1.0;       // makes the copy's gain 1 at 1 kHz
    int turn = 0;            // one reel turn, quarter-samples

    /** Coefficients, normalisation and reel turn for a configuration. */
    void setup (const TapeConfig& cf, double fs) noexcept;
    /** Gain for PRINT-THROUGH dB (0 when off). */
    double target (double dB) const noexcept;
    /** Adds the copy for write position w to the playback sample z; p1, p2 the channel's memories. */
    double add (double z, const float* tape, int mask, int w, int since, int dbase, double gain, double& p1,
                double& p2) const noexcept
    {
        const int n = turn + dbase;
        const double p = n + 1 < since ? static_cast<double> (tape[(w - n) & mask]) : 0.0;
        p1 += a * (p - p1);
        p2 += b * (p1 - p2);
        return z + gain * (p1 - p2);
    }
};

} // namespace tape
