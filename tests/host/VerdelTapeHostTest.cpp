// What only Verdel Tape offers a host: every engine setting as a parameter, in the settings
// list's order, choices by name, the factory presets as the program list, and latency that
// follows the machine and the wobble. Skipped for Verdel Dozu Rare.
#include "HostedPlugin.h"
#include "Product.h"
#include "SavedStateXml.h"

#include <gtest/gtest.h>

using zu::host::HostedPlugin;
using zu::host::productUnderTest;
using zu::host::vst3ParameterId;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int tapeLatencyAt48k = 135; // the defaults: studio, 15 ips, wow and flutter 100 %

std::unique_ptr<juce::AudioPluginInstance> makeTape()
{
    juce::String error;
    auto plugin = HostedPlugin::create (rate, blockSize, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

juce::AudioProcessorParameter* param (juce::AudioPluginInstance& plugin, const char* id)
{
    auto* p = HostedPlugin::findParameter (plugin, vst3ParameterId (id));
    EXPECT_NE (p, nullptr) << id;
    return p;
}

// Runs a few blocks and the message loop, so that the plug-in's 50 ms timer tells the host.
void runAWhile (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> silence (2, 8 * blockSize);
    silence.clear();
    HostedPlugin::process (plugin, silence, blockSize);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
}

// The latency once the engine has switched and the shell's timer has told the host: on a loaded
// machine the timer can take longer than one short dispatch, so wait (up to 5 s) for a change.
int latencyAfterChange (juce::AudioPluginInstance& plugin, int before)
{
    runAWhile (plugin);
    for (int i = 0; i < 100 && plugin.getLatencySamples() == before; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    return plugin.getLatencySamples();
}

} // namespace

TEST (VST3Host, TapeListsEverySettingInOrderThenThePrograms)
{
    ZU_TAPE_ONLY();
    auto plugin = makeTape();
    ASSERT_NE (plugin, nullptr);

    struct Expected
    {
        const char* id;
        const char* name;
        const char* label;
    };
    // The settings list as it stands; a setting appended later follows these.
    const Expected expected[] = {
        { "input", "Input", "dB" },
        { "bias", "Bias", "%" },
        { "sat", "Saturation", "" },
        { "wow", "Wow", "%" },
        { "flutter", "Flutter", "%" },
        { "hiss", "Hiss", "dB" },
        { "mix", "Mix", "%" },
        { "out", "Output", "dB" },
        { "bump", "Head bump", "%" },
        { "high", "HF loss", "%" },
        { "hum", "Hum", "dB" },
        { "xtalk", "Crosstalk", "dB" },
        { "width", "Wobble width", "%" },
        { "drop", "Dropouts", "%" },
        { "print", "Print-through", "dB" },
        { "stoptime", "Stop time", "s" },
        { "speed", "Speed", "" },
        { "machine", "Machine", "" },
        { "eq", "Standard", "" },
        { "auto", "Auto gain", "" },
        { "noise", "Noise", "" },
        { "stop", "Tape stop", "" },
        { "bypass", "Bypass", "" },
    };

    const auto& params = plugin->getParameters();
    auto state = HostedPlugin::pluginState (*plugin);
    ASSERT_NE (state, nullptr);
    const int settings = state->getNumChildElements();
    ASSERT_GE (settings, (int) std::size (expected));
    ASSERT_EQ (params.size(), settings + 1); // and the program change, last

    for (int i = 0; i < (int) std::size (expected); ++i)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[i]);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), juce::String (vst3ParameterId (expected[i].id))) << expected[i].id;
        EXPECT_EQ (params[i]->getName (64), expected[i].name) << i;
        EXPECT_EQ (params[i]->getLabel(), expected[i].label) << i;
    }

    EXPECT_EQ (params.getLast()->getName (64), "Program");
    EXPECT_EQ (plugin->getBypassParameter(), param (*plugin, "bypass"));
}

TEST (VST3Host, TapeChoicesAndSwitchesShowTheirNames)
{
    ZU_TAPE_ONLY();
    auto plugin = makeTape();
    ASSERT_NE (plugin, nullptr);

    struct Case
    {
        const char* id;
        float normalised; // -1: the default
        const char* text;
    };
    for (const auto& c : { Case{ "machine", -1, "Studio" }, Case{ "machine", 1.0f, "Cassette" },
                           Case{ "speed", -1, "15 ips" }, Case{ "speed", 0.0f, "7.5 ips" }, Case{ "eq", -1, "NAB" },
                           Case{ "eq", 1.0f, "IEC" }, Case{ "stoptime", -1, "0.80" }, Case{ "hum", -1, "-100" } })
    {
        auto* p = param (*plugin, c.id);
        ASSERT_NE (p, nullptr);
        if (c.normalised >= 0)
            p->setValueNotifyingHost (c.normalised);
        EXPECT_EQ (p->getCurrentValueAsText(), c.text) << c.id;
    }
}

