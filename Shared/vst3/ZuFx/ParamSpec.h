#pragma once

#include <juce_core/juce_core.h>

namespace zu
{

/** One entry of a settings list or of the host parameter list. */
struct ParamSpec
{
    enum Kind
    {
        Number = 0,
        Options = 1,
        Bool = 2
    };
    enum Scale
    {
        Auto = 0,
        Linear = 1,
        Log = 2,
        Time = 3,
        Decibel = 4
    };

    juce::String id;
    juce::String label;
    int kind = Number;
    float min = 0.0f;
    float max = 1.0f;
    float def = 0.0f;
    juce::StringArray choices;
    juce::String unit;
    int scale = Auto;

    /** A Number entry; scale stays Auto unless the list sets it afterwards. */
    static ParamSpec number (juce::String id, juce::String label, float min, float max, float def,
                             juce::String unit = {});
    /** An Options entry: max is the larger of (choices - 1) and 1. */
    static ParamSpec options (juce::String id, juce::String label, juce::StringArray choices, int defaultIndex);
    /** A Bool entry, 0 or 1. */
    static ParamSpec boolean (juce::String id, juce::String label, bool defaultOn);

    /** The effective scale: Auto derived from the unit, then demoted to Linear where it cannot apply. */
    Scale effectiveScale() const;
};

} // namespace zu
