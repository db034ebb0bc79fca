// The VST3 bundle as a host sees it: identity, buses, parameters, automation, bypass, audio,
// state and latency, all through JUCE's VST3 hosting classes.
#include "HostedPlugin.h"
#include "Product.h"
#include "SavedStateXml.h"

#include <gtest/gtest.h>

#include <cmath>

using zu::host::HostedPlugin;
using zu::host::productUnderTest;

namespace
{
// The tone generator and each instance made here share this rate, so the tones keep their pitch
// and the 48 kHz latency figure applies.
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// VST3 parameter IDs: the 31-based hash of each parameter id with the top bit cleared.
constexpr juce::uint32 inputId = 100358090, satId = 113638, ageId = 96511, outId = 110414, bypassId = 773352680;

// Declared latency of the tape engine at 48 kHz with the Ravu's defaults (111 + the transport's room);
// Verdel Tape's defaults are the same settings.
constexpr int tapeLatencyAt48k = 135;

// A failure is recorded with EXPECT because gtest's ASSERT macros cannot be used in a function
// that returns a value. A null pointer therefore reaches the caller, and each test has to assert
// on it before using the instance.
std::unique_ptr<juce::AudioPluginInstance> makePlugin()
{
    juce::String error;
    auto plugin = HostedPlugin::create (rate, blockSize, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

// A stereo test signal: 440 Hz left, 550 Hz right, at -12 dBFS.
juce::AudioBuffer<float> sines (int length)
{
    juce::AudioBuffer<float> b (2, length);
    for (int i = 0; i < length; ++i)
    {
        // A peak of 0.25 is 20 log10 (0.25), about -12 dBFS. The phase comes from the index in
        // double precision, so no rounding error builds up over long buffers, and the two pitches
        // make swapped channels show in a comparison.
        b.setSample (0, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / rate));
        b.setSample (1, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 550.0 * i / rate));
    }
    return b;
}

// Takes the 0..1 value a host automates with, not the displayed one. The assertion leaves only
// this helper, so the calling test goes on after an unknown id. VST3 delivers parameter changes to
// the processor with a process call, which is why tests run audio before they read the state.
void setNormalised (juce::AudioPluginInstance& plugin, juce::uint32 id, float value)
{
    auto* p = HostedPlugin::findParameter (plugin, id);
    ASSERT_NE (p, nullptr) << id;
    p->setValueNotifyingHost (value);
}
} // namespace

TEST (VST3Host, HostListsTheEffectWithItsIdentity)
{
    // This description is fetched before the test makes its own instance; the live one is compared
    // further down. The version is a literal in both places, so a new version number has to be
    // entered twice.
    const auto d = HostedPlugin::describe();
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_EQ (d.name, productUnderTest().name);
    EXPECT_EQ (d.manufacturerName, "Zu Sonvel");
    EXPECT_EQ (d.version, "0.2.0");
    EXPECT_EQ (d.category, "Fx|Distortion");
    EXPECT_FALSE (d.isInstrument);

    // The channel counts are known once an instance exists.
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);
    const auto live = plugin->getPluginDescription();
    EXPECT_EQ (live.numInputChannels, 2);
    EXPECT_EQ (live.numOutputChannels, 2);
    EXPECT_EQ (live.version, "0.2.0");
}

TEST (VST3Host, ClassIdsComeFromTheTwoCodes)
{
    // 0xABCDEF01, the class word, then "ZuSo" and the plug-in code ("VidA", "VTap") as big-endian words.
    const auto info =
        zu::host::bundleUnderTest().getChildFile ("Contents/Resources/moduleinfo.json").loadFileAsString();
    // Reads exactly four bytes of the code, and group size 0 leaves out the spaces between them.
    // "VTap" gives 56546170.
    const auto code = juce::String::toHexString (productUnderTest().pluginCode.toRawUTF8(), 4, 0).toUpperCase();
    for (const auto* word : { "9182FAEB", "1234ABCD", "C0DEF00D" })
    {
        // Four words of eight hex digits make the 32 digits of a 128-bit class id. A plain text
        // search finds it wherever it stands in the JSON.
        const auto cid = juce::String ("ABCDEF01") + word + "5A75536F" + code;
        EXPECT_TRUE (info.contains (cid)) << cid;
    }
}

