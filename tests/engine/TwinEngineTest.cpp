// Verdel Tape's changes of build while a tone plays: the level of every 1 ms frame through each kind
// of change against the level before and after it (the single engine's fade and reset beside it, for
// the record), a preset whose settings arrive over two blocks as one crossfade, the delay where the
// sides meet, nothing allocated, and the quality that follows the host's offline flag.

#include "dsp/FactoryPresets.h"
#include "dsp/TapeSettings.h"
#include "dsp/TwinEngine.h"

#include "AllocGuard.h"
#include "TapeFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <tuple>
#include <vector>

namespace tape::test
{
namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double fs = 48000.0;
    constexpr int block = 512;
    constexpr int frame = 48;              // 1 ms
    constexpr double toneHz = 1000.0;      // whole periods in a frame: every frame reads the same
    constexpr double toneAmp = 0.1;        // -20 dBFS
    constexpr double allowedDipDb = 3.0;   // below the lower of the two sides' levels
    constexpr double allowedSwellDb = 1.0; // above the louder side, where the tone holds still
    constexpr int before = 24000;          // samples of tone before the change
    constexpr int after = 48000;           // ... and after it (slides and fades included)
    constexpr int sideFrames = 40;         // frames measured on each side, away from the change

    // A steady tone and nothing random on it: no hiss, hum, crosstalk, dropouts or wobble.
    Settings quiet (std::initializer_list<std::pair<int, float>> changes = {})
    {
        auto s = settingsWith ({ { kNoise, 0.0f }, { kWow, 0.0f }, { kFlutter, 0.0f } });
        for (const auto& [pos, value] : changes)
            s[(size_t) pos] = value;
        return s;
    }

    float tone (int i) { return (float) (toneAmp * std::sin (2.0 * pi * toneHz * i / fs)); }

    struct Dip
    {
        double worstDb = 0.0;   // the lowest frame against the lower side, dB
        int silentFrames = 0;   // frames of exact silence
        int lowFrames = 0;      // frames more than allowedDipDb under
        double highestDb = 0.0; // the loudest frame against the louder side, dB
    };

    /** Plays the tone through engine, calling change(block index) before each block after
        `before` samples, and measures the frames from the change on. */
    Dip measure (zu::Engine& engine, const Settings& from, const std::function<void (Settings&, int)>& change,
                 size_t* allocs = nullptr)
    {
        engine.prepare (fs, block, 2);
        Settings s = from;
        engine.latencyForSettings (s.data());
        juce::AudioBuffer<float> buf (2, block);
        std::vector<float> out;
        out.reserve ((size_t) (before + after + block));
        zu::HostInfo host;
        const zu::test::AllocGuard guard;
        for (int at = 0, b = 0; at < before + after; at += block)
        {
            if (at >= before)
                change (s, b++);
            for (int i = 0; i < block; ++i)
                buf.setSample (0, i, tone (at + i)), buf.setSample (1, i, tone (at + i));
            engine.process (buf, s.data(), host);
            out.insert (out.end(), buf.getReadPointer (0), buf.getReadPointer (0) + block);
        }
        if (allocs != nullptr)
            *allocs = guard.count();

        const auto level = [&out] (int f)
        {
            double sum = 0.0;
            for (int i = f * frame; i < (f + 1) * frame; ++i)
                sum += (double) out[(size_t) i] * out[(size_t) i];
            return std::sqrt (sum / frame);
        };
        const int first = before / frame, last = (int) out.size() / frame;
        double side0 = 0.0, side1 = 0.0;
        for (int f = 0; f < sideFrames; ++f)
        {
            side0 += level (first - 1 - f) / sideFrames;
            side1 += level (last - 1 - f) / sideFrames;
        }
        Dip d;
        const double lower = std::min (side0, side1);
        double worst = 1e9, highest = 0.0;
        for (int f = first; f < last; ++f)
        {
            const double l = level (f);
            worst = std::min (worst, l);
            highest = std::max (highest, l);
            d.silentFrames += l == 0.0 ? 1 : 0;
            d.lowFrames += toDb (std::max (l, 1e-12) / lower) < -allowedDipDb ? 1 : 0;
        }
        d.worstDb = toDb (std::max (worst, 1e-12) / lower);
        d.highestDb = toDb (highest / std::max (side0, side1));

        return d;
    }

