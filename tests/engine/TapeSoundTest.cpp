// The tape engine's sound measured through the whole engine on its frame: the head's response and
// the machines' losses, exact delay without wobble, width, tape stop and start, print-through, hiss
// and its gates, crosstalk, hum, auto gain, the live data, repeatable renders and a clean run.
//
// Levels are found by a least-squares sine fit over whole seconds after settling, so the delay and
// any DC do not matter. Tolerances are half a unit of the last digit the figure is given with.

#include "AllocGuard.h"
#include "TapeFixtures.h"
#include "dsp/HostedEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace tape::test
{
namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double fs48 = 48000.0;
    constexpr double tenthDb = 0.05;      // a figure given to 0.1 dB
    constexpr double hundredthDb = 0.005; // a figure given to 0.01 dB

    using Signal = std::vector<double>;

    struct Stereo
    {
        Signal l, r;
    };

    /** A tape engine on its frame, fed in blocks of doubles through the frame's float buffer. */
    struct SoundRig
    {
        HostedEngine engine;
        Settings s;
        juce::AudioBuffer<float> buffer;
        double fs;
        int block;
        size_t allocs = 0;

        explicit SoundRig (const Settings& settings, double rate = fs48, int blockSize = 512)
            : s (settings), buffer (2, blockSize), fs (rate), block (blockSize)
        {
            engine.prepare (rate, blockSize, 2);
            engine.latencyForSettings (s.data());
        }

        Stereo run (const Signal& l, const Signal& r)
        {
            Stereo y;
            y.l.reserve (l.size());
            y.r.reserve (r.size());
            for (size_t at = 0; at < l.size(); at += (size_t) block)
            {
                const int n = (int) std::min ((size_t) block, l.size() - at);
                buffer.setSize (2, n, false, false, true);
                for (int i = 0; i < n; ++i)
                {
                    buffer.setSample (0, i, (float) l[at + (size_t) i]);
                    buffer.setSample (1, i, (float) r[at + (size_t) i]);
                }
                {
                    zu::test::AllocGuard guard;
                    engine.process (buffer, s.data(), zu::HostInfo{});
                    allocs += guard.count();
                }
                for (int i = 0; i < n; ++i)
                {
                    y.l.push_back (buffer.getSample (0, i));
                    y.r.push_back (buffer.getSample (1, i));
                }
            }
            return y;
        }
        Stereo run (const Signal& both) { return run (both, both); }
        Stereo silence (double seconds) { return run (Signal ((size_t) (seconds * fs), 0.0)); }

        juce::DynamicObject::Ptr report()
        {
            juce::DynamicObject::Ptr x (new juce::DynamicObject());
            engine.writeReport (*x);
            return x;
        }
    };

    Signal sine (double hz, double amp, double fs, double seconds)
    {
        Signal x ((size_t) (seconds * fs));
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (double) (float) (amp * std::sin (2.0 * pi * hz * (double) i / fs));
        return x;
    }

    /** Amplitude of the sine at hz in y[from, from + n): least squares on sin, cos and a constant. */
    double amplitude (const Signal& y, double hz, double fs, size_t from, size_t n)
    {
        double ss = 0, cc = 0, sc = 0, s1 = 0, c1 = 0, ys = 0, yc = 0, y1 = 0;
        for (size_t i = from; i < from + n; ++i)
        {
            const double w = 2.0 * pi * hz * (double) i / fs, s = std::sin (w), c = std::cos (w);
            ss += s * s, cc += c * c, sc += s * c, s1 += s, c1 += c;
            ys += y[i] * s, yc += y[i] * c, y1 += y[i];
        }
        // Solve the 3 x 3 normal equations [ss sc s1; sc cc c1; s1 c1 n] [a b d] = [ys yc y1].
        const double m[3][4] = { { ss, sc, s1, ys }, { sc, cc, c1, yc }, { s1, c1, (double) n, y1 } };
        double a[3][4];
        std::copy (&m[0][0], &m[0][0] + 12, &a[0][0]);
        for (int p = 0; p < 3; ++p)
            for (int r = p + 1; r < 3; ++r)
            {
                const double f = a[r][p] / a[p][p];
                for (int c = p; c < 4; ++c)
                    a[r][c] -= f * a[p][c];
            }
        double x[3];
        for (int r = 2; r >= 0; --r)
        {
            double v = a[r][3];
            for (int c = r + 1; c < 3; ++c)
                v -= a[r][c] * x[c];
            x[r] = v / a[r][r];
        }
        return std::hypot (x[0], x[1]);
    }

    /** Output over input at hz, dB, for a steady tone of amp after settle seconds. */
    double gainAt (SoundRig& rig, double hz, double amp, double settle, double measure)
    {
        const auto x = sine (hz, amp, rig.fs, settle + measure);
        const auto y = rig.run (x);
        const auto from = (size_t) (settle * rig.fs), n = (size_t) (measure * rig.fs);
        return toDb (amplitude (y.l, hz, rig.fs, from, n) / amplitude (x, hz, rig.fs, from, n));
    }

    /** Settings for measuring the head: a linear tape, no noise, no wobble, no crosstalk, no auto gain. */
    Settings quietHead (std::initializer_list<std::pair<int, float>> more = {})
    {
        auto s = settingsWith (
            { { kInput, 0 }, { kNoise, 0 }, { kWow, 0 }, { kFlutter, 0 }, { kXtalk, -70 }, { kAuto, 0 } });
        for (const auto& [pos, v] : more)
            s[(size_t) pos] = v;
        return s;
    }

    constexpr double quietAmp = 0.01; // -40 dBFS: 22 dB under the reference level, the tape is linear

    TEST (TapeSound, DefaultHeadResponseAt48k)
    {
        struct Figure
        {
            double hz, db, tol;
        };
        const Figure figures[] = { { 10, -7.2, tenthDb },    { 20, -1.2, tenthDb },   { 27.5, -0.7, tenthDb },
                                   { 55, 1.4, tenthDb },     { 100, 0.4, tenthDb },   { 1000, -0.14, hundredthDb },
                                   { 10000, -1.4, tenthDb }, { 20000, -3.0, tenthDb } };
        for (const auto& f : figures)
        {
            SoundRig rig (quietHead());
            const double settle = std::max (0.5, 5.0 / f.hz);
            EXPECT_NEAR (gainAt (rig, f.hz, quietAmp, settle, 1.0), f.db, f.tol) << f.hz << " Hz";
        }
    }

    TEST (TapeSound, MachineLossesAtTheTop)
    {
        struct Case
        {
            float machine, speed;
            double hz, db;
        };
        const Case cases[] = { { 3, 0, 10000, -3.2 },
                               { 3, 0, 20000, -8.5 }, // cassette at 7.5 ips
                               { 1, 2, 10000, -0.4 },
                               { 1, 2, 20000, -0.8 } }; // master at 30 ips
        for (const auto& c : cases)
        {
            SoundRig rig (quietHead ({ { kMachine, c.machine }, { kSpeed, c.speed } }));
            EXPECT_NEAR (gainAt (rig, c.hz, quietAmp, 0.3, 0.5), c.db, tenthDb) << c.machine << " " << c.hz;
        }
    }

    TEST (TapeSound, NoHeadLossComesBackFlatAtTheTop)
    {
        // HF LOSS 0: the head-loss filter only undoes the tape's own droop.
        for (double hz : { 5000.0, 10000.0, 20000.0 })
        {
            SoundRig rig (quietHead ({ { kHigh, 0 } }));
            EXPECT_NEAR (gainAt (rig, hz, quietAmp, 0.3, 0.5), 0.0, 0.01) << hz;
        }
    }

    /** Index of the largest magnitude in y from a position on. */
    size_t peakIndex (const Signal& y, size_t from)
    {
        size_t best = from;
        for (size_t i = from; i < y.size(); ++i)
            if (std::abs (y[i]) > std::abs (y[best]))
                best = i;
        return best;
    }

    TEST (TapeSound, NoWobbleDelaysByExactlyTheLatency)
    {
        for (float machine : { 0.0f, 3.0f })
        {
            SoundRig rig (quietHead ({ { kMachine, machine } }));
            const int lat = rig.engine.latency();
            Signal x (48000, 0.0);
            x[30000] = 0.05;
            const auto y = rig.run (x);
            EXPECT_EQ (peakIndex (y.l, 30000), (size_t) (30000 + lat)) << machine;
            EXPECT_EQ (y.l, y.r);
        }
    }

    TEST (TapeSound, WidthZeroWobblesBothSidesAlike)
    {
        const auto x = sine (3000.0, 0.05, fs48, 2.0);
        SoundRig same (quietHead ({ { kWow, 400 }, { kFlutter, 400 }, { kWidth, 0 } }));
        const auto a = same.run (x);
        EXPECT_EQ (a.l, a.r);
        SoundRig apart (quietHead ({ { kWow, 400 }, { kFlutter, 400 }, { kWidth, 100 } }));
        const auto b = apart.run (x);
        EXPECT_NE (b.l, b.r);
    }

    double number (const juce::DynamicObject::Ptr& x, const char* name) { return (double) x->getProperty (name); }

    TEST (TapeSound, TapeStopAndStart)
    {
        // STOP TIME 0.8 s: the reels stand after about 38400 samples, run again after about 19200,
        // and nothing sounds while they stand. The speed is read from the live data, which comes
        // every 512 samples, so the times are known to a block.
        SoundRig rig (quietHead());
        int at = 0;
        Signal piece (512);
        auto next = [&]
        {
            for (int i = 0; i < 512; ++i, ++at)
                piece[(size_t) i] = 0.1 * std::sin (2.0 * pi * 500.0 * at / fs48);
            return rig.run (piece);
        };
        auto blocksUntil = [&] (auto reached)
        {
            for (int b = 1; b <= 200; ++b)
            {
                next();
                if (reached (number (rig.report(), "sp")))
                    return b * 512;
            }
            return -1;
        };
        for (int b = 0; b < 40; ++b)
            next();

        rig.s[kStop] = 1.0f;
        EXPECT_NEAR (blocksUntil ([] (double sp) { return sp < 1e-6; }), 38400, 512);

        double loudest = 0.0;
        for (int b = 0; b < 60; ++b)
        {
            const auto y = next();
            if (b >= 20) // once the head's filters have rung out
                for (double v : y.l)
                    loudest = std::max (loudest, std::abs (v));
        }
        EXPECT_LT (loudest, 1e-9);

        rig.s[kStop] = 0.0f;
        EXPECT_NEAR (blocksUntil ([] (double sp) { return sp > 1.0 - 1e-6; }), 19200, 512);
    }

    TEST (TapeSound, PrintThroughEcho)
    {
        // -30 dB at 15 ips: a copy about 30 dB down at 1 kHz, 0.55 s after the sound; none at -70.
        for (float print : { -30.0f, -70.0f })
        {
            SoundRig rig (quietHead ({ { kPrint, print } }));
            const size_t start = 4800; // after the fade-in
            Signal x (start, 0.0);
            const auto tone = sine (1000.0, 0.05, fs48, 0.3);
            x.insert (x.end(), tone.begin(), tone.end());
            x.resize ((size_t) (1.2 * fs48), 0.0);
            const auto y = rig.run (x);
            const int lat = rig.engine.latency();
            const size_t direct = start + (size_t) lat + 2400, echo = direct + 26400, n = 4800;
            const double ratio = toDb (amplitude (y.l, 1000, fs48, echo, n) / amplitude (y.l, 1000, fs48, direct, n));
            if (print > -69.5f)
            {
                EXPECT_NEAR (ratio, -30.0, 0.5);
                // The echo starts one reel turn (0.55 s) after the sound did.
                auto onset = [&] (size_t from, double level)
                {
                    while (from < y.l.size() && std::abs (y.l[from]) < 0.5 * level)
                        ++from;
                    return (double) from;
                };
                const double first = onset (start, 0.05), copy = onset ((size_t) (0.45 * fs48), 0.05 * 0.0316);
                EXPECT_NEAR (copy - first, 0.55 * fs48, 48.0); // the copy's band-pass is slower to rise
            }
            else
            {
                EXPECT_LT (amplitude (y.l, 1000, fs48, echo, n), 1e-9);
            }
        }
    }

    TEST (TapeSound, HissReportsItsLevelAndFallsSilent)
    {
        struct Case
        {
            std::initializer_list<std::pair<int, float>> changes;
            double db;
        };
        const Case cases[] = {
            { {}, -83.0 }, { { { kSat, 100 } }, -91.0 }, { { { kHiss, -40 } }, -120.0 }, { { { kNoise, 0 } }, -120.0 }
        };
        const auto x = sine (1000.0, 0.01, fs48, 0.5);
        for (const auto& c : cases)
        {
            SoundRig rig (settingsWith (c.changes));
            rig.run (x);
            EXPECT_NEAR (number (rig.report(), "hiss"), c.db, 0.05);
        }

        // Two seconds of quiet input silence the hiss; a loud sample brings it back.
        SoundRig rig (settingsWith());
        rig.run (x);
        rig.silence (2.4); // two seconds to the gate, then the glide ends within 1e-9
        rig.report();
        rig.silence (0.02);
        EXPECT_EQ (number (rig.report(), "hiss"), -120.0);
        const auto after = rig.silence (0.6);
        double loudest = 0.0;
        for (size_t i = 24000; i < after.l.size(); ++i) // once the head's filters have rung out
            loudest = std::max (loudest, std::abs (after.l[i]));
        EXPECT_LT (loudest, 1e-12);
        rig.run (sine (1000.0, 0.01, fs48, 0.2));
        EXPECT_NEAR (number (rig.report(), "hiss"), -83.0, 0.05);
    }

    /** y through a 20 kHz windowed-sinc low-pass (Blackman, 2047 taps), for band-limited levels. */
    Signal lowPass20k (const Signal& y, double fs)
    {
        constexpr int taps = 2047, half = taps / 2;
        std::vector<double> h (taps);
        const double fc = 20000.0 / fs;
        for (int k = 0; k < taps; ++k)
        {
            const int t = k - half;
            const double sinc = t == 0 ? 2.0 * fc : std::sin (2.0 * pi * fc * t) / (pi * t);
            const double w =
                0.42 - 0.5 * std::cos (2.0 * pi * k / (taps - 1)) + 0.08 * std::cos (4.0 * pi * k / (taps - 1));
            h[(size_t) k] = sinc * w;
        }
        Signal out (y.size(), 0.0);
        for (size_t i = taps; i < y.size(); ++i)
        {
            double acc = 0.0;
            for (int k = 0; k < taps; ++k)
                acc += h[(size_t) k] * y[i - (size_t) k];
            out[i] = acc;
        }
        return out;
    }

    TEST (TapeSound, HissLevelInTheAudioBand)
    {
        // The hiss alone (the same render with Noise off taken away), with the head made flat (no bump,
        // no loss): -83 dB between 20 Hz and 20 kHz. What the flat head still does (the droop
        // correction, at most +0.24 dB at 20 kHz) allows 0.2 dB.
        const auto s = settingsWith ({ { kInput, 0 }, { kAuto, 0 }, { kXtalk, -70 }, { kBump, 0 }, { kHigh, 0 } });
        auto off = s;
        off[kNoise] = 0.0f;
        const auto x = sine (1000.0, 0.001, fs48, 3.0); // keeps the quiet gate open
        SoundRig withHiss (s), without (off);
        const auto a = withHiss.run (x), b = without.run (x);
        Signal hissOnly (a.l.size());
        for (size_t i = 0; i < hissOnly.size(); ++i)
            hissOnly[i] = a.l[i] - b.l[i];
        const auto band = lowPass20k (hissOnly, fs48);
        double e = 0.0;
        const size_t from = (size_t) fs48;
        for (size_t i = from; i < band.size(); ++i)
            e += band[i] * band[i];
        EXPECT_NEAR (10.0 * std::log10 (e / (double) (band.size() - from)), -83.0, 0.2);
    }

    TEST (TapeSound, Crosstalk)
    {
        // -50 dB: a low tone leaks about 50 dB down, a high one about 60 dB down; at -70 nothing.
        struct Case
        {
            float xtalk;
            double hz, low, high;
        };
        const Case cases[] = { { -50, 100, -51.0, -49.5 }, { -50, 10000, -61.0, -59.5 } };
        for (const auto& c : cases)
        {
            SoundRig rig (quietHead ({ { kXtalk, c.xtalk } }));
            const auto x = sine (c.hz, 0.05, fs48, 1.0);
            const auto y = rig.run (x, Signal (x.size(), 0.0));
            const double leak =
                toDb (amplitude (y.r, c.hz, fs48, 24000, 24000) / amplitude (y.l, c.hz, fs48, 24000, 24000));
            EXPECT_GT (leak, c.low) << c.hz;
            EXPECT_LT (leak, c.high) << c.hz;
            // The formula: CROSSTALK + 20 log10 |0.3 + 0.7 H(f)|, H the 250 Hz one-pole.
            const double a = 1.0 - std::exp (-2.0 * pi * 250.0 / fs48);
            const std::complex<double> zi = std::polar (1.0, -2.0 * pi * c.hz / fs48);
            const double expected = c.xtalk + toDb (std::abs (0.3 + 0.7 * a / (1.0 - (1.0 - a) * zi)));
            EXPECT_NEAR (leak, expected, 0.05) << c.hz;
        }
        SoundRig none (quietHead ({ { kXtalk, -70 } }));
        const auto x = sine (100.0, 0.05, fs48, 1.0);
        const auto y = none.run (x, Signal (x.size(), 0.0));
        double loudest = 0.0;
        for (double v : y.r)
            loudest = std::max (loudest, std::abs (v));
        EXPECT_LT (loudest, 1e-9);
    }

    TEST (TapeSound, HumIsTheMainsWithItsHarmonics)
    {
        // HUM -40 dB: the fundamental at 0.01 of full scale, 0.4 and 0.2 of it at two and three times,
        // identical in both channels; 50 Hz with IEC, 60 Hz with NAB. (INPUT 0, so auto gain takes
        // nothing off.)
        for (float eq : { 1.0f, 0.0f })
        {
            SoundRig rig (settingsWith ({ { kInput, 0 }, { kHum, -40 }, { kHiss, -40 }, { kEq, eq } }));
            const auto y = rig.silence (1.5);
            const double mains = eq == 1.0f ? 50.0 : 60.0;
            EXPECT_NEAR (amplitude (y.l, mains, fs48, 24000, 48000), 0.01, 0.01 * 0.005);
            EXPECT_NEAR (amplitude (y.l, 2 * mains, fs48, 24000, 48000), 0.004, 0.01 * 0.005);
            EXPECT_NEAR (amplitude (y.l, 3 * mains, fs48, 24000, 48000), 0.002, 0.01 * 0.005);
            EXPECT_EQ (y.l, y.r);
        }
    }

    TEST (TapeSound, AutoGainTakesInputOffAgain)
    {
        // INPUT +12 on a quiet signal: about the input level with auto gain, about 12 dB up without.
        for (float autoOn : { 1.0f, 0.0f })
        {
            SoundRig rig (quietHead ({ { kInput, 12 }, { kAuto, autoOn } }));
            const double g = gainAt (rig, 1000.0, 0.001, 2.0, 1.0);
            const double head = -0.14; // the head's own response at 1 kHz
            EXPECT_NEAR (g - head, autoOn > 0.5f ? 0.0 : 12.0, 0.1) << autoOn;
        }
    }

    TEST (TapeSound, LiveDataOncePerSnapshot)
    {
        SoundRig rig (settingsWith());
        rig.run (sine (1000.0, 0.1, fs48, 0.2));
        const auto first = rig.report();
        for (const char* name : { "vuL", "vuR", "pkT", "sq", "ag", "wf", "wfR", "sp", "pos", "drop", "hiss" })
            EXPECT_TRUE (first->hasProperty (name)) << name;
        EXPECT_EQ (number (first, "sp"), 1.0);
        EXPECT_NEAR (number (first, "pos"), 0.2 * fs48, 512.0);
        const auto second = rig.report();
        EXPECT_FALSE (second->hasProperty ("vuL"));
        EXPECT_FALSE (second->hasProperty ("hiss"));
    }

    TEST (TapeSound, VuReadsTheReferenceLevel)
    {
        // A sine whose peak after INPUT is REF reads 0 at SATURATION 50, +8 dB at 100.
        for (float sat : { 50.0f, 100.0f })
        {
            SoundRig rig (settingsWith ({ { kInput, 0 }, { kSat, sat } }));
            rig.run (sine (1000.0, REF, fs48, 1.0));
            const auto x = rig.report();
            EXPECT_NEAR (number (x, "vuL"), sat > 50 ? 8.0 : 0.0, 0.05);
            EXPECT_NEAR (number (x, "pkT"), sat > 50 ? 8.0 : 0.0, 0.05);
        }
    }

    TEST (TapeSound, DropoutsReportTheirDepth)
    {
        SoundRig none (settingsWith ({ { kDrop, 0 } }));
        SoundRig full (settingsWith ({ { kDrop, 100 } }));
        double deepest = 0.0;
        int seen = 0;
        Signal piece = sine (1000.0, 0.05, fs48, 512.0 / fs48);
        for (int b = 0; b < 2000; ++b)
        {
            none.run (piece);
            full.run (piece);
            EXPECT_EQ (number (none.report(), "drop"), 0.0);
            const double d = number (full.report(), "drop");
            deepest = std::max (deepest, d);
            seen += d > 0.0 ? 1 : 0;
        }
        EXPECT_GT (seen, 100);
        EXPECT_LE (deepest, 16.0);
        EXPECT_GT (deepest, 10.0);
    }

    Signal drums (double fs, double seconds)
    {
        // A small beat: decaying low thumps, noise bursts and a bass line, loud enough to saturate.
        Signal x ((size_t) (seconds * fs));
        Lcg g;
        g.seed (7);
        const double beat = 60.0 / 104.0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double t = (double) i / fs, inBeat = std::fmod (t, beat);
            const double kick = std::exp (-inBeat * 18.0) * std::sin (2.0 * pi * 55.0 * inBeat);
            const double snare =
                std::fmod (t + beat, 2.0 * beat) < 0.12 ? 0.4 * g.next() * std::exp (-inBeat * 30.0) : 0.0;
            x[i] = 0.7 * kick + snare + 0.2 * std::sin (2.0 * pi * 82.4 * t);
        }
        return x;
    }

    TEST (TapeSound, RendersAreRepeatable)
    {
        struct Case
        {
            std::initializer_list<std::pair<int, float>> changes;
        };
        const Case cases[] = { { {} },
                               { { { kMachine, 3 }, { kSpeed, 0 }, { kDrop, 60 }, { kWow, 300 }, { kFlutter, 300 } } },
                               { { { kMachine, 2 }, { kPrint, -35 }, { kHum, -60 }, { kSat, 90 }, { kInput, 12 } } } };
        const auto x = drums (fs48, 3.0);
        for (const auto& c : cases)
        {
            const auto s = settingsWith (c.changes);
            SoundRig a (s), b (s);
            const auto ya = a.run (x), yb = b.run (x);
            EXPECT_EQ (ya.l, yb.l);
            EXPECT_EQ (ya.r, yb.r);
            // Settings are applied per 64-sample chunk, so 64-sample blocks cut the same chunks; only
            // auto gain (once per block) differs.
            SoundRig noAuto (s), noAutoSmall (s, fs48, 64);
            noAuto.s[kAuto] = noAutoSmall.s[kAuto] = 0.0f;
            EXPECT_EQ (noAuto.run (x).l, noAutoSmall.run (x).l);
            EXPECT_EQ (a.allocs + b.allocs + noAutoSmall.allocs, 0u);
        }
    }

} // namespace
} // namespace tape::test
