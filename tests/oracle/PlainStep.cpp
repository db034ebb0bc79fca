/*
 * Advances one channel of a tape hysteresis model by one input sample, with plain branches and an
 * interpolated curve. A caller takes constants and cleared state from plainTape and the curve from
 * plainTable, both for the same machine, then passes them to plainStep for each sample in order.
 * Both plainStep overloads run stepOn, which makes two field moves per sample and leaves its state
 * in PlainTape for the next call.
 */
#include "PlainStep.h"

#include "dsp/TapeModel.h"

#include <cmath>
#include <vector>

namespace tape
{

const char* nameOf (PlainMove move) noexcept
{
    switch (move)
    {
        case PlainMove::still: return "still";
        case PlainMove::behind: return "curve behind Mirr";
        case PlainMove::heldNear: return "held, near (u < 1e-5)";
        case PlainMove::heldFar: return "held, far";
        case PlainMove::followingNear: return "following, near (u < 1e-5)";
        case PlainMove::followingFar: return "following, far";
    }
    return "?";
}

const double* plainTable (int mi)
{
    static std::vector<double> tables[kNumMachines];
    auto& t = tables[mi];
    // The first call for a machine allocates and fills its table; later calls return the same
    // pointer.
    if (t.empty())
        for (int i = 0; i < TN + 2; ++i)
            t.push_back (curveExact ((double) i / TSC, MACHINES[mi].q));
    return t.data();
}

PlainTape plainTape (int mi, double bias) noexcept
{
    const auto& m = MACHINES[mi];
    PlainTape t;
    t.bias = bias;
    t.invK = 1.0 / m.k;
    t.c = m.c;
    t.alpha = m.al;
    t.tail = (1.0 - m.q) / 3.0;
    return t;
}

namespace
{
    // Works on the magnitude and restores the sign, as the curve is odd. inTail is only ever set,
    // so one flag gathers every read of a sample.
    double curveAt (const double* T, double tail, double v, bool& inTail)
    {
        const double a = std::fabs (v);
        double y;
        if (a >= tailField)
        {
            y = 1.0 - tail / a;
            inTail = true;
        }
        else
        {
            const double t = a * TSC;
            const int i = (int) t;
            y = T[i] + (T[i + 1] - T[i]) * (t - i);
        }
        return v < 0.0 ? -y : y;
    }

    template <bool tell> double stepOn (PlainTape& s, double x, const double* T, PlainSeen* seen)
    {
        // The negated comparison also catches NaN, which would otherwise stay in the state for
        // good.
        if (! (std::fabs (x) < 1e9))
            x = 0.0;
        double Mi = s.mi, M = s.m, H0 = s.h0, md = 0.0;
        bool inTail = false;
        for (int pass = 0; pass < 2; ++pass)
        {
            PlainMove move = PlainMove::still;
            // With last 0.2, x 0.4 and bias 1, the field goes to -0.7, then to 1.4.
            const double H1 = pass == 0 ? (s.last + x) * 0.5 - s.bias : x + s.bias;
            const double dH = H1 - H0;
            const bool down = dH < 0.0;
            const double h = std::fabs (dH);
            if (h != 0.0)
            {
                move = PlainMove::behind;
                // M is still the previous move's result, so both curve reads share one feedback
                // offset.
                const double off = s.alpha * M;
                const double g1 = curveAt (T, s.tail, H1 + off, inTail);
                const double d1 = down ? Mi - g1 : g1 - Mi;
                if (d1 > 0.0)
                {
                    const double g0 = curveAt (T, s.tail, H0 + off, inTail);
                    const double d0 = down ? Mi - g0 : g0 - Mi;
                    if (d0 < 0.0)
                    {
                        // Only the part of the move after the crossing counts: d0 = -1 and d1 = 3
                        // leave 3/4 of h. The signs keep the divisor positive.
                        const double u = h * d1 / (d1 - d0) * s.invK;
                        if (u < 1e-5)
                        {
                            move = PlainMove::heldNear;
                            // Second-order expansion of the far form, which would divide by a tiny
                            // u and lose digits.
                            Mi += (g1 - Mi) * u * 0.5;
                        }
                        else
                        {
                            move = PlainMove::heldFar;
                            const double sl = (g1 - Mi) / u;
                            Mi = g1 - sl + sl * std::exp (-u);
                        }
                    }
                    else
                    {
                        const double u = h * s.invK * (1.0 + s.alpha * d0 * s.invK);
                        if (u < 1e-5)
                        {
                            move = PlainMove::followingNear;
                            Mi += (g0 - Mi) * u + (g1 - g0) * u * 0.5;
                        }
                        else
                        {
                            move = PlainMove::followingFar;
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
            if constexpr (tell)
                (pass == 0 ? seen->down : seen->up) = move;
        }
        if constexpr (tell)
            seen->tail = inTail;
        // Weights 1/4, 1/2, 1/4 centre on the previous up move, so output lags input by one
        // sample.
        const double out = 0.5 * s.mUp + 0.25 * (s.mDown + md);
        s.mi = Mi;
        s.m = M;
        s.h0 = H0;
        s.last = x;
        s.mUp = M;
        s.mDown = md;
        return out;
    }
} // namespace

double plainStep (PlainTape& t, double x, const double* table) { return stepOn<false> (t, x, table, nullptr); }

double plainStep (PlainTape& t, double x, const double* table, PlainSeen& seen)
{
    return stepOn<true> (t, x, table, &seen);
}

} // namespace tape
