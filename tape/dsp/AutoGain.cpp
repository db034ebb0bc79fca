/*
 * Compares the dry input's level with the wet playback's, then ramps the output gain across the
 * block. The wet energy must be in ew before apply runs, since apply averages it and clears it for
 * the next block.
 */
#include "AutoGain.h"

#include <algorithm>
#include <cmath>

namespace tape
{

namespace
{
    constexpr double averageS = 0.4, smoothS = 0.1;
    constexpr double minMake = 0.5, maxMake = 16.0;
    constexpr double tiny = 1.0e-20, quietIn = 1.0e-9, quietWet = 1.0e-12;
    constexpr double outLimit = 1.0e6, outFloor = 1.0e-15;
} // namespace

void AutoGain::start() noexcept
{
    ag = dyn = 1.0;
    msIn = msWet = ew = sq = 0.0;
    started = false;
}

bool AutoGain::apply (double* l, double* r, int n, const double* dryL, const double* dryR, double gi, double spd,
                      bool autoOn, bool primed, double fs) noexcept
{
    if (n <= 0)
        return true;

    double ein = 0.0;
    for (int i = 0; i < n; ++i)
        ein += dryL[i] * dryL[i] + dryR[i] * dryR[i];

    // Levels are measured only at exactly normal speed; otherwise the averages hold, so a slowing
    // reel does not pull the gain.
    if (spd == 1.0)
    {
        const double a = 1.0 - std::exp (-n / (averageS * fs));
        msIn += a * (ein / (2.0 * n) - msIn);
        msWet += a * (ew / (2.0 * n) - msWet);
        if (std::abs (msIn) < tiny)
            msIn = 0.0;
        if (std::abs (msWet) < tiny)
            msWet = 0.0;
    }
    ew = 0.0;

    const double k = 1.0 - std::exp (-n / (smoothS * fs));
    if (msIn > quietIn && msWet > quietWet)
    {
        // With gi = 2 and equal dry and wet levels the ratio is 2: sq reads about 6 dB, and dyn /
        // gi settles at 1.
        double ratio = std::sqrt (msIn / msWet) * gi;
        sq = ratio > 1.0 ? 20.0 * std::log10 (ratio) : 0.0;
        ratio = std::clamp (ratio, minMake, maxMake);
        dyn += (ratio - dyn) * k;
    }
    else
    {
        sq = 0.0;
    }

    const double wanted = autoOn ? dyn / gi : 1.0;
    // Until a primed block has run, the ramp goes all the way to the target instead of the
    // fraction k.
    const double g1 = started ? ag + (wanted - ag) * k : wanted;
    started = primed;

    bool good = true;
    const double g0 = ag; // in a local: the channels' stores could otherwise be it
    for (int i = 0; i < n; ++i)
    {
        const double g = g0 + (g1 - g0) * (i + 1) / n;
        double a = l[i] * g, b = r[i] * g;
        // Negated so that NaN fails as well.
        if (! (std::abs (a) < outLimit && std::abs (b) < outLimit))
        {
            a = b = 0.0;
            good = false;
        }
        l[i] = std::abs (a) < outFloor ? 0.0 : a;
        r[i] = std::abs (b) < outFloor ? 0.0 : b;
    }
    ag = g1;
    return good;
}

} // namespace tape
