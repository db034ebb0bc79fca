/*
 * Gathers what the plugin shell needs to know about the tape plugin into one record: names and
 * codes, parameters, page resources, presets and a way to make the engine. The settings list is
 * walked in order, each label passing through hostLabel, while the engine and page functions go in
 * as pointers. No state is kept between calls.
 */
#include "DefineVerdelTape.h"
#include "VerdelTapeCodes.h"
#include "VerdelTapePage.h"

#include <dsp/FactoryPresets.h>
#include <dsp/HostedEngine.h>
#include <dsp/TapeSettings.h>
#include <dsp/TwinEngine.h>

namespace
{
const char* pageBytes (const char* name, int& size) { return VerdelTapePage::getNamedResource (name, size); }

const char* pageFileName (const char* name) { return VerdelTapePage::getNamedResourceOriginalFilename (name); }

std::unique_ptr<zu::Engine> makeTapeEngine()
{
    auto engine = std::make_unique<tape::TwinEngine>();
    engine->repeatBounces (true);
    return engine;
}

// Words of this length or shorter in capitals are abbreviations (HF), not shouted words.
constexpr int abbreviationLength = 2;
} // namespace

namespace zu
{

juce::String hostLabel (const juce::String& label)
{
    // A label without letters equals its upper-case form too, so it goes on, and lower-casing
    // leaves it unchanged.
    if (label != label.toUpperCase())
        return label;

    juce::StringArray words;
    words.addTokens (label, " ", {});

    for (int i = 0; i < words.size(); ++i)
    {
        auto& w = words.getReference (i);
        // The letters test matters for short words with digits: "2X" fails it and becomes "2x".
        if (w.length() <= abbreviationLength && w.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
            continue;
        // "LOW HF GAIN" becomes "Low HF gain".
        w = (i == 0 ? w.substring (0, 1) : w.substring (0, 1).toLowerCase()) + w.substring (1).toLowerCase();
    }

    return words.joinIntoString (" ");
}

PluginDefinition defineVerdelTape()
{
    PluginDefinition d;
    d.productName = verdeltape::product;
    d.stateType = verdeltape::stateRoot;
    d.editorWidth = 1180;
    d.editorHeight = 720;

    for (auto p : tape::settingsList())
    {
        // p is a copy, so the settings list keeps its own label.
        p.label = hostLabel (p.label);
        d.params.push_back (p);
    }

    d.engineHandlesBypass = true;
    d.resources = { VerdelTapePage::namedResourceList, VerdelTapePage::namedResourceListSize, pageBytes, pageFileName };
    // Stores the function; no engine is built here.
    d.engineFactory = makeTapeEngine;
    d.presets = tape::factoryPresets();
    d.keptByPrograms = { "quality" }; // High stays High whatever the program
    d.vendorName = verdeltape::vendor;
    d.manufacturerCode = verdeltape::manufacturerCode;
    d.pluginCode = verdeltape::pluginCode;
    return d;
}

} // namespace zu
