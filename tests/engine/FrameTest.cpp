// The processing frame with small engines of its own: chunking, cleaning, dry alignment, mix,
// gain and bypass, the latency gate, fault recovery, the report and message routing.
// Exact comparisons where the frame's arithmetic is exact (gains of 1, dry copies); otherwise the
// tolerance of float storage.
#include <ZuFx/AtomicPeak.h>
#include <ZuFx/Processor.h>
#include <AllocGuard.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace
{
constexpr double fs = 48000.0;
constexpr float floatTol = 1e-6f;
constexpr int kMix = 0, kOut = 1, kBypass = 2;

// A test engine: delays both channels by the frame's applied latency (so it stays in line with
// the dry signal), scales its output, asks for `want` samples of delay and records what it saw.
class Probe : public zu::fx::Processor
{
public:
    Probe() : Processor (3, kMix, kOut, kBypass)
    {
        chunks.reserve (4096);
        seenL.reserve (4096);
        seenR.reserve (4096);
        seenSide.reserve (4096);
        side.reserve (4096);
        ppq.reserve (4096);
        songStarts.reserve (64);
    }

    int want = 0;
    int maxWant = maxDelay; // what maxLatency declares, taken by prepare
    double wetScale = 1.0;
    int poisonChunk = -1, poisonSample = 0; // run writes `poison` there
    double poison = std::numeric_limits<double>::quiet_NaN();

    std::vector<int> chunks;
    std::vector<double> seenL, seenR, seenSide, ppq;
    std::vector<bool> side;
    int starts = 0, resets = 0, changes = 0;
    juce::String setKey;
    juce::var setVal, otherMessage;

    std::vector<long long> songStarts; // positions songStart was given
    using Processor::followSong;
    void songStart (long long position) override { songStarts.push_back (position); }

    void start() override { ++starts; }
    void reset() override
    {
        ++resets;
        std::fill (&ring[0][0], &ring[0][0] + 2 * (mask + 1), 0.0);
    }
    int latencyFor() override { return want; }
    int maxLatency (double) override { return maxWant; }
    void settingsChanged() override { ++changes; }

    void run (double* L, double* R, int n) override
    {
        const int d = appliedLatency();
        side.push_back (hasSide());
        ppq.push_back (host().ppq);

        for (int i = 0; i < n; ++i)
        {
            seenL.push_back (L[i]);
            seenR.push_back (R[i]);
            seenSide.push_back (sideR()[i]);

            ring[0][pos & mask] = L[i];
            ring[1][pos & mask] = R[i];
            L[i] = ring[0][(pos - d) & mask] * wetScale;
            R[i] = ring[1][(pos - d) & mask] * wetScale;
            ++pos;
        }

        if ((int) chunks.size() == poisonChunk)
            L[poisonSample] = poison;

        chunks.push_back (n);
    }

    void setValue (const juce::String& key, const juce::var& value) override
    {
        setKey = key;
        setVal = value;
    }
    void message (const juce::var& m) override { otherMessage = m; }

private:
    static constexpr int mask = 4095;
    double ring[2][mask + 1]{};
    int pos = 0;
};

struct Rig
{
    Probe engine;
    float settings[3]{ 100.0f, 0.0f, 0.0f }; // mix %, output dB, bypass
    zu::HostInfo host;

    Rig() { engine.prepare (fs, 512, 2); }

    // Runs one stereo block; right = -left. Returns the left output.
    std::vector<float> run (const std::vector<float>& in, std::vector<float>* rightOut = nullptr)
    {
        juce::AudioBuffer<float> b (2, (int) in.size());
        for (int i = 0; i < (int) in.size(); ++i)
        {
            b.setSample (0, i, in[(size_t) i]);
            b.setSample (1, i, -in[(size_t) i]);
        }
        engine.process (b, settings, host);
        if (rightOut != nullptr)
            rightOut->assign (b.getReadPointer (1), b.getReadPointer (1) + b.getNumSamples());
        return { b.getReadPointer (0), b.getReadPointer (0) + b.getNumSamples() };
    }

    juce::DynamicObject::Ptr report()
    {
        juce::DynamicObject::Ptr x = new juce::DynamicObject();
        engine.writeReport (*x);
        return x;
    }
};

std::vector<float> ramp (int n, int from = 0)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = 0.001f * (float) ((from + i) % 997) - 0.4f;
    return v;
}

