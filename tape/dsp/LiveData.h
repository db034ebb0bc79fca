#pragma once

#include <atomic>

/*  The engine's live data for the page: the tape meters and a snapshot of eleven values.

    Threads: the audio thread captures and publishes (publish never waits: when the reader holds the
    lock the snapshot is dropped and the next one comes at most 512 samples later); the message
    thread takes it, spinning briefly and then yielding. The lock is a 32-bit integer taken
    by compare-and-swap and released by exchange. Nothing here allocates on the audio thread.
*/

namespace tape
{

/** VU (65 ms average) and peak of the level that reaches the tape, in field units. */
struct TapeMeter
{
    double k = 0.0; // VU coefficient

    /** The VU coefficient for a sample rate. */
    void setup (double fs) noexcept;
    /** Meters one sample v (already a magnitude in field units). */
    void add (double v, double& vu, double& peak) const noexcept
    {
        vu += (v - vu) * k;
        peak = v > peak ? v : peak;
    }
};

/** The eleven published values, in report order. */
struct LiveValues
{
    float vuL = 0, vuR = 0, pkT = 0, sq = 0, ag = 0, wf = 0, wfR = 0, sp = 0, pos = 0, drop = 0, hiss = 0;
};

/** What a snapshot is made from, gathered by the engine after a block. */
struct LiveInputs
{
    double vuL, vuR, peakL, peakR; // the channels' meters
    double href, spd;              // reference field, reel speed
    double sq, ag;                 // auto gain's squeeze (dB) and gain (linear)
    double slowL, slowR;           // wobble offsets without the scrape, quarter-samples
    double pos, dropGain;          // tape position, dropout gain now
    double hissDb;                 // hiss level as set, -120 when none
};

/** The snapshot and its hand-over. */
class LiveData
{
public:
    /** Forgets everything (start). */
    void start() noexcept;
    /** Counts n processed samples; true when a snapshot is due (512 samples or more). */
    bool due (int n) noexcept;
    /** Computes a snapshot; skip (a rebuilt machine) makes the pitch 0 once and is cleared. */
    LiveValues capture (const LiveInputs& in, bool& skip) noexcept;
    /** Publishes without waiting: dropped when the reader holds the lock. */
    void publish (const LiveValues& v) noexcept;
    /** Message thread: the snapshot into v when a fresh one exists; true if it did. */
    bool take (LiveValues& v);

private:
    std::atomic<int> lock{ 0 };
    bool fresh = false;
    LiveValues values;
    int count = 0;        // samples since the last snapshot
    int sinceReading = 0; // samples since the last pitch reading
    double lastSlowL = 0.0, lastSlowR = 0.0;
};

} // namespace tape
