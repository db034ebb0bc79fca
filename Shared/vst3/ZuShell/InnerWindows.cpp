/*
 * Passes a peer's native handle to the native search and repackages the widths, or returns nullopt
 * on failure.
 */
#include "InnerWindows.h"
#include "NativeWindows.h"

namespace zu
{

std::optional<InnerWindowWidths> findInnerWindows (juce::ComponentPeer& peer)
{
    native::InnerWidths w;

    if (! native::findInnerWidths (peer.getNativeHandle(), w))
        return std::nullopt;

    return InnerWindowWidths{ w.editor, w.first, w.second };
}

} // namespace zu
