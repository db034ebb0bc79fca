#include "ShellEditor.h"
#include "DataFolder.h"
#include "InnerWindows.h"
#include "ResourceProvider.h"
#include "ScreenPresence.h"
#include "StandaloneAudio.h"
#include "WebKitPin.h"
#include "WebViewChild.h"

namespace zu
{

namespace
{
    const juce::Colour pageBackground{ 0xff050506 };
    constexpr int minScaledWidth = 50; // narrower editors are transient; their scale is not kept

    juce::WebBrowserComponent::Options webViewOptions ([[maybe_unused]] const juce::File& dataFolder,
                                                       juce::WebBrowserComponent::ResourceProvider provider,
                                                       juce::WebBrowserComponent::NativeEventListener listener)
    {
        using Options = juce::WebBrowserComponent::Options;

        return Options{}
#if JUCE_WINDOWS
            .withBackend (Options::Backend::webview2)
            .withWinWebView2Options (
                Options::WinWebView2{}.withUserDataFolder (dataFolder).withBackgroundColour (pageBackground))
#endif
            .withNativeIntegrationEnabled()
            .withKeepPageLoadedWhenBrowserIsHidden()
            .withResourceProvider (std::move (provider))
            .withEventListener ("zu", std::move (listener));
    }

    // JUCE's Linux web view embeds its child process's window as a child component, and only
    // when WebKitGTK loaded and the child answered.
    bool webViewStarted ([[maybe_unused]] const juce::WebBrowserComponent& view)
    {
#if JUCE_LINUX || JUCE_BSD
        return view.getNumChildComponents() > 0;
#else
        return true;
#endif
    }
} // namespace

ShellEditor::ShellEditor (ShellProcessor& p) : juce::AudioProcessorEditor (p), shell (p), bridge (p, *this)
{
    const auto& d = shell.getDefinition();
    // Read before anything resizes the editor, since every resize records a new scale.
    const double storedScale = shell.winScale.load();

    useWebViewChildSetup();
    const auto dataFolder = makeWebViewDataFolder();
    const auto& resources = d.resources;

    // The view may outlive the editor by a moment (see the destructor): its callbacks ask first.
    webView = std::make_unique<juce::WebBrowserComponent> (webViewOptions (
        dataFolder,
        [&resources, open = editorOpen] (const juce::String& path)
        { return *open ? findPageResource (resources, path) : std::nullopt; },
        [this, open = editorOpen] (const juce::var& message)
        {
            if (*open)
                bridge.handlePageMessage (message);
        }));

    // Opening the web view loaded WebKit, whose own thread must not outlive its code.
    keepWebKitLoaded();

    webViewRunning = webViewStarted (*webView);
    addChildComponent (webView.get());
    webView->setVisible (webViewRunning);

    // The standalone's window manager may give the window any size: the editor takes it and the
    // page letterboxes the face. Hosts keep the aspect as before.
    constrainer.takesWholeSizes = p.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
    if (p.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
    {
        closeOnTerminationSignals();
        if (const auto kept = keepDamagedSettings(); kept != juce::File())
            showNotice ("The settings could not be read, so the program started with its defaults. The damaged "
                        "file is kept as " +
                        kept.getFullPathName() + ".");
        preferJackOnFirstStart();
        if (auto make = editorStripMaker())
        {
            strip = make (p);
            strip->onHeightChange = [this]
            {
                placeWebView();
                repaint();
            };
            addChildComponent (strip.get());
        }
    }
    const auto low = windowfit::minimumSize (d.editorWidth, d.editorHeight);
    const auto high = windowfit::maximumSize (d.editorWidth, d.editorHeight);
    constrainer.setFixedAspectRatio (d.editorHeight > 0 && d.editorWidth > 0 ? (double) d.editorWidth / d.editorHeight
                                                                             : 0.0);
    constrainer.setSizeLimits (low.getWidth(), low.getHeight(), high.getWidth(), high.getHeight());
    setConstrainer (&constrainer);
    setResizable (true, false);

    const auto size =
        windowfit::scaledSize (d.editorWidth, d.editorHeight, windowfit::openingScale (storedScale, fitScale()));
    setSize (size.x, size.y);

    if (webViewRunning)
        webView->goToURL (juce::WebBrowserComponent::getResourceProviderRoot());

    startTimer (timerMs);
}

ShellEditor::~ShellEditor()
{
    stopTimer();
    bridge.endGestures();
    *editorOpen = false;

    // JUCE's Linux web view shows its child's window through an XEmbedComponent, which answers a
    // resize of that window with a callback it queues on the message thread holding the embed by a
    // plain pointer. Deleted here, the view would leave a callback queued just before the host
    // closed the editor (after a resize or a zoom) to run on freed memory; so the view goes from
    // the queue, after whatever was queued before it.
    if (webView != nullptr)
    {
        removeChildComponent (webView.get());
        juce::MessageManager::callAsync ([view = std::shared_ptr<juce::WebBrowserComponent> (std::move (webView))] {});
    }
}

void ShellEditor::paint (juce::Graphics& g)
{
    g.fillAll (pageBackground);
    g.setColour (noticeColour);
    g.fillRect (0, 0, getWidth(), noticeHeight);

    if (! webViewRunning)
    {
        g.setColour (juce::Colours::lightgrey);
        g.setFont (15.0f);
        g.drawFittedText (fallbackText, getLocalBounds().reduced (24), juce::Justification::centred, 4);
    }
}

void ShellEditor::placeWebView()
{
    const int below = stripHeight();
    if (webView != nullptr)
        webView->setBounds (0, noticeHeight, juce::roundToInt (getWidth() * fit.viewFactor),
                            juce::roundToInt ((getHeight() - noticeHeight - below) * fit.viewFactor));
    if (strip != nullptr)
    {
        strip->setBounds (0, getHeight() - below, getWidth(), below);
        strip->setVisible (below > 0);
    }
    if (noticeHeight > 0)
    {
        constexpr int buttonWidth = 60, margin = 4;
        noticeButton.setBounds (getWidth() - buttonWidth - margin, margin, buttonWidth, noticeHeight - 2 * margin);
        noticeText.setBounds (margin, 0, noticeButton.getX() - 2 * margin, noticeHeight);
    }
}

void ShellEditor::showNotice (const juce::String& text)
{
    noticeHeight = noticeBarHeight;
    noticeText.setText (text, juce::dontSendNotification);
    noticeText.setColour (juce::Label::textColourId, juce::Colours::black);
    noticeText.setMinimumHorizontalScale (0.7f);
    noticeButton.onClick = [this] { closeNotice(); };
    addAndMakeVisible (noticeText);
    addAndMakeVisible (noticeButton);
    placeWebView();
    repaint();
}

void ShellEditor::closeNotice()
{
    noticeHeight = 0;
    noticeText.setVisible (false);
    noticeButton.setVisible (false);
    placeWebView();
    repaint();
}

void ShellEditor::resized()
{
    placeWebView();

    // The scale the face shows at, also when the window's shape letterboxes it.
    const auto& d = shell.getDefinition();
    if (getWidth() > minScaledWidth)
        shell.winScale.store (letterboxScale (getWidth(), getHeight(), d.editorWidth, d.editorHeight));

    timerTicks = 0;
}

void ShellEditor::moved()
{
    placeEmbeddedWindow();
    timerTicks = 0;
}

// JUCE's Linux web view shows its child process's window inside an embedded X window, which
// follows only the web view's own moves: when the editor moves in its window (the standalone's
// notification bar appears above it at start-up), the X window must be told, else it stays
// where the editor was and covers the bar. What it uncovered is painted again: the exposure
// alone does not always reach JUCE's window, which then keeps the web view's old pixels there.
void ShellEditor::placeEmbeddedWindow()
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = getPeer();
    if (webView == nullptr || peer == nullptr)
        return;

    std::function<void (juce::Component&)> visit = [&visit] (juce::Component& c)
    {
        if (auto* embed = dynamic_cast<juce::XEmbedComponent*> (&c))
            embed->updateEmbeddedBounds();
        for (auto* child : c.getChildren())
            visit (*child);
    };
    visit (*webView);

    const auto where = peer->getComponent().getLocalPoint (this, juce::Point<int>());
    if (where != placedAt || (timerTicks < repaintForTicks && timerTicks % repaintEveryTicks == 0))
        peer->getComponent().repaint();
    placedAt = where;
#endif
}

double ShellEditor::fitScale()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = isShowing() ? displays.getDisplayForRect (getScreenBounds()) : displays.getPrimaryDisplay();

