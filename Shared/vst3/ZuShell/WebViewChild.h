#pragma once

namespace zu
{

/*  Set-up of JUCE's Linux web-view child: the process JUCE starts for WebKitGTK (the standalone
    again, or JUCE's helper loading the plug-in, with --juce-gtkwebkitfork-child on its command
    line). It runs as that process loads this code, before JUCE starts GTK there, so the host's own
    process is never touched. Does nothing in any other process, or off Linux. It sets the way GTK
    hands the view's pixels to the X server and, once JUCE made the view, its caches (see the .cpp),
    closes every descriptor the child inherited but its two pipes, and ends the child as soon as
    its parent is gone, however the parent ended (a thread of its own watches the command pipe and
    the parent's id).

    With ZU_WEBVIEW_FRAMES naming a file in its environment (bench/editor-load sets it), the child
    keeps there the number of times GTK painted the web view: the frames that reached its window.
*/

/** Keeps the child's set-up linked into every product; the editor calls it as it opens the web view. */
void useWebViewChildSetup();

} // namespace zu