    // The wow depth just past the next latency tier from where the settings sit.
    float wowAcrossTier (const Settings& s)
    {
        tape::Engine probe;
        probe.prepare (fs, block, 2);
        const int l0 = probe.latencyOf (s.data());
        Settings t = s;
        for (float w = s[(size_t) kWow]; w <= 400.0f; w += 1.0f)
        {
            t[(size_t) kWow] = w;
            if (probe.latencyOf (t.data()) != l0)
                return w;
        }
        return -1.0f;
    }
} // namespace

TEST (TwinEngine, NoFrameOfAToneDipsThroughAnyChangeOfBuild)
{
    const Settings wobbly = quiet ({ { kWow, 100.0f }, { kFlutter, 0.0f } });
    const float acrossTier = wowAcrossTier (wobbly);
    ASSERT_GT (acrossTier, 0.0f);

    struct Case
    {
        const char* name;
        Settings from;
        int pos;
        float to;
        bool wobbles = false; // the tone wobbles: its frames move by themselves
    };
    const Case cases[] = {
        { "machine Studio to Cassette", quiet(), kMachine, 3.0f },
        { "machine Studio to Master", quiet(), kMachine, 1.0f },
        { "speed 15 to 7.5 ips", quiet(), kSpeed, 0.0f },
        { "standard NAB to IEC", quiet(), kEq, 1.0f },
        { "quality Live to High", quiet(), kQuality, 1.0f },
        { "quality High to Live", quiet ({ { kQuality, 1.0f } }), kQuality, 0.0f },
        { "wow across the latency tier, up", wobbly, kWow, acrossTier, true },
        { "wow across the latency tier, down",
          [&]
          {
              auto s = wobbly;
              s[kWow] = acrossTier;
              return s;
          }(),
          kWow, 100.0f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto step = [&c] (Settings& s, int b)
        {
            if (b == 0)
                s[(size_t) c.pos] = c.to;
        };
        tape::HostedEngine single;
        const Dip old = measure (single, c.from, step);
        TwinEngine twin;
        size_t allocs = 0;
        const Dip now = measure (twin, c.from, step, &allocs);
        std::printf ("%-34s single engine %6.1f dB, %2d ms under -3 dB, %2d silent | twin %5.2f dB (%+.2f dB at most), "
                     "%d under, %d fade\n",
                     c.name, old.worstDb, old.lowFrames, old.silentFrames, now.worstDb, now.highestDb, now.lowFrames,
                     twin.crossfades());

        EXPECT_GE (now.worstDb, -allowedDipDb);
        if (! c.wobbles)
        {
            EXPECT_LE (now.highestDb, allowedSwellDb); // alike sides add up evenly: no equal-power swell
        }
        EXPECT_EQ (now.silentFrames, 0);
        EXPECT_EQ (twin.crossfades(), 1);
        EXPECT_EQ (allocs, 0u);
    }
}

// A preset's settings reach the engine as the host's parameters move, here half in one block and
// the rest in the next: one crossfade, and the tone never dips.
TEST (TwinEngine, APresetIsOneCrossfade)
{
    const auto list = settingsList();
    const auto presets = factoryPresets();
    const int cassette = findFactoryPreset ("Cassette 7.5 ips Worn"); // by its former name
    ASSERT_GE (cassette, 0);
    Settings target{};
    for (int i = 0; i < kNumSettings; ++i)
        target[(size_t) i] = presets[(size_t) cassette].valueFor (list[(size_t) i].id, list[(size_t) i].def);
    for (int steady : { kNoise, kDrop, kWow, kFlutter }) // a tone to measure: no hiss, dropouts or wobble
        target[(size_t) steady] = 0.0f;

    for (int split : { 0, kMachine, kNumSettings })
    {
        SCOPED_TRACE (split);
        const auto step = [&] (Settings& s, int b)
        {
            for (int i = 0; i < kNumSettings; ++i)
                if ((b == 0 && i < split) || (b == 1 && i >= split))
                    s[(size_t) i] = target[(size_t) i];
        };
        TwinEngine twin;
        const Dip d = measure (twin, quiet(), step);
        tape::HostedEngine single;
        const Dip old = measure (single, quiet(), step);
        std::printf (
            "cassette preset, split at %2d: single engine %6.1f dB, %2d ms under -3 dB, %2d silent | twin %5.2f dB "
            "(%+.2f dB at most), %d fade\n",
            split, old.worstDb, old.lowFrames, old.silentFrames, d.worstDb, d.highestDb, twin.crossfades());
        EXPECT_EQ (twin.crossfades(), 1);
        EXPECT_GE (d.worstDb, -allowedDipDb);
        tape::Engine probe;
        probe.prepare (fs, block, 2);
        EXPECT_EQ (twin.latency(), probe.latencyOf (target.data()));
    }
}

// After a change that moves the delay, a click comes out where it does from a machine started with
// the new settings when the change began (the same wobble), and the delay reported is that machine's.
TEST (TwinEngine, TheNewDelayIsTheOneReported)
{
    const Settings from = quiet ({ { kWow, 100.0f } });
    Settings grown = from, high = from;
    grown[(size_t) kMachine] = 3.0f; // the cassette's wow needs a wider tier
    high[(size_t) kQuality] = 1.0f;
    const int length = 96000, click = 72000, changeAt = 10 * block;
    // The click's delay through engine, started at sample `start`, given `first` before changeAt.
    const auto clickThrough = [&] (zu::Engine& engine, int start, const Settings& first, const Settings& second)
    {
        engine.prepare (fs, block, 2);
        engine.latencyForSettings (first.data());
        juce::AudioBuffer<float> buf (2, block);
        std::vector<float> out;
        for (int at = start; at < length; at += block)
        {
            buf.clear();
            if (click >= at && click < at + block)
                buf.setSample (0, click - at, 0.5f), buf.setSample (1, click - at, 0.5f);
            engine.process (buf, (at < changeAt ? first : second).data(), zu::HostInfo{});
            out.insert (out.end(), buf.getReadPointer (0), buf.getReadPointer (0) + block);
        }
        const auto peak = std::max_element (out.begin() + (click - start), out.end(),
                                            [] (float a, float b) { return std::abs (a) < std::abs (b); });
        return (int) (peak - out.begin()) - (click - start);
    };
    for (const auto& [name, first, second] : { std::tuple{ "grows", from, grown }, std::tuple{ "shrinks", grown, from },
                                               std::tuple{ "quality", from, high } })
    {
        SCOPED_TRACE (name);
        tape::HostedEngine single;
        const int expected = clickThrough (single, changeAt, second, second);
        TwinEngine twin;
        EXPECT_EQ (clickThrough (twin, 0, first, second), expected);
        EXPECT_EQ (twin.latency(), single.latency());
        EXPECT_NE (single.latencyOf (first.data()), single.latency());
    }
}

TEST (TwinEngine, LiveHighWhenRenderingFollowsTheOfflineFlag)
{
    const Settings live = quiet(), high = quiet ({ { kQuality, 1.0f } }), either = quiet ({ { kQuality, 2.0f } });
    tape::Engine probe;
    probe.prepare (fs, block, 2);
    ASSERT_NE (probe.latencyOf (live.data()), probe.latencyOf (high.data()));
    EXPECT_EQ (probe.latencyOf (either.data()), probe.latencyOf (high.data())); // a render's engine: High

    for (bool offline : { false, true })
    {
        SCOPED_TRACE (offline);
        TwinEngine twin;
        twin.prepare (fs, block, 2);
        twin.setOffline (offline);
        EXPECT_EQ (twin.latencyForSettings (either.data()), probe.latencyOf ((offline ? high : live).data()));

        // The host's flag moving while it plays: one crossfade to the other quality.
        juce::AudioBuffer<float> buf (2, block);
        zu::HostInfo host;
        host.offline = offline;
        for (int b = 0; b < 200; ++b)
        {
            if (b == 20)
                host.offline = ! offline;
            for (int i = 0; i < block; ++i)
                buf.setSample (0, i, tone (b * block + i)), buf.setSample (1, i, tone (b * block + i));
            twin.process (buf, either.data(), host);
        }
        EXPECT_EQ (twin.crossfades(), 1);
        EXPECT_EQ (twin.latency(), probe.latencyOf ((offline ? live : high).data()));
    }
}

} // namespace tape::test
