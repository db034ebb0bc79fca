// The staged LV2 bundles in a lilv host of our own: the same samples as dozu-render, the
// parameters as a host reads them, the state through the plug-in's interface and a host's saved
// Turtle, the factory presets, the latency and the enable control. ZU_PRODUCT chooses the product.
#include "DefineVerdelTape.h"
#include "Lv2Host.h"
#include "Product.h"
#include "plugin/DefinePlugin.h"
#include "WavFile.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iomanip>
#include <limits>
#include <set>
#include <sstream>
#include <thread>

using zu::host::productUnderTest;
using zu::lv2test::Instance;
using zu::lv2test::World;

namespace
{
constexpr double rate = 48000.0;
constexpr const char* atomNs = "http://lv2plug.in/ns/ext/atom#";

using Channels = std::vector<std::vector<float>>;

World& world()
{
    static World w (ZU_LV2_DIR);
    return w;
}

// Two seconds of a 220 Hz and 1 kHz mix on the left and 330 Hz on the right, about -10 dBFS.
Channels tones (double seconds = 2.0)
{
    const auto n = (std::size_t) (seconds * rate);
    Channels in (2, std::vector<float> (n));
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto t = (double) i / rate;
        in[0][i] = (float) (0.2 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t) +
                            0.1 * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * t));
        in[1][i] = (float) (0.25 * std::sin (juce::MathConstants<double>::twoPi * 330.0 * t));
    }
    return in;
}

juce::AudioBuffer<float> toBuffer (const Channels& c)
{
    juce::AudioBuffer<float> b ((int) c.size(), c.empty() ? 0 : (int) c[0].size());
    for (size_t ch = 0; ch < c.size(); ++ch)
        b.copyFrom ((int) ch, 0, c[ch].data(), (int) c[ch].size());
    return b;
}

class TempFolder
{
public:
    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
    juce::File file (const char* name) const { return dir.getChildFile (name); }

private:
    juce::File dir = juce::File::createTempFile ("zu-lv2");
};

// dozu-render on the input with these arguments; the output's samples, or an empty buffer.
juce::AudioBuffer<float> renderer (const TempFolder& tmp, const juce::StringArray& arguments, const Channels& input)
{
    const auto in = tmp.file ("in.wav"), out = tmp.file ("renderer.wav");
    if (! zu::host::writeWav (in, toBuffer (input), rate))
        return {};
    juce::ChildProcess render;
    juce::StringArray args{ ZU_RENDER_EXE };
    args.addArray (arguments);
    args.addArray ({ in.getFullPathName(), "-o", out.getFullPathName() });
    if (! render.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};
    const auto log = render.readAllProcessOutput();
    if (render.getExitCode() != 0)
    {
        ADD_FAILURE() << log;
        return {};
    }
    return zu::host::readWav (out);
}

int rendererLatency (const juce::StringArray& arguments, double atRate)
{
    juce::ChildProcess render;
    juce::StringArray args{ ZU_RENDER_EXE };
    args.addArray (arguments);
    args.addArray ({ "--print-latency", "--rate", juce::String ((int) atRate) });
    if (! render.start (args))
        return -1;
    const auto text = render.readAllProcessOutput();
    return render.getExitCode() == 0 ? text.trim().getIntValue() : -1;
}

double worstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double worst = 0.0;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, (double) std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}