std::vector<float> constant (int n, float value) { return std::vector<float> ((size_t) n, value); }

float fadeAt (double s) { return (float) (s * s * (3.0 - 2.0 * s)); }
} // namespace

TEST (Frame, BlockOf300RunsAsChunks128_128_44AndMovesPpqPerChunk)
{
    Rig rig;
    rig.host.playing = rig.host.hasPosition = true;
    rig.host.ppq = 4.0;
    rig.run (ramp (300));

    EXPECT_EQ (rig.engine.chunks, (std::vector<int>{ 128, 128, 44 }));
    const double perChunk = 128.0 / fs * 120.0 / 60.0;
    ASSERT_EQ (rig.engine.ppq.size(), 3u);
    EXPECT_DOUBLE_EQ (rig.engine.ppq[0], 4.0);
    EXPECT_DOUBLE_EQ (rig.engine.ppq[1], 4.0 + perChunk);
    EXPECT_DOUBLE_EQ (rig.engine.ppq[2], 4.0 + 2 * perChunk);
}

// The transport's starts as the engine hears of them: playing after a stop, or a position other
// than where the song would be; in the host's samples where it gives them (exact), else from
// quarter notes and tempo (a change of tempo is no jump). Without quarter notes there is no song
// (a VST3 host without one still gives samples: 0). Blocks of 300 run as chunks of 128, 128, 44.
TEST (Frame, SongStartsAtPlayAfterAStopAndAtJumps)
{
    struct Block
    {
        bool playing;
        long long time; // -1: the host gives no position in samples
        double ppq;     // -1: none in quarter notes; -2: the samples' at 120 beats a minute
        double bpm;
    };
    constexpr double q = 300.0 / fs * 2.0; // quarter notes a block of 300 at 120 beats a minute
    constexpr double same = -2.0;
    struct Case
    {
        const char* what;
        bool follow;
        std::vector<Block> blocks;
        std::vector<long long> starts;
    } cases[] = {
        { "stopped, then playing",
          true,
          { { false, 48000, same, 120 },
            { false, 48000, same, 120 },
            { true, 48000, same, 120 },
            { true, 48300, same, 120 } },
          { 48000 } },
        { "a jump while playing, and a stop and play again where it stopped",
          true,
          { { true, 0, same, 120 },
            { true, 300, same, 120 },
            { true, 96000, same, 120 },
            { true, 96300, same, 120 },
            { false, 96600, same, 120 },
            { true, 96600, same, 120 } },
          { 0, 96000, 96600 } },
        { "a sample off is a jump", true, { { true, 0, same, 120 }, { true, 301, same, 120 } }, { 0, 301 } },
        { "quarter notes only: the start, then a tempo change that is no jump, then a loop back",
          true,
          { { true, -1, 20.0, 120 },
            { true, -1, 20.0 + q, 120 },
            { true, -1, 20.0 + 2 * q, 133 },
            { true, -1, 20.0, 133 } },
          { 480000, 433083 } },
        { "samples without quarter notes", true, { { true, 0, -1, 120 }, { true, 0, -1, 120 } }, {} },
        { "no position", true, { { true, -1, -1, 120 }, { true, -1, -1, 120 } }, {} },
        { "not followed", false, { { true, 0, same, 120 }, { true, 96000, same, 120 } }, {} },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.engine.followSong (c.follow);
        for (const auto& b : c.blocks)
        {
            rig.host = zu::HostInfo{};
            rig.host.playing = b.playing;
            rig.host.bpm = b.bpm;
            rig.host.hasTime = b.time >= 0;
            rig.host.timeSamples = std::max (b.time, 0LL);
            rig.host.hasPosition = b.ppq >= 0 || b.ppq == same;
            rig.host.ppq = b.ppq == same ? (double) b.time / fs * 2.0 : std::max (b.ppq, 0.0);
            rig.run (std::vector<float> (300, 0.1f));
        }
        EXPECT_EQ (rig.engine.songStarts, c.starts) << c.what;
    }
}

