// The engine's tape step judged by the plain one (tests/oracle/PlainStep): every machine, with the
// bias at its aligned amplitude, off and doubled, over sounds that take the model through each case
// of a move (the field held still, the curve behind Mirr, Mirr held or following, near and far) and
// into the curve's tail. The two channels step as the engine steps them, both lanes of one tape
// through a long run with its guesses of M kept, each lane with another sound and bias so that the
// lanes take different ways. M and Mirr after each sample, and the output, must agree within
// oracleTol; a miss names the move the plain step took there.

#include "PlainStep.h"
#include "dsp/TapeModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace
{
using namespace tape;

// The two steps differ only in their roundings (table lines against interpolated entries, the
// project's e^-u against libm's): about 1e-14 apart. A formula off by even a first-order term
// lands far above.
constexpr double oracleTol = 1e-13;
constexpr int runLength = 20000; // samples per sound, machine and bias
constexpr int leastSeen = 50;    // each case of a move, over the whole table
constexpr double pi = 3.14159265358979323846;

struct Sound
{
    const char* name;
    double (*at) (int n);
};

// A plain integer noise, the same for every run.
double noiseAt (int n)
{
    std::uint32_t x = 2463534242u + 747796405u * (std::uint32_t) n;
    x ^= x >> 13;
    x *= 2654435769u;
    x ^= x >> 16;
    return (double) (x >> 8) / 16777216.0 - 0.5;
}

const Sound sounds[] = {
    { "a quiet tone", [] (int n) { return 0.01 * std::sin (2.0 * pi * n / 89.0); } },
    { "a tone at reference level", [] (int n) { return 0.35 * std::sin (2.0 * pi * n / 61.0); } },
    // Loud bursts up to 20 field units: far into the curve's tail
    { "noise in bursts up to 20", [] (int n) { return noiseAt (n) * ((n / 2500) % 2 == 0 ? 1.0 : 40.0); } },
    { "a slow swell up to 20",
      [] (int n) { return 20.0 * std::sin (2.0 * pi * n / 4000.0) * std::sin (2.0 * pi * n / 17000.0); } },
    // Levels held for a while: without bias the field stands still
    { "steps and holds", [] (int n) { return 3.0 * noiseAt (n / 300) * (n / 300 % 3 == 0 ? 0.0 : 1.0); } },
    // Steps so small that u stays under 1e-5
    { "a creep", [] (int n) { return 1e-7 * (n % 4000) - 2e-4; } },
};
constexpr int numSounds = (int) (sizeof sounds / sizeof sounds[0]);
struct Bias
{
    double scale; // of the machine's aligned amplitude
    const char* name;
};
const Bias biases[] = { { 1.0, "aligned bias" }, { 0.0, "no bias" }, { 2.0, "twice the bias" } };

struct Lane
{
    PlainTape plain;
    int sound;
    const char* bias;
};

std::string where (int mi, const Lane& lane, const char* side, int n)
{
    return std::string (MACHINES[mi].key) + ", " + side + " lane, " + sounds[lane.sound].name + ", " + lane.bias +
           ", sample " + std::to_string (n);
}

// The lane's figures against the plain tape's after one sample; false (with a failure that names
// the move) at the first miss.
bool agrees (double m, double mDown, double mi, double out, double plainOut, const Lane& lane, const PlainSeen& seen,
             const std::string& at)
{
    const double offDown = std::abs (mDown - lane.plain.mDown);
    const double offUp = std::max (std::abs (m - lane.plain.m), std::abs (mi - lane.plain.mi));
    const double offOut = std::abs (out - plainOut);
    if (offDown <= oracleTol && offUp <= oracleTol && offOut <= oracleTol)
        return true;
    const bool downFirst = offDown > oracleTol;
    ADD_FAILURE() << at << ": the " << (downFirst ? "down" : "up") << " move ("
                  << nameOf (downFirst ? seen.down : seen.up) << (seen.tail ? ", the curve's tail read" : "") << ") is "
                  << (downFirst ? offDown : offUp) << " off the plain step (output " << offOut << " off)";
    return false;
}

TEST (TapeOracle, TheFastStepFollowsThePlainOneThroughEveryCase)
{
    const auto& tc = tapeCurves();
    int seen[6]{}, tailSeen = 0;
    double worst = 0.0;
    for (int mi = 0; mi < kNumMachines; ++mi)
        for (int b = 0; b < 3; ++b)
            for (int si = 0; si < numSounds; ++si)
            {
                const double acal = MACHINES[mi].acal;
                const Bias& lb = biases[b];
                const Bias& rb = biases[(b + 1) % 3];
                Lane l{ plainTape (mi, lb.scale * acal), si, lb.name };
                Lane r{ plainTape (mi, rb.scale * acal), (si + 1) % numSounds, rb.name };
                double ls[TapeState::size]{}, rs[TapeState::size]{};
                setTape (ls, MACHINES[mi]);
                setTape (rs, MACHINES[mi]);
                ls[TapeState::bias] = l.plain.bias;
                rs[TapeState::bias] = r.plain.bias;
                auto t = tapeOf (ls, rs); // held through the run, as the engine holds it through a chunk
                for (int n = 0; n < runLength; ++n)
                {
                    const double a = sounds[l.sound].at (n), c = sounds[r.sound].at (n);
                    const Lanes y = tapeStepOn (t, lanes (a, c), tc.tables[mi]);
                    PlainSeen sl, sr;
                    const double pl = plainStep (l.plain, a, plainTable (mi), sl);
                    const double pr = plainStep (r.plain, c, plainTable (mi), sr);
                    for (const PlainSeen* s : { &sl, &sr })
                    {
                        ++seen[(int) s->down];
                        ++seen[(int) s->up];
                        tailSeen += s->tail ? 1 : 0;
                    }
                    worst = std::max ({ worst, std::abs (left (t.m) - l.plain.m), std::abs (right (t.m) - r.plain.m) });
                    if (! agrees (left (t.m), left (t.mDown), left (t.mi), left (y), pl, l, sl,
                                  where (mi, l, "left", n)) ||
                        ! agrees (right (t.m), right (t.mDown), right (t.mi), right (y), pr, r, sr,
                                  where (mi, r, "right", n)))
                        return;
                }
            }
    for (int k = 0; k < 6; ++k)
        EXPECT_GE (seen[k], leastSeen) << "too few moves of the case " << nameOf ((PlainMove) k);
    EXPECT_GE (tailSeen, leastSeen) << "too few samples read the curve's tail";
    std::printf ("largest difference in M: %.3g\n", worst);
}

} // namespace
