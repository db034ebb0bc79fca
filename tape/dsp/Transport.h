#pragma once

#include "Filters.h"
#include "Noise.h"

/*  The transport between the record and the playback head: the wobble of the read point (wow,
    flutter, a second flutter, drift and scrape), tape stop and start, the Hermite read of the tape
    buffer and print-through.

    Distances are in quarter-samples (the tape runs at four times the sample rate). The chunk step
    fills per-sample arrays once for both channels (offsets, speed, stop offset, glide); the channel
    loop then reads the tape through them. Nothing here allocates or locks.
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

/** Four-point Hermite read d quarter-samples behind w (d >= 1), exact at whole d. */
inline double readTape (const float* tape, int mask, int w, double d) noexcept
{
    const int n = static_cast<int> (d);
    const double f = d - n;
    const double y0 = tape[(w - n) & mask];
    if (f == 0.0)
        return y0;
    const double ym = tape[(w - n + 1) & mask];
    const double y1 = tape[(w - n - 1) & mask];
    const double y2 = tape[(w - n - 2) & mask];
    const double c1 = 0.5 * (y1 - ym);
    const double c2 = ym - 2.5 * y0 + 2.0 * y1 - 0.5 * y2;
    const double c3 = 0.5 * (y2 - ym) + 1.5 * (y0 - y1);
    return ((c3 * f + c2) * f + c1) * f + y0;
}

/** What the playback head reads at quarter ph of a sample: the wobble offsets dm0 -> dm1 across
    the sample, stop offset so, speed sp, glide weight xfw from the late point oA. since counts the
    quarter-samples written since the tape was declared blank; anything older reads as silence. */
inline double playback (const float* tape, int mask, int w, int since, int dbase, int dmax, double dm0,
                        double dm1, double so, double sp, double xfw, double oA, int ph) noexcept
{
    double d = dbase + dm0 + so + ((dm1 - dm0) * 0.25 + 1.0 - sp) * (ph + 1);
    d = d < 1.0 ? 1.0 : (d > dmax ? static_cast<double> (dmax) : d);
    double z = static_cast<int> (d) + 3 < since ? readTape (tape, mask, w, d) : 0.0;
    if (xfw < 1.0)
    {
        const double d2 = d + oA < dmax ? d + oA : static_cast<double> (dmax);
        const double late = static_cast<int> (d2) + 4 < since ? readTape (tape, mask, w, d2) : 0.0;
        z = z * xfw + (1.0 - xfw) * late;
    }
    return z * sp;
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
