/*
 * Turns the engine's meter readings into display values and hands them to a reader through a
 * single slot guarded by a spin lock. due has to count a block before capture, which divides by
 * the samples counted since its last reading; publish then fills the slot and take empties it. The
 * counters and last offsets are used outside the lock, values and fresh only under it.
 */
#include "LiveData.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace tape
{

namespace
{
    constexpr double vuS = 0.065;
    constexpr int snapshotEvery = 512;
    constexpr double peakOfAverage = 1.5707963; // a sine's peak over its mean magnitude
    constexpr double floorLin = 1.0e-6, minSpeed = 0.001, minDrop = 1.0e-4;
    constexpr int spins = 20;

    double dB (double v) { return 20.0 * std::log10 (v); }
} // namespace

void TapeMeter::setup (double fs) noexcept { k = 1.0 - std::exp (-1.0 / (vuS * fs)); }

void LiveData::start() noexcept
{
    count = sinceReading = 0;
    lastSlowL = lastSlowR = 0.0;
    while (lock.exchange (1, std::memory_order_acquire) != 0)
        std::this_thread::yield();
    fresh = false;
    lock.store (0, std::memory_order_release);
}

bool LiveData::due (int n) noexcept
{
    sinceReading += n;
    count += n;
    if (count < snapshotEvery)
        return false;
    count = 0;
    return true;
}

LiveValues LiveData::capture (const LiveInputs& in, bool& skip) noexcept
{
    LiveValues v;
    const double h = in.href / std::max (in.spd, minSpeed); // a standing tape shows nothing
    // A steady sine peaking at h reads 0 dB; silence reads -120 dB instead of taking the log of 0.
    v.vuL = (float) dB (in.vuL * peakOfAverage / h + floorLin);
    v.vuR = (float) dB (in.vuR * peakOfAverage / h + floorLin);
    v.pkT = (float) dB (std::max (in.peakL, in.peakR) / h + floorLin);
    v.sq = (float) in.sq;
    v.ag = (float) dB (std::max (in.ag, floorLin));
    if (skip)
    {
        v.wf = v.wfR = 0.0f;
        skip = false;
    }
    else
    {
        // Four quarter-samples per sample: an offset that falls by 20.48 over 512 samples gives
        // 20.48 / 2048, so 1 % at speed 1.
        const double span = 4.0 * std::max (sinceReading, 1);
        v.wf = (float) (-(in.slowL - lastSlowL) / span * 100.0 * in.spd);
        v.wfR = (float) (-(in.slowR - lastSlowR) / span * 100.0 * in.spd);
    }
    // Stored even after a skip, so that the next pitch is measured from the rebuilt machine's
    // offsets.
    lastSlowL = in.slowL;
    lastSlowR = in.slowR;
    sinceReading = 0;
    v.sp = (float) in.spd;
    v.pos = (float) in.pos;
    v.drop = in.dropGain < 1.0 ? (float) -dB (std::max (in.dropGain, minDrop)) : 0.0f;
    v.hiss = (float) in.hissDb;
    return v;
}

void LiveData::publish (const LiveValues& v) noexcept
{
    int expected = 0;
    // The strong form cannot fail spuriously, so a snapshot is dropped only when the lock is held.
    if (! lock.compare_exchange_strong (expected, 1, std::memory_order_acquire))
        return;
    values = v;
    fresh = true;
    lock.exchange (0, std::memory_order_release);
}

bool LiveData::take (LiveValues& v)
{
    for (int attempt = 0;; ++attempt)
    {
        int expected = 0;
        if (lock.compare_exchange_weak (expected, 1, std::memory_order_acquire))
            break;
        if (attempt >= spins)
            std::this_thread::yield();
    }
    if (! fresh)
    {
        lock.exchange (0, std::memory_order_release);
        return false;
    }
    v = values;
    fresh = false;
    lock.exchange (0, std::memory_order_release);
    return true;
}

} // namespace tape