// The saved state a VST3 host or the standalone keeps: JUCE's binary-wrapped XML with the
// product's root and the given host values, as the LV2 state's text (JUCE's base-64 form).
std::string stateText (const std::vector<zu::host::Product::Value>& values)
{
    juce::XmlElement xml (productUnderTest().stateRoot);
    xml.setAttribute ("ui", "");
    xml.setAttribute ("eng", "");
    for (const auto& v : values)
    {
        auto* p = xml.createNewChildElement ("PARAM");
        p->setAttribute ("id", v.id);
        p->setAttribute ("value", v.value);
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block.toBase64Encoding().toStdString();
}

std::string stateKey() { return productUnderTest().lv2Uri.toStdString() + ":StateString"; }

// The saved state the instance's state interface gives, as XML; null when it gives none.
std::unique_ptr<juce::XmlElement> stateXml (Instance& instance)
{
    const auto properties = instance.saveStateProperties();
    const auto it = properties.find (stateKey());
    if (it == properties.end())
        return nullptr;
    const auto& text = it->second.second;
    juce::MemoryBlock block;
    if (! block.fromBase64Encoding (text.substr (0, text.find ('\0')))) // stored with its terminator
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

std::vector<zu::host::Product::Value> hostValuesWithoutBypass()
{
    std::vector<zu::host::Product::Value> values;
    for (const auto& v : productUnderTest().roundTrip)
        if (juce::String (v.id) != "bypass")
            values.push_back (v);
    return values;
}

juce::StringArray defaultArguments() { return productUnderTest().defaultRenderArguments; }

std::unique_ptr<Instance> instantiate (int block)
{
    auto i = std::make_unique<Instance> (world(), productUnderTest().lv2Uri.toStdString(), rate, block);
    return i->isValid() ? std::move (i) : nullptr;
}
} // namespace

// The same engine, settings and block boundaries as the renderer, 32-bit float files: the same
// samples. Settings restored before activation apply from the first sample, as the renderer's do.
TEST (Lv2Plugin, RendersTheSameSamplesAsTheRenderer)
{
    struct Case
    {
        const char* name;
        int block;
        bool hostValues; // restored from a saved state before activation
    };
    const Case cases[] = {
        { "defaults, blocks of 512", 512, false },
        { "defaults, blocks of 300 (a short last block)", 300, false },
        { "host values from a saved state, blocks of 512", 512, true },
    };

    const auto input = tones();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempFolder tmp;
        auto args = c.hostValues ? productUnderTest().renderArguments : defaultArguments();
        args.addArray ({ "--block", juce::String (c.block) });
        const auto expected = renderer (tmp, args, input);
        ASSERT_EQ (expected.getNumSamples(), (int) input[0].size());

        auto plugin = instantiate (c.block);
        ASSERT_NE (plugin, nullptr);
        if (c.hostValues)
        {
            ASSERT_TRUE (plugin->restoreStateProperties (
                { { stateKey(), { std::string (atomNs) + "String", stateText (hostValuesWithoutBypass()) } } }));
        }
        plugin->activate();
        Channels out;
        plugin->process (input, out, c.block);

        // Through a file, as the renderer's output came.
        const auto file = tmp.file ("lv2.wav");
        ASSERT_TRUE (zu::host::writeWav (file, toBuffer (out), rate));
        const auto hosted = zu::host::readWav (file);
        ASSERT_EQ (hosted.getNumSamples(), expected.getNumSamples());
        EXPECT_EQ (worstDifference (hosted, expected), 0.0);
        EXPECT_GT (hosted.getRMSLevel (0, 0, hosted.getNumSamples()), 0.01f); // not two silences
    }
}