TEST (Frame, MonoFeedsLeftToBothSidesAndWritesOneChannel)
{
    Rig rig;
    rig.engine.wetScale = 0.5;
    const auto in = ramp (200);
    juce::AudioBuffer<float> b (1, 200);
    b.copyFrom (0, 0, in.data(), 200);
    rig.engine.process (b, rig.settings, rig.host);

    for (int i = 0; i < 200; ++i)
    {
        EXPECT_EQ (rig.engine.seenR[(size_t) i], rig.engine.seenL[(size_t) i]);
        EXPECT_NEAR (b.getSample (0, i), 0.5f * in[(size_t) i], floatTol);
    }
}

TEST (Frame, CleansInputAndSideChain)
{
    struct Case
    {
        float in;
        double seen;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { nan, 0.0 },
        { 1e-25f, 0.0 },
        { -1e-25f, 0.0 },
        { 100.0f, 64.0 },
        { -100.0f, -64.0 },
        { std::numeric_limits<float>::infinity(), 0.0 },
        { 0.25f, 0.25 },
        { 2e-20f, (double) 2e-20f },
        { -std::numeric_limits<float>::infinity(), 0.0 },
    };

    Rig rig;
    std::vector<float> in;
    for (const auto& c : cases)
        in.push_back (c.in);

    rig.engine.setSidechain (in.data(), nullptr); // right null: left serves both
    rig.run (in);

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        EXPECT_EQ (rig.engine.seenL[i], cases[i].seen) << "case " << i;
        EXPECT_EQ (rig.engine.seenR[i], -cases[i].seen) << "case " << i;
        EXPECT_EQ (rig.engine.seenSide[i], cases[i].seen) << "case " << i;
    }
    EXPECT_TRUE (rig.engine.side.back());

    // The side-chain pointers last for one block only.
    rig.run (in);
    EXPECT_FALSE (rig.engine.side.back());
    EXPECT_EQ (rig.engine.seenSide.back(), 0.0);
}

TEST (Frame, MixZeroGivesTheInputDelayedByTheEngineTimesTheGain)
{
    Rig rig;
    rig.engine.want = 100;
    rig.engine.wetScale = 0.3; // the wet signal must not leak through
    rig.settings[kMix] = 0.0f;
    rig.settings[kOut] = -6.0f;
    const float g = (float) std::pow (10.0, -6.0 / 20.0);

    const auto in = ramp (1000);
    std::vector<float> right;
    const auto out = rig.run (in, &right);

    for (int i = 0; i < 1000; ++i)
    {
        const float want = i < 100 ? 0.0f : in[(size_t) i - 100] * g;
        ASSERT_NEAR (out[(size_t) i], want, floatTol) << i;
        ASSERT_NEAR (right[(size_t) i], -want, floatTol) << i;
    }
    EXPECT_EQ (rig.engine.latency(), 100);
}

TEST (Frame, SettledBypassGivesTheDelayedInputAtUnityWhateverTheGain)
{
    Rig rig;
    rig.engine.want = 100;
    rig.engine.wetScale = 0.5;
    rig.settings[kOut] = 12.0f;
    rig.run (ramp (1024));

    // The glide k = 1 - exp(-128 / (48000 * 0.02)) closes to within 1e-5 in the 87th chunk and
    // snaps there: from the 88th chunk on the bypass is exact.
    rig.settings[kBypass] = 1.0f;
    int from = 1024;
    for (int chunk = 1; chunk <= 90; ++chunk, from += 128)
    {
        const auto in = ramp (128, from);
        const auto out = rig.run (in);
        const auto delayed = ramp (128, from - 100);

        if (chunk == 86)
        {
            EXPECT_NE (out[127], delayed[127]);
        }
        if (chunk >= 88)
        {
            for (int i = 0; i < 128; ++i)
                ASSERT_EQ (out[(size_t) i], delayed[(size_t) i]) << "chunk " << chunk << " sample " << i;
        }
    }
}

