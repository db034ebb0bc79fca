#pragma once

#include "../ZuFx/ParamSpec.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

namespace zu::presetfiles
{

/*  A product's user presets: one file per preset, NAME.vstpreset, in the folder VST3 hosts read
    (~/.vst3/presets/VENDOR/PRODUCT), in the VST3 preset file layout: a 48-byte header ('VST3', the
    format version 1, the component's class ID as 32 hex characters, where the chunk list starts),
    the chunks' data, then the list ('List', a count, per chunk its id, offset and size, all little
    endian). 'Comp' holds the component state as the processor writes it (our saved-state block);
    'Info' holds the meta XML hosts show, with our own format number. Hosts may add 'Cont'.

    Pure functions on files and bytes, for the message thread or a command-line tool; never for the
    audio thread. A file is replaced only whole: written beside its place under a hidden temporary
    name, then renamed there. Names are checked (nameProblem) before any path is made from them, so
    that a name can never reach outside the folder.
*/

/** Whose presets these are. */
struct Identity
{
    juce::String vendor;        // the vendor's folder, "Zu Sonvel"
    juce::String product;       // the product's folder, "Verdel Tape"
    juce::String classId;       // the VST3 component's class ID, 32 upper-case hex characters
    juce::Identifier stateRoot; // the saved state's root type
};

/** A four-character code as JUCE's plug-in codes are written ("ZuSo" -> 0x5a75536f). */
juce::uint32 fourCharCode (const juce::String& code);

/** The class ID JUCE's VST3 wrapper gives a plug-in's component, as preset files spell it. */
juce::String componentClassId (juce::uint32 manufacturerCode, juce::uint32 pluginCode);

/** ~/.vst3/presets/VENDOR/PRODUCT, from HOME as it is now; an empty File without a usable HOME. */
juce::File folderFor (const Identity& who);

/** Why name cannot be a preset's name (spaces at either end are trimmed first), or "" when it can. */
juce::String nameProblem (const juce::String& name);

/** The longest name, in characters. */
constexpr int maxNameLength = 80;
/** Files above this size are no preset of ours. */
constexpr size_t maxFileBytes = 4u << 20;
/** The number our 'Info' chunk carries; a file with a higher one came from a newer version. */
constexpr int formatNumber = 1;

/** The bytes of a preset file holding a component state. */
juce::MemoryBlock encode (const Identity& who, const juce::String& name, const juce::MemoryBlock& componentState);

/** A preset file taken apart: the component state, or why the file is refused. */
struct Decoded
{
    juce::MemoryBlock componentState;
    juce::String error; // empty when the file is fine
};

/** Takes a preset file's bytes apart, refusing a damaged file, another plug-in's or a newer one. */
Decoded decode (const Identity& who, const void* data, size_t size);

/** Every setting's value in a component state: what it names (clamped into range), the default for
    what it lacks or does not give as a number; nothing when the state is not this product's. */
std::optional<std::vector<float>> settingsIn (const Identity& who, const juce::MemoryBlock& componentState,
                                              const std::vector<ParamSpec>& params);

/** Reads a preset file and its settings; error says why not (in words for the user). */
struct Loaded
{
    std::vector<float> values;
    juce::String error;
};
Loaded load (const Identity& who, const juce::File& file, const std::vector<ParamSpec>& params);

/** The names of the presets in the folder (hidden files left out), sorted as people sort names. */
juce::StringArray list (const juce::File& folder);

/** Writes bytes to target through a temporary file in its folder; with replace false an existing
    target is left alone. Returns "" or why not; "exists" when target was there and not replaced. */
juce::String writeAtomically (const juce::File& target, const juce::MemoryBlock& bytes, bool replace);

/** Renames a preset file; with replace false an existing target is left alone ("exists"). */
juce::String renameFile (const juce::File& from, const juce::File& to, bool replace);

} // namespace zu::presetfiles
