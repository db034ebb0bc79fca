#pragma once

#include "ZuShell/PluginDefinition.h"

namespace zu
{

/** Verdel Tape, the full edition: every tape setting is a host parameter, in the settings list's
    order, and the tape engine runs directly on the shell. Builds a fresh record on every call. */
PluginDefinition defineVerdelTape();

/** The host's name for a setting: the list's upper-case labels in sentence case, short upper-case
    words (HF) kept ("HEAD BUMP" gives "Head bump"); a label in mixed case stays as it is. */
juce::String hostLabel (const juce::String& label);

} // namespace zu
