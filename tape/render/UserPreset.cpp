/*
 * Turns a preset's name or path into the list of its settings. An empty result has two meanings:
 * with `error` untouched no such file was found, and with a message in `error` the file exists but
 * could not be loaded.
 */
#include "UserPreset.h"

#include <ZuShell/PresetFiles.h>
#include <full/VerdelTapeCodes.h>

namespace tape
{

std::optional<std::vector<float>> userPresetSettings (const juce::String& nameOrPath,
                                                      const std::vector<zu::ParamSpec>& list, juce::String& error)
{
    namespace pf = zu::presetfiles;
    const pf::Identity tape{ verdeltape::vendor, verdeltape::product,
                             pf::componentClassId (pf::fourCharCode (verdeltape::manufacturerCode),
                                                   pf::fourCharCode (verdeltape::pluginCode)),
                             verdeltape::stateRoot };

    juce::File file;
    // "sub/warm" and "warm.vstpreset" are taken as paths from the working directory; a plain
    // "warm" is looked up as "warm.vstpreset" in the preset folder, if the name is allowed and
    // there is such a folder.
    if (nameOrPath.containsChar ('/') || nameOrPath.endsWithIgnoreCase (".vstpreset"))
        file = juce::File::getCurrentWorkingDirectory().getChildFile (nameOrPath);
    else if (pf::nameProblem (nameOrPath).isEmpty() && pf::folderFor (tape) != juce::File())
        file = pf::folderFor (tape).getChildFile (nameOrPath.trim() + ".vstpreset");

    if (file == juce::File() || ! file.existsAsFile())
        return std::nullopt;

    auto loaded = pf::load (tape, file, list);
    if (loaded.error.isNotEmpty())
    {
        error = "the preset " + file.getFullPathName() + " cannot be used: " + loaded.error;
        return std::nullopt;
    }
    return loaded.values;
}

} // namespace tape
