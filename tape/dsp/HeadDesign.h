#pragma once

#include "Filters.h"
#include "TapeModel.h"

/*  The playback head's own response: the head bump with the dip an octave under it and the low cut
    below both, the bias tilt, and the head-loss filter (playback gap, spacing, coating thickness)
    that also makes up the biased tape's slight softness at the top.

    design() runs on the audio thread at most once per chunk and allocates nothing; the cosine table
    of the frequency-sampling design is built once per process on first use (thread-safe), which
    clear() forces ahead of audio. The filter memories live in the caller's channel state.

    Sources: R. L. Wallace, "The reproduction of magnetically recorded signals", Bell System
    Technical Journal 30 (1951) 1145-1173 (spacing loss e^(-2 pi d / lambda), coating-thickness loss
    (1 - e^-u) / u); C. D. Mee and E. D. Daniel (eds.), Magnetic Recording Technology, 2nd ed.,
    McGraw-Hill (1996) (the playback gap's sin x / x loss).
*/

namespace tape
{

constexpr int TAPS = 63;  // head-loss filter length, linear phase
constexpr int HC = 31;    // its delay, samples (runHead is unrolled for it)
constexpr int CLICK = 12; // samples of the tape's answer to a tiny click
constexpr int LOSS_POINTS = 32;
constexpr int HISTORY = 128; // head-loss history: the last 64 samples written twice

/** Design flags: what a head knob's move makes stale. */
namespace HeadParts
{
    enum : int
    {
        bump = 1,   // bump, dip and low cut
        losses = 2, // tape click and head-loss taps
        tilt = 4,   // bias tilt
        all = 7
    };
}

/** The head's filters with every coefficient on both lanes, for both channels at once. */
struct HeadPairs
{
    Coef2Pair pk, dip, hp;
    Coef1Pair tilt;
    Lanes taps[TAPS];
};

/** Everything design() writes. */
struct HeadDesign
{
    Coef2 pk, dip, hp;
    Coef1 tilt;
    double taps[TAPS]{};
    double click[CLICK]{};
    double scratch[TapeState::size]{};
    double target[LOSS_POINTS]{};
    HeadPairs pairs{}; // the filters above on both lanes

    /** All parts flat except the tilt, which passes (start). Builds the cosine table. */
    void clear() noexcept;
    /** Copies the filters to pairs (after any change to them). */
    void pairUp() noexcept;
};

/** The filters runHead uses for a sample type: the design itself for a double, its pairs for Lanes. */
inline const HeadDesign& filtersFor (const HeadDesign& d, double) noexcept { return d; }
inline const HeadPairs& filtersFor (const HeadDesign& d, Lanes) noexcept { return d.pairs; }

/** The head's loss at frequency f, linear: gap x spacing x thickness, scaled by trim = HF LOSS / 100. */
double loss (const TapeConfig& cf, double f, double trim) noexcept;
/** The biased tape's answer to a tiny click (CLICK samples) on the machine, bias amplitude a. */
void tapeClick (double* click, double* scratch, const TapeConfig& cf, double a) noexcept;
/** Magnitude of the click's response at f relative to DC, clamped to 0.5 .. 1.25; fsT the tape's rate. */
double tapeDroop (const double* click, double f, double fsT) noexcept;
/** Frequency-sampled linear-phase head-loss taps: the loss divided by the tape's droop, for a tape
    stepping at over times fs. */
void lossTaps (double* taps, double* target, const TapeConfig& cf, double trim, double fs, int over,
               const double* click) noexcept;
/** Recomputes the parts named by what (HeadParts) for HEAD BUMP, HF LOSS and BIAS in percent, for
    a tape stepping at over times fs (tapeOver). */
void design (HeadDesign& d, const TapeConfig& cf, double bump, double high, double bias, double fs, int over,
             int what) noexcept;

/** Bump, dip, low cut, tilt and head-loss filter on one base-rate sample (a double, or both
    channels as Lanes). z holds six memories (bump, dip, low cut), tiltZ one; the history position
    p (0..63) advances by one per sample. */
template <typename Sample>
inline Sample runHead (const HeadDesign& d, Sample x, Sample& tiltZ, Sample* z, Sample* history, int p) noexcept
{
    const auto& f = filtersFor (d, x);
    x = run2 (f.pk, x, z[0], z[1]);
    x = run2 (f.dip, x, z[2], z[3]);
    x = run2 (f.hp, x, z[4], z[5]);
    x = run1 (f.tilt, x, tiltZ);
    history[p] = x;
    history[p + HISTORY / 2] = x;
    const Sample* h = history + p + HISTORY / 2 - HC;
    const auto* t = f.taps + HC;
    // Four running sums (k = 1..28 in steps of four, then 29..31) break the chain of dependent adds.
    Sample a0 = t[0] * h[0], a1{}, a2{}, a3{};
    for (int k = 1; k <= 25; k += 4)
    {
        a0 += t[k] * (h[-k] + h[k]);
        a1 += t[k + 1] * (h[-k - 1] + h[k + 1]);
        a2 += t[k + 2] * (h[-k - 2] + h[k + 2]);
        a3 += t[k + 3] * (h[-k - 3] + h[k + 3]);
    }
    a0 += t[29] * (h[-29] + h[29]);
    a1 += t[30] * (h[-30] + h[30]);
    a2 += t[31] * (h[-31] + h[31]);
    return (a0 + a1) + (a2 + a3);
}

} // namespace tape
