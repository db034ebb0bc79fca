#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zu
{

/*  Whether a peer's native window can be seen, asked of the window system: false when the window
    or one of its ancestors is unmapped or minimised, as when a host hides the window that holds a
    plug-in's editor without telling the editor. True where the window system cannot say.
    Message thread.
*/
bool isOnScreen (juce::ComponentPeer& peer);

} // namespace zu