TEST (VST3Host, OneStereoInputAndOutput)
{
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);

    // The counts are asserted because the lines below dereference bus 0 in each direction; true
    // selects the inputs.
    ASSERT_EQ (plugin->getBusCount (true), 1);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
}

TEST (VST3Host, FiveParametersWithNamesAndIdsAndNoExtras)
{
    if (productUnderTest().isTape())
        GTEST_SKIP() << "the Ravu edition's parameters";

    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);

    struct Expected
    {
        juce::uint32 id;
        const char* name;
        const char* label;
    };
    // The order matters as well as the content: entry i is compared with the host's parameter i.
    const Expected expected[] = { { inputId, "Input", "dB" },
                                  { satId, "Saturation", "" },
                                  { ageId, "Age", "%" },
                                  { outId, "Output", "dB" },
                                  { bypassId, "Bypass", "" } };

    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), 5); // no program-change parameter, no bypass of the wrapper's own

    for (int i = 0; i < 5; ++i)
    {
        // The parameter list holds base-class pointers, and getParameterID belongs to the hosted
        // subclass. For a VST3 it is the number in decimal text, such as "100358090" for Input.
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[i]);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), juce::String (expected[i].id)) << i;
        EXPECT_EQ (params[i]->getName (64), expected[i].name) << i;
        EXPECT_EQ (params[i]->getLabel(), expected[i].label) << i;
    }

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    // Comparing pointers proves that the host's bypass is the fifth parameter itself and not a
    // second one with the same name.
    EXPECT_EQ (bypass, params[4]);
}

TEST (VST3Host, DefaultTextsAsTheHostShowsThem)
{
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);

    struct Case
    {
        juce::uint32 id;
        const char* text;
    };
    for (const auto& c :
         { Case{ inputId, "3.00" }, Case{ satId, "50.0" }, Case{ ageId, "100" }, Case{ outId, "0.00" } })
    {
        // Leaving out this one case, not the whole test, keeps the other three texts checked for
        // both products.
        if (c.id == ageId && productUnderTest().isTape())
            continue;
        auto* p = HostedPlugin::findParameter (*plugin, c.id);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getCurrentValueAsText(), c.text) << c.id;
    }
}

TEST (VST3Host, AutomationOnAgeIdMovesAge)
{
    if (productUnderTest().isTape())
        GTEST_SKIP() << "the Ravu edition's Age";

    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);

    setNormalised (*plugin, ageId, 0.75f); // 0.75 of 0..400 %
    // One block is enough to carry the change to the processor before its state is read.
    HostedPlugin::process (*plugin, sines (blockSize), blockSize);

    auto state = HostedPlugin::pluginState (*plugin);
    ASSERT_NE (state, nullptr);
    // 0.75 x 400 is 300, and 0.75 is exact in binary, so the strict comparison holds. Saturation
    // still at its default of 50 shows that the id moved no neighbour.
    EXPECT_DOUBLE_EQ (zu::host::paramValue (*state, "age"), 300.0);
    EXPECT_DOUBLE_EQ (zu::host::paramValue (*state, "sat"), 50.0);
    EXPECT_EQ (HostedPlugin::findParameter (*plugin, ageId)->getCurrentValueAsText(), "300");
}