// A host that moves a switch or a choice to a value between its steps, then restores a state that
// holds the parameter where it was, reads the parameter back where it was (pluginval's state
// restoration): the plug-in reports only the steps, never the raw value it was sent.
TEST (VST3Host, TapeSwitchesAndChoicesReportOnlyTheirSteps)
{
    ZU_TAPE_ONLY();
    auto plugin = makeTape();
    ASSERT_NE (plugin, nullptr);
    juce::MemoryBlock original;
    plugin->getStateInformation (original);

    struct Case
    {
        const char* id;
        float between; // what the host sends
        float saved;   // the step the state holds: the default
    };
    for (const auto& c : { Case{ "auto", 0.567f, 1.0f }, Case{ "noise", 0.2f, 1.0f }, Case{ "stop", 0.7f, 0.0f },
                           Case{ "machine", 0.4f, 0.0f }, Case{ "speed", 0.9f, 0.5f } })
    {
        auto* p = param (*plugin, c.id);
        ASSERT_NE (p, nullptr);
        p->setValue (c.between);
        plugin->setStateInformation (original.getData(), (int) original.getSize());
        EXPECT_FLOAT_EQ (p->getValue(), c.saved) << c.id;
    }
}

TEST (VST3Host, TapeFactoryPresetsAreTheProgramsAndSetTheParameters)
{
    ZU_TAPE_ONLY();
    auto plugin = makeTape();
    ASSERT_NE (plugin, nullptr);

    const juce::StringArray names{
        "Clean Studio 15 ips NAB", "Mastering 30 ips IEC",
        "Valve Deck Driven",       juce::String (juce::CharPointer_UTF8 ("Cassette 1\xe2\x85\x9e ips Worn")),
        "Lo-Fi Dropouts and Hiss", "Tape Stop Effect",
        "Warm Bus Glue",           "Print-Through Echo 7.5 ips"
    };
    ASSERT_EQ (plugin->getNumPrograms(), names.size());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (plugin->getProgramName (i), names[i]) << i;

    // Quality is how to render, not a sound: a program keeps it, as it keeps bypass.
    param (*plugin, "quality")->setValueNotifyingHost (param (*plugin, "quality")->getValueForText ("High"));
    plugin->setCurrentProgram (1);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (param (*plugin, "quality")->getCurrentValueAsText(), "High");
    EXPECT_EQ (param (*plugin, "machine")->getCurrentValueAsText(), "Master");
    EXPECT_EQ (param (*plugin, "speed")->getCurrentValueAsText(), "30 ips");
    EXPECT_EQ (param (*plugin, "eq")->getCurrentValueAsText(), "IEC");

    // Back to the first program: every setting at its default again.
    plugin->setCurrentProgram (0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (param (*plugin, "machine")->getCurrentValueAsText(), "Studio");
    EXPECT_EQ (param (*plugin, "input")->getCurrentValueAsText(), "3.00");
    EXPECT_EQ (param (*plugin, "quality")->getCurrentValueAsText(), "High");
    auto state = HostedPlugin::pluginState (*plugin);
    ASSERT_NE (state, nullptr);
    EXPECT_DOUBLE_EQ (zu::host::paramValue (*state, "speed"), 1.0);
}

TEST (VST3Host, TapeLatencyFollowsTheWobbleAndTheMachine)
{
    ZU_TAPE_ONLY();
    auto plugin = makeTape();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getLatencySamples(), tapeLatencyAt48k);

    // More wow and flutter need more room on the tape, and the host hears of it.
    param (*plugin, "wow")->setValueNotifyingHost (1.0f);
    param (*plugin, "flutter")->setValueNotifyingHost (1.0f);
    const auto wobbly = latencyAfterChange (*plugin, tapeLatencyAt48k);
    EXPECT_GT (wobbly, tapeLatencyAt48k);

    // The cassette at 7.5 ips wobbles most of all.
    param (*plugin, "machine")->setValueNotifyingHost (1.0f);
    param (*plugin, "speed")->setValueNotifyingHost (0.0f);
    EXPECT_GT (latencyAfterChange (*plugin, wobbly), wobbly);
}

