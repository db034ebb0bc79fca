// The two qualities measured from outside, through the whole engine on its frame.
// Aliasing of a hard-driven tape: whole-hertz sines at 48 kHz, INPUT +12, SATURATION 100, no noise,
// wobble, dropouts or auto gain; a Hann-windowed DFT over one second of the steady output puts
// every line on a bin. The figure is the strongest line from 20 Hz to 20 kHz that is neither the
// fundamental nor a harmonic below Nyquist, in dB re the fundamental: High keeps it at -90 dB or
// below, Live where it has always been. Then High against Live: the head's response, the level at
// and above the reference level, and the second and third harmonics.

#include "TapeFixtures.h"
#include "dsp/HostedEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <utility>
#include <vector>

namespace tape::test
{
namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double highAliasDb = -90.0; // High's bound for every line of the table
    constexpr double tenthDb = 0.05;      // a figure given to 0.1 dB
    constexpr double levelTolDb = 0.01;   // High against Live: head response and levels
    constexpr double harmonicTolDb = 0.1; // ... and second and third harmonics
    constexpr double quietAmp = 0.01;     // -40 dBFS: the tape is linear

    /** Discrete Fourier transform of any length: mixed-radix Cooley-Tukey on its prime factors. */
    std::vector<std::complex<double>> dft (const std::vector<std::complex<double>>& x)
    {
        const size_t n = x.size();
        size_t p = 2;
        while (p * p <= n && n % p != 0)
            ++p;
        if (n % p != 0)
            p = n; // prime: the direct sum
        if (p == n)
        {
            std::vector<std::complex<double>> y (n);
            for (size_t k = 0; k < n; ++k)
                for (size_t i = 0; i < n; ++i)
                    y[k] += x[i] * std::polar (1.0, -2.0 * pi * (double) ((k * i) % n) / (double) n);
            return y;
        }
        const size_t m = n / p;
        std::vector<std::vector<std::complex<double>>> part (p);
        for (size_t r = 0; r < p; ++r)
        {
            std::vector<std::complex<double>> sub (m);
            for (size_t i = 0; i < m; ++i)
                sub[i] = x[i * p + r];
            part[r] = dft (sub);
        }
        std::vector<std::complex<double>> y (n);
        for (size_t k = 0; k < n; ++k)
            for (size_t r = 0; r < p; ++r)
                y[k] += part[r][k % m] * std::polar (1.0, -2.0 * pi * (double) ((r * k) % n) / (double) n);
        return y;
    }

    /** Magnitudes of the Hann-windowed spectrum of the left output's last `seconds`, one bin per
        1 / seconds hertz (up to fs / 2), for a sine of hz at amplitude amp in both channels after
        a quarter second to settle; scaled so that a line of amplitude a on a bin reads a. */
    std::vector<double> steadySpectrum (const Settings& s, int hz, double amp, double fs, double seconds = 1.0)
    {
        const int n = (int) std::lround (seconds * fs);
        const int settle = (int) fs / 4, block = 512;
        HostedEngine engine;
        engine.prepare (fs, block, 2);
        engine.latencyForSettings (s.data());
        std::vector<double> y;
        juce::AudioBuffer<float> buf (2, block);
        for (int at = 0; at < settle + n; at += block)
        {
            for (int i = 0; i < block; ++i)
            {
                const float v = (float) (amp * std::sin (2.0 * pi * std::fmod ((double) hz * (at + i), fs) / fs));
                buf.setSample (0, i, v);
                buf.setSample (1, i, v);
            }
            engine.process (buf, s.data(), zu::HostInfo{});
            for (int i = 0; i < block; ++i)
                y.push_back (buf.getSample (0, i));
        }
        const size_t from = y.size() - (size_t) n;
        std::vector<std::complex<double>> x ((size_t) n);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = (0.5 - 0.5 * std::cos (2.0 * pi * i / n)) * y[from + (size_t) i];
        const auto spectrum = dft (x);
        std::vector<double> mag ((size_t) n / 2 + 1);
        for (size_t k = 0; k < mag.size(); ++k)
            mag[k] = std::abs (spectrum[k]) * 4.0 / n;
        return mag;
    }

    /** Strongest line from 20 Hz to 20 kHz that is neither the fundamental nor a harmonic below
        Nyquist (nor within two bins of one), dB re the fundamental; fs 48 kHz. */
    double worstAlias (const Settings& s, int hz, double dbfs)
    {
        constexpr double fs = 48000.0;
        const auto mag = steadySpectrum (s, hz, std::pow (10.0, dbfs / 20.0), fs);
        auto harmonic = [&] (int k)
        {
            for (int h = hz; h < fs / 2; h += hz)
                if (std::abs (k - h) <= 2)
                    return true;
            return false;
        };
        double worst = 0.0;
        for (int k = 20; k <= 20000; ++k)
            if (! harmonic (k))
                worst = std::max (worst, mag[(size_t) k]);
        return toDb (worst / mag[(size_t) hz]);
    }

