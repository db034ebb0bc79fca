// The tape engine's cost: the whole engine (frame included) at 44.1, 48 and 96 kHz in blocks of
// 32, 128 and 512 with the default settings, against the bare tape step as a floor.
// Prints the realtime factor (seconds of stereo audio per CPU second), the share of one core and
// the cost per tape step. Best of several runs, thread CPU time.
// "tape_bench RATE BLOCK [RUNS]" measures that one case only (quicker, for comparing builds).

#include "DrumLoop.h"

#include "dsp/TapeEngine.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace
{
constexpr double audioSeconds = 8.0;
int runs = 5;

double cpuNow()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

// The drum loop at the rate, repeated to the length asked for.
tape::StereoBuffer source (double fs, int length)
{
    const auto loop = tape::drumLoop (fs);
    tape::StereoBuffer s;
    for (int i = 0; i < length; ++i)
    {
        s.left.push_back (loop.left[(size_t) i % loop.left.size()]);
        s.right.push_back (loop.right[(size_t) i % loop.right.size()]);
    }
    return s;
}

double engineSeconds (double fs, int block, const tape::StereoBuffer& in)
{
    std::vector<float> settings;
    for (auto& p : tape::settingsList())
        settings.push_back (p.def);
    const int total = (int) in.left.size();
    juce::AudioBuffer<float> buffer (2, block);
    double best = 1e30;
    for (int r = 0; r < runs; ++r)
    {
        tape::Engine engine;
        engine.prepare (fs, block, 2);
        engine.latencyForSettings (settings.data());
        double busy = 0.0;
        for (int at = 0; at + block <= total; at += block)
        {
            buffer.copyFrom (0, 0, in.left.data() + at, block);
            buffer.copyFrom (1, 0, in.right.data() + at, block);
            const double t0 = cpuNow();
            engine.process (buffer, settings.data(), zu::HostInfo{});
            busy += cpuNow() - t0;
        }
        best = std::min (best, busy);
    }
    return best;
}

// The bare tape step on two lanes, as many steps as the engine makes, on the studio machine's
// drive of the same signal (each base-rate sample held for the tape's oversampling).
double stepSeconds (double fs, const tape::StereoBuffer& in, double& sink)
{
    const auto& tc = tape::tapeCurves();
    const auto& m = tape::MACHINES[0];
    const int over = tape::tapeOver (fs);
    const double hsc = m.href / tape::REF * std::pow (10.0, 3.0 / 20.0); // INPUT +3 dB
    double best = 1e30;
    for (int r = 0; r < runs; ++r)
    {
        double s[2][tape::TapeState::size]{};
        for (auto& st : s)
        {
            tape::setTape (st, m);
            st[tape::TapeState::bias] = m.acal;
        }
        const double t0 = cpuNow();
        for (size_t i = 0; i < in.left.size(); ++i)
        {
            const double l = in.left[i] * hsc, rr = in.right[i] * hsc;
            for (int k = 0; k < over; ++k)
            {
                s[0][tape::TapeState::in] = l;
                s[1][tape::TapeState::in] = rr;
                tape::tapeStep2 (s[0], s[1], tc.tables[0]);
                sink += s[0][tape::TapeState::out] + s[1][tape::TapeState::out];
            }
        }
        best = std::min (best, cpuNow() - t0);
    }
    return best;
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<double> rates{ 44100.0, 48000.0, 96000.0 };
    std::vector<int> blocks{ 32, 128, 512 };
    if (argc >= 3)
    {
        rates = { std::atof (argv[1]) };
        blocks = { std::atoi (argv[2]) };
    }
    if (argc >= 4)
        runs = std::max (1, std::atoi (argv[3]));
    double sink = 0.0;
    std::printf ("%-8s %-6s %12s %10s %12s %14s\n", "rate", "block", "realtime x", "core %", "ns/step", "over bare step");
    for (double fs : rates)
    {
        const auto in = source (fs, (int) (audioSeconds * fs));
        const double steps = (double) in.left.size() * 2.0 * tape::tapeOver (fs);
        const double bare = stepSeconds (fs, in, sink);
        std::printf ("%-8.0f %-6s %12.1f %10.2f %12.2f %14s\n", fs, "step", audioSeconds / bare,
                     100.0 * bare / audioSeconds, 1e9 * bare / steps, "-");
        for (int block : blocks)
        {
            const double t = engineSeconds (fs, block, in);
            const double secs = (double) (in.left.size() / (size_t) block * (size_t) block) / fs;
            std::printf ("%-8.0f %-6d %12.1f %10.2f %12.2f %13.0f%%\n", fs, block, secs / t, 100.0 * t / secs,
                         1e9 * t / (steps * secs / audioSeconds), 100.0 * (t / secs) / (bare / audioSeconds) - 100.0);
        }
    }
    std::printf ("(checksum %g)\n", sink);
    return 0;
}