// What a host reads of each parameter: the description's label, range type, bounds, default, unit
// and scale points, as the product's parameter list has them, and the value the plug-in answers a
// patch:Get with, of the described type.
TEST (Lv2Plugin, EveryParameterIsDescribedAndReportedWithItsType)
{
    const auto definition = productUnderTest().isTape() ? zu::defineVerdelTape() : zu::definePlugin();
    auto* w = world().get();
    const auto uri = productUnderTest().lv2Uri.toStdString();
    const auto* plugin = world().plugin (uri);
    ASSERT_NE (plugin, nullptr);
    const auto node = [w] (const std::string& u) { return lilv_new_uri (w, u.c_str()); };
    auto* writable = node ("http://lv2plug.in/ns/ext/patch#writable");
    auto* label = node ("http://www.w3.org/2000/01/rdf-schema#label");
    auto* range = node ("http://www.w3.org/2000/01/rdf-schema#range");
    auto* minimum = node ("http://lv2plug.in/ns/lv2core#minimum");
    auto* maximum = node ("http://lv2plug.in/ns/lv2core#maximum");
    auto* defaultValue = node ("http://lv2plug.in/ns/lv2core#default");
    auto* unit = node ("http://lv2plug.in/ns/extensions/units#unit");
    auto* scalePoint = node ("http://lv2plug.in/ns/lv2core#scalePoint");
    const auto one = [w] (const LilvNode* s, const LilvNode* p) { return lilv_world_get (w, s, p, nullptr); };

    auto instance = instantiate (512);
    ASSERT_NE (instance, nullptr);
    instance->activate();
    instance->requestValues();
    Channels out;
    instance->process (tones (0.05), out, 512);
    const auto& reported = instance->reported();

    std::vector<std::string> described;
    auto* params = lilv_plugin_get_value (plugin, writable);
    LILV_FOREACH (nodes, i, params)
    described.push_back (std::string (lilv_node_as_uri (lilv_nodes_get (params, i))).substr (uri.size() + 1));
    lilv_nodes_free (params);
    ASSERT_EQ (described.size(), definition.params.size());

    using P = zu::ParamSpec;
    for (const auto& param : definition.params)
    {
        const auto id = param.id.toStdString();
        SCOPED_TRACE (id);
        ASSERT_NE (std::find (described.begin(), described.end(), id), described.end());
        auto* p = lilv_new_uri (w, (uri + ":" + id).c_str());
        auto *l = one (p, label), *r = one (p, range), *lo = one (p, minimum), *hi = one (p, maximum),
             *d = one (p, defaultValue), *u = one (p, unit);
        ASSERT_TRUE (l && r && lo && hi && d);

        const char* type = param.kind == P::Bool ? "Bool" : param.kind == P::Options ? "Int" : "Float";
        const auto choices = param.kind == P::Bool ? juce::StringArray{ "Off", "On" } : param.choices;
        const double top = param.kind == P::Number ? param.max : std::max (choices.size() - 1, 1);
        EXPECT_EQ (juce::String::fromUTF8 (lilv_node_as_string (l)), param.label);
        EXPECT_EQ (lilv_node_as_uri (r), std::string (atomNs) + type);
        EXPECT_NEAR (lilv_node_as_float (lo), param.kind == P::Number ? param.min : 0.0, 1e-6);
        EXPECT_NEAR (lilv_node_as_float (hi), top, 1e-6);
        EXPECT_NEAR (lilv_node_as_float (d), param.def, 1e-6);
        const std::map<juce::String, std::string> units{ { "dB", "db" }, { "%", "pc" }, { "s", "s" } };
        EXPECT_EQ (u != nullptr ? std::string (lilv_node_as_uri (u)) : std::string(),
                   param.unit.isEmpty() ? std::string()
                                        : "http://lv2plug.in/ns/extensions/units#" + units.at (param.unit));

        // Choices and switches name each of their values.
        auto* points = lilv_world_find_nodes (w, p, scalePoint, nullptr);
        juce::StringArray names;
        LILV_FOREACH (nodes, i, points)
        {
            auto* name = one (lilv_nodes_get (points, i), label);
            names.add (name != nullptr ? juce::String::fromUTF8 (lilv_node_as_string (name)) : juce::String());
            lilv_node_free (name);
        }
        lilv_nodes_free (points);
        names.sort (false);
        auto wanted = choices;
        wanted.sort (false);
        EXPECT_EQ (names, wanted);

        // The patch:Get answer: the default, typed as described.
        ASSERT_EQ (reported.count (id), 1u);
        EXPECT_EQ (reported.at (id).type, lilv_node_as_uri (r));
        EXPECT_NEAR (reported.at (id).value, param.def, 1e-6);

        for (auto* n : { p, l, r, lo, hi, d, u })
            lilv_node_free (n);
    }

    // One row as the README gives it, whatever the list says: Input, -12 .. +24 dB, +3 dB.
    auto* input = lilv_new_uri (w, (uri + ":input").c_str());
    auto *l = one (input, label), *u = one (input, unit), *d = one (input, defaultValue);
    ASSERT_TRUE (l && u && d);
    EXPECT_STREQ (lilv_node_as_string (l), "Input");
    EXPECT_STREQ (lilv_node_as_uri (u), "http://lv2plug.in/ns/extensions/units#db");
    EXPECT_EQ (lilv_node_as_float (d), 3.0f);
    for (auto* n : { input, l, u, d, writable, label, range, minimum, maximum, defaultValue, unit, scalePoint })
        lilv_node_free (n);
}

