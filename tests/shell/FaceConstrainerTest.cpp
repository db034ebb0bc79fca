// The editor's size rule: a size that comes whole (a window manager's resize of the standalone)
// is kept within the limits, a drag on the program's own border keeps the 900 x 560 aspect, and
// the scale a letterboxed face shows at.
#include "ZuShell/FaceConstrainer.h"

#include <gtest/gtest.h>

namespace
{
struct HeldButton
{
    explicit HeldButton (bool down)
    {
        juce::ModifierKeys::currentModifiers =
            down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
    }
    ~HeldButton() { juce::ModifierKeys::currentModifiers = juce::ModifierKeys(); }
};

juce::Rectangle<int> checked (bool takesWholeSizes, bool buttonDown, juce::Rectangle<int> wanted)
{
    zu::FaceConstrainer c;
    c.takesWholeSizes = takesWholeSizes;
    c.setFixedAspectRatio (900.0 / 560.0);
    c.setSizeLimits (360, 224, 1800, 1120);
    const HeldButton button (buttonDown);
    // as AudioProcessorEditor::setBoundsConstrained asks for a larger size at the same corner
    c.checkBounds (wanted, { 0, 0, 900, 560 }, {}, false, false, true, true);
    return wanted;
}
} // namespace

TEST (FaceConstrainer, WholeSizesKeptInTheLimitsBorderDragsKeepTheAspect)
{
    const struct
    {
        bool whole, button;
        juce::Rectangle<int> wanted, got;
    } cases[] = {
        { true, false, { 0, 0, 1192, 444 }, { 0, 0, 1192, 444 } },  // a tiling layout's shape
        { true, false, { 0, 0, 3000, 100 }, { 0, 0, 1800, 224 } },  // within the limits
        { true, true, { 0, 0, 1192, 444 }, { 0, 0, 1192, 742 } },   // the program's own border
        { false, false, { 0, 0, 1192, 444 }, { 0, 0, 1192, 742 } }, // a plug-in host: JUCE's rule
        { false, false, { 0, 0, 990, 616 }, { 0, 0, 990, 616 } },   // the face's own shape
    };
    for (const auto& c : cases)
        EXPECT_EQ (checked (c.whole, c.button, c.wanted), c.got) << c.wanted.toString() << (c.button ? " held" : "");
}

TEST (FaceConstrainer, LetterboxScaleIsTheSmallerRatio)
{
    EXPECT_DOUBLE_EQ (zu::letterboxScale (900, 560, 900, 560), 1.0);
    EXPECT_DOUBLE_EQ (zu::letterboxScale (1192, 444, 900, 560), 444.0 / 560.0);
    EXPECT_DOUBLE_EQ (zu::letterboxScale (675, 900, 900, 560), 0.75);
    EXPECT_DOUBLE_EQ (zu::letterboxScale (900, 560, 0, 560), 0.0);
}
