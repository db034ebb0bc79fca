#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tape
{

/** A setting that changes on the way: from `seconds` into the input on, setting `index` has `value`. */
struct ScheduledChange
{
    double seconds = 0.0;
    int index = 0;
    float value = 0.0f;
};

/** What the command line of dozu-render asks for. */
struct RenderOptions
{
    std::vector<float> settings;          // one value per entry of settingsList(), defaults where unset
    juce::String preset;                  // the factory preset the settings start from, or empty
    std::vector<ScheduledChange> changes; // --at, in the order given
    int block = 512;                      // samples per engine call
    juce::String input;                   // empty: the built-in drum loop
    juce::String output;
    bool printLatency = false; // print the declared latency for --rate and exit
    double rate = 48000.0;     // only with --print-latency
    bool help = false;
    bool version = false;
};

/** Parses the arguments (without the program name); on failure returns false with a message. */
bool parseRenderOptions (const juce::StringArray& args, RenderOptions& options, juce::String& error);

/** The usage text, with every setting, its range and its choices. */
juce::String renderUsage();

} // namespace tape
