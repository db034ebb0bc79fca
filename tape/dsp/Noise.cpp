/*
 * Seeds the hiss and dropout generators, scales hiss to a wanted level and draws the dropouts'
 * gain curve. Hiss::setup has to run before target and levelDb, which convert through the rms it
 * computes. Dropouts::run may begin a dip only at the start of a chunk and carries it across later
 * chunks in left, so calls must follow playback order.
 */
#include "Noise.h"

#include "TapeConfig.h"

#include <algorithm>
#include <cmath>

namespace tape
{

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr int powerPoints = 400;
    constexpr double hissLowHz = 20.0, hissHighHz = 20000.0;
    constexpr double noiseVariance = 1.0 / 3.0; // of the generator's uniform output
} // namespace

std::int32_t seedAt (std::int32_t seed, long long position) noexcept
{
    // splitmix64's finaliser over the position, offset by the seed
    std::uint64_t z = static_cast<std::uint64_t> (position) + 0x9E3779B97F4A7C15ull * static_cast<std::uint32_t> (seed);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<std::int32_t> (static_cast<std::uint32_t> (z));
}

Coef1 hissShelf (const TapeConfig& cf, double fs) noexcept
{
    // The cap keeps the upper corner below half the sample rate: 19845 Hz at 44.1 kHz.
    return shelf1 (cf.fz, std::min (4.0 * cf.fz, 0.45 * fs), fs);
}

double hissPower (const Coef1& shelf, double fs, double f0, double f1) noexcept
{
    double sum = 0.0;
    for (int i = 0; i < powerPoints; ++i)
        sum += power1 (shelf, f0 + (f1 - f0) * (i + 0.5) / powerPoints, fs);
    // Midpoint mean times the band's share of 0..fs/2: a flat unit-gain shelf from 20 Hz to 20 kHz
    // at 48 kHz gives 0.8325.
    return sum / powerPoints * (f1 - f0) * 2.0 / fs;
}

void Hiss::seedAll() noexcept
{
    gen[0].seed (seeds::hissLeft);
    gen[1].seed (seeds::hissRight);
}

void Hiss::seedAt (long long position) noexcept
{
    gen[0].seed (tape::seedAt (seeds::hissLeft, position));
    gen[1].seed (tape::seedAt (seeds::hissRight, position));
}

void Hiss::setup (const TapeConfig& cf, double fs) noexcept
{
    shelf = hissShelf (cf, fs);
    rms = std::sqrt (hissPower (shelf, fs, hissLowHz, std::min (hissHighHz, fs / 2.0)) * noiseVariance);
}

double Hiss::target (double dB, bool on) const noexcept { return on ? std::pow (10.0, dB / 20.0) / rms : 0.0; }

double Hiss::levelDb (double gain) const noexcept { return gain > 0.0 ? 20.0 * std::log10 (gain * rms) : -120.0; }

void Dropouts::start() noexcept
{
    gen.seed (seeds::dropouts);
    left = 0.0;
    length = 1.0;
    depth = 0.0;
    gainNow = 1.0;
}

void Dropouts::startAt (long long position) noexcept
{
    start();
    gen.seed (seedAt (seeds::dropouts, position));
}

void Dropouts::run (double* gain, int m, double pct, double fs) noexcept
{
    if (left <= 0.0 && pct > 0.0)
    {
        // The chance scales with the chunk's duration: at a rate of 1, 64 samples at 48 kHz give
        // 0.0013. The draw is made even when no dip begins, so chunk sizes affect the sequence.
        if ((gen.next() + 1.0) / 2.0 < dropRate (pct) * m / fs)
        {
            constexpr double shortest = 0.02, spread = 0.05; // 20..120 ms
            // Not rounded: the dip's shape and its end follow the exact length.
            length = std::max (1.0, (shortest + spread * (gen.next() + 1.0)) * fs);
            left = length;
            const double deepest = 1.0 - std::pow (10.0, -dropDepth (pct) / 20.0);
            depth = deepest * (0.7 + 0.15 * (gen.next() + 1.0)); // 70..100 % of the deepest
        }
    }

    for (int i = 0; i < m; ++i)
    {
        if (left > 0.0)
        {
            // Starts at 1, reaches 1 - depth when left is half of length, and returns towards 1.
            gain[i] = 1.0 - depth * 0.5 * (1.0 - std::cos (2.0 * pi * (1.0 - left / length)));
            left = std::max (0.0, left - 1.0);
        }
        else
        {
            gain[i] = 1.0;
        }
    }
    // An empty chunk has no last sample, so gainNow keeps its value.
    if (m > 0)
        gainNow = gain[m - 1];
}

} // namespace tape
