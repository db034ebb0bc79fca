/*
 * Builds the web view's profile folder path from the running executable and the calling thread's
 * DPI awareness, and creates the folder. makeWebViewDataFolder gathers both inputs, dataFolderName
 * joins them, and hostNameFromPath reduces the path to a short ASCII name.
 */
#include "DataFolder.h"
#include "NativeWindows.h"

namespace zu
{

namespace
{
    constexpr int maxHostNameLength = 40;
}

juce::String hostNameFromPath (const juce::String& executablePath)
{
    const int lastSlash = juce::jmax (executablePath.lastIndexOfChar ('\\'), executablePath.lastIndexOfChar ('/'));
    const int lastDot = executablePath.lastIndexOfChar ('.');

    // The dot cuts the name only when it lies past the file name's first character, so a dot in a
    // directory or at the front is no extension: "/opt/a.b/host" gives "host", and "/x/.host"
    // stays ".host" until the filter below drops the dot.
    const auto fileName = lastDot > lastSlash + 1 ? executablePath.substring (lastSlash + 1, lastDot)
                                                  : executablePath.substring (lastSlash + 1);

    juce::String name;

    for (auto p = fileName.getCharPointer(); ! p.isEmpty() && name.length() < maxHostNameLength; ++p)
    {
        const auto c = *p;

        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            name << juce::String::charToString (c);
    }

    return name;
}

juce::String dataFolderName (const juce::String& executablePath, int awareness)
{
    return hostNameFromPath (executablePath) + "-dpi" + juce::String (awareness);
}

int threadDpiAwareness() { return native::threadDpiAwareness(); }

juce::File makeWebViewDataFolder()
{
    // The process's own executable (the host's, inside a plug-in), not the plug-in's module.
    const auto executable = juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName();
    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

    const auto folder = base.getChildFile ("Zu Sonvel")
                            .getChildFile ("WebView")
                            .getChildFile (dataFolderName (executable, threadDpiAwareness()));

    [[maybe_unused]] const auto created = folder.createDirectory();
    return folder;
}

} // namespace zu
