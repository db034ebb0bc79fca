#include "FactoryPresets.h"

namespace tape
{

// Option indexes as the settings list has them.
namespace
{
    constexpr float ips7 = 0, ips15 = 1, ips30 = 2;
    constexpr float studio = 0, master = 1, tube = 2, cassette = 3;
    constexpr float nab = 0, iec = 1;

    constexpr const char* cassetteWorn = "Cassette 1\xe2\x85\x9e ips Worn"; // 1 7/8
    // Names the programs had before, which saved command lines and scripts may still give.
    const std::pair<const char*, const char*> formerNames[] = { { "Cassette 7.5 ips Worn", cassetteWorn } };
} // namespace

std::vector<zu::Preset> factoryPresets()
{
    return {
        // The list's defaults: a two-inch studio machine at 15 ips, NAB, aligned.
        { "Clean Studio 15 ips NAB", {} },
        // A half-inch mastering deck at 30 ips, IEC: least colour, least noise.
        { "Mastering 30 ips IEC",
          { { "machine", master },
            { "speed", ips30 },
            { "eq", iec },
            { "input", 0 },
            { "sat", 35 },
            { "wow", 40 },
            { "flutter", 40 },
            { "bump", 80 },
            { "high", 60 },
            { "hiss", -10 } } },
        // The valve deck pushed: hot input, more saturation, a fatter bump.
        { "Valve Deck Driven",
          { { "machine", tube },
            { "speed", ips15 },
            { "input", 9 },
            { "sat", 75 },
            { "bias", 90 },
            { "wow", 120 },
            { "flutter", 120 },
            { "bump", 140 },
            { "high", 130 } } },
        // A cassette that has seen some use: slow, dull, wobbly, a little hiss and crosstalk. Named
        // by the speed the tape really runs at, a quarter of the reel machine's 7.5 ips.
        { juce::CharPointer_UTF8 (cassetteWorn),
          { { "machine", cassette },
            { "speed", ips7 },
            { "eq", iec },
            { "input", 4 },
            { "sat", 60 },
            { "bias", 80 },
            { "wow", 250 },
            { "flutter", 220 },
            { "width", 50 },
            { "high", 200 },
            { "hiss", 6 },
            { "drop", 15 },
            { "xtalk", -40 },
            { "print", -50 } } },
        // Lo-fi: dropouts, loud hiss and hum, a tape that wanders.
        { "Lo-Fi Dropouts and Hiss",
          { { "machine", cassette },
            { "speed", ips7 },
            { "input", 6 },
            { "sat", 70 },
            { "wow", 320 },
            { "flutter", 300 },
            { "width", 70 },
            { "high", 260 },
            { "hiss", 18 },
            { "hum", -62 },
            { "drop", 70 },
            { "xtalk", -32 } } },
        // The studio machine with a long stop time: switch Tape stop on to wind it down.
        { "Tape Stop Effect", { { "stoptime", 1.6f }, { "wow", 80 }, { "flutter", 80 } } },
        // Gentle glue for a mix bus: a little more level and bump, less wobble.
        { "Warm Bus Glue",
          { { "input", 5 }, { "sat", 58 }, { "bump", 125 }, { "wow", 50 }, { "flutter", 50 }, { "hiss", -12 } } },
        // Slow tape with a loud print-through pre-echo and crosstalk between the tracks.
        { "Print-Through Echo 7.5 ips",
          { { "speed", ips7 },
            { "print", -34 },
            { "xtalk", -32 },
            { "hiss", 3 },
            { "wow", 140 },
            { "flutter", 120 } } },
    };
}

int findFactoryPreset (const juce::String& name)
{
    const auto presets = factoryPresets();
    for (const auto& [former, now] : formerNames)
        if (name.trim().equalsIgnoreCase (former))
            return findFactoryPreset (juce::CharPointer_UTF8 (now));

    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name.equalsIgnoreCase (name.trim()))
            return (int) i;

    return -1;
}

} // namespace tape
