#pragma once

#include "Filters.h"
#include "Lanes.h"

#include <cstdint>

/*  The tape engine's random sources: the 32-bit linear congruential generator that every random
    part of the machine draws from, the tape hiss, and the dropouts.

    All state is plain; nothing allocates, so every call here is safe on the audio thread. With the
    seeds below a render is repeatable bit for bit.

    Sources: W. H. Press, S. A. Teukolsky, W. T. Vetterling and B. P. Flannery, Numerical Recipes in
    C, 2nd ed., Cambridge University Press (1992), section 7.1 (the generator's constants).
*/

namespace tape
{

struct TapeConfig;

/** x <- x * 1664525 + 1013904223 (mod 2^32), read signed as x / 2^31: uniform in [-1, 1), variance 1/3. */
struct Lcg
{
    std::uint32_t x = 0;

    /** Restarts the sequence at a signed 32-bit seed. */
    void seed (std::int32_t s) noexcept { x = static_cast<std::uint32_t> (s); }

    /** The next value in [-1, 1). */
    double next() noexcept
    {
        x = x * 1664525u + 1013904223u;
        return static_cast<double> (static_cast<std::int32_t> (x)) * (1.0 / 2147483648.0);
    }
};

/** Seeds of the engine's generators. */
namespace seeds
{
    constexpr std::int32_t driftLeft = 11111, driftRight = 22222, scrape = 33333;
    constexpr std::int32_t hissLeft = 44444, hissRight = 55555, dropouts = 66666;
} // namespace seeds

/** A generator's seed for a song position (samples): its own seed mixed with the position by a
    64-bit finaliser, so that neighbouring positions give unrelated sequences. */
std::int32_t seedAt (std::int32_t seed, long long position) noexcept;

/** The playback amplifier's shelf on white noise: from the standard's corner, 12 dB up in all. */
Coef1 hissShelf (const TapeConfig& cf, double fs) noexcept;
/** Power of unit-variance white noise through a shelf between f0 and f1 (400-point mean). */
double hissPower (const Coef1& shelf, double fs, double f0, double f1) noexcept;

/** Tape hiss: one generator per channel through the hiss shelf, scaled to a level in the audio band. */
struct Hiss
{
    Coef1 shelf;
    double rms = 1.0; // RMS of the shelved generator between 20 Hz and 20 kHz
    Lcg gen[2];

    /** Seeds the two generators (start). */
    void seedAll() noexcept;
    /** Seeds them for a song position (the host's transport starts there). */
    void seedAt (long long position) noexcept;
    /** Shelf and normalisation for a machine configuration. */
    void setup (const TapeConfig& cf, double fs) noexcept;
    /** Gain that gives dB re full scale in the audio band, or 0 when the hiss is off. */
    double target (double dB, bool on) const noexcept;
    /** The level a gain stands for, dB re full scale (-120 for none). */
    double levelDb (double gain) const noexcept;

    /** One sample of shelved noise for both channels (a lane each), memories z. */
    Lanes sample2 (Lanes& z) noexcept
    {
        const double l = gen[0].next();
        return run1 (shelf, lanes (l, gen[1].next()), z);
    }
};

/** Dropouts, shared by both channels: a raised-cosine dip in level now and then. */
struct Dropouts
{
    Lcg gen;
    double left = 0.0;    // samples left in the running dropout (not a whole number)
    double length = 1.0;  // its length, samples
    double depth = 0.0;   // its depth, 0..1 of the level
    double gainNow = 1.0; // gain at the end of the last chunk

    /** Seeds the generator and forgets any dropout (start). */
    void start() noexcept;
    /** As start, seeded for a song position. */
    void startAt (long long position) noexcept;
    /** Forgets the running dropout (reset). */
    void reset() noexcept
    {
        left = 0;
        gainNow = 1.0;
    }
    /** Fills gain[0..m) for one chunk at DROPOUTS pct. */
    void run (double* gain, int m, double pct, double fs) noexcept;
};

} // namespace tape
