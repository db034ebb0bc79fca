#pragma once

#include "../ZuFx/ParamSpec.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace zu
{

/*  The processor's saved state: JUCE's binary-wrapped XML ("VC2!", the text's byte length, the
    document on one line with its declaration, a 0 byte) holding the parameter tree, with three
    extra attributes on its root: "ui" (the page's text), "winScale" (only when above 0) and "eng"
    (the engine's own text). Reading validates everything before anything is handed back, so a
    rejected block changes nothing. Pure functions; the caller holds whatever locks it needs.
*/
struct SavedState
{
    juce::ValueTree tree;           // the document as a value tree, root type as given
    juce::String uiText;            // "ui", empty when missing
    std::optional<double> winScale; // "winScale" when present
    juce::String engineText;        // "eng", empty when missing
};

/** Writes the block for a copy of the parameter tree plus the three root attributes. */
void writeSavedState (juce::ValueTree treeCopy, const juce::String& uiText, double winScale,
                      const juce::String& engineText, juce::MemoryBlock& dest);

/** Reads a block; nothing when the magic, length, text or root type is not ours. */
std::optional<SavedState> readSavedState (const void* data, int size, const juce::Identifier& rootType);

/** Gives every listed parameter that has no "PARAM" child in a loaded tree one with its current value,
    so that loading keeps it as it is (the parameter tree would reset it to its default). */
void keepMissingParameters (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters,
                            const std::vector<ParamSpec>& params);

} // namespace zu
