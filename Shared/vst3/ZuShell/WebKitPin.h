#pragma once

namespace zu
{

/*  Keeps the WebKitGTK library that JUCE's Linux web view opened in this process mapped until the
    process ends. Loading it starts WebKit's allocator scavenger thread (bmalloc/libpas, in
    libjavascriptcoregtk), which nothing can stop; when the host unloads the plug-in, JUCE's
    shutdown closes the library and that thread would wake up in unmapped code (or in a fresh copy
    of the library after the next load). Message thread; does nothing off Linux or where WebKit
    was never opened.
*/

/** Marks the already opened WebKitGTK library (4.1 or 4.0) as never to be unloaded. */
void keepWebKitLoaded();

} // namespace zu
