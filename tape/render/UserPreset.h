#pragma once

#include <ZuFx/ParamSpec.h>

#include <optional>
#include <vector>

namespace tape
{

/** The settings of one of Verdel Tape's user presets: given by name (a file in the folder the
    plug-in keeps them in, ~/.vst3/presets/Zu Sonvel/Verdel Tape) or as a .vstpreset file's path
    (any name with a slash or that ending). Nothing, with error in words, when there is no such
    preset or the file is refused. */
std::optional<std::vector<float>> userPresetSettings (const juce::String& nameOrPath,
                                                      const std::vector<zu::ParamSpec>& list, juce::String& error);

} // namespace tape
