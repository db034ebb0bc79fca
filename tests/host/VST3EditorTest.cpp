// The plug-in's editor as a Linux host opens it: JUCE's host embeds the view as an X11 window
// (the only platform type the bundle offers there) and the page shows in it. Needs an X display.
#include "HostedPlugin.h"
#include "X11Session.h"

#include <gtest/gtest.h>

using zu::host::HostedPlugin;

namespace
{
constexpr int designWidth = 900, designHeight = 560; // the editor at 100 % on the test's screen
constexpr std::uint32_t pageBackground = 0x050506;
constexpr int pageTimeoutMs = 30000;
} // namespace

TEST (VST3Host, EditorEmbedsAsX11WindowAndShowsThePage)
{
    zu::host::X11Session x11;
    if (! x11.isOpen())
        GTEST_SKIP() << "no X display (run under xvfb-run)";

    juce::String error;
    auto plugin = HostedPlugin::create (48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), designWidth);
    EXPECT_EQ (editor->getHeight(), designHeight);

    // A plain top-level window at a known place; the host attaches the view with X11's type.
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (0);
    editor->setVisible (true);

    const auto bounds = editor->getScreenBounds();
    const zu::host::ScreenRect area{ 0, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight() };

    double shown = 0.0;
    for (int waited = 0; waited < pageTimeoutMs && shown <= 0.05; waited += 250)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
        const auto c = x11.grab (area);
        shown = c.shareNot (pageBackground, 0, c.height);
    }
    EXPECT_GT (shown, 0.05) << "the embedded editor shows no page";

    // Closed as a host closes it: the window goes, then the editor (which tells its processor).
    editor->removeFromDesktop();
    editor.reset();
}
