/*
 * Builds the windowed-sinc tap tables on the first call and then hands out the same constant set.
 * Each stage's taps are computed as doubles, weighted by a ratio of Bessel values, and the
 * two-lane tables are broadcast from them.
 */
#include "Halfband.h"

#include <algorithm>
#include <cmath>

namespace tape
{

double besselI0 (double x)
{
    constexpr int terms = 39;
    double sum = 1.0, term = 1.0;
    for (int l = 1; l <= terms; ++l)
    {
        // Each term is the previous one times (x / 2l) squared, so no factorial is formed: x = 2
        // gives 1, 1, 0.25.
        const double q = x / (2.0 * l);
        term *= q * q;
        sum += term;
    }
    return sum;
}

std::vector<double> halfband (int n, double beta)
{
    const int d = (n + 1) / 2;
    const double pi = 3.14159265358979323846;
    std::vector<double> c ((size_t) d);
    const double i0Beta = besselI0 (beta);
    double sum = 0.0;
    for (int i = 0; i < d; ++i)
    {
        const double k = 2.0 * i + 1.0;
        const double r = k / (n + 1);
        c[(size_t) i] = std::sin (pi * k / 2.0) / (pi * k) * besselI0 (beta * std::sqrt (1.0 - r * r)) / i0Beta;
        sum += c[(size_t) i];
    }
    // Each tap is used on both sides of the centre, so 2 * 0.25 plus the centre tap 0.5 gives
    // unity gain at DC.
    for (auto& v : c)
        v *= 0.25 / sum;
    return c;
}

const HalfbandSet& halfbands()
{
    static const HalfbandSet set = []
    {
        HalfbandSet s;
        const auto a = halfband (71, 10.5), b = halfband (15, 13.0), c = halfband (11, 12.0);
        // std::copy checks no bounds: (n + 1) / 2 must equal the array's length, here (71 + 1) / 2
        // = 36.
        std::copy (a.begin(), a.end(), s.hb.begin());
        std::copy (b.begin(), b.end(), s.hb2.begin());
        std::copy (c.begin(), c.end(), s.hb3.begin());
        std::transform (s.hb.begin(), s.hb.end(), s.hbPair.begin(), broadcast);
        std::transform (s.hb2.begin(), s.hb2.end(), s.hb2Pair.begin(), broadcast);
        std::transform (s.hb3.begin(), s.hb3.end(), s.hb3Pair.begin(), broadcast);
        return s;
    }();
    return set;
}

} // namespace tape
