#pragma once

#include "PresetFiles.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace zu
{

class ShellProcessor;

/*  The processor's user presets and its two settings A and B, for a product whose definition asks
    for user presets (presetCodes set). Loading a preset and switching between A and B set the host
    parameters with gestures, as a factory program does, so that hosts record and undo them.

    What it keeps goes into the saved state as root attributes of its own: "user" (the user preset
    last loaded or saved), "ab" ("B" while B shows), "abOther" (the settings not shown, as
    "id=value" words), "abProg" and "abUser" (the presets they came from). Everything runs on the
    message thread, except writeTo and readFrom, which a host may call on another: they and the
    operations take the desk's lock around its own fields only, never while parameters change.
    Loading a preset and A/B also hold the processor's settings lock, as a state load does, so
    that a state lands wholly before or after them.
    File work happens only here, never on the audio thread.
*/
class PresetDesk
{
public:
    explicit PresetDesk (ShellProcessor& processor);

    /** Whether the product has user presets at all. */
    bool enabled() const { return who.classId.isNotEmpty(); }
    const presetfiles::Identity& identity() const { return who; }

    /** One request from the page ({"op": "list"|"load"|"save"|"rename"|"delete"|"reveal", "name",
        "to", "replace", "open"}); the answer for it, with the list and the active preset. */
    juce::var handle (const juce::var& request);
    /** The list and the active preset (for a page that starts or a state that was loaded). */
    juce::var describe();

    /** "A" or "B" shows that setting; "AtoB" and "BtoA" copy one onto the other. */
    void ab (const juce::String& what);
    bool showsB() const;
    juce::String userPreset() const;
    /** A factory program was chosen: no user preset is active any more. */
    void forgetUserPreset();

    /** The desk's attributes onto a state's tree; a preset's state carries only its name. */
    void writeTo (juce::ValueTree& tree, const juce::String& asPreset) const;
    /** The desk as a loaded state has it; a preset's state leaves A and B as they are. */
    void readFrom (const juce::ValueTree& tree);

private:
    juce::var answer (const juce::String& op);
    juce::String save (const juce::String& name, bool replace, juce::DynamicObject& reply);
    juce::String load (const juce::String& name);
    juce::String rename (const juce::String& name, const juce::String& to, bool replace, juce::DynamicObject& reply);
    juce::File fileFor (const juce::String& name) const;
    std::vector<float> currentValues() const;
    juce::var valuesAsObject (const std::vector<float>& values) const;
    juce::String valuesAsText (const std::vector<float>& values) const;
    std::vector<float> valuesFromText (const juce::String& text) const;

    ShellProcessor& shell;
    presetfiles::Identity who;

    juce::CriticalSection lock;
    juce::String userName;         // the user preset last loaded or saved, or empty
    std::vector<float> userValues; // its settings, once known
    bool bShown = false;
    std::vector<float> other; // the setting not shown; empty until A and B first differ
    int otherProgram = 0;
    juce::String otherUser;
    juce::ChildProcess fileManager; // "reveal": xdg-open on the folder

    JUCE_DECLARE_NON_COPYABLE (PresetDesk)
};

} // namespace zu
