#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace zu::host
{

/*  The deliverable a host check runs against: Verdel Dozu Rare by default, Verdel Tape when the
    environment's ZU_PRODUCT is "tape" (CTest runs every check once per product). What the checks
    expect of each product that they cannot read from the product itself is here.
*/
struct Product
{
    juce::String key;        // "rare" or "tape"
    juce::String name;       // host name, window title, settings file name
    juce::String pluginCode; // the four characters of the VST3 class IDs' last word
    juce::String stateRoot;  // the saved state's root element
    juce::String lv2Uri;     // the LV2 plug-in's URI, never to change (saved sessions name it)
    juce::File bundle;       // the staged VST3 bundle
    juce::File program;      // the staged standalone program
    int editorWidth = 0;     // the design size, the editor's size at 100 %
    int editorHeight = 0;
    // Host values with exact binary fractions of their ranges, and what the state holds for them
    // (Input 6 dB, Saturation 75, Output -3 dB, Bypass on, and a wobble setting at 150 %).
    struct Value
    {
        const char* id;
        float normalised;
        double value;
    };
    std::vector<Value> roundTrip;
    // The same settings as dozu-render arguments (without the file names).
    juce::StringArray renderArguments;
    // The product's default settings as dozu-render arguments.
    juce::StringArray defaultRenderArguments;

    bool isTape() const { return key == "tape"; }
};

/** The product under test (ZU_PRODUCT). */
const Product& productUnderTest();

/** A host parameter's VST3 ID: the 31-based hash of its id with the top bit cleared. */
juce::uint32 vst3ParameterId (const juce::String& id);

} // namespace zu::host

/** Skips the calling test unless the product under test is Verdel Tape. */
#define ZU_TAPE_ONLY()                                                                                                 \
    if (! zu::host::productUnderTest().isTape())                                                                       \
    GTEST_SKIP() << "Verdel Tape only"
