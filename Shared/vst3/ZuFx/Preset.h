#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace zu
{

/** One factory program: a name and the values it sets, by setting id, each in the setting's own
    unit. A program is complete: a setting it does not name goes to its default. */
struct Preset
{
    juce::String name;
    std::vector<std::pair<juce::String, float>> values;

    /** The value this program gives the setting id, or fallback when it names none. */
    float valueFor (const juce::String& id, float fallback) const
    {
        for (const auto& [key, v] : values)
            if (key == id)
                return v;
        return fallback;
    }
};

} // namespace zu
