#pragma once

/*  Small IIR building blocks of the tape engine: first- and second-order sections in transposed
    direct form II, and the designs the machine's equalisation and head are made of.

    Coefficient sets are plain values; the memories live wherever the caller keeps its state (the
    channel's numbers), so one set serves both channels. Everything here is pure, allocation-free
    and safe on the audio thread.

    Sources: R. Bristow-Johnson, "Cookbook formulae for audio EQ biquad filter coefficients", the
    Audio EQ Cookbook (W3C note, 2021) (the peak, high-pass and band-pass designs).
*/

#include "Lanes.h"

namespace tape
{

/** First-order section: y = b0 x + z; z <- b1 x - a1 y. */
struct Coef1
{
    double b0 = 1.0, b1 = 0.0, a1 = 0.0;
};

/** Second-order section: y = b0 x + z0; z0 <- b1 x - a1 y + z1; z1 <- b2 x - a2 y. */
struct Coef2
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

/** A first-order section's coefficients on both lanes, for running both channels at once. */
struct Coef1Pair
{
    Lanes b0, b1, a1;
};

/** A second-order section's coefficients on both lanes. */
struct Coef2Pair
{
    Lanes b0, b1, b2, a1, a2;
};

/** The coefficients c on both lanes. */
inline Coef1Pair pairOf (const Coef1& c) noexcept { return { broadcast (c.b0), broadcast (c.b1), broadcast (c.a1) }; }
/** The coefficients c on both lanes. */
inline Coef2Pair pairOf (const Coef2& c) noexcept
{
    return { broadcast (c.b0), broadcast (c.b1), broadcast (c.b2), broadcast (c.a1), broadcast (c.a2) };
}

/** Runs one sample through a first-order section with memory z (a double, or both channels as Lanes
    with the coefficients as a Coef1 or a Coef1Pair). */
template <typename Coef, typename Sample> inline Sample run1 (const Coef& c, Sample x, Sample& z) noexcept
{
    const Sample y = c.b0 * x + z;
    z = c.b1 * x - c.a1 * y;
    return y;
}

/** Runs one sample through a second-order section with memories z0, z1 (doubles or Lanes; the
    coefficients a Coef2 or a Coef2Pair). */
template <typename Coef, typename Sample> inline Sample run2 (const Coef& c, Sample x, Sample& z0, Sample& z1) noexcept
{
    const Sample y = c.b0 * x + z0;
    z0 = c.b1 * x - c.a1 * y + z1;
    z1 = c.b2 * x - c.a2 * y;
    return y;
}

/** A sine and cosine oscillator turned by rotation, one step per sample. */
struct Rotor
{
    double c = 1.0, s = 0.0;   // the pair
    double dc = 1.0, ds = 0.0; // cos and sin of one step

    /** Sets the step for frequency f at rate fs. */
    void setStep (double f, double fs) noexcept;
    /** Puts the pair back at phase 0. */
    void rewind() noexcept
    {
        c = 1.0;
        s = 0.0;
    }
    /** Puts the pair n steps past phase 0, computed at once (no steps summed). */
    void placeAt (long long n) noexcept;
    /** Turns the pair by one step. */
    void turn() noexcept
    {
        const double nc = c * dc - s * ds;
        s = s * dc + c * ds;
        c = nc;
    }
    /** Pulls the pair back to the unit circle (one Newton step, run once per chunk). */
    void renormalise() noexcept
    {
        const double r = 1.5 - 0.5 * (c * c + s * s);
        c *= r;
        s *= r;
    }
};

/** Bilinear first-order shelf (1 + s/wz) / (1 + s/wp): flat below fz, fp/fz above fp. */
Coef1 shelf1 (double fz, double fp, double fs) noexcept;
/** The exact inverse of a first-order section. */
Coef1 invert1 (const Coef1& c) noexcept;
/** First-order tilt: unity at DC, dB at the top, half of it at fc (fc kept below 0.4 fs). */
Coef1 tilt1 (double fc, double dB, double fs) noexcept;
/** Audio EQ Cookbook peaking filter, f clamped to 5 Hz .. 0.45 fs. */
Coef2 peak2 (double f, double q, double dB, double fs) noexcept;
/** Audio EQ Cookbook second-order high-pass, f clamped to 5 Hz .. 0.45 fs. */
Coef2 high2 (double f, double q, double fs) noexcept;
/** Audio EQ Cookbook band-pass with unity peak gain, f clamped to 5 Hz .. 0.45 fs. */
Coef2 band2 (double f, double q, double fs) noexcept;

/** Power gain |H|^2 of a first-order section at frequency f. */
double power1 (const Coef1& c, double f, double fs) noexcept;
/** Power gain |H|^2 of a second-order section at frequency f. */
double power2 (const Coef2& c, double f, double fs) noexcept;

} // namespace tape
