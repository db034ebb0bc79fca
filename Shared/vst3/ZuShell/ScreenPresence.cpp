// JUCE's own X11 declarations (its XWindowSystem and the X library it loads at run time).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ScreenPresence.h"

#if JUCE_WINDOWS
#include <windows.h>
#endif

namespace zu
{

#if JUCE_LINUX || JUCE_BSD
bool isOnScreen (juce::ComponentPeer& peer)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    const auto window = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();

    if (display == nullptr || window == 0)
        return true;

    // Viewable: mapped, and so is every ancestor (a minimised top-level window is unmapped).
    XWindowAttributes attributes{};
    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) == 0)
        return true;

    return attributes.map_state == IsViewable;
}
#elif JUCE_WINDOWS
bool isOnScreen (juce::ComponentPeer& peer)
{
    auto* window = static_cast<HWND> (peer.getNativeHandle());

    if (window == nullptr)
        return true;

    // IsWindowVisible also looks at the ancestors; a minimised top-level window keeps its flag.
    return IsWindowVisible (window) && ! IsIconic (GetAncestor (window, GA_ROOT));
}
#else
bool isOnScreen (juce::ComponentPeer& peer) { return ! peer.isMinimised(); }
#endif

} // namespace zu
