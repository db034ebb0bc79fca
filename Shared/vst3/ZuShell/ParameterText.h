#pragma once

#include "../ZuFx/ParamSpec.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace zu
{

/** Host text of a Number value: no unit, decimals chosen from the magnitude before rounding. */
juce::String valueToText (float value, int maximumLength);

/** Reads a typed value: leading number, "k" multiplier, s/ms conversion, clamped to the range. */
float textToValue (const ParamSpec& p, const juce::String& text);

/** Log and Time curves: normalised position to value and back, and the snap. */
float curveFrom01 (const ParamSpec& p, float n);
float curveTo01 (const ParamSpec& p, float v);
float curveSnap (const ParamSpec& p, float v);

/** The range a Number parameter gets: curved for Log and Time, plain linear otherwise. */
juce::NormalisableRange<float> rangeFor (const ParamSpec& p);

/** One JUCE parameter for an entry (choice, bool or float with texts). */
std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParamSpec& p);

/** The layout of the parameter tree: one parameter per entry, in list order. */
juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout (const std::vector<ParamSpec>& params);

} // namespace zu