// The state a host saves (through the plug-in's interface and as lilv's Turtle) is the saved
// state of the other formats, and a fresh instance restored from it reports the same values.
TEST (Lv2Plugin, StateIsTheSavedStateOfTheOtherFormatsAndRoundTrips)
{
    auto a = instantiate (512);
    ASSERT_NE (a, nullptr);
    a->activate();
    for (const auto& v : productUnderTest().roundTrip)
        a->setParameter (v.id, (float) v.value);
    Channels out;
    a->process (tones (0.05), out, 512);

    const auto properties = a->saveStateProperties();
    ASSERT_EQ (properties.count (stateKey()), 1u);
    EXPECT_EQ (properties.at (stateKey()).first, std::string (atomNs) + "String");
    const auto xml = stateXml (*a);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), productUnderTest().stateRoot);
    for (const auto& v : productUnderTest().roundTrip)
    {
        const auto* p = xml->getChildByAttribute ("id", v.id);
        ASSERT_NE (p, nullptr) << v.id;
        EXPECT_DOUBLE_EQ (p->getDoubleAttribute ("value"), v.value) << v.id;
    }

    const auto turtle = a->saveStateText();
    ASSERT_NE (turtle.find (stateKey()), std::string::npos) << turtle;

    auto b = instantiate (512);
    ASSERT_NE (b, nullptr);
    ASSERT_TRUE (b->restoreStateText (turtle));
    b->activate();
    b->requestValues();
    b->process (tones (0.05), out, 512);
    for (const auto& v : productUnderTest().roundTrip)
    {
        ASSERT_EQ (b->reported().count (v.id), 1u) << v.id;
        EXPECT_NEAR (b->reported().at (v.id).value, v.value, 1e-4) << v.id;
    }
}

