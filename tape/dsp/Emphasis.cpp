#include "Emphasis.h"

#include "TapeConfig.h"

namespace tape
{

namespace
{
    // The 3180 us bottom lift, as a shelf from 25 to 50 Hz halved: -6 dB at the bottom, unity above.
    constexpr double lowShelfFrom = 25.0, lowShelfTo = 50.0;
} // namespace

void Emphasis::setup (const TapeConfig& cf, double fs) noexcept
{
    pe = shelf1 (cf.fz, cf.fp, 4.0 * fs);
    de = invert1 (pe);
    if (cf.lf == 1.0)
    {
        ld = shelf1 (lowShelfFrom, lowShelfTo, fs);
        ld.b0 *= 0.5;
        ld.b1 *= 0.5;
        lu = invert1 (ld);
    }
    else
    {
        ld = lu = Coef1{};
    }
}

} // namespace tape
