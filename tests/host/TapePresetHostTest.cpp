// Verdel Tape's preset files with a host: a preset the host writes (JUCE's host writes it with
// Steinberg's preset code) is one the plug-in's reader takes; a file the plug-in's writer makes is
// one the host loads; and a project keeps A, B and the user preset's name through the host.
#include "HostedPlugin.h"
#include "Product.h"
#include "SavedStateXml.h"

#include <ZuShell/PresetFiles.h>

#include <gtest/gtest.h>

using zu::host::HostedPlugin;
using zu::host::productUnderTest;
using zu::host::vst3ParameterId;
namespace pf = zu::presetfiles;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

pf::Identity tapeIdentity()
{
    return { "Zu Sonvel", "Verdel Tape", pf::componentClassId (pf::fourCharCode ("ZuSo"), pf::fourCharCode ("VTap")),
             "VERDELTAPE" };
}

// The instance's VST3 preset, written by the host, and a preset handed to it.
struct PresetVisitor : juce::ExtensionsVisitor
{
    const juce::MemoryBlock* toLoad = nullptr;
    juce::MemoryBlock written;
    bool loaded = false;

    void visitVST3Client (const VST3Client& client) override
    {
        if (toLoad != nullptr)
            loaded = client.setPreset (*toLoad);
        else
            written = client.getPreset();
    }
};

// The host's project state with the plug-in's component state replaced by block.
juce::MemoryBlock withComponentState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& block)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = head != nullptr ? head->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return {};
    component->deleteAllTextElements();
    component->addTextElement (block.toBase64Encoding());
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (*head, out);
    return out;
}

} // namespace

TEST (VST3Host, TapePresetFilesGoBothWaysBetweenHostAndPlugin)
{
    ZU_TAPE_ONLY();
    juce::String error;
    auto plugin = HostedPlugin::create (rate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;
    auto* sat = HostedPlugin::findParameter (*plugin, vst3ParameterId ("sat"));
    ASSERT_NE (sat, nullptr);
    sat->setValueNotifyingHost (0.71f);

    // The host's file: the plug-in's reader takes it, class ID and all.
    PresetVisitor hostWrites;
    plugin->getExtensions (hostWrites);
    ASSERT_GT (hostWrites.written.getSize(), 48u);
    const auto decoded = pf::decode (tapeIdentity(), hostWrites.written.getData(), hostWrites.written.getSize());
    ASSERT_TRUE (decoded.error.isEmpty()) << decoded.error;
    const auto state = juce::AudioProcessor::getXmlFromBinary (decoded.componentState.getData(),
                                                               (int) decoded.componentState.getSize());
    ASSERT_NE (state, nullptr);
    EXPECT_NEAR (zu::host::paramValue (*state, "sat"), 71.0, 1e-3);

    // The plug-in's file (its own state with another saturation): the host loads it.
    state->getChildByAttribute ("id", "sat")->setAttribute ("value", 33.0);
    juce::MemoryBlock comp;
    juce::AudioProcessor::copyXmlToBinary (*state, comp);
    const auto file = pf::encode (tapeIdentity(), "Thirty-three", comp);
    PresetVisitor hostLoads;
    hostLoads.toLoad = &file;
    plugin->getExtensions (hostLoads);
    EXPECT_TRUE (hostLoads.loaded);
    EXPECT_NEAR (sat->getValue(), 0.33f, 1e-6);
}

TEST (VST3Host, TapeProjectKeepsAAndBAndTheUserPreset)
{
    ZU_TAPE_ONLY();
    juce::String error;
    auto first = HostedPlugin::create (rate, blockSize, error);
    ASSERT_NE (first, nullptr) << error;

    // B showing (Saturation 20), A kept aside (Saturation 70), from the user preset "Night Bus".
    auto state = HostedPlugin::pluginState (*first);
    ASSERT_NE (state, nullptr);
    state->getChildByAttribute ("id", "sat")->setAttribute ("value", 20.0);
    state->setAttribute ("user", "Night Bus");
    state->setAttribute ("ab", "B");
    state->setAttribute ("abOther", "sat=70 machine=3");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*state, block);
    const auto project = withComponentState (*first, block);
    ASSERT_GT (project.getSize(), 0u);
    first->setStateInformation (project.getData(), (int) project.getSize());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    // The host saves the project and opens it in a fresh instance.
    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    auto fresh = HostedPlugin::create (rate, blockSize, error);
    ASSERT_NE (fresh, nullptr) << error;
    fresh->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    const auto reopened = HostedPlugin::pluginState (*fresh);
    ASSERT_NE (reopened, nullptr);
    EXPECT_NEAR (zu::host::paramValue (*reopened, "sat"), 20.0, 1e-3);
    EXPECT_EQ (reopened->getStringAttribute ("user"), "Night Bus");
    EXPECT_EQ (reopened->getStringAttribute ("ab"), "B");
    // A as it was kept, every setting named (those the state lacked at their defaults).
    const auto other = reopened->getStringAttribute ("abOther");
    EXPECT_TRUE (other.contains ("sat=70")) << other;
    EXPECT_TRUE (other.contains ("machine=3")) << other;
    EXPECT_TRUE (other.contains ("input=3")) << other;
}
