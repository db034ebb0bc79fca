#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zu
{

class ShellProcessor;

/*  A native strip below the page that a program of the family adds to its editor (the standalone's
    file player). The plug-ins have none: only a program that registers a maker gets one.
*/
class EditorStrip : public juce::Component
{
public:
    /** Rows it takes below the page now; 0 while it is hidden. */
    virtual int stripHeight() const = 0;

    /** Set by the editor: to be called when stripHeight() changed. */
    std::function<void()> onHeightChange;
};

using EditorStripMaker = std::unique_ptr<EditorStrip> (*) (ShellProcessor&);

/** The maker the program registered (before main, from its own sources), or nullptr. */
EditorStripMaker& editorStripMaker();

} // namespace zu
