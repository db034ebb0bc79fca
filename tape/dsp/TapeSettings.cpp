/*
 * Turns a positional array of float settings into the figures a tape model runs on. The choice
 * settings are rounded to table indexes, fill() merges the indexed machine, speed and standard
 * rows into one TapeConfig, and the small functions at the end convert percentages and decibels,
 * some of them against a config that fill() must have written first. No state is kept between
 * calls.
 */
#include "TapeSettings.h"

#include <algorithm>
#include <cmath>

namespace tape
{

namespace
{
    zu::ParamSpec number (const char* id, const char* label, float min, float max, float def, const char* unit,
                          zu::ParamSpec::Scale scale)
    {
        auto p = zu::ParamSpec::number (id, label, min, max, def, unit);
        p.scale = scale;
        return p;
    }

    // Stray values land on the nearest end and NaN becomes 0, so the result can index a table of
    // last + 1 entries whatever the float holds.
    int roundedIndex (float v, int last) noexcept { return std::clamp (roundHalfEven (v), 0, last); }
} // namespace

std::vector<zu::ParamSpec> settingsList()
{
    using P = zu::ParamSpec;

    // The row order must match kInput to kQuality, because settings are read by position: swapping
    // two rows would feed one control into another's formula.
    return {
        number ("input", "INPUT", -12.0f, 24.0f, 3.0f, "dB", P::Decibel),
        number ("bias", "BIAS", 0.0f, 200.0f, 100.0f, "%", P::Linear),
        number ("sat", "SATURATION", 0.0f, 100.0f, 50.0f, "", P::Linear),
        number ("wow", "WOW", 0.0f, 400.0f, 100.0f, "%", P::Linear),
        number ("flutter", "FLUTTER", 0.0f, 400.0f, 100.0f, "%", P::Linear),
        number ("hiss", "HISS", -40.0f, 30.0f, 0.0f, "dB", P::Decibel),
        number ("mix", "MIX", 0.0f, 100.0f, 100.0f, "%", P::Linear),
        number ("out", "OUTPUT", -24.0f, 24.0f, 0.0f, "dB", P::Decibel),
        number ("bump", "HEAD BUMP", 0.0f, 200.0f, 100.0f, "%", P::Linear),
        number ("high", "HF LOSS", 0.0f, 300.0f, 100.0f, "%", P::Linear),
        number ("hum", "HUM", -100.0f, -40.0f, -100.0f, "dB", P::Decibel),
        number ("xtalk", "CROSSTALK", -70.0f, -20.0f, -50.0f, "dB", P::Decibel),
        number ("width", "WOBBLE WIDTH", 0.0f, 100.0f, 20.0f, "%", P::Linear),
        number ("drop", "DROPOUTS", 0.0f, 100.0f, 0.0f, "%", P::Linear),
        number ("print", "PRINT-THROUGH", -70.0f, -30.0f, -70.0f, "dB", P::Decibel),
        number ("stoptime", "STOP TIME", 0.1f, 2.0f, 0.8f, "s", P::Time),
        P::options ("speed", "Speed", { "7.5 ips", "15 ips", "30 ips" }, 1),
        P::options ("machine", "Machine", { "Studio", "Master", "Tube", "Cassette" }, 0),
        P::options ("eq", "Standard", { "NAB", "IEC" }, 0),
        P::boolean ("auto", "Auto gain", true),
        P::boolean ("noise", "Noise", true),
        P::boolean ("stop", "Tape stop", false),
        P::boolean ("bypass", "Bypass", false),
        P::options ("quality", "Quality", { "Live", "High" }, 0),
    };
}

int roundHalfEven (double v) noexcept
{
    if (std::isnan (v))
        return 0;

    // Far beyond any index; keeps the conversion to int defined (infinities included).
    v = std::clamp (v, -1048576.0, 1048576.0);

    const auto low = std::floor (v);
    const auto frac = v - low;
    auto r = (long) low;

    // A tie goes up only from an odd floor: 2.5 stays 2, 3.5 becomes 4, and -0.5 (floor -1)
    // becomes 0.
    if (frac > 0.5 || (frac == 0.5 && (r % 2) != 0))
        ++r;

    return (int) r;
}

int speedIndex (const float* settings) noexcept { return roundedIndex (settings[kSpeed], kNumSpeeds - 1); }
int machineIndex (const float* settings) noexcept { return roundedIndex (settings[kMachine], kNumMachines - 1); }
// Not clamped like the other choices: a value that rounds to 2 falls back to 0 here instead of
// sticking at 1.
int standardIndex (const float* settings) noexcept { return roundHalfEven (settings[kEq]) == 1 ? 1 : 0; }
bool isHigh (const float* settings) noexcept { return roundedIndex (settings[kQuality], 1) == 1; }

TapeConfig& fill (TapeConfig& cfg, const float* settings, const double* g0Table) noexcept
{
    const int si = speedIndex (settings);
    const int mi = machineIndex (settings);
    const int eqi = standardIndex (settings);
    const auto& m = MACHINES[mi];
    // The real tape speed, not the one shown: a cassette at 15 ips gives 3.75. The branches and
    // formulas below use this, while the per-speed tables are indexed by the speed shown.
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

    cfg.fz = 1.0e6 / (2.0 * juce::MathConstants<double>::pi * cfg.tau);
    // Each halving of speed adds 2.7 dB: 3 dB at 30 ips, 5.7 dB at 15, and 11.1 dB for a cassette
    // moving at 3.75.
    cfg.lift = std::clamp (3.0 + 2.7 * std::log2 (30.0 / v), 3.0, 14.0);
    cfg.fp = cfg.fz * std::pow (10.0, cfg.lift / 20.0);
    cfg.fb = m.fb15 * v / 15.0;
    cfg.bump = m.bump;

    const double corner = m.hp * cfg.fb;
    // For a cassette at 15 ips, fb is 90 Hz and the corner 63 Hz, which hpMax holds to 34 Hz.
    cfg.fhp = corner < 5.0 ? 5.0 : std::min (m.hpMax, corner);

    cfg.gap = m.gap;
    cfg.space = m.space;
    cfg.thick = m.thick;
    cfg.hiss = m.hiss + HISS_BY_SPEED[si];
    // The tables hold percent; dividing by 100 here lets wowPk() and flutPk() return plain
    // fractions of speed.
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
    // Mixed-radix packing, unique because there are 3 speeds and 4 machines: 30 ips, Tube, IEC
    // gives 2 + 6 + 12 = 20.
    return speedIndex (settings) + 3 * machineIndex (settings) + 12 * standardIndex (settings);
}

double satShift (double sat) noexcept { return (sat - 50.0) * 0.16; }

double biasAmp (double acal, double pct) noexcept
{
    const double u = pct / 100.0;
    // Both pieces give acal at u = 1, so the amplitude has no step there; 50 % gives 0.25 acal and
    // 200 % gives 1.4 acal.
    return u <= 1.0 ? acal * u * u : acal * (1.0 + 0.4 * (u - 1.0));
}

double biasTilt (double pct) noexcept
{
    const double u = pct / 100.0;
    // The first piece is 2.5 (1 - u)^1.5, about 0.88 dB at 50 %. The test on u keeps the root's
    // argument from going negative.
    return u <= 1.0 ? 2.5 * (1.0 - u) * std::sqrt (1.0 - u) : -6.0 * (u - 1.0);
}

double wowPk (const TapeConfig& cfg, double pct) noexcept { return cfg.wow * pct / 100.0; }
double flutPk (const TapeConfig& cfg, double pct) noexcept { return cfg.flut * pct / 100.0; }

double hissDb (const TapeConfig& cfg, const float* settings) noexcept
{
    // A hotter reference level lowers the relative hiss: SATURATION 100 shifts by 8 dB, so Studio
    // at 15 ips drops from -83 to -91 dB with HISS at 0.
    return cfg.hiss + settings[kHiss] - satShift (settings[kSat]);
}

double dropRate (double k) noexcept
{
    // Written as a negated comparison so that NaN also returns 0. The rate jumps to just over 0.15
    // as soon as k is positive.
    if (! (k > 0.0))
        return 0.0;

    const double x = k / 100.0;
    return 0.15 + 3.85 * x * x;
}

double dropDepth (double k) noexcept { return 2.0 + 14.0 * k / 100.0; }

} // namespace tape
