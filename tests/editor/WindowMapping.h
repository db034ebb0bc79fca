#pragma once

namespace zu::check
{

/** Maps or unmaps a native window on JUCE's X display, as a host that shows or hides the window
    holding an editor does; false without a display or a window. Kept apart from the check's other
    code, since the X headers' macros clash with ordinary names. */
bool setWindowMapped (void* nativeWindow, bool mapped);

} // namespace zu::check
