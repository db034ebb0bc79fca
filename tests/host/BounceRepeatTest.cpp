// Bounces of one range of a song, through a host whose play head gives the song position: Verdel
// Tape gives the same samples however the range's start was reached (a fresh instance, playing
// after a stop, a jump from elsewhere in the song, a loop back), and dozu-render --start gives
// them too. Without a position, and in Verdel Dozu Rare, the play head changes nothing.
#include "HostedPlugin.h"
#include "Product.h"
#include "WavFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using zu::host::HostedPlugin;
using zu::host::productUnderTest;
using zu::host::vst3ParameterId;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double bpm = 120.0;
constexpr juce::int64 rangeStart = 10 * 48000; // the range: 10 s into the song, 1.5 s long
constexpr int rangeLength = 140 * blockSize;

// A host's transport: playing or not, at a sample position (ppq at 120 beats a minute), or one that
// gives no position at all.
struct SongHead : juce::AudioPlayHead
{
    bool playing = false;
    bool givesPosition = true;
    juce::int64 sample = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setIsPlaying (playing);
        p.setBpm (bpm);
        if (givesPosition)
        {
            p.setTimeInSamples (sample);
            p.setTimeInSeconds ((double) sample / rate);
            p.setPpqPosition ((double) sample / rate * bpm / 60.0);
        }
        return p;
    }
};

// Music for the range and something else for the history: two tones and a pulse, per side.
juce::AudioBuffer<float> music (int length, double f)
{
    juce::AudioBuffer<float> b (2, length);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate, w = juce::MathConstants<double>::twoPi * f * t;
        const double pulse = std::fmod (t, 0.25) < 0.02 ? 0.3 : 0.0;
        b.setSample (0, i, (float) (0.25 * std::sin (w) + 0.1 * std::sin (3.7 * w) + pulse));
        b.setSample (1, i, (float) (0.2 * std::sin (1.5 * w) + pulse));
    }
    return b;
}

// Plays input from a song position (playing) or with the transport stopped, block by block.
juce::AudioBuffer<float> play (juce::AudioPluginInstance& plugin, SongHead& head, const juce::AudioBuffer<float>& input,
                               juce::int64 from, bool playing, const std::function<void (int)>& beforeBlock = {})
{
    juce::AudioBuffer<float> out (2, input.getNumSamples());
    juce::MidiBuffer midi;
    for (int at = 0; at < input.getNumSamples(); at += blockSize)
    {
        const int n = juce::jmin (blockSize, input.getNumSamples() - at);
        juce::AudioBuffer<float> block (2, n);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, at, n);
        head.playing = playing;
        head.sample = from + (playing ? at : 0);
        if (beforeBlock)
            beforeBlock (at / blockSize);
        plugin.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, at, block, ch, 0, n);
    }
    return out;
}

juce::AudioBuffer<float> silence (int length)
{
    juce::AudioBuffer<float> b (2, length);
    b.clear();
    return b;
}

double maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double worst = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, (double) std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}

juce::String dB (double v) { return juce::String (20.0 * std::log10 (std::max (v, 1e-12)), 1) + " dBFS"; }

// Every source of chance and every memory that could carry a history: wow and flutter (the
// defaults), hiss (on by default), hum, dropouts and print-through. Verdel Dozu Rare runs its own
// five controls.
std::unique_ptr<juce::AudioPluginInstance> makeInstance (SongHead* head)
{
    juce::String error;
    auto plugin = HostedPlugin::create (rate, blockSize, error);
    EXPECT_NE (plugin, nullptr) << error;
    if (plugin == nullptr)
        return plugin;
    if (productUnderTest().isTape())
        for (const char* id : { "drop", "hum", "print" })
            HostedPlugin::findParameter (*plugin, vst3ParameterId (id))->setValueNotifyingHost (0.75f);
    plugin->setPlayHead (head);
    plugin->prepareToPlay (rate, blockSize);
    return plugin;
}

enum class History
{
    fresh,     // a new instance, stopped for a moment, then playing from the range's start
    afterStop, // other music played elsewhere, the transport stopped, then playing from the start
    afterJump, // other music playing elsewhere, then a jump to the start while playing
    loopBack   // the range played, then played again from its start (a loop)
};

// The range as heard after a history, the transport as the head has it (with or without position);
// beforeBlock may change settings at blocks of the range.
juce::AudioBuffer<float> bounce (juce::AudioPluginInstance& plugin, SongHead& head, History h,
                                 const std::function<void (int)>& beforeBlock = {})
{
    const auto range = music (rangeLength, 220.0);
    const auto other = music (4 * 48000, 97.0);
    switch (h)
    {
        case History::fresh: play (plugin, head, silence (4 * blockSize), rangeStart, false); break;
        case History::afterStop:
            play (plugin, head, other, 3 * 48000, true);
            play (plugin, head, silence (10 * blockSize), 7 * 48000, false);
            break;
        case History::afterJump: play (plugin, head, other, 30 * 48000, true); break;
        case History::loopBack: play (plugin, head, range, rangeStart, true); break;
    }
    return play (plugin, head, range, rangeStart, true, beforeBlock);
}

const char* nameOf (History h)
{
    switch (h)
    {
        case History::fresh: return "fresh";
        case History::afterStop: return "after a stop";
        case History::afterJump: return "after a jump";
        case History::loopBack: return "after a loop";
    }
    return "";
}
} // namespace

