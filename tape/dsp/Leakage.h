#pragma once

#include "Filters.h"

/*  What leaks into the playback besides the tape: crosstalk between the two tracks and mains hum
    from the electronics. Both run at the base rate on a finished chunk of both channels, with a
    gain ramped linearly across the chunk. Nothing here allocates.
*/

namespace tape
{

/** Crosstalk: each track picks up the other, the highs about 10.5 dB less than the lows. */
struct Crosstalk
{
    double a = 0.0; // one-pole low-pass at 250 Hz

    /** The low-pass for a sample rate. */
    void setup (double fs) noexcept;
    /** Gain for CROSSTALK dB (0 when off). */
    static double target (double dB) noexcept;
    /** Leaks l and r into each other over m samples, the gain going g0 -> g1; xl, xr the low-pass
        memories (cleared while the gain stays 0). */
    void run (double* l, double* r, int m, double g0, double g1, double& xl, double& xr) const noexcept;
};

/** Mains hum with its second and third harmonics, the same in both channels. */
struct Hum
{
    Rotor pair;

    /** The oscillator's step for the mains frequency. */
    void setup (double mains, double fs) noexcept { pair.setStep (mains, fs); }
    /** Gain for HUM dB (0 when off or when on is false). */
    static double target (double dB, bool on) noexcept;
    /** Turns the oscillator over m samples and, while the gain (g0 -> g1) is above 0, adds the hum. */
    void run (double* l, double* r, int m, double g0, double g1) noexcept;
};

} // namespace tape
