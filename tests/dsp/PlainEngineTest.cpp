// The tape engine from the plain DSP library alone (this program links no JUCE): blocks through
// the plain frame, and the live data handed over once per snapshot.
#include "TapeFixtures.h"
#include "dsp/TapeEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr int block = 512; // one snapshot's worth
} // namespace

TEST (PlainEngine, LiveDataOncePerSnapshot)
{
    tape::Engine engine;
    engine.prepare (fs, block, 2);
    const auto s = tape::test::settingsWith();
    std::vector<float> left ((size_t) block), right ((size_t) block, 0.0f);
    tape::LiveValues v;
    EXPECT_FALSE (engine.takeLive (v)); // nothing played yet

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        for (int i = 0; i < block; ++i)
            left[(size_t) i] = (float) (0.5 * std::sin (2.0 * 3.14159265358979 * 1000.0 * (round * block + i) / fs));
        std::fill (right.begin(), right.end(), 0.0f);
        engine.process (left.data(), right.data(), block, s.data(), zu::HostInfo{});

        ASSERT_TRUE (engine.takeLive (v));
        EXPECT_EQ (v.sp, 1.0f);   // the tape runs at its speed
        EXPECT_GT (v.vuL, v.vuR); // the tone is on the left alone
        EXPECT_FALSE (engine.takeLive (v)) << "a snapshot is handed over once";
    }
}
