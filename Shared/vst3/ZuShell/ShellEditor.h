#pragma once

#include "EditorStrip.h"
#include "FaceConstrainer.h"
#include "PageBridge.h"
#include "ShellProcessor.h"
#include "WindowFit.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace zu
{

/*  The plug-in window: one web view filling the editor, showing the page files served from
    memory, with the page bridge on top (`zu` events in, `zuState` out every 33 ms once the page
    has said "ready"). It keeps the window at a size that fits the screen and records the scale in
    the processor. Message thread only. Where the web view cannot start (no WebKitGTK on Linux),
    the editor shows a plain message instead; audio is unaffected. While the editor is not on
    screen (hidden, minimised, or inside a window the host hid) the page is told so and rests.
*/
class ShellEditor : public juce::AudioProcessorEditor, private juce::Timer, private PageBridge::Host
{
public:
    explicit ShellEditor (ShellProcessor& processor);
    ~ShellEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void moved() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    /** Builds and sends one `zuState` message, with or without the UI fields. */
    void pushState (bool withUi);

    /** The largest scale at which the design size fits the editor's display. */
    double fitScale() override;

    /** True when the web view runs; false when the editor shows its message instead. */
    bool isWebViewRunning() const { return webViewRunning; }
    /** The page bridge (end-to-end checks read its state). */
    const PageBridge& getBridge() const { return bridge; }
    /** The web view (end-to-end checks evaluate scripts in it). */
    juce::WebBrowserComponent* getWebView() { return webView.get(); }

    static constexpr int timerMs = PageBridge::tickMs;
    static constexpr int noticeBarHeight = 30;
    static inline const juce::Colour noticeColour{ 0xfff0c8a0 };
    static inline const juce::String fallbackText{
        "The page cannot be shown: the web view did not start.\n"
        "On Linux it needs WebKitGTK 4.1 (package libwebkit2gtk-4.1-0). Audio is not affected."
    };

private:
    void timerCallback() override;
    void measureVisibleArea();
    void placeWebView();
    void placeEmbeddedWindow();
    void checkShown();

    void sendState (const juce::String& json) override;
    void sendView (const juce::String& json) override;
    void zoomTo (double scale) override;
    double visibleFraction() override { return fit.clip; }

    ShellProcessor& shell;
    PageBridge bridge;
    FaceConstrainer constrainer;
    windowfit::ViewFit fit;
    int timerTicks = 0;
    juce::Point<int> placedAt; // the editor's place in its window when the web view was last placed
    // While the web view settles after a resize or move, its window is painted again twice a second.
    static constexpr int repaintEveryTicks = 15, repaintForTicks = 150;
    bool webViewRunning = false;
    std::shared_ptr<bool> editorOpen = std::make_shared<bool> (true); // false once the editor goes
    std::unique_ptr<juce::WebBrowserComponent> webView;
    // A bar above the page with one message for the user (the standalone's damaged settings), until
    // its button is pressed; noticeHeight is 0 while none shows.
    void showNotice (const juce::String& text);
    void closeNotice();
    int noticeHeight = 0;
    juce::Label noticeText;
    juce::TextButton noticeButton{ "OK" };
    // The program's own strip below the page (the standalone's file player), where it has one.
    std::unique_ptr<EditorStrip> strip;
    int stripHeight() const { return strip != nullptr ? strip->stripHeight() : 0; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShellEditor)
};

} // namespace zu
