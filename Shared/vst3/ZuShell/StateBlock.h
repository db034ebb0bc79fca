#pragma once

#include "../ZuFx/ParamSpec.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

namespace zu
{

/*  The processor's saved state: JUCE's binary-wrapped XML ("VC2!", the text's byte length, the
    document on one line with its declaration, a 0 byte) holding the parameter tree, with three
    extra attributes on its root: "ui" (the page's text), "winScale" (only when above 0) and "eng"
    (the engine's own text). Reading validates everything before anything is handed back, so a
    rejected block changes nothing. Pure functions on JUCE's core and data-structure classes (the
    fuzz build compiles them alone); the caller holds whatever locks it needs.
*/
struct SavedState
{
    juce::ValueTree tree;           // the document as a value tree, root type as given
    juce::String uiText;            // "ui", empty when missing
    std::optional<double> winScale; // "winScale" when present and a finite number
    juce::String engineText;        // "eng", empty when missing
};

/** Writes the block for a copy of the parameter tree plus the three root attributes. */
void writeSavedState (juce::ValueTree treeCopy, const juce::String& uiText, double winScale,
                      const juce::String& engineText, juce::MemoryBlock& dest);

/** Reads a block; nothing when the magic, length, text or root type is not ours. */
std::optional<SavedState> readSavedState (const void* data, int size, const juce::Identifier& rootType);

/** Gives every listed parameter a "PARAM" child in a loaded tree whose value is a number. One with
    no child, or whose value is not a finite number (text from a damaged or hand-edited state), gets
    its current value from `current` (one per entry of `params`): the parameter tree would reset a
    missing one to its default and hand text on to the parameter and to the next save. A PARAM
    whose id names no parameter, and any child after the first with a parameter's id, is dropped:
    the parameter tree never reads them, and the next save would write them back. */
void cleanParameters (juce::ValueTree& tree, const std::vector<ParamSpec>& params, const std::vector<float>& current);

} // namespace zu
