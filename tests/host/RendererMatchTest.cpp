// The hosted plug-in and dozu-render give the same samples for the same input and settings:
// Verdel Dozu Rare's five host values go through the Ravu map onto the same tape engine, Verdel
// Tape's host values are the engine's settings.
#include "HostedPlugin.h"
#include "Product.h"
#include "WavFile.h"

#include <gtest/gtest.h>

#include <cmath>

using zu::host::HostedPlugin;
using zu::host::readWav;
using zu::host::writeWav;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
} // namespace

TEST (VST3Host, BlockMatchesTheRenderer)
{
    // Two seconds of a 220 Hz and 1 kHz mix, different on each side, at about -10 dBFS.
    juce::AudioBuffer<float> in (2, (int) (2 * rate));
    for (int i = 0; i < in.getNumSamples(); ++i)
    {
        const auto t = i / rate;
        in.setSample (0, i,
                      (float) (0.2 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t) +
                               0.1 * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * t)));
        in.setSample (1, i, (float) (0.25 * std::sin (juce::MathConstants<double>::twoPi * 330.0 * t)));
    }

    const auto dir = juce::File::createTempFile ("zu-render");
    ASSERT_TRUE (dir.createDirectory());
    const auto removeDir = std::unique_ptr<const juce::File, void (*) (const juce::File*)> (
        &dir, [] (const juce::File* d) { d->deleteRecursively(); });
    const auto inFile = dir.getChildFile ("in.wav"), outFile = dir.getChildFile ("out.wav");
    ASSERT_TRUE (writeWav (inFile, in, rate));

    // Host values Input 6 dB, Saturation 75, a wobble setting at 150 %, Output -3 dB; the renderer
    // gets the same settings (Product::renderArguments).
    const auto& product = zu::host::productUnderTest();
    juce::ChildProcess render;
    juce::StringArray args{ ZU_RENDER_EXE };
    args.addArray (product.renderArguments);
    args.addArray ({ "--block", juce::String (blockSize), inFile.getFullPathName(), "-o", outFile.getFullPathName() });
    ASSERT_TRUE (render.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto log = render.readAllProcessOutput();
    ASSERT_EQ (render.getExitCode(), 0u) << log;
    const auto rendered = readWav (outFile);

    juce::String error;
    auto plugin = HostedPlugin::create (rate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;
    for (const auto& v : product.roundTrip)
        if (juce::String (v.id) != "bypass")
            HostedPlugin::findParameter (*plugin, zu::host::vst3ParameterId (v.id))
                ->setValueNotifyingHost (v.normalised);
    plugin->prepareToPlay (rate, blockSize); // from the start, as the renderer does
    const auto hosted = HostedPlugin::process (*plugin, in, blockSize);

    ASSERT_EQ (rendered.getNumChannels(), 2);
    ASSERT_EQ (rendered.getNumSamples(), hosted.getNumSamples());

    // Same engine, same settings, same block boundaries, 32-bit float files: the same samples.
    double worst = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < hosted.getNumSamples(); ++i)
            worst = std::max (worst, (double) std::abs (hosted.getSample (ch, i) - rendered.getSample (ch, i)));
    EXPECT_EQ (worst, 0.0);
    EXPECT_GT (hosted.getRMSLevel (0, 0, hosted.getNumSamples()), 0.01f); // not two silences
}
