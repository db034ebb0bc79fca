// preview_engine_facts: the data the C++ engine shares with the page's, printed as one JSON object
// for tests/preview/facts.test.js to hold the page files against entry by entry: the settings
// list, the off thresholds, the machines, each speed, machine and standard's configuration, the
// tape's table constants, the exponential's table, the curve tables and gains, the factory presets
// and Verdel Dozu Rare's host list and map. Numbers are written with 17 significant digits, so
// that each double reads back to the same bits.

#include "dsp/FactoryPresets.h"
#include "dsp/TapeExp.h"
#include "dsp/TapeModel.h"
#include "dsp/TapeSettings.h"

#include <plugin/DefinePlugin.h>
#include <plugin/MakeLiteEngine.h>

#include <cstdio>
#include <string>

namespace
{
// Builds one JSON object by joining strings and writes it to standard output in a single call at
// the end of main. The helpers each return a finished JSON value, so they nest: the array builders
// take the object builders, or small lambdas, and add only brackets and commas. Values come from
// the engine's own tables and functions, not from copies kept here. The key names are part of the
// output, so renaming one changes what a reader has to look up.
std::string number (double v)
{
    // The longest finite result has 24 characters, as in -2.2250738585072014e-308, so 40 leaves
    // room for it and the closing null.
    char b[40];
    std::snprintf (b, sizeof b, "%.17g", v);
    return b;
}

// JUCE's JSON writer adds the quotes and escapes the content, so a quote or backslash in a label
// cannot break the object.
std::string text (const juce::String& s) { return juce::JSON::toString (juce::var (s)).toStdString(); }

// The callable must return a std::string, since the separator before it is a plain character
// pointer. Anything a range-for can walk will do, built-in arrays included, and an empty one gives
// [].
template <typename T, typename F> std::string list (const T& items, F one)
{
    std::string out = "[";
    // A size above 1 means an item already follows the opening bracket, so the first item gets no
    // comma.
    for (const auto& item : items)
        out += (out.size() > 1 ? "," : "") + one (item);
    return out + "]";
}

// The pointer carries no length: the caller must pass an n that the array really holds.
std::string numbers (const double* v, int n)
{
    std::string out = "[";
    for (int i = 0; i < n; ++i)
        out += (i > 0 ? "," : "") + number (v[i]);
    return out + "]";
}

std::string setting (const zu::ParamSpec& p)
{
    // Both name arrays are indexed by enum value, so their order must follow the enums, and a
    // value added there needs a name here.
    static const char* kinds[] = { "number", "options", "bool" };
    static const char* scales[] = { "auto", "linear", "log", "time", "decibel" };
    // The scale written is the one effectiveScale() settles on, not the raw field of the spec.
    return "{\"id\":" + text (p.id) + ",\"label\":" + text (p.label) + ",\"kind\":\"" + kinds[p.kind] +
           "\",\"min\":" + number (p.min) + ",\"max\":" + number (p.max) + ",\"def\":" + number (p.def) +
           ",\"unit\":" + text (p.unit) + ",\"scale\":\"" + scales[p.effectiveScale()] +
           "\",\"choices\":" + list (p.choices, [] (const juce::String& c) { return text (c); }) + "}";
}

std::string machine (const tape::Machine& m)
{
    const std::pair<const char*, double> fields[] = {
        { "div", m.div },   { "q", m.q },         { "k", m.k },       { "c", m.c },         { "al", m.al },
        { "acal", m.acal }, { "href", m.href },   { "ev", m.ev },     { "fb15", m.fb15 },   { "bump", m.bump },
        { "hp", m.hp },     { "hpMax", m.hpMax }, { "gap", m.gap },   { "space", m.space }, { "thick", m.thick },
        { "hiss", m.hiss }, { "wow", m.wow },     { "flut", m.flut },
    };
    // The key comes first, so every field after it can start with a comma without a test for the
    // first one. It is quoted by hand, with no escaping, and so has to be plain text.
    std::string out = "{\"key\":\"" + std::string (m.key) + "\"";
    for (const auto& [name, v] : fields)
        out += ",\"" + std::string (name) + "\":" + number (v);
    return out + "}";
}

// The configuration of speed si, machine mi and standard eqi, every field by its name.
std::string config (int si, int mi, int eqi)
{
    // Everything but speed, machine and standard stays at zero, not at its default, so a
    // comparison has to start from the same zeros.
    float settings[tape::kNumSettings]{};
    settings[tape::kSpeed] = (float) si;
    settings[tape::kMachine] = (float) mi;
    settings[tape::kEq] = (float) eqi;
    tape::TapeConfig c;
    // The whole gain array is passed, not one machine's entry; main prints the same array as G0.
    tape::fill (c, settings, tape::tapeCurves().g0);
    const std::pair<const char*, double> fields[] = {
        { "si", c.si },       { "mi", c.mi },     { "eqi", c.eqi },     { "ips", c.ips },     { "um", c.um },
        { "tau", c.tau },     { "lf", c.lf },     { "fz", c.fz },       { "lift", c.lift },   { "fp", c.fp },
        { "fb", c.fb },       { "bump", c.bump }, { "fhp", c.fhp },     { "gap", c.gap },     { "space", c.space },
        { "thick", c.thick }, { "hiss", c.hiss }, { "wow", c.wow },     { "flut", c.flut },   { "fw", c.fw },
        { "ff", c.ff },       { "fsc", c.fsc },   { "mains", c.mains }, { "print", c.print }, { "k", c.k },
        { "c", c.c },         { "al", c.al },     { "acal", c.acal },   { "href", c.href },   { "ev", c.ev },
        { "g0", c.g0 },
    };
    std::string out = "{";
    for (const auto& [name, v] : fields)
        out += (out.size() > 1 ? ",\"" : "\"") + std::string (name) + "\":" + number (v);
    return out + "}";
}

std::string preset (const zu::Preset& p)
{
    std::string values = "{";
    // Only the ids the preset holds are written, in its own order; a preset without values gives
    // an empty object.
    for (const auto& [id, v] : p.values)
        values += (values.size() > 1 ? "," : "") + text (id) + ":" + number (v);
    return "{\"name\":" + text (p.name) + ",\"values\":" + values + "}}";
}

// Verdel Dozu Rare's five host values mapped on to the full settings, for a set of host values.
std::string ravuSettings (const float* host)
{
    // One list serves the map, the size of the output and the ids, so that out[i] belongs to
    // list[i]. The local name hides the list template within this function.
    const auto list = tape::settingsList();
    const auto map = zu::makeRavuMap (list);
    // applyLiteMap gets a bare pointer, so the buffer must already have a place for every setting.
    std::vector<float> out (list.size());
    zu::applyLiteMap (map, host, out.data());
    std::string o = "{";
    for (size_t i = 0; i < list.size(); ++i)
        o += (i > 0 ? "," : "") + text (list[i].id) + ":" + number (out[i]);
    return o + "}";
}
} // namespace

