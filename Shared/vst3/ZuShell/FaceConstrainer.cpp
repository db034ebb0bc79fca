/*
 * Settles the size the editor gets when something resizes it, and computes the scale at which a
 * design fits into that size.
 */
#include "FaceConstrainer.h"

namespace zu
{

void FaceConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                   const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                                   bool stretchingBottom, bool stretchingRight)
{
    if (takesWholeSizes && ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
    {
        // Width and height are clamped independently, so the aspect may change; the position stays
        // as proposed and limits is not consulted.
        bounds.setSize (juce::jlimit (getMinimumWidth(), getMaximumWidth(), bounds.getWidth()),
                        juce::jlimit (getMinimumHeight(), getMaximumHeight(), bounds.getHeight()));
        return;
    }

    juce::ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, stretchingTop, stretchingLeft,
                                                   stretchingBottom, stretchingRight);
}

double letterboxScale (int editorWidth, int editorHeight, int designWidth, int designHeight)
{
    if (designWidth <= 0 || designHeight <= 0)
        return 0.0;
    // For an 800 x 600 editor and a 400 x 400 design, the ratios 2.0 and 1.5 give 1.5.
    return juce::jmin ((double) editorWidth / designWidth, (double) editorHeight / designHeight);
}

} // namespace zu
