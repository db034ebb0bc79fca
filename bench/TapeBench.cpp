// The tape engine's cost: the whole engine (frame included) at 44.1, 48, 96 and 192 kHz in blocks
// of 128 with the default settings, and at 48 kHz with every part of the machine working, against
// two floors run in the same process: the project's own bare tape step on both channels, and the
// bare step written plainly (tests/oracle/PlainStep: scalar, libm's exp, -O2).
// The three take turns over the same audio in slices of a quarter second, so that a busy machine's
// drift hits all alike; each round's totals give a ratio, and the median of the rounds is shown.
// Thread CPU time; pin it to one core on a busy machine (taskset -c 3 ...).
//   tape_bench                     every case
//   tape_bench RATE BLOCK [ROUNDS] that one case with the default settings ("all" for RATE: the
//                                  all-features case at 48 kHz)
//   tape_bench --memory            bytes one engine instance holds at each rate, and the tables
//                                  all instances share
//   tape_bench --only WHAT RATE    one pass of engine, high (the engine in High quality), step, plain
//                                  or none (the set-up alone), for
//                                  instruction counts under callgrind (bench/tape-callgrind)
//   tape_bench --path [ROUNDS]     the whole path a user pays (the frame and the engine in the
//                                  renderer's blocks of 512, denormals flushed) and the engine's own
//                                  run() alone, each against the plain step, at the four rates
//                                  (every run ends with it)
//   tape_bench --high [ROUNDS]     only High quality against Live: both engines taking turns over the
//                                  same audio at 44.1, 48, 96 and 192 kHz (every run ends with it)
//   tape_bench --switch [ROUNDS]   Verdel Tape's twin engine while the machine changes (Studio and
//                                  Cassette in turn, four times a second): a block while one machine
//                                  plays, while both run, and the block where the second restarts

#include "DrumLoop.h"
#include "PlainStep.h"

#include "dsp/HostedEngine.h"
#include "dsp/TapeSettings.h"
#include "dsp/TwinEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <memory>
#include <optional>
#include <string>

