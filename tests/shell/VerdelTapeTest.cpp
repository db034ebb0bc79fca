// Verdel Tape, the full edition: its definition (every tape setting as a host parameter), its
// factory programs, its own saved-state root, and the proof that it is the same tape engine as
// Verdel Dozu Rare: the full edition set to the Ravu's fixed values plays Rare's output bit for bit.
#include "DefineVerdelTape.h"
#include "ParamAccess.h"
#include "plugin/DefinePlugin.h"
#include "ZuShell/ShellProcessor.h"

#include <DrumLoop.h>
#include <dsp/FactoryPresets.h>
#include <dsp/TapeSettings.h>

#include "PageDesign.h"

#include <gtest/gtest.h>

namespace
{
using zu::ShellProcessor;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// The drum loop through a processor in host-sized blocks, from a fresh prepare.
tape::StereoBuffer play (ShellProcessor& p, const tape::StereoBuffer& in)
{
    p.setPlayConfigDetails (2, 2, rate, blockSize);
    p.prepareToPlay (rate, blockSize);
    // Processing happens on a copy, so the caller's input stays intact for a second run and for
    // comparison with the result.
    auto out = in;
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (size_t start = 0; start < out.left.size(); start += blockSize)
    {
        // The last block may be short: 1200 samples would go through as 512, 512 and 176.
        const auto n = (int) std::min<size_t> (blockSize, out.left.size() - start);
        // The last argument keeps the storage allocated for 512 samples when the block shrinks.
        // Old contents need no keeping or clearing, since both channels are overwritten next.
        block.setSize (2, n, false, false, true);
        block.copyFrom (0, 0, out.left.data() + start, n);
        block.copyFrom (1, 0, out.right.data() + start, n);
        p.processBlock (block, midi);
        std::copy_n (block.getReadPointer (0), n, out.left.data() + start);
        std::copy_n (block.getReadPointer (1), n, out.right.data() + start);
    }

    return out;
}
} // namespace

TEST (VerdelTape, HostParametersAreTheSettingsListInOrder)
{
    const auto d = zu::defineVerdelTape();
    const auto list = tape::settingsList();
    ASSERT_EQ (d.params.size(), list.size());

    for (size_t i = 0; i < list.size(); ++i)
    {
        SCOPED_TRACE (list[i].id);
        EXPECT_EQ (d.params[i].id, list[i].id);
        EXPECT_EQ (d.params[i].label, zu::hostLabel (list[i].label));
        EXPECT_EQ (d.params[i].kind, list[i].kind);
        EXPECT_EQ (d.params[i].min, list[i].min);
        EXPECT_EQ (d.params[i].max, list[i].max);
        EXPECT_EQ (d.params[i].def, list[i].def);
        EXPECT_EQ (d.params[i].choices, list[i].choices);
        EXPECT_EQ (d.params[i].unit, list[i].unit);
        EXPECT_EQ (d.params[i].scale, list[i].scale);
    }

    EXPECT_EQ (d.bypassIndex(), tape::kBypass);
    EXPECT_TRUE (d.engineHandlesBypass);
    // Beside Rare in one host: another name (the one its page shows) and another saved-state root
    // (StateHasItsOwnRootAndIgnoresRares); the editor at the design size its face lays out.
    const auto rare = zu::definePlugin();
    EXPECT_NE (d.productName, rare.productName);
    EXPECT_NE (d.stateType, rare.stateType);
    EXPECT_EQ (zu::test::declaredDesignSize (d.resources, "tape-full.js"),
               std::make_pair (d.editorWidth, d.editorHeight));

    int size = 0;
    ASSERT_NE (d.resources.bytes ("index_html", size), nullptr);
    EXPECT_TRUE (juce::String::fromUTF8 (d.resources.bytes ("index_html", size), size).contains (d.productName));
}

// Words in capitals become lower case after the label's first letter, but HF stays as it is;
// labels that already have lower-case letters come through unchanged.
TEST (VerdelTape, HostLabelsInSentenceCase)
{
    struct Case
    {
        const char* label;
        const char* host;
    };
    for (const auto& c :
         { Case{ "INPUT", "Input" }, Case{ "HEAD BUMP", "Head bump" }, Case{ "HF LOSS", "HF loss" },
           Case{ "PRINT-THROUGH", "Print-through" }, Case{ "Auto gain", "Auto gain" }, Case{ "Speed", "Speed" } })
        EXPECT_EQ (zu::hostLabel (c.label), c.host) << c.label;
}

