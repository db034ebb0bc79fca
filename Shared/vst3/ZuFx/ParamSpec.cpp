/*
 * Builds parameter entries of three kinds and works out which scale an entry can really use.
 * On/off and choice entries are stored as float ranges from 0, so they share the numeric fields
 * with plain numbers.
 */
#include "ParamSpec.h"

namespace zu
{

ParamSpec ParamSpec::number (juce::String id, juce::String label, float min, float max, float def, juce::String unit)
{
    ParamSpec p;
    p.id = std::move (id);
    p.label = std::move (label);
    p.kind = Number;
    p.min = min;
    p.max = max;
    p.def = def;
    p.unit = std::move (unit);
    return p;
}

ParamSpec ParamSpec::options (juce::String id, juce::String label, juce::StringArray choices, int defaultIndex)
{
    ParamSpec p;
    p.id = std::move (id);
    p.label = std::move (label);
    p.kind = Options;
    p.min = 0.0f;
    // Four choices give a max of 3; one choice or none still gives 1, so the range never has zero
    // width.
    p.max = (float) juce::jmax (choices.size() - 1, 1);
    p.def = (float) defaultIndex;
    p.choices = std::move (choices);
    return p;
}

ParamSpec ParamSpec::boolean (juce::String id, juce::String label, bool defaultOn)
{
    ParamSpec p;
    p.id = std::move (id);
    p.label = std::move (label);
    p.kind = Bool;
    p.min = 0.0f;
    p.max = 1.0f;
    p.def = defaultOn ? 1.0f : 0.0f;
    return p;
}

ParamSpec::Scale ParamSpec::effectiveScale() const
{
    auto s = (Scale) scale;

    if (s == Auto)
    {
        const auto u = unit.trim().toLowerCase();

        if (u == "hz" || u == "khz")
            s = Log;
        else if (u == "ms" || u == "s" || u == "sec")
            s = Time;
        else if (u == "db")
            s = Decibel;
        else
            s = Linear;
    }

    // A logarithm needs a positive lower end: 20 to 20000 Hz stays Log, 0 to 100 Hz becomes
    // Linear. This applies to an explicitly set Log too.
    if (s == Log && ! (0.0f < min && min < max))
        s = Linear;

    if (kind != Number || min >= max)
        s = Linear;

    return s;
}

} // namespace zu
