// The tape engine's block structure on the frame: declared and measured latency at 4x and 8x,
// the fade-in after start, a machine change at silence, restart in place after a blow-up, and no
// allocation while running.

#include "dsp/HostedEngine.h"
#include "dsp/TapeSettings.h"

#include "AllocGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Counts the engine's resets: a machine change must not clear the signal path.
struct CountingEngine : tape::HostedEngine
{
    int resets = 0;
    void reset() override
    {
        ++resets;
        tape::Engine::reset();
    }
};

std::vector<float> defaults()
{
    std::vector<float> s;
    for (auto& p : tape::settingsList())
        s.push_back (p.def);
    return s;
}

// The block structure on its own: no hiss, hum, crosstalk or auto gain adding to the silences.
std::vector<float> plain()
{
    auto s = defaults();
    s[tape::kNoise] = 0;
    s[tape::kXtalk] = -70;
    s[tape::kAuto] = 0;
    return s;
}

// ... and a head without bump, losses or wobble, so an impulse keeps its shape.
std::vector<float> flatHead()
{
    auto s = plain();
    s[tape::kBump] = 0;
    s[tape::kHigh] = 0;
    s[tape::kWow] = 0;
    s[tape::kFlutter] = 0;
    return s;
}

struct Rig
{
    CountingEngine engine;
    std::vector<float> settings = defaults();
    juce::AudioBuffer<float> buffer;
    double fs = 48000.0;
    size_t allocs = 0; // heap allocations inside process, all blocks so far
    zu::HostInfo host; // moved on after each block

    explicit Rig (double rate, int block = 512, std::vector<float> use = defaults())
        : settings (std::move (use)), buffer (2, block), fs (rate)
    {
        engine.prepare (rate, block, 2);
        engine.latencyForSettings (settings.data());
    }

    // Runs x (both channels) in blocks; returns the left output.
    std::vector<float> run (const std::vector<float>& x, int block = 512)
    {
        std::vector<float> y;
        for (size_t at = 0; at < x.size(); at += (size_t) block)
        {
            const int n = (int) std::min ((size_t) block, x.size() - at);
            buffer.setSize (2, n, false, false, true);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, x[at + (size_t) i]);
            {
                zu::test::AllocGuard guard;
                engine.process (buffer, settings.data(), host);
                allocs += guard.count();
            }
            host.advance (n, fs);
            for (int i = 0; i < n; ++i)
                y.push_back (buffer.getSample (0, i));
        }
        return y;
    }
};

std::vector<float> sine (double hz, double amp, double fs, int n)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) (amp * std::sin (2.0 * pi * hz * i / fs));
    return x;
}

size_t peakIndex (const std::vector<float>& y, size_t from)
{
    size_t best = from;
    for (size_t i = from; i < y.size(); ++i)
        if (std::abs (y[i]) > std::abs (y[best]))
            best = i;
    return best;
}
} // namespace

// A start of the host's transport restarts the machine from the song position, on the audio
// thread without allocating: a range sounds the same after a jump from elsewhere as after a stop,
// and another position gives another wobble, hiss and dropouts.
TEST (TapeEngine, ATransportStartRestartsFromTheSongPositionWithoutAllocating)
{
    auto chancy = defaults();
    chancy[tape::kWow] = chancy[tape::kFlutter] = 100.0f;
    chancy[tape::kDrop] = 75.0f;
    chancy[tape::kHum] = -55.0f;
    chancy[tape::kPrint] = -40.0f;
    const auto range = sine (220.0, 0.3, 48000.0, 24000);
    const auto bounce = [&] (bool jump, long long at)
    {
        Rig rig (48000.0, 512, chancy);
        rig.engine.repeatBounces (true);
        rig.host.hasPosition = rig.host.hasTime = true;
        rig.host.playing = jump;
        rig.run (jump ? sine (97.0, 0.5, 48000.0, 48000) : std::vector<float> (9000, 0.0f));
        rig.host.playing = true;
        rig.host.timeSamples = at;
        rig.host.ppq = (double) at / 24000.0;
        const auto y = rig.run (range);
        EXPECT_EQ (rig.allocs, 0u);
        return y;
    };
    const auto afterStop = bounce (false, 480000), afterJump = bounce (true, 480000);
    EXPECT_EQ (afterStop, afterJump);
    EXPECT_NE (afterStop, bounce (false, 480000 + 48000));
}

