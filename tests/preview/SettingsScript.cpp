// preview_settings_script: the C++ tape engine, frame included, run on raw audio while its
// settings change on the way, for comparing the page's engine with it where the renderer's fixed
// settings cannot reach (tape stop and start, rebuilds, head knobs, latency changes).
//
// Usage: preview_settings_script RATE BLOCK IN.f32 OUT.f32 [AT ID VALUE]...
// IN and OUT are interleaved stereo 32-bit floats. Each change takes effect with the first block
// that starts at or after sample AT; settings not named keep the engine's defaults.

#include "dsp/HostedEngine.h"
#include "dsp/TapeSettings.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
struct Change
{
    long at;
    int index;
    float value;
};

int fail (const std::string& message)
{
    std::fprintf (stderr, "preview_settings_script: %s\n", message.c_str());
    return 1;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 5 || (argc - 5) % 3 != 0)
        return fail ("usage: RATE BLOCK IN.f32 OUT.f32 [AT ID VALUE]...");
    const double rate = std::atof (argv[1]);
    const int block = std::atoi (argv[2]);
    if (rate < 8000.0 || block < 1)
        return fail ("bad rate or block");

    const auto list = tape::settingsList();
    std::vector<float> settings;
    for (auto& p : list)
        settings.push_back (p.def);
    std::vector<Change> changes;
    for (int a = 5; a < argc; a += 3)
    {
        int index = -1;
        for (int i = 0; i < (int) list.size(); ++i)
            if (list[(size_t) i].id == juce::String (argv[a + 1]))
                index = i;
        if (index < 0)
            return fail (std::string ("no setting ") + argv[a + 1]);
        changes.push_back ({ std::atol (argv[a]), index, (float) std::atof (argv[a + 2]) });
    }

    std::vector<float> raw;
    {
        std::ifstream f (argv[3], std::ios::binary | std::ios::ate);
        if (! f)
            return fail ("cannot read input");
        const auto bytes = (size_t) f.tellg();
        raw.resize (bytes / sizeof (float));
        f.seekg (0);
        f.read (reinterpret_cast<char*> (raw.data()), (std::streamsize) (raw.size() * sizeof (float)));
    }
    const int total = (int) (raw.size() / 2);

    tape::HostedEngine engine;
    engine.prepare (rate, block, 2);
    juce::AudioBuffer<float> buf (2, block);
    size_t next = 0;
    for (int at = 0; at < total; at += block)
    {
        while (next < changes.size() && changes[next].at <= at)
        {
            settings[(size_t) changes[next].index] = changes[next].value;
            ++next;
        }
        const int n = std::min (block, total - at);
        juce::AudioBuffer<float> view (buf.getArrayOfWritePointers(), 2, n);
        for (int i = 0; i < n; ++i)
        {
            view.setSample (0, i, raw[(size_t) (2 * (at + i))]);
            view.setSample (1, i, raw[(size_t) (2 * (at + i) + 1)]);
        }
        engine.process (view, settings.data(), zu::HostInfo{});
        for (int i = 0; i < n; ++i)
        {
            raw[(size_t) (2 * (at + i))] = view.getSample (0, i);
            raw[(size_t) (2 * (at + i) + 1)] = view.getSample (1, i);
        }
    }
    std::ofstream out (argv[4], std::ios::binary);
    out.write (reinterpret_cast<const char*> (raw.data()), (std::streamsize) (raw.size() * sizeof (float)));
    return out.good() ? 0 : fail ("cannot write output");
}
