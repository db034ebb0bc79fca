/*
 * Synthesises the loop by adding kick, snare, hat and bass strikes into one stereo buffer, then
 * scaling the whole to a fixed peak. Each strike goes through place, which calls its sound
 * function once per output sample. Kicks, snares and hats draw from one noise generator, so the
 * order and length of the strikes decide which values the later ones get, and reordering the calls
 * changes the audio.
 */
#include "DrumLoop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tape
{

namespace
{
    constexpr double pi = 3.141592653589793;
    constexpr double bpm = 104.0;
    constexpr double beats = 8.0;

    // The loop's one noise source: seed 7, the product taken in double precision (as a script does),
    // its lowest 31 bits kept; about -1 .. +1.
    struct LoopNoise
    {
        double seed = 7.0;

        double draw() noexcept
        {
            // The product can pass 2^53, so its rounding is part of the sequence and integer
            // arithmetic would give other values. First draw: 7 * 1103515245 + 12345 = 7724619060,
            // modulo 2^32 is 3429651764, the low 31 bits are 1282168116, the result about 0.194.
            const double v = std::fmod (seed * 1103515245.0 + 12345.0, 4294967296.0);
            seed = (double) ((std::uint32_t) v & 0x7fffffffu);
            return seed / 1073741823.0 - 1.0;
        }
    };

    struct Loop
    {
        double rate;
        StereoBuffer out;
        LoopNoise noise;
        double lastHat = 0.0; // one memory shared by all hats

        template <typename Sound> void place (double start, double duration, double pan, Sound sound)
        {
            const long from = std::lround (start * rate);
            const long count = std::lround (duration * rate);
            const long size = (long) out.left.size();
            // Panning only lowers the far side: 0.1 gives 0.9 left and 1.0 right.
            const double gl = std::min (1.0, 1.0 - pan), gr = std::min (1.0, 1.0 + pan);
            // A strike that runs past the end is cut, not wrapped: the snare at beat 7.5 loses
            // about 11.5 ms, and its remaining noise is never drawn.
            for (long k = 0; k < count && from + k < size; ++k)
            {
                const double v = sound (k / rate);
                float& l = out.left[(size_t) (from + k)];
                float& r = out.right[(size_t) (from + k)];
                l = (float) (l + v * gl);
                r = (float) (r + v * gr);
            }
        }

        double kick (double t)
        {
            // The slope of the phase is 45 + 120 * exp (-t / 0.03) Hz, so the pitch drops from 165
            // towards 45 Hz.
            double v = std::sin (2 * pi * (45 * t + 3.6 * (1 - std::exp (-t / 0.03)))) * std::exp (-t / 0.2) * 0.95;
            if (t < 0.004)
                v += 0.3 * noise.draw(); // the click
            return v;
        }

        double snare (double t)
        {
            const double n = noise.draw();
            return 0.5 * n * std::exp (-t / 0.085) + 0.4 * std::sin (2 * pi * 190 * t) * std::exp (-t / 0.05);
        }

        double hat (double t, double a)
        {
            const double n = noise.draw();
            // The difference of neighbouring draws weakens the lows, which leaves a bright hiss.
            const double d = n - lastHat;
            lastHat = n;
            return d * a * std::exp (-t / 0.028);
        }

        static double bass (double t, double f, double beat)
        {
            // The last factor fades the final 20 ms to zero. It counts on a strike of 2 * beat -
            // 0.02 seconds and would turn negative after that.
            return (std::sin (2 * pi * f * t) + 0.3 * std::sin (4 * pi * f * t) + 0.12 * std::sin (6 * pi * f * t)) *
                   0.3 * std::min (1.0, t / 0.006) * (0.45 + 0.55 * std::exp (-t / 0.25)) *
                   std::min (1.0, (2 * beat - 0.02 - t) / 0.02);
        }
    };
} // namespace

StereoBuffer drumLoop (double rate)
{
    const double beat = 60.0 / bpm;
    Loop loop{ rate, {}, {} };
    const auto size = (size_t) std::lround (beats * beat * rate);
    loop.out.left.assign (size, 0.0f);
    loop.out.right.assign (size, 0.0f);

    for (double b : { 0.0, 1.5, 2.0, 4.0, 5.5, 6.0, 6.75 })
        loop.place (b * beat, 0.6, 0.0, [&] (double t) { return loop.kick (t); });
    for (double b : { 1.0, 3.0, 5.0, 7.0 })
        loop.place (b * beat, 0.4, 0.1, [&] (double t) { return loop.snare (t); });
    loop.place (7.5 * beat, 0.3, -0.1, [&] (double t) { return loop.snare (t) * 0.5; });
    for (int k = 0; k < 16; ++k)
    {
        const bool onBeat = k % 2 == 0;
        const double a = onBeat ? 0.11 : 0.2;
        loop.place (k * 0.5 * beat, 0.15, onBeat ? -0.35 : 0.35, [&] (double t) { return loop.hat (t, a); });
    }
    const double bassBeats[] = { 0, 2, 4, 6 }, bassHz[] = { 55, 55, 65.41, 49 };
    for (int k = 0; k < 4; ++k)
        loop.place (bassBeats[k] * beat, 2 * beat - 0.02, 0.0,
                    [&] (double t) { return Loop::bass (t, bassHz[k], beat); });

    float peak = 0.0f;
    for (size_t i = 0; i < size; ++i)
        peak = std::max ({ peak, std::abs (loop.out.left[i]), std::abs (loop.out.right[i]) });
    // Both channels share one scale, which keeps the panning; an empty buffer has peak 0 and must
    // not be divided by.
    if (peak > 0.0f)
    {
        const double scale = 0.7 / peak;
        for (size_t i = 0; i < size; ++i)
        {
            loop.out.left[i] = (float) (loop.out.left[i] * scale);
            loop.out.right[i] = (float) (loop.out.right[i] * scale);
        }
    }
    return loop.out;
}

} // namespace tape
