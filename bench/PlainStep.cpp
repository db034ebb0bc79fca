/*
 * Advances a scalar hysteresis model by one sample, as two field moves with the bias subtracted,
 * then added. plainStep reads plainTable's curve through curveAt and keeps its memory in the
 * caller's PlainTape, so each channel needs its own, fed in order.
 */
#include "PlainStep.h"

#include "dsp/TapeModel.h"

#include <cmath>
#include <vector>

namespace bench
{

const double* plainTable (int mi)
{
    static std::vector<double> tables[tape::kNumMachines];
    auto& t = tables[mi];
    if (t.empty())
        for (int i = 0; i < tape::TN + 2; ++i)
            t.push_back (tape::curveExact ((double) i / tape::TSC, tape::MACHINES[mi].q));
    return t.data();
}

namespace
{
    double curveAt (const double* T, double tail, double v)
    {
        const double a = std::fabs (v);
        double y;
        if (a >= tape::tailField)
            y = 1.0 - tail / a;
        else
        {
            const double t = a * tape::TSC;
            const int i = (int) t;
            y = T[i] + (T[i + 1] - T[i]) * (t - i);
        }
        return v < 0.0 ? -y : y;
    }
} // namespace

double plainStep (PlainTape& s, double x, const double* T)
{
    // The negated comparison also catches NaN, which would otherwise reach the table index and
    // stay in the state.
    if (! (std::fabs (x) < 1e9))
        x = 0.0;
    double Mi = s.mi, M = s.m, H0 = s.h0, md = 0.0;
    for (int pass = 0; pass < 2; ++pass)
    {
        const double H1 = pass == 0 ? (s.last + x) * 0.5 - s.bias : x + s.bias;
        const double dH = H1 - H0;
        const bool down = dH < 0.0;
        const double h = std::fabs (dH);
        if (h != 0.0)
        {
            const double off = s.alpha * M;
            const double g1 = curveAt (T, s.tail, H1 + off);
            // d0 and d1 say how far the curve leads Mi in the direction of travel; Mi holds still
            // unless d1 is positive.
            const double d1 = down ? Mi - g1 : g1 - Mi;
            if (d1 > 0.0)
            {
                const double g0 = curveAt (T, s.tail, H0 + off);
                const double d0 = down ? Mi - g0 : g0 - Mi;
                if (d0 < 0.0)
                {
                    // The curve overtakes Mi part-way, so only the remainder acts: d0 = -1 and d1
                    // = 3 leave 3/4 of h.
                    const double u = h * d1 / (d1 - d0) * s.invK;
                    if (u < 1e-5)
                        Mi += (g1 - Mi) * u * 0.5;
                    else
                    {
                        const double sl = (g1 - Mi) / u;
                        Mi = g1 - sl + sl * std::exp (-u);
                    }
                }
                else
                {
                    const double u = h * s.invK * (1.0 + s.alpha * d0 * s.invK);
                    // At tiny u a first-order series avoids dividing two nearly cancelling terms
                    // by u.
                    if (u < 1e-5)
                        Mi += (g0 - Mi) * u + (g1 - g0) * u * 0.5;
                    else
                    {
                        const double sl = (g1 - g0) / u;
                        Mi = g1 - sl + (Mi - g0 + sl) * std::exp (-u);
                    }
                }
            }
            H0 = H1;
            M = Mi + s.c * (g1 - Mi);
        }
        if (pass == 0)
            md = M;
    }
    // Weights 1/4, 1/2, 1/4 centre on the previous sample and cancel the bias ripple: m - r, m +
    // r, m - r give m.
    const double out = 0.5 * s.mUp + 0.25 * (s.mDown + md);
    s.mi = Mi;
    s.m = M;
    s.h0 = H0;
    s.last = x;
    s.mUp = M;
    s.mDown = md;
    return out;
}

} // namespace bench
