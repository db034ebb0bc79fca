// Golden renders: a few short renders whose hashes are kept in tests/golden, so that a change to
// the sound itself cannot pass unseen, even one made alike in the C++ engine and the page's (which
// the parity tests would not see). The cases are in tests/golden/cases.json; the page's engine is
// held to its own hashes (page.json) by tests/preview/golden.test.js.
//
// A change meant to alter the sound takes new hashes on purpose: ZU_GOLDEN_UPDATE=1 ctest -R golden
// rewrites engine.json and page.json; commit them with the change and say why.

#include "DrumLoop.h"
#include "dsp/HostedEngine.h"
#include "dsp/TapeModel.h"
#include "dsp/TapeSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;
constexpr double pi = 3.14159265358979323846;

juce::File goldenFolder() { return juce::File (ZU_SOURCE_DIR).getChildFile ("tests/golden"); }

bool updating()
{
    const char* v = std::getenv ("ZU_GOLDEN_UPDATE");
    return v != nullptr && std::strcmp (v, "1") == 0;
}

/** FNV-1a (64 bits), one 32-bit word at a time. */
constexpr std::uint64_t fnvStart = 0xcbf29ce484222325ull;
std::uint64_t fnvMix (std::uint64_t h, std::uint32_t w) { return (h ^ w) * 0x100000001b3ull; }
juce::String hexOf (std::uint64_t h) { return juce::String::toHexString ((juce::int64) h).paddedLeft ('0', 16); }

/** FNV-1a (64 bits) over the 32-bit words of the samples, as 16 hex digits. */
juce::String hashOf (const std::vector<float>& samples)
{
    std::uint64_t h = fnvStart;
    for (const float v : samples)
    {
        std::uint32_t w = 0;
        std::memcpy (&w, &v, sizeof w);
        h = fnvMix (h, w);
    }
    return hexOf (h);
}

/** Left sweeps up from 20 Hz at -6 dBFS, right down from 20 kHz at -12 dBFS (as the page's tests). */
tape::StereoBuffer sweep (int n)
{
    tape::StereoBuffer s;
    const double k = std::log (1000.0) / n;
    for (int i = 0; i < n; ++i)
    {
        const double up = 2.0 * pi * 20.0 / rate * (std::exp (k * i) - 1.0) / k;
        const double down = 2.0 * pi * 20000.0 / rate * (1.0 - std::exp (-k * i)) / k;
        s.left.push_back ((float) (0.5 * std::sin (up)));
        s.right.push_back ((float) (0.25 * std::sin (down)));
    }
    return s;
}

void applySettings (const juce::var& changes, std::vector<float>& settings)
{
    const auto list = tape::settingsList();
    if (auto* o = changes.getDynamicObject())
        for (const auto& p : o->getProperties())
        {
            const auto at =
                std::find_if (list.begin(), list.end(), [&] (const auto& s) { return s.id == p.name.toString(); });
            ASSERT_NE (at, list.end()) << p.name.toString();
            settings[(size_t) (at - list.begin())] = (float) (double) p.value;
        }
}

/** A case through a fresh engine in blocks of 128, interleaved. */
std::vector<float> render (const juce::var& c)
{
    const int n = (int) std::ceil ((double) c["seconds"] * rate);
    auto in = c["input"].toString() == "sweep" ? sweep (n) : tape::drumLoop (rate);
    in.left.resize ((size_t) n);
    in.right.resize ((size_t) n);

    std::vector<float> settings;
    for (const auto& p : tape::settingsList())
        settings.push_back (p.def);
    applySettings (c["settings"], settings);

    tape::HostedEngine engine;
    engine.prepare (rate, block, 2);
    engine.latencyForSettings (settings.data());
    const auto* changes = c["changes"].getArray();
    int next = 0;

    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, block);
    for (int at = 0; at + block <= n; at += block)
    {
        while (changes != nullptr && next < changes->size() &&
               std::ceil ((double) (*changes)[next][0] * rate / block) * block <= at)
            applySettings ((*changes)[next++][1], settings);
        buffer.copyFrom (0, 0, in.left.data() + at, block);
        buffer.copyFrom (1, 0, in.right.data() + at, block);
        engine.process (buffer, settings.data(), zu::HostInfo{});
        for (int i = 0; i < block; ++i)
        {
            out.push_back (buffer.getSample (0, i));
            out.push_back (buffer.getSample (1, i));
        }
    }
    return out;
}
} // namespace

