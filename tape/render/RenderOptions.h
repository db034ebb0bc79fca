#pragma once

#include <juce_core/juce_core.h>

#include <optional>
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

/** How the samples of a WAV output are stored (--bits); a FLAC output takes the whole-number ones. */
enum class SampleBits
{
    float32, // "32f", the default for WAV
    int16,
    int24
};

/** What the command line of dozu-render asks for. */
struct RenderOptions
{
    std::vector<float> settings;          // one value per entry of settingsList(), defaults where unset
    juce::String preset;                  // the preset the settings start from, or empty
    std::vector<ScheduledChange> changes; // --at, in the order given
    int block = 512;                      // samples per engine call
    std::optional<double> start;          // --start: the song position the host's transport starts at, seconds
    juce::StringArray inputs;             // as given; "-" is standard input; none: the built-in drum loop
    juce::String input;                   // the one input of a render: the first of inputs, or empty
    juce::String output;                  // a file, "-" for standard output, or a folder ending in "/"
    std::optional<SampleBits> bits;       // --bits; unset: float WAV, 24-bit FLAC
    int jobs = 0;                         // renders at once with several inputs (0: one per core)
    bool quiet = false;                   // no progress display
    bool printLatency = false;            // print the declared latency for --rate and exit
    double rate = 48000.0;                // only with --print-latency
    bool help = false;
    bool version = false;
};

/** Parses the arguments (without the program name); on failure returns false with a message. */
bool parseRenderOptions (const juce::StringArray& args, RenderOptions& options, juce::String& error);

/** Sets `settings` (one per entry of settingsList()) to those of the preset `name`; false with
    the reason otherwise. */
bool applyPreset (const juce::String& name, std::vector<float>& settings, juce::String& error);

/** The usage text, with every setting, its range and its choices. */
juce::String renderUsage();

} // namespace tape