TEST (Frame, LatencyChangeFadesOutSwitchesWaitsAndFadesIn)
{
    Rig rig;
    for (int c = 0; c < 4; ++c)
        rig.run (constant (128, 0.5f));
    rig.report();

    // 0 -> 480 at 48 kHz: the gate steps 128 / 480 per chunk.
    rig.engine.want = 480;
    const double step = 128.0 / 480.0;
    std::vector<std::vector<float>> outs;
    std::vector<int> latencies;
    const int resetsBefore = rig.engine.resets;

    for (int c = 0; c < 14; ++c)
    {
        outs.push_back (rig.run (constant (128, 0.5f)));
        latencies.push_back ((int) rig.report()->getProperty ("latency"));
    }

    // Chunks 0..3 fade out along the S curve; the gate reaches 0 at the end of chunk 3.
    const double gateEnd[] = { 1 - step, 1 - 2 * step, 1 - 3 * step, 0.0 };
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_NEAR (outs[(size_t) c][127], 0.5f * fadeAt (gateEnd[c]), floatTol) << c;
        EXPECT_EQ (latencies[(size_t) c], 0) << c;
    }

    // Chunk 4 switches (the gate was shut); it and the next three stay silent: 512 samples.
    EXPECT_EQ (rig.engine.resets, resetsBefore + 1);
    for (int c = 4; c < 8; ++c)
    {
        for (float v : outs[(size_t) c])
            ASSERT_EQ (v, 0.0f) << "chunk " << c;
        EXPECT_EQ (latencies[(size_t) c], 480);
    }

    // Chunks 8..11 fade in; the new delay has filled, so the signal is back at 0.5.
    for (int c = 8; c < 12; ++c)
        EXPECT_NEAR (outs[(size_t) c][127], 0.5f * fadeAt (juce::jmin (1.0, (c - 7) * step)), floatTol) << c;
    EXPECT_GT (outs[8][0], 0.0f);
    for (float v : outs[12])
        EXPECT_EQ (v, 0.5f);
    EXPECT_EQ (latencies.back(), 480);
}

TEST (Frame, FirstBlockTakesTheDelayAtOnceWithoutAFade)
{
    Rig rig;
    rig.engine.want = 64;
    EXPECT_EQ (rig.engine.latencyForSettings (rig.settings), 64);
    const auto out = rig.run (constant (256, 0.5f));
    EXPECT_EQ (out[63], 0.0f);
    EXPECT_EQ (out[64], 0.5f);
    EXPECT_EQ (out[255], 0.5f);
}

TEST (Frame, NaNFromTheEngineResetsOnceAndEmptiesTheDryLines)
{
    Rig rig;
    rig.engine.want = 64;
    rig.settings[kMix] = 0.0f; // the output is the dry line, so emptying it shows
    rig.engine.poisonChunk = 4;
    rig.engine.poisonSample = 10;

    const auto in = ramp (128 * 6);
    const int resetsBefore = rig.engine.resets;
    const auto out = rig.run (in);
    EXPECT_EQ (rig.engine.resets, resetsBefore + 2); // the first chunk's take-over, then the fault

    for (int i = 0; i < 128 * 5; ++i)
    {
        const float want = (i < 64 || i == 4 * 128 + 10) ? 0.0f : in[(size_t) i - 64];
        ASSERT_EQ (out[(size_t) i], want) << i;
    }
    // The chunk after the fault: the first 64 dry samples were cleared.
    for (int i = 5 * 128; i < 6 * 128; ++i)
        ASSERT_EQ (out[(size_t) i], i < 5 * 128 + 64 ? 0.0f : in[(size_t) i - 64]) << i;
}

