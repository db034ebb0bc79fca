#pragma once

#include "../ZuFx.h"

#include <functional>
#include <memory>
#include <vector>

namespace zu
{

/** Makes the product's engine; called once per processor. */
using EngineFactory = std::function<std::unique_ptr<Engine>()>;

/** The page files compiled into the deliverable. */
struct PageResources
{
    const char* const* names = nullptr; // resource names, in stored order
    int count = 0;
    const char* (*bytes) (const char* name, int& size) = nullptr; // null with size 0 for an unknown name
    const char* (*fileName) (const char* name) = nullptr;         // the file name the page uses, or null
};

/** What a product hands the shell: everything product-specific lives here. */
struct PluginDefinition
{
    juce::String productName; // what getName gives the host
    juce::String stateType;   // the parameter tree's type: the saved state's root (an XML name)
    int editorWidth = 900;
    int editorHeight = 660;
    std::vector<ParamSpec> params;
    juce::String bypassId{ "bypass" };
    bool engineHandlesBypass = false;
    bool hasSidechain = false;
    bool wantsMidi = false;
    bool isSynth = false;
    bool isMidiEffect = false;
    PageResources resources;
    EngineFactory engineFactory;
    std::vector<Preset> presets; // none: the host sees one nameless program
    // Settings a program leaves as they are, besides bypass: how to render, not what it sounds like.
    juce::StringArray keptByPrograms;
    // User presets, in the folder VST3 hosts read for the vendor and product: only with a plug-in
    // code, which with the manufacturer code makes the VST3 class ID the files carry.
    juce::String vendorName;
    juce::String manufacturerCode;
    juce::String pluginCode;

    bool acceptsMidi() const { return isMidiEffect || isSynth || wantsMidi; }
    bool producesMidi() const { return isMidiEffect; }

    /** Index of the first entry whose id is bypassId, or -1. */
    int bypassIndex() const;
};

} // namespace zu
