// JUCE's X11 declarations: its XWindowSystem and the X library it loads at run time.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "WindowMapping.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zu::check
{

bool setWindowMapped (void* nativeWindow, bool mapped)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    const auto window = (::Window) (juce::pointer_sized_uint) nativeWindow;
    if (display == nullptr || window == 0)
        return false;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x = juce::X11Symbols::getInstance();
    if (mapped)
        x->xMapWindow (display, window);
    else
        x->xUnmapWindow (display, window);
    x->xFlush (display);
    return true;
}

} // namespace zu::check