namespace
{
constexpr double audioSeconds = 4.0;
constexpr double sliceSeconds = 0.25;
constexpr int renderBlock = 512; // dozu-render's block
using Frame = zu::fx::Processor;
int rounds = 7;

double cpuNow()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

struct Case
{
    std::string name;
    double fs;
    int block;
    bool everything;
    bool high = false; // High quality
};

// The default settings, or every part of the machine at work: the valve deck's electronics,
// wobble, hiss, hum, crosstalk, dropouts and print-through all well up.
std::vector<float> settingsFor (const Case& c)
{
    std::vector<float> s;
    for (auto& p : tape::settingsList())
        s.push_back (p.def);
    if (c.everything)
    {
        s[tape::kMachine] = 2.0f;
        s[tape::kWow] = 200.0f;
        s[tape::kFlutter] = 200.0f;
        s[tape::kHiss] = 10.0f;
        s[tape::kHum] = -60.0f;
        s[tape::kXtalk] = -30.0f;
        s[tape::kDrop] = 50.0f;
        s[tape::kPrint] = -40.0f;
    }
    s[tape::kQuality] = c.high ? 1.0f : 0.0f;
    return s;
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

// Something that runs over the input a slice at a time, in order.
struct Work
{
    virtual ~Work() = default;
    virtual void begin() = 0;
    virtual void run (int from, int to) = 0;
    double sink = 0.0;
};

struct EngineWork : Work
{
    EngineWork (const Case& c, const tape::StereoBuffer& in, bool flushDenormals = false)
        : cs (c), input (in), settings (settingsFor (c)), flush (flushDenormals)
    {
    }
    void begin() override
    {
        engine = std::make_unique<tape::HostedEngine>();
        engine->prepare (cs.fs, cs.block, 2);
        engine->latencyForSettings (settings.data());
        buffer.setSize (2, cs.block);
    }
    void run (int from, int to) override
    {
        std::optional<juce::ScopedNoDenormals> noDenormals;
        if (flush)
            noDenormals.emplace(); // as the renderer and the plug-in run the engine
        for (int at = from; at + cs.block <= to; at += cs.block)
        {
            buffer.copyFrom (0, 0, input.left.data() + at, cs.block);
            buffer.copyFrom (1, 0, input.right.data() + at, cs.block);
            engine->process (buffer, settings.data(), zu::HostInfo{});
        }
        sink += buffer.getSample (0, 0);
    }
    const Case& cs;
    const tape::StereoBuffer& input;
    std::vector<float> settings;
    bool flush;
    std::unique_ptr<tape::HostedEngine> engine;
    juce::AudioBuffer<float> buffer;
};

// The engine's run() alone, in chunks of the frame's length on double samples: no input
// cleaning, dry lines, gate or mix. One block through the frame first sets its delay.
struct EngineAloneWork : EngineWork
{
    using EngineWork::EngineWork;
    void begin() override
    {
        EngineWork::begin();
        buffer.clear();
        engine->process (buffer, settings.data(), zu::HostInfo{});
    }
    void run (int from, int to) override
    {
        for (int at = from; at + cs.block <= to; at += cs.block)
        {
            std::copy (input.left.data() + at, input.left.data() + at + cs.block, l);
            std::copy (input.right.data() + at, input.right.data() + at + cs.block, r);
            engine->run (l, r, cs.block);
        }
        sink += l[0];
    }
    double l[Frame::chunkLength]{}, r[Frame::chunkLength]{};
};

// The drive the bare steps get: the machine's field for the signal at INPUT +3 dB, each base-rate
// sample held for the tape's oversampling, as many steps as the engine makes.
struct StepDrive
{
    StepDrive (const Case& c) : mi (c.everything ? 2 : 0), over (tape::tapeOver (c.fs))
    {
        const auto& m = tape::MACHINES[mi];
        hsc = m.href / tape::REF * std::pow (10.0, 3.0 / 20.0);
    }
    int mi, over;
    double hsc;
};

struct OwnStepWork : Work, StepDrive
{
    OwnStepWork (const Case& c, const tape::StereoBuffer& in) : StepDrive (c), input (in) {}
    void begin() override
    {
        const auto& m = tape::MACHINES[mi];
        for (auto* st : { l, r })
        {
            std::fill (st, st + tape::TapeState::size, 0.0);
            tape::setTape (st, m);
            st[tape::TapeState::bias] = m.acal;
        }
    }
    void run (int from, int to) override
    {
        const double* table = tape::tapeCurves().tables[mi];
        for (int i = from; i < to; ++i)
        {
            const double a = input.left[(size_t) i] * hsc, b = input.right[(size_t) i] * hsc;
            for (int k = 0; k < over; ++k)
            {
                l[tape::TapeState::in] = a;
                r[tape::TapeState::in] = b;
                tape::tapeStep2 (l, r, table);
                sink += l[tape::TapeState::out] + r[tape::TapeState::out];
            }
        }
    }
    const tape::StereoBuffer& input;
    double l[tape::TapeState::size]{}, r[tape::TapeState::size]{};
};

struct PlainStepWork : Work, StepDrive
{
    PlainStepWork (const Case& c, const tape::StereoBuffer& in) : StepDrive (c), input (in) {}
    void begin() override { l = r = tape::plainTape (mi, tape::MACHINES[mi].acal); }
    void run (int from, int to) override
    {
        const double* table = tape::plainTable (mi);
        for (int i = from; i < to; ++i)
        {
            const double a = input.left[(size_t) i] * hsc, b = input.right[(size_t) i] * hsc;
            for (int k = 0; k < over; ++k)
                sink += tape::plainStep (l, a, table) + tape::plainStep (r, b, table);
        }
    }
    const tape::StereoBuffer& input;
    tape::PlainTape l, r;
};

struct Result
{
    double engineSecs, ownRatio, plainRatio, stepRatio;
};

// Rounds of the works taking turns over the same audio slice by slice (the order turning with
// every slice): each round's busy seconds per work.
std::vector<std::vector<double>> interleave (const std::vector<Work*>& works, int total, int slice)
{
    const size_t n = works.size();
    std::vector<std::vector<double>> rows;
    for (int r = 0; r < rounds; ++r)
    {
        std::vector<double> busy (n, 0.0);
        for (auto* w : works)
            w->begin();
        size_t turn = 0;
        for (int at = 0; at < total; at += slice, ++turn)
            for (size_t j = 0; j < n; ++j)
            {
                const size_t w = (turn + j) % n;
                const double t0 = cpuNow();
                works[w]->run (at, std::min (at + slice, total));
                busy[w] += cpuNow() - t0;
            }
        rows.push_back (busy);
    }
    return rows;
}

// The median over the rounds of a / b, for the works' indexes a and b.
double medianRatio (const std::vector<std::vector<double>>& rows, size_t a, size_t b)
{
    std::vector<double> v;
    for (const auto& row : rows)
        v.push_back (row[a] / row[b]);
    return median (v);
}

// The median over the rounds of a work's share of one core.
double medianShare (const std::vector<std::vector<double>>& rows, size_t a, double audio)
{
    std::vector<double> v;
    for (const auto& row : rows)
        v.push_back (row[a] / audio);
    return median (v);
}

int sliceFor (double fs, int block) { return std::max (block, (int) (sliceSeconds * fs) / block * block); }
int totalFor (double fs, int block) { return (int) (audioSeconds * fs) / block * block; }

// The engine, the own step and the plain step, interleaved.
Result measure (const Case& c, double& sink)
{
    const int total = totalFor (c.fs, c.block);
    const auto in = source (c.fs, total);
    EngineWork engine (c, in);
    OwnStepWork own (c, in);
    PlainStepWork plain (c, in);
    const auto rows = interleave ({ &engine, &own, &plain }, total, sliceFor (c.fs, c.block));
    sink += engine.sink + own.sink + plain.sink;
    return { medianShare (rows, 0, total / c.fs), medianRatio (rows, 0, 1), medianRatio (rows, 0, 2),
             medianRatio (rows, 1, 2) };
}

// High against Live at the rate: the two engines take turns slice by slice; the median of the
// rounds' ratios of their totals, and High's share of one core.
void highOverLive (double fs, double& ratio, double& highSecs, double& sink)
{
    const Case live{ "default", fs, 128, false }, high{ "default", fs, 128, false, true };
    const int total = totalFor (fs, live.block);
    const auto in = source (fs, total);
    EngineWork a (live, in), b (high, in);
    const auto rows = interleave ({ &a, &b }, total, sliceFor (fs, live.block));
    sink += a.sink + b.sink;
    ratio = medianRatio (rows, 1, 0);
    highSecs = medianShare (rows, 1, total / fs);
}

// The engine's own run() alone against the whole path a user pays (the frame and the engine as
// the renderer and the plug-in drive them: blocks of 512, denormals flushed), each against the
// plain step, all three taking turns in one run.
void printWholePath (double& sink)
{
    std::printf ("\n%-8s %16s %16s %13s\n", "rate", "engine ÷ plain", "whole ÷ plain", "whole ÷ engine");
    for (double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        const Case alone{ "default", fs, Frame::chunkLength, false }, whole{ "default", fs, renderBlock, false };
        const int total = totalFor (fs, renderBlock);
        const auto in = source (fs, total);
        EngineAloneWork a (alone, in);
        EngineWork w (whole, in, true);
        PlainStepWork plain (alone, in);
        const auto rows = interleave ({ &a, &w, &plain }, total, sliceFor (fs, renderBlock));
        sink += a.sink + w.sink + plain.sink;
        std::printf ("%-8.0f %16.3f %16.3f %13.3f\n", fs, medianRatio (rows, 0, 2), medianRatio (rows, 1, 2),
                     medianRatio (rows, 1, 0));
    }
}

void printHighOverLive (double& sink)
{
    std::printf ("\n%-8s %-6s %10s %8s %9s %12s\n", "rate", "tape", "realtime x", "core %", "ns/step", "High ÷ Live");
    for (double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        double ratio = 0.0, secs = 0.0;
        highOverLive (fs, ratio, secs, sink);
        const int over = tape::tapeOver (fs, true);
        std::printf ("%-8.0f %-6s %10.1f %8.2f %9.2f %12.2f\n", fs, (std::to_string (over) + "x").c_str(), 1.0 / secs,
                     100.0 * secs, 1e9 * secs / (2.0 * over * fs), ratio);
    }
}

// The twin engine's blocks of 128 over the drum loop, the machine changing every quarter second:
// median thread CPU time of a block with one machine playing and with both running, the largest
// block where a change begins (the second machine restarted in place), each against the block's
// own duration; then the single engine's steady block for comparison.
void printSwitching (double& sink)
{
    std::printf ("\n%-8s %14s %14s %10s %16s %14s\n", "rate", "one playing %", "both running %", "both ÷ one",
                 "change block %", "single engine %");
    constexpr int block = 128;
    for (double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        const int total = (int) (audioSeconds * fs) / block * block, every = (int) (sliceSeconds * fs) / block;
        const auto in = source (fs, total);
        const Case plain{ "default", fs, block, false };
        std::vector<float> settings = settingsFor (plain);
        std::vector<double> one, both, starts, single;
        for (int r = 0; r < rounds; ++r)
        {
            tape::TwinEngine twin;
            tape::HostedEngine alone;
            twin.prepare (fs, block, 2);
            alone.prepare (fs, block, 2);
            settings[tape::kMachine] = 0.0f;
            twin.latencyForSettings (settings.data());
            alone.latencyForSettings (settings.data());
            juce::AudioBuffer<float> buffer (2, block);
            for (int at = 0, b = 0; at + block <= total; at += block, ++b)
            {
                const bool change = b > 0 && b % every == 0;
                if (change)
                    settings[tape::kMachine] = settings[tape::kMachine] == 0.0f ? 3.0f : 0.0f;
                buffer.copyFrom (0, 0, in.left.data() + at, block);
                buffer.copyFrom (1, 0, in.right.data() + at, block);
                const bool wasSwitching = twin.switching();
                const double t0 = cpuNow();
                twin.process (buffer, settings.data(), zu::HostInfo{});
                const double t = cpuNow() - t0;
                sink += buffer.getSample (0, 0);
                if (change)
                    starts.push_back (t);
                else
                    (wasSwitching && twin.switching() ? both : one).push_back (t);

                buffer.copyFrom (0, 0, in.left.data() + at, block);
                buffer.copyFrom (1, 0, in.right.data() + at, block);
                const double t1 = cpuNow();
                alone.process (buffer, settings.data(), zu::HostInfo{});
                single.push_back (cpuNow() - t1);
                sink += buffer.getSample (0, 0);
            }
        }
        const double period = block / fs;
        std::printf ("%-8.0f %14.2f %14.2f %10.2f %16.2f %14.2f\n", fs, 100.0 * median (one) / period,
                     100.0 * median (both) / period, median (both) / median (one),
                     100.0 * *std::max_element (starts.begin(), starts.end()) / period,
                     100.0 * median (single) / period);
    }
}

int only (const char* what, const Case& c)
{
    const int total = (int) (audioSeconds * c.fs) / c.block * c.block;
    const auto in = source (c.fs, total);
    tape::tapeCurves();
    tape::plainTable (c.everything ? 2 : 0);
    std::unique_ptr<Work> w;
    Case highCase = c;
    highCase.high = true;
    if (std::strcmp (what, "engine") == 0)
        w = std::make_unique<EngineWork> (c, in);
    else if (std::strcmp (what, "high") == 0)
        w = std::make_unique<EngineWork> (highCase, in);
    else if (std::strcmp (what, "step") == 0)
        w = std::make_unique<OwnStepWork> (c, in);
    else if (std::strcmp (what, "plain") == 0)
        w = std::make_unique<PlainStepWork> (c, in);
    else if (std::strcmp (what, "none") != 0)
    {
        std::fprintf (stderr, "tape_bench --only engine|high|step|plain|none RATE|all\n");
        return 2;
    }
    if (w != nullptr)
    {
        w->begin();
        w->run (0, total);
        std::printf ("(checksum %g)\n", w->sink);
    }
    return 0;
}

// Heap bytes in use (small blocks and mapped ones).
double heapBytes()
{
    const auto m = mallinfo2();
    return (double) m.uordblks + (double) m.hblkhd;
}

int memory()
{
    const double before = heapBytes();
    tape::tapeCurves();
    tape::halfbands();
    const double shared = heapBytes() - before;
    std::printf ("%-8s %14s %14s %14s %14s\n", "rate", "instance", "tape buffers", "engine object", "the rest");
    for (double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        const double at = heapBytes();
        auto engine = std::make_unique<tape::HostedEngine>();
        engine->prepare (fs, 512, 2);
        const double held = heapBytes() - at;
        int tsize = 65536;
        while (4.0 * fs * 2.7 > tsize)
            tsize *= 2;
        const double tapes = 2.0 * tsize * sizeof (float);
        const double object = sizeof (tape::HostedEngine);
        std::printf ("%-8.0f %14.0f %14.0f %14.0f %14.0f\n", fs, held, tapes, object, held - tapes - object);
    }
    std::printf ("shared by all instances (curve tables, half-band taps): %.0f bytes\n", shared);
    return 0;
}

Case caseFor (const char* rate, int block)
{
    if (std::strcmp (rate, "all") == 0)
        return { "all", 48000.0, block, true };
    return { "default", std::atof (rate), block, false };
}
} // namespace

int main (int argc, char** argv)
{
    if (argc >= 2 && std::strcmp (argv[1], "--memory") == 0)
        return memory();
    if (argc >= 4 && std::strcmp (argv[1], "--only") == 0)
        return only (argv[2], caseFor (argv[3], 128));
    // The tables that run alone: OPTION [ROUNDS].
    struct Table
    {
        const char* option;
        void (*print) (double&);
        const char* rounds;
    };
    for (const auto& t : { Table{ "--switch", printSwitching, "rounds, the change block their largest" },
                           Table{ "--path", printWholePath, "interleaved rounds" },
                           Table{ "--high", printHighOverLive, "interleaved rounds" } })
    {
        if (argc < 2 || std::strcmp (argv[1], t.option) != 0)
            continue;
        if (argc >= 3)
            rounds = std::max (1, std::atoi (argv[2]));
        double sink = 0.0;
        t.print (sink);
        std::printf ("(medians of %d %s; checksum %g)\n", rounds, t.rounds, sink);
        return 0;
    }

    std::vector<Case> cases{ { "default", 44100.0, 128, false }, { "default", 48000.0, 128, false },
                             { "default", 96000.0, 128, false }, { "default", 192000.0, 128, false },
                             { "all", 48000.0, 128, true },      { "default", 48000.0, 32, false },
                             { "default", 48000.0, 512, false } };
    if (argc >= 3)
        cases = { caseFor (argv[1], std::atoi (argv[2])) };
    if (argc >= 4)
        rounds = std::max (1, std::atoi (argv[3]));
    double sink = 0.0;
    std::printf ("%-8s %-6s %-8s %10s %8s %9s %11s %13s %18s\n", "rate", "block", "settings", "realtime x", "core %",
                 "ns/step", "÷ own step", "÷ plain step", "own ÷ plain step");
    for (const auto& c : cases)
    {
        const auto r = measure (c, sink);
        const double steps = 2.0 * tape::tapeOver (c.fs) * c.fs;
        std::printf ("%-8.0f %-6d %-8s %10.1f %8.2f %9.2f %11.3f %13.3f %18.3f\n", c.fs, c.block, c.name.c_str(),
                     1.0 / r.engineSecs, 100.0 * r.engineSecs, 1e9 * r.engineSecs / steps, r.ownRatio, r.plainRatio,
                     r.stepRatio);
    }
    if (argc < 3)
    {
        printWholePath (sink);
        printHighOverLive (sink);
    }
    std::printf ("(medians of %d interleaved rounds; checksum %g)\n", rounds, sink);
    return 0;
}