    if (display == nullptr)
        return 1.0;

    const auto& d = shell.getDefinition();
    return windowfit::fitScaleFor (display->userArea, d.editorWidth, d.editorHeight);
}

void ShellEditor::zoomTo (double scale)
{
    const auto& d = shell.getDefinition();
    const auto size = windowfit::scaledSize (d.editorWidth, d.editorHeight, scale);
    setSize (size.x, size.y);
}

void ShellEditor::measureVisibleArea()
{
    if (windowfit::shouldMeasure (timerTicks))
    {
        placeEmbeddedWindow();

        if (auto* peer = getPeer(); peer != nullptr && webView != nullptr)
        {
            if (const auto widths = findInnerWindows (*peer))
            {
                bool viewResized = false;
                fit = windowfit::measure (fit, widths->editor, widths->first, widths->second, viewResized);

                if (viewResized)
                    placeWebView();
            }
        }
    }

    ++timerTicks;
}

void ShellEditor::checkShown()
{
    // JUCE tells of its own hiding, not of a minimised window or one the host hid: the window
    // system is asked on every tick as well.
    auto* peer = getPeer();
    bridge.setShown (isShowing() && peer != nullptr && isOnScreen (*peer));
}

void ShellEditor::visibilityChanged() { checkShown(); }

void ShellEditor::parentHierarchyChanged() { checkShown(); }

void ShellEditor::timerCallback()
{
    checkShown();
    measureVisibleArea();
    bridge.tick();
}

void ShellEditor::pushState (bool withUi) { bridge.pushState (withUi); }

void ShellEditor::sendState (const juce::String& json)
{
    // Always with a callback: the Linux web view pairs every script with the next waiting one.
    if (webView != nullptr && webView->isVisible())
        webView->evaluateJavascript (eventScript ("zuState", json),
                                     [] (juce::WebBrowserComponent::EvaluationResult) {});
}

void ShellEditor::sendView (const juce::String& json)
{
    if (webView != nullptr && webView->isVisible())
        webView->evaluateJavascript (eventScript ("zuView", json), [] (juce::WebBrowserComponent::EvaluationResult) {});
}

} // namespace zu
