// The plug-in's editor as a Linux host opens it: JUCE's host embeds the view as an X11 window
// (the only platform type the bundle offers there) and the page shows in it. Needs an X display.
#include "HostedPlugin.h"
#include "Product.h"
#include "X11Session.h"

#include <gtest/gtest.h>

#include <juce_events/native/juce_EventLoopInternal_linux.h>

#include <cstddef>
#include <dlfcn.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#if ZU_HOST_JACK
#include <jack/jack.h>
#endif

using zu::host::HostedPlugin;

namespace
{
constexpr std::uint32_t pageBackground = 0x050506;
constexpr int pageTimeoutMs = 30000;

// Shows an editor as a host does (a plain top-level window at a known place; the host attaches the
// view with X11's type) and waits for the page: the share of the window the page covers.
double showAndWaitForPage (juce::AudioProcessorEditor& editor, const zu::host::X11Session& x11)
{
    editor.setTopLeftPosition (40, 40);
    editor.addToDesktop (0);
    editor.setVisible (true);

    const auto bounds = editor.getScreenBounds();
    const zu::host::ScreenRect area{ 0, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight() };

    double shown = 0.0;
    for (int waited = 0; waited < pageTimeoutMs && shown <= 0.05; waited += 250)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
        const auto c = x11.grab (area);
        shown = c.shareNot (pageBackground, 0, c.height);
    }
    return shown;
}

// Opens the instance's editor, waits for the page, and closes it as a host closes it: the window
// goes, then the editor. Returns the share of the window the page covers.
double showPageAndClose (juce::AudioPluginInstance& plugin, const zu::host::X11Session& x11)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    EXPECT_NE (editor, nullptr);
    if (editor == nullptr)
        return 0.0;

    // The design size: the editor at 100 % on the test's screen.
    EXPECT_EQ (editor->getWidth(), zu::host::productUnderTest().editorWidth);
    EXPECT_EQ (editor->getHeight(), zu::host::productUnderTest().editorHeight);

    const auto shown = showAndWaitForPage (*editor, x11);
    editor->removeFromDesktop();
    // JUCE's host embeds the view through an XEmbedComponent that queues a callback for each resize
    // of the view's window, holding itself by a plain pointer: the editor goes from the queue, after
    // what is already there, as the product's own editor does with its web view.
    bool closed = false;
    juce::MessageManager::callAsync (
        [owned = std::shared_ptr<juce::AudioProcessorEditor> (std::move (editor)), &closed]() mutable
        {
            owned.reset();
            closed = true;
        });
    for (int waited = 0; ! closed && waited < pageTimeoutMs; waited += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_TRUE (closed);
    return shown;
}

// Serves every X connection the host's event loop watches (the plug-in's among them) at once, as
// the rest of a turn of the loop does when it found them readable.
void serveXConnectionsNow()
{
    for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
    {
        sockaddr_un peer{};
        socklen_t length = sizeof (peer);
        if (getpeername (fd, reinterpret_cast<sockaddr*> (&peer), &length) != 0 || peer.sun_family != AF_UNIX ||
            length <= offsetof (sockaddr_un, sun_path))
            continue;
        // The server's socket, abstract or in the file system: .../.X11-unix/X<display>
        const std::string_view path (peer.sun_path, length - offsetof (sockaddr_un, sun_path));
        if (path.find (".X11-unix/X") != std::string_view::npos)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
    }
}

// Whether the process has the shared object loaded (loads nothing).
bool isLoaded (const juce::String& name)
{
    auto* handle = dlopen (name.toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        dlclose (handle);
    return handle != nullptr;
}
} // namespace

