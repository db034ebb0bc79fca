#pragma once

#include <ZuFx/Preset.h>

#include <vector>

namespace tape
{

/** Verdel Tape's factory programs, in menu order, by setting id (settingsList()); freshly built on
    each call. The first one is the settings list's defaults. A program never names `bypass`. */
std::vector<zu::Preset> factoryPresets();

/** The index of the factory program called name (case-insensitive; a former name too), or -1. */
int findFactoryPreset (const juce::String& name);

} // namespace tape
