// A sample that is not a number is not audio: through either product's processor (auto gain on, as
// both ship), infinities and NaNs in the input give exactly the output of silence in their place;
// a real loud transient, finite and beyond the input clamp, stays audio and meets the clamp.
#include "DefineVerdelTape.h"
#include "plugin/DefinePlugin.h"
#include "ZuShell/ShellProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int length = 48000;       // 1 s: any difference shows right after the samples
constexpr int badAt = 12000;        // where the pair of samples goes, in both channels
constexpr float clampLevel = 64.0f; // the frame's input clamp

// The output of a fresh processor for a quiet sine with the pair (a, b) at badAt.
juce::AudioBuffer<float> render (zu::PluginDefinition (*define)(), float a, float b)
{
    zu::ShellProcessor p (define);
    p.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> out (2, length);
    for (int i = 0; i < length; ++i)
        for (int c = 0; c < 2; ++c)
            out.setSample (c, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / rate));
    for (int c = 0; c < 2; ++c)
    {
        out.setSample (c, badAt, a);
        out.setSample (c, badAt + 1, b);
    }

    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += blockSize)
    {
        juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, start, std::min (blockSize, length - start));
        p.processBlock (block, midi);
    }
    return out;
}

bool same (const juce::AudioBuffer<float>& x, const juce::AudioBuffer<float>& y)
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            if (x.getSample (c, i) != y.getSample (c, i))
                return false;
    return true;
}
} // namespace

TEST (BadSamples, NonFiniteInputIsSilenceAndALoudTransientIsClamped)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();

    for (auto* define : { &zu::definePlugin, &zu::defineVerdelTape })
    {
        SCOPED_TRACE (define().productName);
        const auto silence = render (define, 0.0f, 0.0f);

        struct Case
        {
            float a, b;
        };
        for (const auto& c : { Case{ inf, -inf }, Case{ -inf, inf }, Case{ inf, inf }, Case{ nan, -nan } })
            EXPECT_TRUE (same (render (define, c.a, c.b), silence)) << c.a << " " << c.b;

        const auto clamped = render (define, clampLevel, -clampLevel);
        EXPECT_TRUE (same (render (define, 1.0e6f, -1.0e6f), clamped));
        EXPECT_FALSE (same (clamped, silence));
    }
}
