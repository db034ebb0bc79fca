/*
 * Start-up and shutdown care for the standalone program, reached through JUCE's plugin holder and
 * application object; without these the functions do nothing. keepDamagedSettings belongs before
 * preferJackOnFirstStart: an unreadable file yields no "audioSetup" key, so the latter could save
 * over it. Termination signals cross a pipe from the handler to the message thread, which requests
 * the quit.
 */
#include "StandaloneAudio.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <utility>
// JUCE's own standalone wrapper, header-only: its holder of the device manager and settings.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zu
{

void preferJackOnFirstStart()
{
    auto* holder = juce::StandalonePluginHolder::getInstance();
    if (holder == nullptr || holder->settings == nullptr || holder->settings->containsKey ("audioSetup"))
        return;

    auto& devices = holder->deviceManager;
    if (devices.getCurrentAudioDeviceType() == "JACK")
        return;

    for (auto* type : devices.getAvailableDeviceTypes())
    {
        if (type->getTypeName() != "JACK")
            continue;
        // Device names are only available after a scan; false asks for the outputs.
        type->scanForDevices();
        if (type->getDeviceNames (false).isEmpty()) // no server running
            return;
        devices.setCurrentAudioDeviceType ("JACK", true);
        // Stores "audioSetup", so the next start returns at the key check above.
        holder->saveAudioDeviceState();
        return;
    }
}

juce::File keepDamagedSettings()
{
    static bool asked = false;
    auto* holder = juce::StandalonePluginHolder::getInstance();
    auto* settings = holder != nullptr ? dynamic_cast<juce::PropertiesFile*> (holder->settings.get()) : nullptr;
    // The exchange stands first, so even a call without a holder uses up the one answer.
    if (std::exchange (asked, true) || settings == nullptr || settings->isValidFile())
        return {};

    const auto damaged = settings->getFile();
    auto kept = damaged.getSiblingFile (damaged.getFileName() + ".bad");
    // With "x.settings.bad" taken, this gives "x.settings2.bad".
    if (kept.exists())
        kept = kept.getNonexistentSibling (false);
    return damaged.existsAsFile() && damaged.moveFileTo (kept) ? kept : juce::File();
}

#if JUCE_LINUX || JUCE_BSD
namespace
{
    int signalPipe[2] = { -1, -1 };

    // Only writes a byte (async-signal-safe); the message thread does the rest.
    void noteSignal (int)
    {
        // The interrupted code may be about to read errno, which write can change.
        const auto saved = errno;
        const char byte = 1;
        [[maybe_unused]] const auto written = write (signalPipe[1], &byte, 1);
        errno = saved;
    }

    void closeOnMessageThread (int fd)
    {
        char bytes[16];
        // Drains the pipe, so several signals make one quit request; the loop ends only because
        // the read end is non-blocking.
        while (read (fd, bytes, sizeof (bytes)) > 0)
        {
        }
        // What the window's close button and a session's logout do: the state is saved, then quit.
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    }
} // namespace
#endif

void closeOnTerminationSignals()
{
#if JUCE_LINUX || JUCE_BSD
    // A valid descriptor doubles as the "already installed" mark.
    if (signalPipe[0] >= 0 || juce::JUCEApplicationBase::getInstance() == nullptr)
        return;
    if (pipe2 (signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        signalPipe[0] = signalPipe[1] = -1;
        return;
    }
    // The reader is registered before any handler can write.
    juce::LinuxEventLoop::registerFdCallback (signalPipe[0], closeOnMessageThread);

    struct sigaction action
    {
    };
    action.sa_handler = noteSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : { SIGTERM, SIGHUP, SIGINT })
        sigaction (signal, &action, nullptr);
#endif
}

} // namespace zu
