#pragma once

#include <juce_core/juce_core.h>

namespace zu
{

/*  The web view's profile folder: one per host program and per DPI-awareness mode of the thread
    that makes the editor, so two editors in one host share it (and the page's local storage).
    It lies in the user's application-data folder (roaming on Windows, ~/.config on Linux) under
    "Zu Sonvel/WebView". Message thread.
*/

/** The host name of an executable's path: file name without its extension, letters and digits only, at most 40. */
juce::String hostNameFromPath (const juce::String& executablePath);

/** The folder's own name: host name, "-dpi" and the awareness number. */
juce::String dataFolderName (const juce::String& executablePath, int awareness);

/** The DPI awareness of the calling thread (-1 invalid, 0 unaware, 1 system, 2 per monitor); 0 off Windows. */
int threadDpiAwareness();

/** The full folder for the running process, created with its parents (a failure is left to the web view). */
juce::File makeWebViewDataFolder();

} // namespace zu