    /** The hard drive the aliasing is measured with. */
    Settings drivenHard (bool high)
    {
        auto s = settingsWith ({ { kInput, 12 }, { kSat, 100 }, { kWow, 0 }, { kFlutter, 0 } });
        s[kNoise] = s[kAuto] = 0;
        s[kQuality] = high ? 1.0f : 0.0f;
        return s;
    }

    /** Settings for measuring the head: a linear tape, no noise, wobble, crosstalk or auto gain. */
    Settings quietHead (bool high, std::initializer_list<std::pair<int, float>> more = {})
    {
        auto s = settingsWith ({ { kInput, 0 }, { kWow, 0 }, { kFlutter, 0 }, { kXtalk, -70 } });
        s[kNoise] = s[kAuto] = 0;
        s[kQuality] = high ? 1.0f : 0.0f;
        for (const auto& [pos, v] : more)
            s[(size_t) pos] = v;
        return s;
    }

    constexpr int sines[] = { 7001, 9001, 11001, 13001, 15001, 17001 };
    constexpr double levels[] = { -18.0, -12.0 }; // dBFS

    TEST (TapeQuality, HighKeepsEveryAliasBelowMinus90dB)
    {
        for (double dbfs : levels)
            for (int hz : sines)
                EXPECT_LE (worstAlias (drivenHard (true), hz, dbfs), highAliasDb) << hz << " Hz at " << dbfs << " dBFS";
    }

    TEST (TapeQuality, LiveAliasesAsItAlwaysHas)
    {
        // A guard: Live is the engine as it was, aliases and all (figures to 0.1 dB).
        struct Figure
        {
            int hz;
            double dbfs, db;
        };
        const Figure figures[] = {
            { 9001, -18, -94.4 }, { 13001, -18, -67.6 }, { 17001, -18, -51.2 },
            { 9001, -12, -58.9 }, { 13001, -12, -44.3 }, { 17001, -12, -37.8 },
        };
        for (const auto& f : figures)
            EXPECT_NEAR (worstAlias (drivenHard (false), f.hz, f.dbfs), f.db, tenthDb) << f.hz << " Hz at " << f.dbfs;
    }

    TEST (TapeQuality, HighIsTheSameMachine)
    {
        constexpr double fs = 48000.0, seconds = 0.25; // 4 Hz bins
        // The head's response for a quiet tone on a fast and a slow machine.
        for (auto [machine, speed] : { std::pair<float, float>{ 0, 1 }, { 3, 0 } })
            for (int hz : { 20, 100, 1000, 10000, 20000 })
            {
                const auto s = [&] (bool high) {
                    return quietHead (high, { { kMachine, machine }, { kSpeed, speed } });
                };
                const double live = steadySpectrum (s (false), hz, quietAmp, fs, seconds)[(size_t) hz / 4];
                const double high = steadySpectrum (s (true), hz, quietAmp, fs, seconds)[(size_t) hz / 4];
                EXPECT_NEAR (toDb (high / live), 0.0, levelTolDb) << "machine " << machine << " at " << hz << " Hz";
            }
        // Level and harmonics of 1 kHz at the reference level and 12 dB hotter.
        for (float machine : { 0.0f, 2.0f, 3.0f })
            for (float input : { 0.0f, 12.0f })
            {
                SCOPED_TRACE (juce::String ("machine ") + juce::String (machine) + " input " + juce::String (input));
                const auto s = [&] (bool high) {
                    return quietHead (high, { { kMachine, machine }, { kInput, input } });
                };
                const auto live = steadySpectrum (s (false), 1000, REF, fs, seconds);
                const auto high = steadySpectrum (s (true), 1000, REF, fs, seconds);
                const size_t h1 = 250, h2 = 500, h3 = 750;
                EXPECT_NEAR (toDb (high[h1] / live[h1]), 0.0, levelTolDb);
                EXPECT_NEAR (toDb (high[h3] / high[h1]), toDb (live[h3] / live[h1]), harmonicTolDb);
                if (machine != 0.0f) // the studio machine has no second harmonic to speak of
                {
                    EXPECT_NEAR (toDb (high[h2] / high[h1]), toDb (live[h2] / live[h1]), harmonicTolDb);
                }
            }
    }
} // namespace
} // namespace tape::test
