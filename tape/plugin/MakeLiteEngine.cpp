#include "MakeLiteEngine.h"

#include <dsp/HostedEngine.h>
#include <dsp/TapeSettings.h>

namespace zu
{

namespace
{
    std::unique_ptr<Engine> makeTapeEngine() { return std::make_unique<tape::HostedEngine>(); }

    // Where a host value lands in the tape settings.
    struct HostTarget
    {
        int hostIndex;
        int settings[2]; // -1 when unused
    };

    // Host order: Input, Saturation, Age, Output, Bypass. Age drives wow and flutter together.
    constexpr HostTarget ravuRules[] = {
        { 0, { tape::kInput, -1 } },
        { 1, { tape::kSat, -1 } },
        { 3, { tape::kOut, -1 } },
        { 4, { tape::kBypass, -1 } },
        { 2, { tape::kWow, tape::kFlutter } },
    };

    // Held whatever the list's defaults: the studio machine at 15 ips, NAB, noise on, Live quality.
    constexpr std::pair<int, float> ravuPins[] = {
        { tape::kMachine, 0.0f }, { tape::kSpeed, 1.0f },   { tape::kEq, 0.0f },
        { tape::kNoise, 1.0f },   { tape::kQuality, 0.0f },
    };
} // namespace

LiteMap makeRavuMap (const std::vector<ParamSpec>& tapeSettings)
{
    LiteMap map;

    for (const auto& p : tapeSettings)
        map.baseSettings.push_back (p.def);

    for (const auto& [index, value] : ravuPins)
        if (index < (int) map.baseSettings.size())
            map.baseSettings[(size_t) index] = value;

    // A rule never writes past the end of a shorter list.
    const auto fits = [&map] (int index) { return index < (int) map.baseSettings.size() ? index : -1; };

    for (const auto& r : ravuRules)
    {
        const int a = fits (r.settings[0]), b = fits (r.settings[1]);
        map.rules.push_back ({ r.hostIndex, [a, b] (float v, float* s)
                               {
                                   if (a >= 0)
                                       s[a] = v;
                                   if (b >= 0)
                                       s[b] = v;
                               } });
    }

    return map;
}

std::unique_ptr<Engine> makeLiteEngine()
{
    return std::make_unique<LiteEngine> (makeRavuMap (tape::settingsList()), makeTapeEngine());
}

} // namespace zu