TEST (VST3Host, TapeBouncesOfARangeAreTheSameSamplesHoweverItsStartWasReached)
{
    ZU_TAPE_ONLY();
    SongHead head;
    auto reference = makeInstance (&head);
    ASSERT_NE (reference, nullptr);
    const auto expected = bounce (*reference, head, History::fresh);
    // Music went through, not a silence.
    ASSERT_GT (expected.getRMSLevel (0, 0, rangeLength), 0.05f);

    for (const auto h : { History::afterStop, History::afterJump, History::loopBack })
    {
        auto plugin = makeInstance (&head);
        ASSERT_NE (plugin, nullptr);
        const auto heard = bounce (*plugin, head, h);
        EXPECT_EQ (maxDifference (heard, expected), 0.0) << nameOf (h) << ": " << dB (maxDifference (heard, expected));
    }
}

// A change of machine inside the range (a crossfade to a second machine) lands the same in every bounce.
TEST (VST3Host, TapeBouncesRepeatWithAMachineChangeInTheRange)
{
    ZU_TAPE_ONLY();
    SongHead head;
    juce::AudioBuffer<float> first;
    for (const auto h : { History::fresh, History::afterJump, History::loopBack })
    {
        auto plugin = makeInstance (&head);
        ASSERT_NE (plugin, nullptr);
        auto* machine = HostedPlugin::findParameter (*plugin, vst3ParameterId ("machine"));
        ASSERT_NE (machine, nullptr);
        machine->setValueNotifyingHost (0.0f);
        const auto heard = bounce (
            *plugin, head, h, [machine] (int block) { machine->setValueNotifyingHost (block < 40 ? 0.0f : 1.0f); });
        if (h == History::fresh)
            first = heard;
        else
            EXPECT_EQ (maxDifference (heard, first), 0.0) << nameOf (h) << ": " << dB (maxDifference (heard, first));
    }
}

// Without a position the transport runs on as ever: a play head that gives none changes no sample,
// and two bounces after different histories differ (by the figure printed).
TEST (VST3Host, WithoutAPositionThePlayHeadChangesNothing)
{
    SongHead none;
    none.givesPosition = false;
    auto headless = makeInstance (nullptr);
    auto blind = makeInstance (&none);
    ASSERT_NE (headless, nullptr);
    ASSERT_NE (blind, nullptr);
    for (const auto h : { History::fresh, History::afterStop })
        EXPECT_EQ (maxDifference (bounce (*headless, none, h), bounce (*blind, none, h)), 0.0) << nameOf (h);

    auto a = makeInstance (&none), b = makeInstance (&none);
    const auto first = bounce (*a, none, History::fresh), second = bounce (*b, none, History::afterStop);
    const double apart = maxDifference (first, second);
    EXPECT_GT (apart, 0.0);
    std::printf ("two bounces without a position, after different histories: %s apart\n", dB (apart).toRawUTF8());
}

// Verdel Dozu Rare keeps its sound bit for bit: a play head with a position changes nothing.
TEST (VST3Host, RareIgnoresTheSongPosition)
{
    if (productUnderTest().isTape())
        GTEST_SKIP() << "Verdel Dozu Rare only";
    SongHead song, none;
    none.givesPosition = false;
    for (const auto h : { History::fresh, History::afterStop, History::afterJump })
    {
        auto withPosition = makeInstance (&song);
        auto without = makeInstance (&none);
        EXPECT_EQ (maxDifference (bounce (*withPosition, song, h), bounce (*without, none, h)), 0.0) << nameOf (h);
    }
}

#ifdef ZU_RENDER_EXE
// dozu-render --start renders the range as the host bounces it.
TEST (VST3Host, RendererFromASongPositionMatchesTheHostsBounce)
{
    ZU_TAPE_ONLY();
    SongHead head;
    auto plugin = makeInstance (&head);
    ASSERT_NE (plugin, nullptr);
    const auto hosted = bounce (*plugin, head, History::afterStop);

    const auto dir = juce::File::createTempFile ("zu-bounce");
    ASSERT_TRUE (dir.createDirectory());
    const auto removeDir = std::unique_ptr<const juce::File, void (*) (const juce::File*)> (
        &dir, [] (const juce::File* d) { d->deleteRecursively(); });
    const auto inFile = dir.getChildFile ("range.wav"), outFile = dir.getChildFile ("bounce.wav");
    ASSERT_TRUE (zu::host::writeWav (inFile, music (rangeLength, 220.0), rate));

    juce::ChildProcess render;
    // The host values at 0.75 of their ranges: dropouts 75 %, hum -55 dB, print-through -40 dB.
    const juce::StringArray args{ ZU_RENDER_EXE,
                                  "--drop",
                                  "75",
                                  "--hum",
                                  "-55",
                                  "--print",
                                  "-40",
                                  "--start",
                                  "10",
                                  "--block",
                                  juce::String (blockSize),
                                  inFile.getFullPathName(),
                                  "-o",
                                  outFile.getFullPathName() };
    ASSERT_TRUE (render.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto log = render.readAllProcessOutput();
    ASSERT_EQ (render.getExitCode(), 0u) << log;
    const auto rendered = zu::host::readWav (outFile);
    ASSERT_EQ (rendered.getNumSamples(), hosted.getNumSamples());
    EXPECT_EQ (maxDifference (rendered, hosted), 0.0) << dB (maxDifference (rendered, hosted));
}
#endif