int main()
{
    const auto& curves = tape::tapeCurves();
    std::string configs;
    // Speed runs fastest and standard slowest, so an entry sits at (eqi * kNumMachines + mi) *
    // kNumSpeeds + si: speed 1 of machine 2 under standard 0 is at 2 * kNumSpeeds + 1.
    for (int eqi = 0; eqi < 2; ++eqi)
        for (int mi = 0; mi < tape::kNumMachines; ++mi)
            for (int si = 0; si < tape::kNumSpeeds; ++si)
                configs += (configs.empty() ? "" : ",") + config (si, mi, eqi);
    std::string tables;
    for (int mi = 0; mi < tape::kNumMachines; ++mi)
        tables += (mi > 0 ? "," : "") + numbers (curves.tables[mi], 2 * (tape::TN + 1));
    // These are whole numbers, which float and double both hold exactly. They are printed as
    // ravuHost beside the mapped result, so the same input can be mapped again.
    const float ravuHost[] = { 7.0f, 33.0f, 150.0f, -4.0f, 1.0f }; // Input, Saturation, Age, Output, Bypass
    const auto rare = zu::definePlugin();

    std::string json = "{";
    // The first entry has no leading comma; every later one brings its own, so a new entry belongs
    // after this line.
    json += "\"settings\":" + list (tape::settingsList(), setting);
    json += ",\"offDb\":{\"hiss\":" + number (tape::kHissOffDb) + ",\"hum\":" + number (tape::kHumOffDb) +
            ",\"xtalk\":" + number (tape::kXtalkOffDb) + ",\"print\":" + number (tape::kPrintOffDb) + "}";
    json += ",\"machines\":" + list (tape::MACHINES, machine);
    json += ",\"standards\":" + list (tape::STANDARDS, [] (const tape::Standard& s)
                                      { return "{\"key\":\"" + std::string (s.key) + "\"}"; });
    json += ",\"speedIps\":" + numbers (tape::SPEED_IPS, tape::kNumSpeeds);
    json += ",\"configs\":[" + configs + "]";
    json += ",\"REF\":" + number (tape::REF);
    json += ",\"TN\":" + number (tape::TN) + ",\"TSC\":" + number (tape::TSC);
    json += ",\"tailField\":" + number (tape::tailField) + ",\"settleSwings\":" + number (tape::settleSwings);
    json += ",\"exp\":{\"table\":" + numbers (tape::detail::expTable, 256) +
            ",\"shifter\":" + number (tape::detail::expShifter) + ",\"toK\":" + number (tape::detail::expToK) +
            ",\"ln2Hi\":" + number (tape::detail::ln2Hi) + ",\"ln2Lo\":" + number (tape::detail::ln2Lo) + "}";
    json += ",\"curveTables\":[" + tables + "]";
    json += ",\"G0\":" + numbers (curves.g0, tape::kNumMachines);
    json += ",\"presets\":" + list (tape::factoryPresets(), preset);
    json += ",\"rareHost\":" + list (rare.params, setting);
    // numbers reads doubles, so the floats are widened into a temporary vector, which lives until
    // the end of this statement.
    json += ",\"ravuHost\":" + numbers (std::vector<double> (ravuHost, ravuHost + 5).data(), 5);
    json += ",\"ravuSettings\":" + ravuSettings (ravuHost);
    json += "}\n";
    // fputs does not interpret the text, so a percent sign in a unit or label comes out as it is.
    std::fputs (json.c_str(), stdout);
    return 0;
}
