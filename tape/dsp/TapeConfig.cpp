/*
 * Turns the raw settings array into the figures the tape engine runs on. The index functions round
 * and bound the choice settings so that they can index the constant tables; fill() uses them to
 * derive one TapeConfig, and code() packs the same three indexes into a number the engine compares
 * to notice a change. The remaining functions map percentages to levels, depths and rates, some of
 * them scaled by a filled TapeConfig. No state is kept between calls.
 */
#include "TapeConfig.h"

#include <algorithm>
#include <cmath>

namespace tape
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    int roundedIndex (float v, int last) noexcept { return std::clamp (roundHalfEven (v), 0, last); }
} // namespace

int roundHalfEven (double v) noexcept
{
    // Must come before the clamp, which lets NaN through to an undefined integer conversion.
    if (std::isnan (v))
        return 0;

    // Far beyond any index; keeps the conversion to int defined (infinities included).
    v = std::clamp (v, -1048576.0, 1048576.0);

    const auto low = std::floor (v);
    const auto frac = v - low;
    auto r = (long) low;

    // Ties go up only from an odd floor: 2.5 stays 2, 3.5 becomes 4, -1.5 becomes -2.
    if (frac > 0.5 || (frac == 0.5 && (r % 2) != 0))
        ++r;

    return (int) r;
}

int speedIndex (const float* settings) noexcept { return roundedIndex (settings[kSpeed], kNumSpeeds - 1); }
int machineIndex (const float* settings) noexcept { return roundedIndex (settings[kMachine], kNumMachines - 1); }
int standardIndex (const float* settings) noexcept { return roundHalfEven (settings[kEq]) == 1 ? 1 : 0; }
bool isHigh (const float* settings) noexcept { return roundedIndex (settings[kQuality], 1) == 1; }

TapeConfig& fill (TapeConfig& cfg, const float* settings, const double* g0Table) noexcept
{
    const int si = speedIndex (settings);
    const int mi = machineIndex (settings);
    const int eqi = standardIndex (settings);
    const auto& m = MACHINES[mi];
    // The real tape speed: a cassette set to 15 moves at 15 / 4 = 3.75 ips.
    const double v = SPEED_IPS[si] / m.div;

    cfg.si = si;
    cfg.mi = mi;
    cfg.eqi = eqi;
    cfg.ips = v;
    cfg.um = v * 25400.0;

    // Time constants: cassette 120/70 us with the bottom lift; 30 ips 17.5 us either way;
    // IEC 35 us (15 ips) or 70 us (7.5 ips); NAB 50 us with the 3180 us bottom lift.
    if (m.div > 1.0)
    {
        cfg.tau = eqi == 1 ? 70.0 : 120.0;
        cfg.lf = 1.0;
    }
    else if (v > 20.0)
    {
        cfg.tau = 17.5;
        cfg.lf = 0.0;
    }
    else if (eqi == 1)
    {
        cfg.tau = v > 10.0 ? 35.0 : 70.0;
        cfg.lf = 0.0;
    }
    else
    {
        cfg.tau = 50.0;
        cfg.lf = 1.0;
    }

    cfg.fz = 1.0e6 / (2.0 * pi * cfg.tau);
    // Each halving of speed adds 2.7 dB: 3 at 30 ips, 5.7 at 15, 11.1 at 3.75.
    cfg.lift = std::clamp (3.0 + 2.7 * std::log2 (30.0 / v), 3.0, 14.0);
    cfg.fp = cfg.fz * std::pow (10.0, cfg.lift / 20.0);
    cfg.fb = m.fb15 * v / 15.0;
    cfg.bump = m.bump;

    const double corner = m.hp * cfg.fb;
    // A cassette set to 15 has its bump at 90 Hz, so the corner of 63 Hz is held to 34.
    cfg.fhp = corner < 5.0 ? 5.0 : std::min (m.hpMax, corner);

    cfg.gap = m.gap;
    cfg.space = m.space;
    cfg.thick = m.thick;
    cfg.hiss = m.hiss + HISS_BY_SPEED[si];
    // Indexed by the speed choice, not the divided speed; the division turns percent into a
    // fraction.
    cfg.wow = m.wow * DEPTH_MUL[si] / 100.0;
    cfg.flut = m.flut * DEPTH_MUL[si] / 100.0;
    cfg.fw = WOW_HZ[si];
    cfg.ff = FLUT_HZ[si];
    cfg.fsc = SCRAPE_HZ[si];
    cfg.mains = STANDARDS[eqi].mains;
    cfg.print = PRINT_S[si];
    cfg.k = m.k;
    cfg.c = m.c;
    cfg.al = m.al;
    cfg.acal = m.acal;
    cfg.href = m.href;
    cfg.ev = m.ev;
    cfg.g0 = g0Table != nullptr ? g0Table[mi] : 1.0;
    return cfg;
}

int code (const float* settings) noexcept
{
    // The factors follow from 3 speeds and 3 * 4 speed-machine pairs; with smaller ones, different
    // configurations would share a code and a change could go unnoticed.
    return speedIndex (settings) + 3 * machineIndex (settings) + 12 * standardIndex (settings);
}

double satShift (double sat) noexcept { return (sat - 50.0) * 0.16; }

double biasAmp (double acal, double pct) noexcept
{
    const double u = pct / 100.0;
    // Both branches give acal at 100 %; 50 % gives a quarter of it, 200 % gives 1.4 times.
    return u <= 1.0 ? acal * u * u : acal * (1.0 + 0.4 * (u - 1.0));
}

double biasTilt (double pct) noexcept
{
    const double u = pct / 100.0;
    return u <= 1.0 ? 2.5 * (1.0 - u) * std::sqrt (1.0 - u) : -6.0 * (u - 1.0);
}

double wowPk (const TapeConfig& cfg, double pct) noexcept { return cfg.wow * pct / 100.0; }
double flutPk (const TapeConfig& cfg, double pct) noexcept { return cfg.flut * pct / 100.0; }

double hissDb (const TapeConfig& cfg, const float* settings) noexcept
{
    // A hotter tape level lowers the hiss: saturation 100 shifts by 8 dB, so hiss drops by 8.
    return cfg.hiss + settings[kHiss] - satShift (settings[kSat]);
}

double dropRate (double k) noexcept
{
    // Written as a negation so that NaN also gives no dropouts.
    if (! (k > 0.0))
        return 0.0;

    const double x = k / 100.0;
    return 0.15 + 3.85 * x * x;
}

double dropDepth (double k) noexcept { return 2.0 + 14.0 * k / 100.0; }

} // namespace tape