TEST (Frame, OutputBoundIsStrict)
{
    struct Case
    {
        double poison;
        bool fault;
    };
    const Case cases[] = {
        { 1e9, true }, { -1e9, true }, { 9.9e8, false }, { std::numeric_limits<double>::infinity(), true }
    };

    for (const auto& c : cases)
    {
        Rig rig;
        rig.engine.poisonChunk = 0;
        rig.engine.poison = c.poison;
        const int resetsBefore = rig.engine.resets;
        const auto out = rig.run (constant (128, 0.5f));
        EXPECT_EQ (rig.engine.resets - resetsBefore, c.fault ? 1 : 0) << c.poison;
        EXPECT_EQ (out[0], c.fault ? 0.0f : (float) c.poison) << c.poison;
        EXPECT_EQ (out[1], 0.5f) << c.poison;
    }
}

TEST (Frame, ReportFieldsAndSwapping)
{
    Rig rig;
    rig.engine.want = 32;
    rig.run (constant (300, 0.5f));

    auto x = rig.report();
    const char* order[] = { "type", "inPk", "outPk", "latency", "load", "overruns", "sr", "live", "span" };
    const auto& props = x->getProperties();
    ASSERT_EQ (props.size(), (int) std::size (order));
    for (int i = 0; i < props.size(); ++i)
        EXPECT_EQ (props.getName (i).toString(), juce::String (order[i]));

    EXPECT_EQ (x->getProperty ("type").toString(), "meter");
    EXPECT_EQ ((double) x->getProperty ("inPk"), 0.5);
    EXPECT_EQ ((double) x->getProperty ("outPk"), 0.5);
    EXPECT_EQ ((int) x->getProperty ("latency"), 32);
    EXPECT_EQ ((double) x->getProperty ("sr"), fs);
    EXPECT_TRUE ((bool) x->getProperty ("live"));
    EXPECT_EQ ((int) x->getProperty ("span"), 300);

    auto second = rig.report();
    EXPECT_FALSE ((bool) second->getProperty ("live"));
    EXPECT_EQ ((int) second->getProperty ("span"), 0);
    EXPECT_EQ ((double) second->getProperty ("inPk"), 0.0);
    EXPECT_EQ ((double) second->getProperty ("outPk"), 0.0);
    EXPECT_EQ ((int) second->getProperty ("latency"), 32);
}

TEST (Frame, LatencyForSettingsClampsAndAsksSettingsChanged)
{
    struct Case
    {
        int want, got;
    };
    for (const auto& c : { Case{ -5, 0 }, Case{ 480, 480 }, Case{ 200000, 126976 } })
    {
        Rig rig;
        rig.engine.want = c.want;
        const int changes = rig.engine.changes;
        EXPECT_EQ (rig.engine.latencyForSettings (rig.settings), c.got);
        EXPECT_EQ (rig.engine.latency(), c.got);
        EXPECT_EQ (rig.engine.changes, changes + 1);
    }
}

TEST (Frame, DryLinesHoldTheLargestDeclaredDelayAndLargerOnesAreClamped)
{
    struct Case
    {
        int maxWant, want, got;
    };
    // 3967 and 3968: the last delay of a 4096-sample line with a chunk beyond it, and the first
    // of the next length.
    for (const auto& c : { Case{ 300, 5000, 300 }, Case{ 3967, 3967, 3967 }, Case{ 3968, 3968, 3968 },
                           Case{ 1000, 900, 900 }, Case{ 0, 7, 0 } })
    {
        SCOPED_TRACE (c.maxWant);
        Rig rig;
        rig.engine.maxWant = c.maxWant;
        rig.engine.prepare (fs, 512, 2);
        rig.engine.want = c.want;
        rig.settings[kMix] = 0.0f;
        EXPECT_EQ (rig.engine.latencyForSettings (rig.settings), c.got);
        const auto in = ramp (c.got + 700);
        const auto out = rig.run (in);
        for (int i = 0; i < (int) in.size(); ++i)
            ASSERT_EQ (out[(size_t) i], i < c.got ? 0.0f : in[(size_t) (i - c.got)]) << i;
    }
}

TEST (Frame, SettingsChangedOnFirstBlockAndOnAnyChange)
{
    Rig rig;
    rig.run (constant (64, 0.1f));
    EXPECT_EQ (rig.engine.changes, 1);
    rig.run (constant (64, 0.1f));
    EXPECT_EQ (rig.engine.changes, 1);
    rig.settings[kOut] = -0.5f;
    rig.run (constant (64, 0.1f));
    EXPECT_EQ (rig.engine.changes, 2);
}

