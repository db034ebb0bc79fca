/*
 * Works out how far the tape's reading point strays from nominal, in quarter-samples, block by
 * block. centre picks a delay with room for the wobble, Wobble::run sums wow, flutter, drift and
 * scrape into left and right offsets, and Reels::run gives the speed and lateness of a stopping or
 * starting tape. PrintThrough derives its filter coefficients, distance and level. Wobble needs
 * setup after start and before run, because start clears the drift and scrape coefficients; after
 * that each run carries on from the state the last one left.
 */
#include "Transport.h"

#include "TapeConfig.h"

#include <algorithm>
#include <cmath>

namespace tape
{

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double tierShare = 0.6;     // the wobble may use this much of a tier
    constexpr int scrapeRmsLength = 3000; // impulse-response samples for the scrape's RMS
    constexpr double driftSpread = 3.5;   // drift RMS multiples allowed for in the excursion
    constexpr double printHighHz = 2000.0, printLowHz = 300.0, printNormHz = 1000.0;
    // The variance of noise spread evenly from -1 to 1 (2 squared over 12); both RMS values in
    // Wobble::setup rest on it.
    constexpr double noiseVariance = 1.0 / 3.0;

    int tierSamples (double tierMs, double fs) noexcept
    {
        return std::max (2, static_cast<int> (std::lround (tierMs * fs / 1000.0)));
    }
} // namespace

// The result is in seconds. A speed swing of peak w at fw Hz displaces the tape by w / (2 pi fw):
// 0.001 at 1 Hz gives 0.16 ms. The second flutter is FLUT2 times as fast, so its share is divided
// by FLUT2.
double excursion (const TapeConfig& cf, double w, double f) noexcept
{
    return w * (1.0 / (2.0 * pi * cf.fw) + driftSpread * DRIFT_RMS / (2.0 * pi * DRIFT_HZ)) +
           f * (1.0 + FLUT2_AMP / FLUT2) / (2.0 * pi * cf.ff);
}

int centre (const float* settings, double fs) noexcept
{
    TapeConfig cf;
    fill (cf, settings);
    const double ms = 1000.0 * excursion (cf, wowPk (cf, settings[kWow]), flutPk (cf, settings[kFlutter]));
    // Stays if no tier has room. Otherwise the first that fits wins, which relies on the tiers
    // rising; 3 ms needs one of at least 5 ms.
    double tier = TIERS_MS[3];
    for (double t : TIERS_MS)
        if (ms <= tierShare * t)
        {
            tier = t;
            break;
        }
    return tierSamples (tier, fs);
}

int widestCentre (double fs) noexcept { return tierSamples (TIERS_MS[3], fs); }

//==============================================================================
void Wobble::start() noexcept
{
    driftLeft.seed (seeds::driftLeft);
    driftRight.seed (seeds::driftRight);
    scrapeGen.seed (seeds::scrape);
    wow.rewind();
    flut.rewind();
    flut2.rewind();
    a1 = a2 = b1 = b2 = 0.0;
    da = 0.0;
    // run divides by both, so they must not be 0 before setup has worked out the real values.
    zRms = scRms = 1.0;
    scrape = Coef2{};
    scrape.b0 = 0.0;
    sc0 = sc1 = 0.0;
    aw = af = af2 = ad = asc = 0.0;
    lastL = lastR = slowL = slowR = 0.0;
    skip = true;
}

// Seeds depend on the position, so the same position repeats the same noise. The coefficients from
// setup are kept, while the filters start from rest and the amplitudes from 0.
void Wobble::startAt (long long position) noexcept
{
    driftLeft.seed (seedAt (seeds::driftLeft, position));
    driftRight.seed (seedAt (seeds::driftRight, position));
    scrapeGen.seed (seedAt (seeds::scrape, position));
    wow.placeAt (position);
    flut.placeAt (position);
    flut2.placeAt (position);
    a1 = a2 = b1 = b2 = 0.0;
    sc0 = sc1 = 0.0;
    aw = af = af2 = ad = asc = 0.0;
    lastL = lastR = slowL = slowR = 0.0;
    skip = true;
}