// A program chosen while a tone plays (machine, speed and standard changing through the host's
// parameters): the output crossfades to the new machine, never a 1 ms frame 3 dB under the level
// before or after.
TEST (VST3Host, TapeProgramChangeUnderAToneLeavesNoHole)
{
    ZU_TAPE_ONLY();
    auto plugin = makeTape();
    ASSERT_NE (plugin, nullptr);
    constexpr int frame = 48, sideFrames = 40; // 1 ms; frames averaged for each side's level
    const auto tone = [] (int length, int from)
    {
        juce::AudioBuffer<float> b (2, length);
        for (int i = 0; i < length; ++i)
            for (int ch = 0; ch < 2; ++ch)
                b.setSample (ch, i,
                             (float) (0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * (from + i) / 48.0)));
        return b;
    };
    const int length = 24 * 2048; // about a second on each side
    const auto before = HostedPlugin::process (*plugin, tone (length, 0), blockSize);
    plugin->setCurrentProgram (1); // Mastering 30 ips IEC
    const auto after = HostedPlugin::process (*plugin, tone (length, length), blockSize);
    ASSERT_EQ (param (*plugin, "machine")->getCurrentValueAsText(), "Master");

    const auto level = [] (const juce::AudioBuffer<float>& b, int f)
    { return std::sqrt (b.getRMSLevel (0, f * frame, frame) * b.getRMSLevel (1, f * frame, frame)); };
    const int frames = length / frame;
    double side0 = 0.0, side1 = 0.0;
    for (int f = frames - sideFrames; f < frames; ++f)
    {
        side0 += level (before, f) / sideFrames;
        side1 += level (after, f) / sideFrames;
    }
    const double lower = std::min (side0, side1);
    ASSERT_GT (lower, 0.01);
    for (int f = 0; f < frames; ++f)
        ASSERT_GE (juce::Decibels::gainToDecibels (level (after, f) / lower, -200.0), -3.0) << f << " ms";
}

// "Live, High when rendering": Live's delay while the host plays in real time, High's once it
// processes offline (the VST3 offline mode, as an export sets it), and Live's again after.
TEST (VST3Host, TapeQualityLiveHighWhenRenderingFollowsTheHostsOfflineMode)
{
    ZU_TAPE_ONLY();
    auto plugin = makeTape();
    ASSERT_NE (plugin, nullptr);
    auto* quality = param (*plugin, "quality");
    quality->setValueNotifyingHost (quality->getValueForText ("High"));
    const int high = latencyAfterChange (*plugin, tapeLatencyAt48k);
    ASSERT_GT (high, tapeLatencyAt48k);
    quality->setValueNotifyingHost (quality->getValueForText ("Live, High when rendering"));
    ASSERT_EQ (quality->getCurrentValueAsText(), "Live, High when rendering");
    EXPECT_EQ (latencyAfterChange (*plugin, high), tapeLatencyAt48k);

    for (const bool offline : { true, false })
    {
        SCOPED_TRACE (offline ? "offline" : "real time again");
        plugin->releaseResources();
        plugin->setNonRealtime (offline);
        plugin->prepareToPlay (rate, blockSize);
        const int wanted = offline ? high : tapeLatencyAt48k;
        runAWhile (*plugin);
        for (int i = 0; i < 100 && plugin->getLatencySamples() != wanted; ++i) // up to 5 s on a loaded machine
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (plugin->getLatencySamples(), wanted);
    }
}

TEST (VST3Host, TapeProjectKeepsAPresetsChangesThroughTheHost)
{
    ZU_TAPE_ONLY();
    auto first = makeTape();
    ASSERT_NE (first, nullptr);
    first->setCurrentProgram (4);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    param (*first, "sat")->setValueNotifyingHost (0.25f); // moved after the preset was chosen
    runAWhile (*first);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);

    // Reopening the project restores the moved value, not the preset's, and names the preset.
    auto fresh = makeTape();
    ASSERT_NE (fresh, nullptr);
    fresh->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (fresh->getCurrentProgram(), 4);
    EXPECT_FLOAT_EQ (param (*fresh, "sat")->getValue(), 0.25f);
    EXPECT_EQ (param (*fresh, "machine")->getCurrentValueAsText(), "Cassette");
}

TEST (VST3Host, TapeAndRareLoadSideBySideInOneHost)
{
    ZU_TAPE_ONLY();
    juce::String error;
    auto tape = HostedPlugin::create (rate, blockSize, error);
    ASSERT_NE (tape, nullptr) << error;
    auto rare = HostedPlugin::create (rate, blockSize, error, juce::File (ZU_RARE_VST3_BUNDLE));
    ASSERT_NE (rare, nullptr) << error;

    EXPECT_EQ (tape->getName(), "Verdel Tape");
    EXPECT_EQ (rare->getName(), "Verdel Dozu Rare");
    EXPECT_NE (tape->getPluginDescription().uniqueId, rare->getPluginDescription().uniqueId);
    EXPECT_GT (tape->getParameters().size(), rare->getParameters().size());

    // Both process, each with its own engine: the same sine and settings give the same output.
    juce::AudioBuffer<float> sine (2, 8 * blockSize);
    for (int i = 0; i < sine.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            sine.setSample (c, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / rate));
    const auto a = HostedPlugin::process (*tape, sine, blockSize), b = HostedPlugin::process (*rare, sine, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < sine.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << c << " " << i;
}