TEST (VST3Host, HostBypassMovesBypassAndPassesTheInputDelayedByTheLatency)
{
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);

    plugin->getBypassParameter()->setValueNotifyingHost (1.0f);
    const auto latency = plugin->getLatencySamples();

    // Past the 20 ms bypass glide, the output is the input, delayed by exactly the declared latency.
    const auto in = sines (48 * blockSize);
    const auto out = HostedPlugin::process (*plugin, in, blockSize);

    auto state = HostedPlugin::pluginState (*plugin);
    ASSERT_NE (state, nullptr);
    // The switch was thrown through the host's bypass, so a 1 in the plug-in's own state shows
    // that the two are connected.
    EXPECT_DOUBLE_EQ (zu::host::paramValue (*state, "bypass"), 1.0);

    // Comparison starts at sample 8 x 512 = 4096, about 85 ms in, well after the 960 samples of
    // the glide. The late start also keeps i - latency from going below zero at the beginning of
    // the input.
    double worst = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 8 * blockSize; i < out.getNumSamples(); ++i)
            worst = std::max (worst, (double) std::abs (out.getSample (ch, i) - in.getSample (ch, i - latency)));

    EXPECT_LT (worst, 1.0e-6) << "latency " << latency;
}

TEST (VST3Host, ProcessedBlockIsNotSilent)
{
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);

    const auto out = HostedPlugin::process (*plugin, sines (16 * blockSize), blockSize);

    // The first half of the 8192 samples is left out so that latency and start-up do not lower the
    // level. The count n runs across both channels, 2 x 4096 = 8192 values, which makes the result
    // one RMS for the pair.
    double sum = 0.0;
    int n = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 8 * blockSize; i < out.getNumSamples(); ++i, ++n)
        {
            // An infinite sample would pass the RMS check below, so finiteness needs its own test.
            // ASSERT stops at the first bad sample instead of reporting thousands.
            ASSERT_TRUE (std::isfinite (out.getSample (ch, i)));
            sum += (double) out.getSample (ch, i) * out.getSample (ch, i);
        }

    // A -12 dBFS sine has an RMS near -15 dBFS; the effect's defaults keep it well above -40 dBFS.
    EXPECT_GT (std::sqrt (sum / n), 0.01);
}

TEST (VST3Host, StateSavedAndRestoredThroughTheHost)
{
    auto first = makePlugin();
    ASSERT_NE (first, nullptr);

    // Exact binary fractions of each range (Product::roundTrip), Bypass on.
    std::vector<std::pair<juce::uint32, float>> values;
    // The product's table names parameters by text id, while the host finds them by number.
    for (const auto& v : productUnderTest().roundTrip)
        values.emplace_back (zu::host::vst3ParameterId (v.id), v.normalised);
    for (auto [id, v] : values)
        setNormalised (*first, id, v);
    // The new values have to reach the processor before the state is saved.
    HostedPlugin::process (*first, sines (blockSize), blockSize);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);

    // Moving the values away and restoring the saved block brings every one back (bypass included).
    for (auto [id, v] : values)
        setNormalised (*first, id, 0.0f);
    // Delivers the zeros, so that the restore has moved values to bring back.
    HostedPlugin::process (*first, sines (blockSize), blockSize);
    first->setStateInformation (saved.getData(), (int) saved.getSize());

    // A second instance has never seen these values, so it can only get them from the saved block.
    auto fresh = makePlugin();
    ASSERT_NE (fresh, nullptr);
    fresh->setStateInformation (saved.getData(), (int) saved.getSize());

    for (auto* plugin : { first.get(), fresh.get() })
    {
        // Both sides of the plug-in are checked: getValue is what the host sees, and the state
        // read below is what the plug-in itself holds in real units.
        for (auto [id, v] : values)
            EXPECT_FLOAT_EQ (HostedPlugin::findParameter (*plugin, id)->getValue(), v) << id;

        auto state = HostedPlugin::pluginState (*plugin);
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (state->getTagName(), productUnderTest().stateRoot);
        for (const auto& v : productUnderTest().roundTrip)
            EXPECT_DOUBLE_EQ (zu::host::paramValue (*state, v.id), v.value) << v.id;
    }
}

TEST (VST3Host, LatencyAt48kHz)
{
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);

    // Read before any audio has run, so the right delay must be declared as soon as the instance
    // exists.
    EXPECT_EQ (plugin->getLatencySamples(), tapeLatencyAt48k);
}
