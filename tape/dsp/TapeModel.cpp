/*
 * Builds the magnetisation curve tables and quiet-signal gains that the tape step relies on, and
 * prepares a channel's tape state. The curve formula is sampled into one table per machine, then
 * the tape step itself runs on that table to measure the machine's gain. All of it is computed
 * once and shared read-only.
 */
#include "TapeModel.h"

#include <initializer_list>
#include <memory>

namespace tape
{

// Expects x >= 0: anything below 0.001, negatives included, takes the series, which holds only
// near 0. There coth(3x) and 1/(3x) are both huge and their difference would lose digits.
double curveExact (double x, double q) noexcept
{
    // Langevin with slope 1 at the centre: coth(3x) - 1/(3x), its series near 0
    const double lang = x >= 0.001 ? 1.0 / std::tanh (3.0 * x) - 1.0 / (3.0 * x) : x - 0.6 * x * x * x;
    return (1.0 - q) * lang + q * std::tanh (x);
}

void setTape (double* s, const Machine& machine) noexcept
{
    using namespace TapeState;
    s[k] = machine.k;
    s[invK] = 1.0 / machine.k;
    s[c] = machine.c;
    s[alpha] = machine.al;
    // For large x the curve nears 1 - tail / x: tanh reaches 1 and the Langevin part 1 - 1/(3x),
    // weighted by 1 - q.
    s[tail] = (1.0 - machine.q) / 3.0;
}

// Call after setTape and with the bias already set; without a table or bias the state just stays
// zero.
void clearTape (double* s, const double* table) noexcept
{
    using namespace TapeState;
    for (int i : { mirr, m, h, last, mUp, mDown, in, out })
        s[i] = 0.0;
    // The input is zero by now, so these steps let the bias settle the tape on silence.
    if (table != nullptr && s[bias] > 0.0)
        for (int i = 0; i < settleSwings; ++i)
            tapeStep (s, table);
}

namespace
{
    // The aligned machine's gain for a quiet sine: 0.001 field units, 1024 steps per cycle,
    // five cycles to settle, the sixth measured at its fundamental.
    double measureG0 (const Machine& machine, const double* table)
    {
        constexpr int period = 1024, settle = 5;
        constexpr double amp = 0.001, twoPi = 6.283185307179586;
        double s[TapeState::size]{};
        setTape (s, machine);
        s[TapeState::bias] = machine.acal;
        double re = 0.0, im = 0.0;
        for (int n = 0; n < (settle + 1) * period; ++n)
        {
            const int j = n % period;
            const double w = twoPi * j / period;
            s[TapeState::in] = electronics (amp * std::sin (w), machine.ev);
            tapeStep (s, table);
            if (n >= settle * period)
            {
                re += s[TapeState::out] * std::cos (w);
                im += s[TapeState::out] * std::sin (w);
            }
        }
        // Correlating with both sine and cosine makes the tape's phase lag irrelevant; 2 / period
        // turns the sums into an amplitude.
        return 2.0 * std::sqrt (re * re + im * im) / period / amp;
    }
} // namespace

const TapeCurves& tapeCurves()
{
    // The first call allocates and runs 6144 tape steps per machine; later calls only return the
    // reference.
    static const std::unique_ptr<const TapeCurves> curves = []
    {
        auto c = std::make_unique<TapeCurves>();
        for (int mi = 0; mi < kNumMachines; ++mi)
        {
            for (int i = 0; i < TN + 1; ++i)
            {
                const double here = curveExact ((double) i / TSC, MACHINES[mi].q);
                const double slope = curveExact ((double) (i + 1) / TSC, MACHINES[mi].q) - here;
                // Intercept taken at position 0, so a lookup at p = x * TSC is entry + slope * p,
                // without subtracting i first.
                c->tables[mi][2 * i] = here - slope * i;
                c->tables[mi][2 * i + 1] = slope;
            }
            // Needs this machine's table complete, as the measurement reads it.
            c->g0[mi] = measureG0 (MACHINES[mi], c->tables[mi]);
        }
        return std::unique_ptr<const TapeCurves> (std::move (c));
    }();
    return *curves;
}

} // namespace tape