void Wobble::setup (const TapeConfig& cf, double fs) noexcept
{
    wow.setStep (cf.fw, fs);
    flut.setStep (cf.ff, fs);
    flut2.setStep (cf.ff * FLUT2, fs);

    da = 1.0 - std::exp (-2.0 * pi * DRIFT_HZ / fs);
    const double a = da, b = 1.0 - da;
    // Two equal one-pole stages answer an impulse with a^2 (n + 1) b^n; this is the closed sum of
    // its squares, times the noise's variance.
    zRms = std::sqrt (std::pow (a, 4) * (1.0 + b * b) / std::pow (1.0 - b * b, 3) * noiseVariance);

    scrape = band2 (cf.fsc, SCRAPE_Q, fs);
    // The filter's noise gain is measured with a unit impulse, on local state so that the running
    // scrape is not disturbed.
    double z0 = 0.0, z1 = 0.0, energy = 0.0;
    for (int i = 0; i < scrapeRmsLength; ++i)
    {
        const double h = run2 (scrape, i == 0 ? 1.0 : 0.0, z0, z1);
        energy += h * h;
    }
    scRms = std::sqrt (energy * noiseVariance);
}

// Writes m + 1 offsets per channel, the first repeating the end of the block before, so blocks
// join without a gap. m must be at least 1 and lim not negative.
void Wobble::run (double* dl, double* dr, int m, double w, double f, double theta, double lim, bool jump,
                  const TapeConfig& cf, double fs) noexcept
{
    const double q = 4.0 * fs; // quarter-samples a second
    // Peak offsets in quarter-samples: w = 0.001 at 1 Hz and 48 kHz gives 192 / (2 pi), about
    // 30.6.
    const double tw = w * q / (2.0 * pi * cf.fw);
    const double tf = f * q / (2.0 * pi * cf.ff);
    const double tf2 = f * FLUT2_AMP * q / (2.0 * pi * FLUT2 * cf.ff);
    const double td = w * DRIFT_RMS * q / (2.0 * pi * DRIFT_HZ) / zRms;
    const double tsc = f * SCRAPE_RMS * q / (2.0 * pi * cf.fsc) / scRms;

    if (jump)
    {
        aw = tw, af = tf, af2 = tf2, ad = td, asc = tsc;
        skip = true;
    }
    // The old amplitude counts too, so a scrape turned down to 0 still fades out over this block.
    const bool scraping = tsc > 0.0 || asc > 0.0;
    const double inv = 1.0 / m;
    const double iw = (tw - aw) * inv, iff = (tf - af) * inv, if2 = (tf2 - af2) * inv;
    const double id = (td - ad) * inv, isc = (tsc - asc) * inv;
    const double ct = std::cos (theta), st = std::sin (theta);

    dl[0] = lastL;
    dr[0] = lastR;
    // The state in locals for the loop: the offsets' stores could otherwise be this object's
    // members, which the compiler would then reload and store every sample.
    Rotor r0 = wow, r1 = flut, r2 = flut2;
    Lcg gl = driftLeft, gr = driftRight, gs = scrapeGen;
    const Coef2 sc = scrape;
    double z0 = sc0, z1 = sc1;
    double sw = aw, sf = af, sf2 = af2, sd = ad, ss = asc;
    double lastSlowL = slowL, lastSlowR = slowR;
    // The drift's left and right stages side by side, and the common and the difference parts as
    // the two lanes of one sum (cosines in the one, sines in the other).
    Lanes drift1 = lanes (a1, b1), drift2 = lanes (a2, b2);
    const Lanes k = broadcast (da);
    for (int i = 0; i < m; ++i)
    {
        r0.turn();
        r1.turn();
        r2.turn();

        const double noiseLeft = gl.next();
        drift1 += k * (lanes (noiseLeft, gr.next()) - drift1);
        drift2 += k * (drift1 - drift2);

        sw += iw, sf += iff, sf2 += if2, sd += id, ss += isc;

        const Lanes cd = broadcast (sw) * lanes (r0.c, r0.s) + broadcast (sf) * lanes (r1.c, r1.s) +
                         broadcast (sf2) * lanes (r2.c, r2.s) + broadcast (sd) * drift2;
        const double com = tape::left (cd), dif = tape::right (cd);
        // For a rotor this is cos (phase - theta) on the left and cos (phase + theta) on the
        // right: theta sets the channels 2 theta apart without changing the depth.
        double l = ct * com + st * dif;
        double r = ct * com - st * dif;
        lastSlowL = l;
        lastSlowR = r;

        if (scraping)
        {
            const double y = run2 (sc, gs.next(), z0, z1);
            l += ss * y;
            r += ss * y;
        }
        dl[i + 1] = std::clamp (l, -lim, lim);
        dr[i + 1] = std::clamp (r, -lim, lim);
    }
    wow = r0;
    flut = r1;
    flut2 = r2;
    driftLeft = gl;
    driftRight = gr;
    scrapeGen = gs;
    sc0 = z0;
    sc1 = z1;
    slowL = lastSlowL;
    slowR = lastSlowR;
    a1 = tape::left (drift1);
    b1 = tape::right (drift1);
    a2 = tape::left (drift2);
    b2 = tape::right (drift2);
    // The ramps end where they were aimed, without the rounding of m additions.
    aw = tw, af = tf, af2 = tf2, ad = td, asc = tsc;
    lastL = dl[m];
    lastR = dr[m];

    // Must follow the write-back above, which would otherwise overwrite the corrected rotors.
    wow.renormalise();
    flut.renormalise();
    flut2.renormalise();
}

