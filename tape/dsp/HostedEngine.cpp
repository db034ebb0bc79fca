/*
 * Writes the engine's newest live values into the page's report as named number properties,
 * leaving the report untouched when takeLive returns false.
 */
#include "HostedEngine.h"

#include <utility>

namespace tape
{

void HostedEngine::report (juce::DynamicObject& x)
{
    LiveValues v;
    if (! takeLive (v))
        return;

    // Each key must stay beside its own field.
    const std::pair<const char*, float> members[] = { { "vuL", v.vuL },   { "vuR", v.vuR },  { "pkT", v.pkT },
                                                      { "sq", v.sq },     { "ag", v.ag },    { "wf", v.wf },
                                                      { "wfR", v.wfR },   { "sp", v.sp },    { "pos", v.pos },
                                                      { "drop", v.drop }, { "hiss", v.hiss } };
    for (const auto& [name, value] : members)
        x.setProperty (juce::Identifier (name), (double) value);
}

} // namespace tape