TEST (TapeEngine, DefaultLatency)
{
    EXPECT_EQ (Rig (48000.0).engine.latency(), 135);
    EXPECT_EQ (Rig (44100.0).engine.latency(), 133);
    EXPECT_EQ (Rig (96000.0).engine.latency(), 111 + 48);
}

TEST (TapeEngine, MeasuredDelayIsTheDeclaredOneAtEveryTapeRate)
{
    // rate, Live's and High's tape rates, the latency High adds
    struct Case
    {
        double fs;
        int live, high, extra;
    };
    const Case cases[] = {
        { 8000, 8, 256, 3 }, { 32000, 8, 64, 3 }, { 44100, 8, 32, 3 }, { 48000, 8, 32, 3 },
        { 88200, 4, 16, 5 }, { 96000, 4, 16, 5 }, { 176400, 4, 8, 3 }, { 192000, 4, 8, 3 },
    };
    for (const auto& c : cases)
        for (bool high : { false, true })
        {
            SCOPED_TRACE (juce::String (c.fs) + (high ? " High" : " Live"));
            auto s = flatHead();
            s[tape::kQuality] = high ? 1.0f : 0.0f;
            Rig rig (c.fs, 512, s);
            const int settle = (int) c.fs / 4, lat = rig.engine.latency();
            EXPECT_EQ (lat, 111 + std::lround (0.5e-3 * c.fs) + (high ? c.extra : 0));
            std::vector<float> x ((size_t) settle + 2000, 0.0f);
            x[(size_t) settle] = 0.05f;
            const auto y = rig.run (x);
            EXPECT_EQ (peakIndex (y, (size_t) settle), (size_t) (settle + lat));
            EXPECT_EQ (tape::tapeOver (c.fs, high), high ? c.high : c.live);
        }
}

TEST (TapeEngine, WidestWobbleInHighIsTheLargestLatencyAndTheDryLineHoldsIt)
{
    // The cassette at its slow speed with WOW and FLUTTER at 400 % takes the 25 ms tier; MIX 0
    // hands out the dry signal, which the frame delays through lines sized by maxLatency.
    for (double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (fs);
        auto s = defaults();
        s[tape::kMachine] = 3.0f;
        s[tape::kSpeed] = 0.0f;
        s[tape::kWow] = 400.0f;
        s[tape::kFlutter] = 400.0f;
        s[tape::kQuality] = 1.0f;
        s[tape::kMix] = 0.0f;
        Rig rig (fs, 512, s);
        const int lat = rig.engine.latency();
        EXPECT_EQ (lat, rig.engine.maxLatency (fs));
        EXPECT_EQ (lat, 111 + std::lround (25e-3 * fs) + (fs < 88200.0 ? 3 : fs < 176400.0 ? 5 : 3));
        const int settle = (int) fs / 4;
        std::vector<float> x ((size_t) (settle + lat + 2000), 0.0f);
        x[(size_t) settle] = 0.05f;
        const auto y = rig.run (x);
        EXPECT_EQ (peakIndex (y, (size_t) settle), (size_t) (settle + lat));
        EXPECT_FLOAT_EQ (y[(size_t) (settle + lat)], 0.05f);
    }
}

TEST (TapeEngine, HighStepsTheTapeAtOnePointFourMegahertzOrMore)
{
    const double rates[] = { 8000, 11025, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 384000 };
    for (double fs : rates)
    {
        const int over = tape::tapeOver (fs, true);
        EXPECT_GE (over * fs, 1.4e6) << fs;
        if (over > 8)
        {
            EXPECT_LT (over / 2 * fs, 1.4e6) << fs; // and no faster than it has to
        }
        EXPECT_GE (over, 8) << fs; // never slower than Live
    }
}