// The presets in the bundle are the product's programs: each restores the program's settings
// (to the float rounding of the host parameters they go through), and the instance then gives the
// renderer's samples for those settings.
TEST (Lv2Plugin, FactoryPresetsAreInTheBundleAndSetTheProgramsSettings)
{
    auto probe = instantiate (512);
    ASSERT_NE (probe, nullptr);
    const auto presets = probe->presets();
    if (! productUnderTest().isTape())
    {
        ASSERT_EQ (presets.size(), 1u); // the single program hosts list
        EXPECT_EQ (presets.begin()->first, "Default");
        return;
    }

    const auto definition = zu::defineVerdelTape();
    std::vector<std::string> names;
    for (const auto& p : definition.presets)
        names.push_back (p.name.toStdString());
    ASSERT_EQ (names.size(), 8u);
    ASSERT_EQ (presets.size(), names.size());
    const auto input = tones (1.0);
    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        ASSERT_EQ (presets.count (name), 1u);
        const auto program = std::find_if (definition.presets.begin(), definition.presets.end(),
                                           [&name] (const auto& p) { return p.name.toStdString() == name; });
        ASSERT_NE (program, definition.presets.end());

        auto plugin = instantiate (512);
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (plugin->loadPreset (presets.at (name)));
        // A program chosen off the plug-in's message thread is applied there: the state shows it
        // once it has been, and activation then starts from it.
        const auto applied = [&]
        {
            const auto state = stateXml (*plugin);
            for (const auto& setting : definition.params)
            {
                const auto* p = state != nullptr ? state->getChildByAttribute ("id", setting.id) : nullptr;
                const auto wanted = (double) program->valueFor (setting.id, setting.def);
                if (p == nullptr ||
                    std::abs (p->getDoubleAttribute ("value") - wanted) > 1e-4 * std::max (1.0, std::abs (wanted)))
                    return false;
            }
            return true;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (! applied() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        ASSERT_TRUE (applied()) << "the preset's settings never reached the state";
        plugin->activate();
        plugin->requestValues();
        Channels out;
        plugin->process (input, out, 512);

        juce::StringArray args{ "--block", "512" };
        for (const auto& setting : definition.params)
        {
            const auto id = setting.id.toStdString();
            ASSERT_EQ (plugin->reported().count (id), 1u) << id;
            const auto value = plugin->reported().at (id).value;
            const auto wanted = (double) program->valueFor (setting.id, setting.def);
            EXPECT_NEAR (value, wanted, 4.0 * std::numeric_limits<float>::epsilon() * std::max (1.0, std::abs (wanted)))
                << id;
            std::ostringstream text;
            text << std::setprecision (9) << value;
            args.addArray ({ "--" + setting.id, juce::String (text.str()) });
        }
        TempFolder tmp;
        const auto expected = renderer (tmp, args, input);
        const auto hosted = toBuffer (out);
        ASSERT_EQ (hosted.getNumSamples(), expected.getNumSamples());
        EXPECT_EQ (worstDifference (hosted, expected), 0.0);
    }
}

// The latency port carries the renderer's latency at each rate, and follows a setting that
// changes it (Verdel Tape's quality) once the plug-in has taken the change.
TEST (Lv2Plugin, LatencyIsTheRenderersAndFollowsTheSettings)
{
    for (const double r : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (r);
        Instance plugin (world(), productUnderTest().lv2Uri.toStdString(), r, 512);
        ASSERT_TRUE (plugin.isValid());
        plugin.activate();
        Channels out;
        plugin.process (tones (0.02), out, 512);
        EXPECT_EQ (plugin.latency(), rendererLatency (defaultArguments(), r));
    }

    if (! productUnderTest().isTape())
        return;
    auto plugin = instantiate (512);
    ASSERT_NE (plugin, nullptr);
    plugin->activate();
    plugin->setParameter ("quality", 1.0f);
    const auto wanted = rendererLatency ({ "--quality", "1" }, rate);
    ASSERT_NE (wanted, rendererLatency ({}, rate));
    Channels out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    do
    {
        plugin->process (tones (0.02), out, 512);
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    } while (plugin->latency() != wanted && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ (plugin->latency(), wanted);
}

// The host's enable control and the bypass parameter (what the editor's power switch sets) both
// bypass, as a bypass automated in the renderer does, to the sample; neither undoes the other
// while it does not change (the enable control left on keeps the parameter's bypass).
TEST (Lv2Plugin, EnableControlAndBypassParameterBypassAsTheRendererDoes)
{
    struct Case
    {
        const char* name;
        bool viaEnableControl;
    };
    // Changes on block boundaries (blocks of 512): at 0.5013 s (frame 24064) and 1.504 s (72192).
    constexpr int block = 512, on = 47 * block, off = 141 * block;
    const auto input = tones();
    const auto slice = [&input] (int from, int to)
    {
        Channels part (input.size());
        for (size_t ch = 0; ch < input.size(); ++ch)
            part[ch].assign (input[ch].begin() + from, input[ch].begin() + to);
        return part;
    };

    for (const auto& c : { Case{ "the host's enable control off, then on again", true },
                           Case{ "the bypass parameter on, then off, the enable control left on", false } })
    {
        SCOPED_TRACE (c.name);
        TempFolder tmp;
        auto args = defaultArguments();
        args.addArray ({ "--block", juce::String (block), "--at", juce::String (on / rate, 9), "bypass=1", "--at",
                         juce::String (off / rate, 9), "bypass=0" });
        const auto expected = renderer (tmp, args, input);
        ASSERT_EQ (expected.getNumSamples(), (int) input[0].size());

        auto plugin = instantiate (block);
        ASSERT_NE (plugin, nullptr);
        plugin->activate();
        Channels all (2), out;
        const auto run = [&] (int from, int to)
        {
            plugin->process (slice (from, to), out, block);
            for (size_t ch = 0; ch < 2; ++ch)
                all[ch].insert (all[ch].end(), out[ch].begin(), out[ch].end());
        };
        run (0, on);
        if (c.viaEnableControl)
            plugin->setEnabled (false);
        else
            plugin->setParameter ("bypass", 1.0f);
        run (on, off);
        if (c.viaEnableControl)
            plugin->setEnabled (true);
        else
            plugin->setParameter ("bypass", 0.0f);
        run (off, (int) input[0].size());

        const auto hosted = toBuffer (all);
        ASSERT_EQ (hosted.getNumSamples(), expected.getNumSamples());
        EXPECT_EQ (worstDifference (hosted, expected), 0.0);

        // And the bypass did pass the input through: near the end of its second, the output is
        // the input delayed by the latency, to well below the tape's own colour.
        const auto latency = (size_t) plugin->latency();
        double worst = 0.0;
        for (auto i = (size_t) off - 2400; i < (size_t) off; ++i)
            worst = std::max (worst, (double) std::abs (all[0][i] - input[0][i - latency]));
        EXPECT_LT (worst, 1e-4);
    }
}
