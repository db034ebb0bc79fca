#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zu
{

/*  The editor's size rule. A drag on the window's own border keeps the design's aspect, as
    JUCE's constrainer does. When takesWholeSizes is set (the standalone), a size that comes with
    no mouse button held in the program (a window manager's resize, a tiling layout, a keyboard
    maximise) is taken as it is within the size limits, and the page letterboxes the face in it:
    keeping the aspect there would make the editor larger than its window and cut the face.
*/
class FaceConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    bool takesWholeSizes = false;

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                      const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                      bool stretchingBottom, bool stretchingRight) override;
};

/** The scale at which a W x H face shows whole in an editor of this size: the smaller ratio. */
double letterboxScale (int editorWidth, int editorHeight, int designWidth, int designHeight);

} // namespace zu
