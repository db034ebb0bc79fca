#pragma once

#include <juce_core/juce_core.h>

#include <limits>

namespace zu::host
{

/** The "value" of the PARAM child with this id in a saved state's XML, NaN when there is none. */
inline double paramValue (const juce::XmlElement& state, const juce::String& id)
{
    for (auto* param : state.getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == id)
            return param->getDoubleAttribute ("value");

    return std::numeric_limits<double>::quiet_NaN();
}

} // namespace zu::host
