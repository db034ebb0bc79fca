#pragma once

#include "PluginDefinition.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>

namespace zu
{

/*  Serves the page files compiled into the deliverable. The web view hands over the part of the
    address after its root host ("/zu-host.js?v=3"); the file name is matched whole and with case,
    so there are no folders. Called on the message thread; each answer copies the file's bytes.
*/

/** The content type for a path, chosen by its ending without regard to case. */
juce::String contentTypeFor (const juce::String& path);

/** The file name a requested path asks for: no leading folder part, no query, "index.html" for the root. */
juce::String requestedFileName (const juce::String& path);

/** The page file for a requested path, or nothing when the set has no such file. */
std::optional<juce::WebBrowserComponent::Resource> findPageResource (const PageResources& set,
                                                                     const juce::String& path);

} // namespace zu
