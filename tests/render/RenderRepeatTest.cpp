// Renders of the drum loop are repeatable bit for bit: two runs at the same settings and block
// size give the same samples, and so do block sizes that cut the same 64-sample chunks once auto
// gain (which works per block) is off, since the engine applies its settings per chunk.

#include "DrumLoop.h"
#include "dsp/HostedEngine.h"
#include "dsp/TapeSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
constexpr double rate = 48000.0;

std::vector<float> defaults()
{
    std::vector<float> s;
    for (const auto& p : tape::settingsList())
        s.push_back (p.def);
    return s;
}

// Both channels of the loop through a fresh engine, in blocks of `block` samples: the left
// channel, then the right.
std::vector<float> render (const std::vector<float>& settings, int block)
{
    const auto loop = tape::drumLoop (rate);
    const int total = (int) loop.left.size();
    tape::HostedEngine engine;
    engine.prepare (rate, block, 2);
    engine.latencyForSettings (settings.data());

    std::vector<float> out ((size_t) total * 2);
    juce::AudioBuffer<float> buffer (2, block);
    for (int at = 0; at < total; at += block)
    {
        const int n = std::min (block, total - at);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
        view.copyFrom (0, 0, loop.left.data() + at, n);
        view.copyFrom (1, 0, loop.right.data() + at, n);
        engine.process (view, settings.data(), zu::HostInfo{});
        std::copy_n (view.getReadPointer (0), n, out.begin() + at);
        std::copy_n (view.getReadPointer (1), n, out.begin() + total + at);
    }
    return out;
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

struct Row
{
    const char* name;
    std::vector<std::pair<int, float>> changes;
};

const Row rows[] = {
    { "defaults", {} },
    { "cassette 7.5 ips IEC", { { tape::kMachine, 3.0f }, { tape::kSpeed, 0.0f }, { tape::kEq, 1.0f } } },
    { "hot and worn",
      { { tape::kSat, 100.0f }, { tape::kWow, 400.0f }, { tape::kFlutter, 400.0f }, { tape::kWidth, 100.0f } } },
    { "every noise",
      { { tape::kDrop, 50.0f },
        { tape::kHum, -40.0f },
        { tape::kXtalk, -20.0f },
        { tape::kPrint, -30.0f },
        { tape::kHiss, 20.0f } } },
};

std::vector<float> settingsFor (const Row& row)
{
    auto s = defaults();
    for (const auto& [index, value] : row.changes)
        s[(size_t) index] = value;
    return s;
}
} // namespace

TEST (RenderRepeat, SameSettingsAndBlocksGiveTheSameBits)
{
    for (const auto& row : rows)
    {
        const auto s = settingsFor (row);
        const auto a = render (s, 512);
        const auto b = render (s, 512);
        EXPECT_TRUE (sameBits (a, b)) << row.name;
    }
}

TEST (RenderRepeat, BlockSizeChangesNothingWithAutoGainOff)
{
    for (const auto& row : rows)
    {
        auto s = settingsFor (row);
        s[(size_t) tape::kAuto] = 0.0f;
        const auto reference = render (s, 512);
        EXPECT_TRUE (sameBits (reference, render (s, 64))) << row.name;
        EXPECT_TRUE (sameBits (reference, render (s, 128))) << row.name;
    }
}