TEST (VST3Host, EditorEmbedsAsX11WindowAndShowsThePage)
{
    zu::host::X11Session x11;
    if (! x11.isOpen())
        GTEST_SKIP() << "no X display (run under xvfb-run)";

    juce::String error;
    auto plugin = HostedPlugin::create (48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;

    EXPECT_GT (showPageAndClose (*plugin, x11), 0.05) << "the embedded editor shows no page";
}

// pluginval opens editors and closes them at once, while the web view's window may still be
// settling. The plug-in's JUCE embeds that window with an XEmbedComponent, which answers each
// resize of it with a callback on the message thread: a resize it reads in the same turn of the
// host's event loop in which the host closes the editor queues that callback behind the editor's
// clean-up, which by then has deleted the embedding (pluginval crashed there, at the start of its
// "Audio processing"). Here the resize comes from outside, just before the host closes the editor.
TEST (VST3Host, EditorClosesWhileItsPageWindowIsResized)
{
    zu::host::X11Session x11;
    if (! x11.isOpen())
        GTEST_SKIP() << "no X display (run under xvfb-run)";

    juce::String error;
    auto plugin = HostedPlugin::create (48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        ASSERT_GT (showAndWaitForPage (*editor, x11), 0.05) << "the embedded editor shows no page";
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto pageWindows = x11.windowsOfOtherProcesses ((unsigned long) peer->getNativeHandle());
        ASSERT_FALSE (pageWindows.empty()) << "no window of the web view's process in the editor";

        // The server has sent the resize when resize returns; the host closes the editor from its
        // message queue, and the same turn of its event loop then serves the X connections.
        for (const auto& w : pageWindows)
            x11.resize (w.window, w.width - 1, w.height - 1);
        bool closed = false;
        juce::MessageManager::callAsync (
            [owned = std::shared_ptr<juce::AudioProcessorEditor> (std::move (editor)), &closed]() mutable
            {
                owned.reset();
                serveXConnectionsNow();
                closed = true;
            });
        for (int waited = 0; ! closed && waited < pageTimeoutMs; waited += 10)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        ASSERT_TRUE (closed);
        // What the plug-in queued meanwhile runs now.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    }
}

// With its last instance the host exits the module, and JUCE's shutdown in it closes the libraries
// the web view opened. WebKit leaves a thread of its own running in this process, so its code must
// stay loaded for the module to start and show its editor again.
TEST (VST3Host, EditorOpensAgainAfterTheModuleReloads)
{
    zu::host::X11Session x11;
    if (! x11.isOpen())
        GTEST_SKIP() << "no X display (run under xvfb-run)";

    for (int load = 0; load < 3; ++load)
    {
        SCOPED_TRACE (load);
        juce::String error;
        auto plugin = HostedPlugin::create (48000.0, 512, error);
        ASSERT_NE (plugin, nullptr) << error;

        EXPECT_GT (showPageAndClose (*plugin, x11), 0.05) << "the embedded editor shows no page";
        juce::AudioBuffer<float> silence (2, 4 * 512);
        silence.clear();
        EXPECT_EQ (HostedPlugin::process (*plugin, silence, 512).getNumSamples(), silence.getNumSamples());

        plugin.reset();
        EXPECT_TRUE (isLoaded ("libwebkit2gtk-4.1.so.0") || isLoaded ("libwebkit2gtk-4.0.so.37"))
            << "WebKit was unloaded under its own running thread";
    }
}

namespace zu::host
{

int holdEditorOpen (const juce::File& readyFile)
{
    X11Session x11;
    if (! x11.isOpen())
        return 2;
#if ZU_HOST_JACK
    // An active client of the server the environment names, as a host holds one.
    jack_status_t status{};
    auto* client = jack_client_open ("zu-host", JackNoStartServer, &status);
    if (client == nullptr)
        return 2;
    jack_set_process_callback (
        client, [] (jack_nframes_t, void*) { return 0; }, nullptr);
    jack_activate (client);
#endif
    juce::String error;
    auto plugin = HostedPlugin::create (48000.0, 512, error);
    if (plugin == nullptr)
        return 2;
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    if (editor == nullptr || showAndWaitForPage (*editor, x11) <= 0.05 || ! readyFile.replaceWithText ("open"))
        return 1;

    constexpr int holdMs = 300000; // an upper bound, should nobody end the run
    juce::MessageManager::getInstance()->runDispatchLoopUntil (holdMs);
    return 3;
}

} // namespace zu::host
