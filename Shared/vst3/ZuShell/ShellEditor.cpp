#include "ShellEditor.h"
#include "DataFolder.h"
#include "InnerWindows.h"
#include "ResourceProvider.h"
#include "WebKitPin.h"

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
            .withWinWebView2Options (Options::WinWebView2{}
                                         .withUserDataFolder (dataFolder)
                                         .withBackgroundColour (pageBackground))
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

ShellEditor::ShellEditor (ShellProcessor& p)
    : juce::AudioProcessorEditor (p), shell (p), bridge (p, *this)
{
    const auto& d = shell.getDefinition();
    // Read before anything resizes the editor, since every resize records a new scale.
    const double storedScale = shell.winScale.load();

    const auto dataFolder = makeWebViewDataFolder();
    const auto& resources = d.resources;

    webView = std::make_unique<juce::WebBrowserComponent> (webViewOptions (
        dataFolder,
        [&resources] (const juce::String& path)
        { return findPageResource (resources, path); },
        [this] (const juce::var& message)
        { bridge.handlePageMessage (message); }));

    // Opening the web view loaded WebKit, whose own thread must not outlive its code.
    keepWebKitLoaded();

    webViewRunning = webViewStarted (*webView);
    addChildComponent (webView.get());
    webView->setVisible (webViewRunning);

    setResizable (true, false);
    if (auto* c = getConstrainer())
    {
        const auto low = windowfit::minimumSize (d.editorWidth, d.editorHeight);
        const auto high = windowfit::maximumSize (d.editorWidth, d.editorHeight);
        c->setFixedAspectRatio (d.editorHeight > 0 && d.editorWidth > 0 ? (double) d.editorWidth / d.editorHeight : 0.0);
        c->setSizeLimits (low.getWidth(), low.getHeight(), high.getWidth(), high.getHeight());
    }

    const auto size = windowfit::scaledSize (d.editorWidth, d.editorHeight, windowfit::openingScale (storedScale, fitScale()));
    setSize (size.x, size.y);

    if (webViewRunning)
        webView->goToURL (juce::WebBrowserComponent::getResourceProviderRoot());

    startTimer (timerMs);
}

ShellEditor::~ShellEditor()
{
    stopTimer();
    bridge.endGestures();
    webView.reset();
}

void ShellEditor::paint (juce::Graphics& g)
{
    g.fillAll (pageBackground);

    if (! webViewRunning)
    {
        g.setColour (juce::Colours::lightgrey);
        g.setFont (15.0f);
        g.drawFittedText (fallbackText, getLocalBounds().reduced (24), juce::Justification::centred, 4);
    }
}

void ShellEditor::placeWebView()
{
    if (webView != nullptr)
        webView->setBounds (0, 0, juce::roundToInt (getWidth() * fit.viewFactor), juce::roundToInt (getHeight() * fit.viewFactor));
}

void ShellEditor::resized()
{
    placeWebView();

    if (getWidth() > minScaledWidth)
        shell.winScale.store ((double) getWidth() / shell.getDefinition().editorWidth);

    timerTicks = 0;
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

void ShellEditor::timerCallback()
{
    measureVisibleArea();
    bridge.tick();
}

void ShellEditor::pushState (bool withUi)
{
    bridge.pushState (withUi);
}

void ShellEditor::sendState (const juce::String& json)
{
    // Always with a callback: the Linux web view pairs every script with the next waiting one.
    if (webView != nullptr && webView->isVisible())
        webView->evaluateJavascript (eventScript ("zuState", json), [] (juce::WebBrowserComponent::EvaluationResult) {});
}

} // namespace zu
