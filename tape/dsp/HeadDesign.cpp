/*
 * Computes the playback head's filters from a machine configuration and the knob values, redoing
 * only the parts a bit mask selects. For the losses, the tape model is run on a tiny impulse, the
 * head loss is divided by the droop measured from it, and a cosine sum turns the result into
 * symmetric taps. The click must therefore be current before the taps are made. The two-lane
 * copies come last, because the two-channel path reads those and not the plain coefficients.
 */
#include "HeadDesign.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tape
{

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double bumpQ = 1.3, dipQ = 1.5, dipShare = -0.45, lowCutQ = 0.70710678118654752;
    constexpr double tiltHz = 5000.0;
    constexpr double clickIn = 1.0e-4; // small enough that the tape answers linearly
    constexpr double noBias = 0.002;   // bias amplitude below which the tape has no bias swing
    constexpr double tinyArg = 1.0e-4; // below this sin x / x and (1 - e^-u) / u are 1

    /** cos (2 pi k m / 63) for k, m = 0..31. */
    struct CosineTable
    {
        double v[LOSS_POINTS][LOSS_POINTS];
        CosineTable()
        {
            for (int k = 0; k < LOSS_POINTS; ++k)
                for (int m = 0; m < LOSS_POINTS; ++m)
                    v[k][m] = std::cos (2.0 * pi * k * m / TAPS);
        }
    };

    const CosineTable& cosines()
    {
        static const CosineTable table;
        return table;
    }
} // namespace

void HeadDesign::clear() noexcept
{
    pk = dip = hp = Coef2{};
    tilt = Coef1{};
    std::fill (std::begin (taps), std::end (taps), 0.0);
    // A lone centre tap makes the filter a pure delay of HC samples until design() fills in the
    // losses.
    taps[HC] = 1.0;
    std::fill (std::begin (click), std::end (click), 0.0);
    std::fill (std::begin (scratch), std::end (scratch), 0.0);
    std::fill (std::begin (target), std::end (target), 0.0);
    pairUp();
    cosines();
}

void HeadDesign::pairUp() noexcept
{
    pairs.pk = pairOf (pk);
    pairs.dip = pairOf (dip);
    pairs.hp = pairOf (hp);
    pairs.tilt = pairOf (tilt);
    std::transform (std::begin (taps), std::end (taps), std::begin (pairs.taps), broadcast);
}

double loss (const TapeConfig& cf, double f, double trim) noexcept
{
    // lossTaps asks for f = 0 at its first point; returning here avoids dividing by it.
    if (f <= 0.0 || trim <= 0.0)
        return 1.0;
    // Wavelength on tape. Gap, spacing and thickness must share its length unit, since only their
    // ratios to it count; a gap of exactly one wavelength gives xg = pi and a null.
    const double lambda = cf.um / f;
    const double xg = pi * cf.gap * trim / lambda;
    const double gap = xg < tinyArg ? 1.0 : std::abs (std::sin (xg) / xg);
    const double spacing = std::exp (-2.0 * pi * cf.space * trim / lambda);
    const double u = 2.0 * pi * cf.thick * trim / lambda;
    const double thick = u < tinyArg ? 1.0 : (1.0 - std::exp (-u)) / u;
    return gap * spacing * thick;
}

void tapeClick (double* click, double* scratch, const TapeConfig& cf, double a) noexcept
{
    // Written as a negation so that a NaN amplitude also takes this branch. The fixed kernel sums
    // to 1, giving unity at DC.
    if (! (a > noBias))
    {
        // no bias swing: the plain arrangement of the tape's output
        std::fill (click, click + CLICK, 0.0);
        click[0] = 0.125;
        click[1] = 0.75;
        click[2] = 0.125;
        return;
    }
    using namespace TapeState;
    const double* table = tapeCurves().tables[cf.mi];
    setTape (scratch, MACHINES[cf.mi]);
    scratch[bias] = a;
    clearTape (scratch, table);
    scratch[in] = 0.0;
    tapeStep (scratch, table);
    // The output with zero input is subtracted below, so a resting offset does not count as part
    // of the click's answer.
    const double rest = scratch[out];
    for (int j = 0; j < CLICK; ++j)
    {
        scratch[in] = j == 0 ? clickIn : 0.0;
        tapeStep (scratch, table);
        click[j] = (scratch[out] - rest) / clickIn;
    }
}

double tapeDroop (const double* click, double f, double fsT) noexcept
{
    const double w = 2.0 * pi * f / fsT;
    double re = 0.0, im = 0.0, dc = 0.0;
    for (int j = 0; j < CLICK; ++j)
    {
        re += click[j] * std::cos (w * j);
        im += click[j] * std::sin (w * j);
        dc += click[j];
    }
    // The floor on dc prevents division by zero, and the clamp limits the correction in lossTaps
    // to a factor between 0.8 and 2.
    return std::clamp (std::sqrt (re * re + im * im) / std::max (dc, 1.0e-9), 0.5, 1.25);
}

void lossTaps (double* taps, double* target, const TapeConfig& cf, double trim, double fs, int over,
               const double* click) noexcept
{
    const double fsT = over * fs;
    for (int k = 0; k < LOSS_POINTS; ++k)
    {
        // At fs = 48000 the points are about 762 Hz apart and the last, k = 31, falls just under
        // fs / 2.
        const double f = k * fs / TAPS;
        target[k] = loss (cf, f, trim) / tapeDroop (click, f, fsT);
    }
    const auto& cs = cosines().v;
    for (int m = 0; m < LOSS_POINTS; ++m)
    {
        // Points 1 to 31 count twice because they stand for their mirror images too. A target of
        // all ones gives 63 / 63 = 1 at the centre and 0 elsewhere.
        double sum = target[0];
        for (int k = 1; k < LOSS_POINTS; ++k)
            sum += 2.0 * target[k] * cs[k][m];
        taps[HC + m] = taps[HC - m] = sum / TAPS;
    }
}

void design (HeadDesign& d, const TapeConfig& cf, double bump, double high, double bias, double fs, int over,
             int what) noexcept
{
    if (what & HeadParts::bump)
    {
        // With cf.bump = 4 and the knob at 100, the bump is +4 dB and the dip an octave lower is
        // -1.8 dB.
        const double g = cf.bump * bump / 100.0;
        d.pk = peak2 (cf.fb, bumpQ, g, fs);
        d.dip = peak2 (cf.fb / 2.0, dipQ, dipShare * g, fs);
        d.hp = high2 (cf.fhp, lowCutQ, fs);
    }
    if (what & HeadParts::losses)
    {
        // Bias enters here and in the tilt, so a bias change needs both flags set.
        tapeClick (d.click, d.scratch, cf, biasAmp (cf.acal, bias));
        lossTaps (d.taps, d.target, cf, high / 100.0, fs, over, d.click);
    }
    if (what & HeadParts::tilt)
        d.tilt = tilt1 (tiltHz, biasTilt (bias), fs);
    d.pairUp();
}

} // namespace tape
