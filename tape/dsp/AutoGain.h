#pragma once

/*  Auto gain: takes INPUT off again and makes up what the tape squeezes, slowly enough (0.4 s
    averages, 0.1 s gain smoothing) not to pump. Runs once per block on the audio thread, after all
    chunks, and also cleans the output. Nothing here allocates.
*/

namespace tape
{

/** The block's make-up gain and the output's last cleaning. */
struct AutoGain
{
    double ag = 1.0;    // gain applied at the end of the last block
    double dyn = 1.0;   // smoothed make-up factor, 0.5 .. 16
    double msIn = 0.0;  // mean square of the dry input
    double msWet = 0.0; // mean square of the wet playback
    double ew = 0.0;    // wet energy gathered during the block (the channels add to it)
    double sq = 0.0;    // how much the tape squeezes, dB
    bool started = false;

    /** As after start: unity, nothing measured. */
    void start() noexcept;
    /** Forgets the averages and the block's energy (reset). */
    void reset() noexcept { msIn = msWet = ew = 0.0; }

    /** Applies the gain ramp to l and r (n samples). dry holds the lined-up input before INPUT, gi
        the INPUT gain, spd the reel speed; primed says the engine has taken its settings. Returns
        false when an output sample was not a number or reached 1e6 (both are then 0). */
    bool apply (double* l, double* r, int n, const double* dryL, const double* dryR, double gi, double spd, bool autoOn,
                bool primed, double fs) noexcept;
};

} // namespace tape
