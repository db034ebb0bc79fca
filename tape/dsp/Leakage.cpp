#include "Leakage.h"

#include "TapeConfig.h"

#include <cmath>

namespace tape
{

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double xtalkLowHz = 250.0;
    constexpr double xtalkFlat = 0.3, xtalkLow = 0.7; // share that leaks at every frequency / below 250 Hz
    constexpr double second = 0.4, third = 0.2;       // hum harmonics relative to the fundamental
} // namespace

void Crosstalk::setup (double fs) noexcept { a = 1.0 - std::exp (-2.0 * pi * xtalkLowHz / fs); }

double Crosstalk::target (double dB) noexcept { return dB > kXtalkOffDb ? std::pow (10.0, dB / 20.0) : 0.0; }

void Crosstalk::run (double* l, double* r, int m, double g0, double g1, double& xl, double& xr) const noexcept
{
    if (! (g0 > 0.0 || g1 > 0.0))
    {
        xl = xr = 0.0;
        return;
    }
    const double step = (g1 - g0) / m;
    double g = g0;
    // The memories in locals: the channels' stores could otherwise be them, reloaded every sample.
    const double k = a;
    double zl = xl, zr = xr;
    for (int i = 0; i < m; ++i)
    {
        g += step;
        const double sl = l[i], sr = r[i];
        zl += k * (sl - zl);
        zr += k * (sr - zr);
        l[i] = sl + g * (xtalkFlat * sr + xtalkLow * zr);
        r[i] = sr + g * (xtalkFlat * sl + xtalkLow * zl);
    }
    xl = zl;
    xr = zr;
}

double Hum::target (double dB, bool on) noexcept { return on && dB > kHumOffDb ? std::pow (10.0, dB / 20.0) : 0.0; }

void Hum::run (double* l, double* r, int m, double g0, double g1) noexcept
{
    const bool sounding = g0 > 0.0 || g1 > 0.0;
    const double step = (g1 - g0) / m;
    double g = g0;
    Rotor p = pair; // in a local: the channels' stores could otherwise be it
    for (int i = 0; i < m; ++i)
    {
        p.turn();
        if (sounding)
        {
            g += step;
            const double s = p.s, c = p.c;
            const double s2 = 2.0 * s * c;
            const double s3 = s * (c * c - s * s) + c * s2;
            const double v = g * (s + second * s2 + third * s3);
            l[i] += v;
            r[i] += v;
        }
    }
    pair = p;
    pair.renormalise();
}

} // namespace tape