TEST (TapeEngine, QualityChangeMovesTheLatencyBehindTheFramesFade)
{
    Rig rig (48000.0, 512, flatHead());
    const int live = rig.engine.latency();
    rig.run (std::vector<float> (12000, 0.0f));
    for (bool high : { true, false })
    {
        SCOPED_TRACE (high ? "to High" : "back to Live");
        const int resets = rig.engine.resets;
        rig.settings[tape::kQuality] = high ? 1.0f : 0.0f;
        std::vector<float> x (24000, 0.0f);
        x[12000] = 0.05f;
        const auto y = rig.run (x);
        const int lat = rig.engine.latency();
        EXPECT_EQ (lat, high ? live + 3 : live);
        EXPECT_EQ (rig.engine.resets, resets + 1); // once, when the frame's fade is down
        EXPECT_EQ (peakIndex (y, 12000), (size_t) (12000 + lat));
    }
    EXPECT_EQ (rig.allocs, 0u);
}

TEST (TapeEngine, FirstBlockFadesInWithoutAThump)
{
    Rig silent (48000.0, 512, plain());
    const auto quiet = silent.run (std::vector<float> (4800, 0.0f));
    for (float v : quiet)
        ASSERT_LT (std::abs (v), 1e-6f);

    Rig rig (48000.0, 512, plain());
    const int lat = rig.engine.latency(), fade = 240; // 5 ms
    const auto y = rig.run (sine (1000.0, 0.1, 48000.0, 4800));
    auto envelope = [&] (int from)
    {
        float e = 0.0f;
        for (int i = from; i < from + 48; ++i)
            e = std::max (e, std::abs (y[(size_t) i]));
        return e;
    };
    for (int i = 0; i < lat - tape::HC; ++i) // the linear-phase head-loss filter answers HC early
        ASSERT_LT (std::abs (y[(size_t) i]), 1e-6f) << i;
    const float full = envelope (3000);
    EXPECT_LT (envelope (lat), 0.3f * full);
    EXPECT_NEAR (envelope (lat + fade + 64), full, 0.01f * full);
}

TEST (TapeEngine, MachineChangeFadesWaitsRebuildsWithoutClearing)
{
    Rig rig (48000.0, 512, plain());
    const int lat = rig.engine.latency();
    const auto x = sine (500.0, 0.1, 48000.0, 48000);
    rig.run (std::vector<float> (x.begin(), x.begin() + 24000));
    const int resets = rig.engine.resets;

    rig.settings[tape::kMachine] = 1; // master: same latency
    ASSERT_EQ (rig.engine.latencyForSettings (rig.settings.data()), lat);
    const auto y = rig.run (std::vector<float> (x.begin() + 24000, x.end()));
    EXPECT_EQ (rig.engine.resets, resets);

    // the longest run of exact silence
    size_t runStart = 0, runLength = 0;
    for (size_t i = 0, start = 0; i < y.size(); ++i)
    {
        if (y[i] != 0.0f)
            start = i + 1;
        else if (i + 1 - start > runLength)
        {
            runStart = start;
            runLength = i + 1 - start;
        }
    }
    EXPECT_LE (runStart, 240u + 128u);          // 5 ms down (plus a chunk of rounding)
    EXPECT_GE (runLength, (size_t) (lat + 32)); // silent while the machine empties
    EXPECT_LE (runLength, (size_t) (lat + 32 + 128));
    // no click: the output moves no faster than the sine itself allows
    const double maxStep = 2.0 * pi * 500.0 / 48000.0 * 0.2;
    for (size_t i = 1; i < y.size(); ++i)
        ASSERT_LT (std::abs (y[i] - y[i - 1]), maxStep) << i;
    EXPECT_GT (std::abs (y[y.size() - 10]) + std::abs (y[y.size() - 30]), 0.0f);
}