TEST (VerdelTape, FactoryPresetsNameOnlyRealSettingsWithinRange)
{
    const auto presets = tape::factoryPresets();
    const auto list = tape::settingsList();
    ASSERT_GE (presets.size(), 8u);
    EXPECT_TRUE (presets[0].values.empty()) << "the first program is the defaults";

    juce::StringArray names;
    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.name);
        EXPECT_FALSE (names.contains (preset.name));
        names.add (preset.name);
        EXPECT_EQ (tape::findFactoryPreset (preset.name.toLowerCase()), names.size() - 1);

        for (const auto& [id, v] : preset.values)
        {
            EXPECT_NE (id, "bypass");
            const auto setting =
                std::find_if (list.begin(), list.end(), [&id = id] (const auto& p) { return p.id == id; });
            ASSERT_NE (setting, list.end()) << id;
            EXPECT_GE (v, setting->min) << id;
            EXPECT_LE (v, setting->max) << id;
            if (setting->kind != zu::ParamSpec::Number)
            {
                EXPECT_EQ (v, std::round (v)) << id;
            }
        }
    }
    EXPECT_EQ (tape::findFactoryPreset ("no such program"), -1);
    // The cassette's program is named by the speed its tape really runs at; its former name still finds it.
    const auto cassette = tape::findFactoryPreset (juce::CharPointer_UTF8 ("Cassette 1\xe2\x85\x9e ips Worn"));
    ASSERT_GE (cassette, 0);
    EXPECT_EQ (presets[(size_t) cassette].valueFor ("machine", 0), 3.0f);
    EXPECT_EQ (tape::findFactoryPreset ("Cassette 7.5 ips Worn"), cassette);
}

TEST (VerdelTape, ChoosingAProgramSetsEveryParameterButBypass)
{
    ShellProcessor p (&zu::defineVerdelTape);
    const auto presets = tape::factoryPresets();
    ASSERT_EQ (p.getNumPrograms(), (int) presets.size());
    EXPECT_EQ (p.getProgramName (3), presets[3].name);
    EXPECT_EQ (p.getCurrentProgram(), 0);

    // Set beforehand so that the program change has something to prove: bypass must keep its 1,
    // while hum must lose its -50 and return to -100.
    setParam (p, "bypass", 1.0f);
    setParam (p, "hum", -50.0f); // not named by the program: back to its default
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 3);

    for (const auto& setting : p.getDefinition().params)
        if (setting.id != "bypass")
        {
            EXPECT_NEAR (valueOf (p, setting.id), presets[3].valueFor (setting.id, setting.def), 1.0e-4) << setting.id;
        }

    EXPECT_EQ (valueOf (p, "bypass"), 1.0f);
    EXPECT_EQ (valueOf (p, "hum"), -100.0f);

    p.setCurrentProgram (99); // not a program: nothing changes
    EXPECT_EQ (p.getCurrentProgram(), 3);
}

TEST (VerdelTape, RareKeepsItsOneNamelessProgram)
{
    ShellProcessor p (&zu::definePlugin);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (0), "Default");
    p.setCurrentProgram (0);
    EXPECT_EQ (p.getCurrentProgram(), 0);
}

TEST (VerdelTape, StateHasItsOwnRootAndIgnoresRares)
{
    ShellProcessor tape (&zu::defineVerdelTape), rare (&zu::definePlugin);
    EXPECT_EQ (tape.getName(), "Verdel Tape");
    setParam (tape, "machine", 3.0f);
    setParam (tape, "stoptime", 1.5f);

    juce::MemoryBlock block;
    tape.getStateInformation (block);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VERDELTAPE");

    ShellProcessor fresh (&zu::defineVerdelTape);
    fresh.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (fresh.getCurrentProgram(), 0);
    EXPECT_EQ (valueOf (fresh, "machine"), 3.0f);
    EXPECT_NEAR (valueOf (fresh, "stoptime"), 1.5f, 1.0e-6);

    // Rare's state (root ZUPLUGIN) is another product's: ignored.
    setParam (rare, "input", 9.0f);
    juce::MemoryBlock rareBlock;
    rare.getStateInformation (rareBlock);
    fresh.setStateInformation (rareBlock.getData(), (int) rareBlock.getSize());
    EXPECT_EQ (valueOf (fresh, "input"), 3.0f);
    EXPECT_EQ (valueOf (fresh, "machine"), 3.0f);
}