TEST (Frame, PrepareCallsStartThenResetAndStartsOver)
{
    Rig rig;
    EXPECT_EQ (rig.engine.starts, 1);
    EXPECT_EQ (rig.engine.resets, 1);
    rig.engine.want = 64;
    rig.run (constant (128, 0.5f));
    rig.engine.prepare (fs, 512, 2);
    EXPECT_EQ (rig.engine.starts, 2);
    EXPECT_EQ (rig.engine.latency(), 0);

    // Back to no delay and an open gate: the input comes straight through, no fade.
    rig.engine.want = 0;
    EXPECT_EQ (rig.run (constant (128, 0.5f))[0], 0.5f);
}

// The same state as prepare, for an engine restarted while another plays: nothing allocated, and
// nothing of what was heard before comes out again (the dry lines emptied, the first block's delay
// taken at once).
TEST (Frame, StartOverIsPrepareInItsOwnMemory)
{
    Rig rig;
    rig.engine.want = 64;
    rig.settings[kMix] = 50.0f;
    for (int b = 0; b < 4; ++b)
        rig.run (constant (128, 0.5f));
    const int resets = rig.engine.resets;

    {
        zu::test::AllocGuard guard;
        rig.engine.startOver();
        EXPECT_EQ (guard.count(), 0u);
    }
    EXPECT_EQ (rig.engine.starts, 2);
    EXPECT_EQ (rig.engine.resets, resets + 1);
    EXPECT_EQ (rig.engine.latency(), 0);

    for (float v : rig.run (constant (128, 0.0f)))
        ASSERT_EQ (v, 0.0f);
    EXPECT_EQ (rig.engine.latency(), 64);
}

TEST (Frame, HandleMessageRoutesSetAndOthers)
{
    Rig rig;
    rig.engine.handleMessage (juce::JSON::parse (R"({"type":"set","k":"drive","v":0.75})"));
    EXPECT_EQ (rig.engine.setKey, "drive");
    EXPECT_EQ ((double) rig.engine.setVal, 0.75);
    EXPECT_TRUE (rig.engine.otherMessage.isVoid());

    const auto untyped = juce::JSON::parse (R"({"k":"x","v":1})");
    rig.engine.handleMessage (untyped);
    EXPECT_EQ (rig.engine.otherMessage["k"].toString(), "x");
    EXPECT_EQ (rig.engine.setKey, "drive");
}

TEST (Frame, ProcessDoesNotAllocate)
{
    Rig rig;
    rig.engine.want = 200;
    rig.settings[kMix] = 50.0f;
    juce::AudioBuffer<float> b (2, 300);
    b.clear();
    b.setSample (0, 5, 0.5f);
    const float side[300]{};
    rig.run (constant (300, 0.1f)); // first block out of the way
    rig.settings[kBypass] = 1.0f;

    zu::test::AllocGuard guard;
    rig.engine.setSidechain (side, nullptr);
    rig.engine.process (b, rig.settings, rig.host);
    EXPECT_EQ (guard.count(), 0u);
}

// The reported peaks: a raise keeps the larger value, and raises from two threads at once end on
// the largest of all (a load-then-store could leave a smaller one that was stored last).
TEST (Frame, PeakRaiseIsAnAtomicMaximum)
{
    std::atomic<float> peak{ 0.5f };
    zu::raisePeak (peak, 0.25f);
    EXPECT_EQ (peak.load(), 0.5f);
    zu::raisePeak (peak, 0.75f);
    EXPECT_EQ (peak.load(), 0.75f);

    peak = 0.0f;
    auto raise = [&peak] (int from)
    {
        for (int i = 0; i < 100000; ++i)
            zu::raisePeak (peak, (float) (from + 2 * i));
    };
    std::thread a (raise, 0), b (raise, 1);
    a.join();
    b.join();
    EXPECT_EQ (peak.load(), 199999.0f);
}
