#pragma once

#include "Filters.h"

/*  The record and playback equalisation of the standard: the pre-emphasis before the tape and the
    de-emphasis after the head (both at four times the sample rate), and the low-frequency lift on
    record and cut on playback (base rate). Each pair is exactly inverse, so a quiet signal comes
    back flat while the highs reach the tape hotter. Pure values, set when the machine changes.

    Sources: IEC 60094, Magnetic tape sound recording and reproducing systems, and the NAB standard
    for reel-to-reel recording (1965) (the equalisation time constants per tape speed).
*/

namespace tape
{

struct TapeConfig;

/** The four equalisation sections of a machine configuration. */
struct Emphasis
{
    Coef1 pe, de; // pre- and de-emphasis at 4 fs
    Coef1 lu, ld; // low-frequency lift (record) and cut (playback) at fs

    /** Designs all four for a configuration at base rate fs; without the bottom lift lu, ld pass. */
    void setup (const TapeConfig& cf, double fs) noexcept;
    /** All four pass (start). */
    void clear() noexcept { *this = Emphasis{}; }
};

} // namespace tape