TEST (VerdelTape, TheChosenPresetTravelsWithTheState)
{
    ShellProcessor tape (&zu::defineVerdelTape);
    tape.setCurrentProgram (4);
    setParam (tape, "sat", 20.0f); // modified since: still the preset it came from
    juce::MemoryBlock block;
    tape.getStateInformation (block);

    ShellProcessor fresh (&zu::defineVerdelTape);
    fresh.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (fresh.getCurrentProgram(), 4);
    EXPECT_EQ (valueOf (fresh, "sat"), 20.0f);

    // Rare has no presets and writes no such attribute.
    ShellProcessor rare (&zu::definePlugin);
    juce::MemoryBlock rareBlock;
    rare.getStateInformation (rareBlock);
    auto xml = juce::AudioProcessor::getXmlFromBinary (rareBlock.getData(), (int) rareBlock.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_FALSE (xml->hasAttribute ("prog"));
}

TEST (VerdelTape, WithTheRavuValuesItPlaysRaresOutputBitForBit)
{
    const auto loop = tape::drumLoop (rate);

    // Rare: Input 6 dB, Saturation 75, Age 150 %, Output -3 dB (exact binary fractions of the ranges).
    ShellProcessor rare (&zu::definePlugin);
    setParam (rare, "input", 6.0f);
    setParam (rare, "sat", 75.0f);
    setParam (rare, "age", 150.0f);
    setParam (rare, "out", -3.0f);

    // Verdel Tape: the same, Age as wow and flutter; the Ravu's fixed values are the defaults, and
    // its pins (studio, 15 ips, NAB, noise on) are set anyway.
    ShellProcessor full (&zu::defineVerdelTape);
    for (auto [id, v] : { std::pair<const char*, float>{ "input", 6.0f },
                          { "sat", 75.0f },
                          { "wow", 150.0f },
                          { "flutter", 150.0f },
                          { "out", -3.0f },
                          { "machine", 0.0f },
                          { "speed", 1.0f },
                          { "eq", 0.0f },
                          { "noise", 1.0f } })
        setParam (full, id, v);

    const auto a = play (rare, loop), b = play (full, loop);
    ASSERT_EQ (a.left.size(), b.left.size());
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
    EXPECT_NE (a.left, loop.left); // the tape did something
}

TEST (VerdelTape, ThePagesPresetsAreThePluginsPrograms)
{
    // tape-presets.js holds its list as JSON between "var PRESETS = " and the closing "];".
    const auto js = juce::File (ZU_SOURCE_DIR "/tape/full/tape-presets.js").loadFileAsString();
    // The cut keeps the first "];" after the marker, so the list itself must not contain that pair
    // of characters. If the marker is absent the result is empty and the array check below fails.
    const auto json =
        js.fromFirstOccurrenceOf ("var PRESETS = ", false, false).upToFirstOccurrenceOf ("];", true, false);
    // Drops only the semicolon: "[...];" becomes "[...]", which can be parsed as JSON.
    const auto page = juce::JSON::parse (json.dropLastCharacters (1));
    ASSERT_TRUE (page.isArray()) << json;

    const auto presets = tape::factoryPresets();
    ASSERT_EQ (page.size(), (int) presets.size());
    for (int i = 0; i < page.size(); ++i)
    {
        const auto& mine = presets[(size_t) i];
        SCOPED_TRACE (mine.name);
        EXPECT_EQ (page[i]["name"].toString(), mine.name);
        const auto* values = page[i]["values"].getDynamicObject();
        ASSERT_NE (values, nullptr);
        // The loop below looks up only the plugin's ids, so without this count an extra setting on
        // the page would go unseen.
        EXPECT_EQ (values->getProperties().size(), (int) mine.values.size());
        // The page's number is narrowed to float before the exact comparison, since 0.1 read as a
        // double differs from 0.1f.
        for (const auto& [id, v] : mine.values)
            EXPECT_EQ ((float) (double) values->getProperty (id), v) << id;
    }
}
