#pragma once

#include "Lanes.h"

#include <array>
#include <vector>

namespace tape
{

/*  The half-band filters of the oversampler. Each is stored as its (n+1)/2 odd-distance taps c[i]:
    as a filter at the doubled rate it has the centre tap 0.5, c[i] at distances +-(2i+1) and zeros
    at the other even distances. The tables are built once per process (thread-safe) and only read
    afterwards, so any thread may use them.

    Sources: J. F. Kaiser, "Nonrecursive digital filter design using the I0-sinh window function",
    Proc. IEEE International Symposium on Circuits and Systems (1974) 20-23 (the window and I0);
    P. P. Vaidyanathan, Multirate Systems and Filter Banks, Prentice Hall (1993) (half-band filters
    and their polyphase use in 2x stages).
*/

/** Modified Bessel function I0 as the 39-term power series the designs are defined with. */
double besselI0 (double x);

/** Kaiser-windowed half-band design: (n+1)/2 taps, scaled so that they sum to 0.25. */
std::vector<double> halfband (int n, double beta);

/** The three oversampling stages: 1x-2x, 2x-4x and 4x-8x. */
struct HalfbandSet
{
    static constexpr int hbLen = 36; // halfband (71, 10.5): 143 taps at 2x
    static constexpr int hb2Len = 8; // halfband (15, 13): 31 taps at 4x
    static constexpr int hb3Len = 6; // halfband (11, 12): 23 taps at 8x

    std::array<double, hbLen> hb{};
    std::array<double, hb2Len> hb2{};
    std::array<double, hb3Len> hb3{};
    // The same taps on both lanes, for the oversamplers' two-channel sums.
    std::array<Lanes, hbLen> hbPair{};
    std::array<Lanes, hb2Len> hb2Pair{};
    std::array<Lanes, hb3Len> hb3Pair{};
};

/** The shared tables, built on first use. */
const HalfbandSet& halfbands();

} // namespace tape