TEST (GoldenRender, EveryCaseGivesItsStoredHash)
{
    const auto cases = juce::JSON::parse (goldenFolder().getChildFile ("cases.json"))["cases"];
    ASSERT_GE (cases.size(), 4);
    const auto file = goldenFolder().getChildFile ("engine.json");
    const auto stored = juce::JSON::parse (file);
    auto fresh = std::make_unique<juce::DynamicObject>();

    for (int k = 0; k < cases.size(); ++k)
    {
        const auto name = cases[k]["name"].toString();
        const auto h = hashOf (render (cases[k]));
        fresh->setProperty (name, h);
        if (! updating())
        {
            EXPECT_EQ (stored[juce::Identifier (name)].toString(), h)
                << name << ": the sound changed (ZU_GOLDEN_UPDATE=1 takes new hashes, when meant)";
        }
    }
    if (updating())
    {
        ASSERT_TRUE (file.replaceWithText (juce::JSON::toString (juce::var (fresh.release())) + "\n"));
    }
}

// The tape step alone, to the bit: four machines at three bias amplitudes, a noise-like input from a
// plain integer generator whose loud stretches reach the curve's tail, every output double hashed.
// The page's engine steps the same sequence to the same hash (tests/preview/golden.test.js), so
// the two tape steps are one algorithm down to the last bit, whatever the library functions
// around them do. ZU_GOLDEN_UPDATE=1 takes a new hash into tape-step.json.
TEST (GoldenRender, TapeStepsGiveTheStoredBits)
{
    namespace S = tape::TapeState;
    const auto& tc = tape::tapeCurves();
    std::uint64_t h = fnvStart;
    const auto mix = [&h] (double v) // the double's low word, then its high word
    {
        std::uint64_t b = 0;
        std::memcpy (&b, &v, sizeof b);
        h = fnvMix (fnvMix (h, (std::uint32_t) b), (std::uint32_t) (b >> 32));
    };
    for (int mi = 0; mi < tape::kNumMachines; ++mi)
        for (const double biasScale : { 1.0, 0.0, 2.0 })
        {
            double s[S::size]{};
            tape::setTape (s, tape::MACHINES[mi]);
            s[S::bias] = biasScale * tape::MACHINES[mi].acal;
            tape::clearTape (s, tc.tables[mi]);
            std::uint32_t x = 12345u;
            double v = 0.0;
            for (int n = 0; n < 12000; ++n)
            {
                x = x * 1103515245u + 12345u;
                const double r = (double) (x >> 8) / 16777216.0 - 0.5;
                v = 0.97 * v + r * (double) ((n >> 10) & 3) * ((n >> 12) % 2 == 0 ? 0.4 : 2.5);
                s[S::in] = v;
                tape::tapeStep (s, tc.tables[mi]);
                mix (s[S::out]);
            }
            mix (s[S::mirr]);
            mix (s[S::m]);
        }
    const auto hash = hexOf (h);
    const auto file = goldenFolder().getChildFile ("tape-step.json");
    if (updating())
    {
        auto fresh = std::make_unique<juce::DynamicObject>();
        fresh->setProperty ("tape steps", hash);
        ASSERT_TRUE (file.replaceWithText (juce::JSON::toString (juce::var (fresh.release())) + "\n"));
        return;
    }
    EXPECT_EQ (juce::JSON::parse (file)["tape steps"].toString(), hash)
        << "the tape step's bits changed (ZU_GOLDEN_UPDATE=1 takes a new hash, when meant)";
}