TEST (TapeEngine, BlowUpRestartsInPlaceWithoutAllocation)
{
    Rig rig (48000.0, 512, plain());
    const auto x = sine (1000.0, 0.1, 48000.0, 512);
    for (int b = 0; b < 20; ++b)
        rig.run (x);
    const auto before = rig.run (x);
    const int resets = rig.engine.resets;

    const size_t allocs = rig.allocs;
    rig.settings[tape::kBias] = std::numeric_limits<float>::quiet_NaN();
    const auto bad = rig.run (x);
    rig.settings[tape::kBias] = 100.0f;
    std::vector<std::vector<float>> after;
    for (int b = 0; b < 10; ++b)
        after.push_back (rig.run (x));
    EXPECT_EQ (rig.allocs, allocs);

    EXPECT_GT (rig.engine.resets, resets);
    for (float v : bad)
        ASSERT_TRUE (std::isfinite (v));
    // the next block starts clean (faded in from silence), later ones are back to normal
    EXPECT_EQ (after[0][0], 0.0f);
    for (auto& blk : after)
        for (float v : blk)
            ASSERT_TRUE (std::isfinite (v));
    float peakBefore = 0, peakAfter = 0;
    for (size_t i = 0; i < before.size(); ++i)
    {
        peakBefore = std::max (peakBefore, std::abs (before[i]));
        peakAfter = std::max (peakAfter, std::abs (after.back()[i]));
    }
    EXPECT_NEAR (peakAfter, peakBefore, 0.01f * peakBefore);
}

TEST (TapeEngine, NoAllocationWhileRunning)
{
    for (int block : { 32, 100, 512 })
    {
        Rig rig (44100.0, block);
        const auto x = sine (220.0, 0.3, 44100.0, 44100);
        rig.run (x, block);
        rig.settings[tape::kMachine] = 3;
        rig.settings[tape::kSpeed] = 0;
        rig.run (x, block);
        EXPECT_EQ (rig.allocs, 0u) << block;
    }
}

// A block longer than prepared: the frame runs it in chunks like any other, with nothing to grow,
// and the output is that of an engine prepared for the long block.
TEST (TapeEngine, BlockLongerThanPreparedNeedsNoMemory)
{
    const auto x = sine (220.0, 0.3, 48000.0, 24000);
    Rig small (48000.0, 64), large (48000.0, 3000);
    const auto a = small.run (x, 3000);
    const auto b = large.run (x, 3000);
    EXPECT_EQ (small.allocs, 0u);
    EXPECT_EQ (a, b);
}

// The engine as the shell takes it (HostedEngine, JUCE's buffer) and the plain one through the
// frame's own call give the same bits, in stereo and with one channel (both sides the left), and
// the same live data.
TEST (TapeEngine, HostedIsThePlainEngineBitForBit)
{
    const auto x = sine (220.0, 0.3, 48000.0, 4096);
    const auto settings = defaults();
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        tape::HostedEngine hosted;
        tape::Engine plainEngine;
        hosted.prepare (48000.0, 512, channels);
        plainEngine.prepare (48000.0, 512, channels);
        juce::AudioBuffer<float> buffer (channels, 512);
        std::vector<float> left (512), right (512);
        zu::HostInfo host;
        for (size_t at = 0; at < x.size(); at += 512)
        {
            for (int i = 0; i < 512; ++i)
            {
                left[(size_t) i] = x[at + (size_t) i];
                right[(size_t) i] = -0.5f * x[at + (size_t) i];
                buffer.setSample (0, i, left[(size_t) i]);
                if (channels == 2)
                    buffer.setSample (1, i, right[(size_t) i]);
            }
            hosted.process (buffer, settings.data(), host);
            plainEngine.process (left.data(), channels == 2 ? right.data() : nullptr, 512, settings.data(), host);
            for (int i = 0; i < 512; ++i)
                for (int c = 0; c < channels; ++c)
                    ASSERT_EQ (buffer.getSample (c, i), (c == 0 ? left : right)[(size_t) i]) << at + (size_t) i;
        }
        juce::DynamicObject::Ptr report = new juce::DynamicObject();
        hosted.writeReport (*report);
        tape::LiveValues v;
        ASSERT_TRUE (plainEngine.takeLive (v));
        EXPECT_EQ ((double) report->getProperty ("vuL"), (double) v.vuL);
        EXPECT_EQ ((double) report->getProperty ("pos"), (double) v.pos);
    }
}
