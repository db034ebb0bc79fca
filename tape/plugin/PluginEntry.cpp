#include "DefinePlugin.h"

#include "ZuShell/ShellProcessor.h"

// The plug-in client's entry point: Verdel Dozu Rare's processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new zu::ShellProcessor (&zu::definePlugin); }