// A NaN or infinity would circulate in the recursive scrape filter for good, and a decaying tail
// would end in slow denormal numbers.
void Wobble::flush() noexcept
{
    constexpr double tiny = 1.0e-20;
    if (! std::isfinite (sc0) || std::abs (sc0) < tiny)
        sc0 = 0.0;
    if (! std::isfinite (sc1) || std::abs (sc1) < tiny)
        sc1 = 0.0;
}

//==============================================================================
void Reels::run (double* sp, double* soOut, double* xfw, int m, bool stopOn, double stopTime, double fs,
                 double soMax) noexcept
{
    const double target = stopOn ? 0.0 : 1.0;
    const double down = 1.0 / (stopTime * fs);
    const double up = 1.0 / (stopTime * STOP_START * fs);
    const double glideStep = 1.0 / (GLIDE_S * fs);
    constexpr double glideStart = 1.0e-9;
    constexpr double posWrap = 1.0e15;

    if (spd == 0.0)
    {
        so = xf = oA = 0.0; // at a standstill nothing sounds: back to nominal
    }
    else if (spd == 1.0 && so > 0.0 && xf == 0.0)
    {
        // Back at full speed but late: the old offset moves to oA and the lateness restarts at 0,
        // with a glide between them. The glide starts just above 0 because 0 means none is
        // running.
        oA = so;
        so = 0.0;
        xf = glideStart;
    }

    // In locals: the arrays' stores could otherwise be the members, reloaded every sample.
    double v = spd, late = so, glide = xf, p = pos;
    for (int i = 0; i < m; ++i)
    {
        if (v < target)
            v = std::min (target, v + up);
        else if (v > target)
            v = std::max (target, v - down);
        sp[i] = v;
        soOut[i] = late;
        // Each sample at speed v loses 1 - v samples, four times that in quarter-samples: half
        // speed adds 2.
        late = std::min (late + 4.0 * (1.0 - v), soMax);
        if (glide > 0.0)
        {
            glide += glideStep;
            if (glide >= 1.0)
                glide = 0.0;
        }
        // A smooth S-curve from 0 to 1, level at both ends: a glide of 0.25 gives 0.156, 0.5 gives
        // 0.5.
        xfw[i] = glide > 0.0 ? glide * glide * (3.0 - 2.0 * glide) : 1.0;
        p += v;
        if (p > posWrap)
            p = 0.0;
    }
    spd = v;
    so = late;
    xf = glide;
    pos = p;
    oAnext = xf > 0.0 ? oA : 0.0;
}

//==============================================================================
void PrintThrough::setup (const TapeConfig& cf, double fs) noexcept
{
    const double q = 4.0 * fs;
    a = 1.0 - std::exp (-2.0 * pi * printHighHz / q);
    b = 1.0 - std::exp (-2.0 * pi * printLowHz / q);
    const double lb = 1.0 - a, e = 1.0 - b;
    const double cw = std::cos (2.0 * pi * printNormHz / q);
    // The inverse gain at printNormHz of the low-pass followed by a high-pass (input minus its
    // low-pass), so that target's level holds at that frequency.
    norm = 1.0 / std::sqrt (a * a / (1.0 - 2.0 * lb * cw + lb * lb) * e * e * (2.0 - 2.0 * cw) /
                            (1.0 - 2.0 * e * cw + e * e));
    turn = static_cast<int> (std::lround (cf.print * q));
}

double PrintThrough::target (double dB) const noexcept
{
    // At or below the threshold the gain is exactly 0, not merely small; above it, -40 dB gives
    // 0.01 times norm.
    return dB > kPrintOffDb ? std::pow (10.0, dB / 20.0) * norm : 0.0;
}

} // namespace tape
