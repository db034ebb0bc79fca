#include "StandaloneAudio.h"

#include <juce_audio_utils/juce_audio_utils.h>
// JUCE's own standalone wrapper, header-only: its holder of the device manager and settings.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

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
        type->scanForDevices();
        if (type->getDeviceNames (false).isEmpty()) // no server running
            return;
        devices.setCurrentAudioDeviceType ("JACK", true);
        holder->saveAudioDeviceState();
        return;
    }
}

} // namespace zu
