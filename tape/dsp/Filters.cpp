/*
 * Turns corner frequencies, Q and decibels into coefficients divided through by the leading
 * denominator term, the form run1 and run2 expect, and evaluates the power response of such
 * sections. The second-order designs share cookbook(), which clamps the corner; shelf1 uses its
 * corners unclamped. Only Rotor's methods change an object: placeAt recovers the angle from dc and
 * ds, so setStep has to run first.
 */
#include "Filters.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace tape
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    /** The cookbook's corner limits keep the bilinear warp finite at both ends. */
    double clampCorner (double f, double fs) noexcept { return std::min (std::max (f, 5.0), 0.45 * fs); }

    struct Cookbook
    {
        double cw, alpha;
    };

    Cookbook cookbook (double f, double q, double fs) noexcept
    {
        // At fs = 48000 a request for 30000 Hz becomes 21600, so w stays below pi and, for
        // positive q, alpha stays positive.
        const double w = 2.0 * pi * clampCorner (f, fs) / fs;
        return { std::cos (w), std::sin (w) / (2.0 * q) };
    }
} // namespace

void Rotor::setStep (double f, double fs) noexcept
{
    dc = std::cos (2.0 * pi * f / fs);
    ds = std::sin (2.0 * pi * f / fs);
}

void Rotor::placeAt (long long n) noexcept
{
    // The step's angle times n, taken modulo a turn before the cosine: exact enough at hours of samples.
    const double step = std::atan2 (ds, dc);
    // Dropping whole turns keeps the cosine's argument small: a quarter-turn step with n = 6 gives
    // 1.5 turns, hence phase pi.
    const double turns = static_cast<double> (n) * (step / (2.0 * pi));
    const double phase = 2.0 * pi * (turns - std::floor (turns));
    c = std::cos (phase);
    s = std::sin (phase);
}

Coef1 shelf1 (double fz, double fp, double fs) noexcept
{
    // Both corners must lie strictly between 0 and fs / 2, where the cotangent is finite and
    // positive.
    const double kz = 1.0 / std::tan (pi * fz / fs);
    const double kp = 1.0 / std::tan (pi * fp / fs);
    const double n = 1.0 + kp;
    return { (1.0 + kz) / n, (1.0 - kz) / n, (1.0 - kp) / n };
}

// Swaps numerator and denominator, so b0 must not be zero, and the result is stable only if |b1| <
// |b0|.
Coef1 invert1 (const Coef1& c) noexcept { return { 1.0 / c.b0, c.a1 / c.b0, c.b1 / c.b0 }; }

Coef1 tilt1 (double fc, double dB, double fs) noexcept
{
    const double g = std::pow (10.0, dB / 20.0);
    // The sqrt (g) factor shifts the pole so that the gain at fc is sqrt (g): a 6 dB tilt gives 3
    // dB there.
    const double k = std::tan (pi * std::min (fc, 0.4 * fs) / fs) * std::sqrt (g);
    const double n = 1.0 + k;
    return { (g + k) / n, (k - g) / n, (k - 1.0) / n };
}

Coef2 peak2 (double f, double q, double dB, double fs) noexcept
{
    const auto [cw, alpha] = cookbook (f, q, fs);
    // Half the decibels go to the numerator and half to the denominator, so the centre gain is a
    // squared.
    const double a = std::pow (10.0, dB / 40.0);
    const double a0 = 1.0 + alpha / a;
    const double b1 = -2.0 * cw / a0;
    return { (1.0 + alpha * a) / a0, b1, (1.0 - alpha * a) / a0, b1, (1.0 - alpha / a) / a0 };
}

Coef2 high2 (double f, double q, double fs) noexcept
{
    const auto [cw, alpha] = cookbook (f, q, fs);
    const double a0 = 1.0 + alpha;
    const double b0 = (1.0 + cw) / 2.0 / a0;
    return { b0, -2.0 * b0, b0, -2.0 * cw / a0, (1.0 - alpha) / a0 };
}

Coef2 band2 (double f, double q, double fs) noexcept
{
    const auto [cw, alpha] = cookbook (f, q, fs);
    const double a0 = 1.0 + alpha;
    return { alpha / a0, 0.0, -alpha / a0, -2.0 * cw / a0, (1.0 - alpha) / a0 };
}

double power1 (const Coef1& c, double f, double fs) noexcept
{
    const std::complex<double> zi = std::polar (1.0, -2.0 * pi * f / fs); // z^-1
    return std::norm ((c.b0 + c.b1 * zi) / (1.0 + c.a1 * zi));
}

double power2 (const Coef2& c, double f, double fs) noexcept
{
    const std::complex<double> zi = std::polar (1.0, -2.0 * pi * f / fs);
    return std::norm ((c.b0 + (c.b1 + c.b2 * zi) * zi) / (1.0 + (c.a1 + c.a2 * zi) * zi));
}

} // namespace tape
