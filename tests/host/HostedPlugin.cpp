/*
 * Loads a VST3 bundle through JUCE's hosting classes and drives it as a host would. create() scans
 * the bundle through describe() and returns an instance already prepared to play, which the other
 * helpers then take by reference to look up parameters, run audio or read state. The caller owns
 * the instance.
 */
#include "HostedPlugin.h"
#include "Product.h"

#include <gtest/gtest.h>

namespace zu::host
{

juce::File bundleUnderTest()
{
    // This path is only the default: ZU_VST3_BUNDLE, when set in the environment, takes its place.
    const auto& product = productUnderTest().bundle;
    return juce::File (juce::SystemStats::getEnvironmentVariable ("ZU_VST3_BUNDLE", product.getFullPathName()));
}

juce::PluginDescription HostedPlugin::describe (const juce::File& bundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());

    EXPECT_EQ (found.size(), 1) << bundle.getFullPathName();
    // EXPECT_EQ records a failure without leaving the function, so an empty result still needs a
    // description to return.
    return found.isEmpty() ? juce::PluginDescription() : *found[0];
}

std::unique_ptr<juce::AudioPluginInstance> HostedPlugin::create (double rate, int blockSize, juce::String& errorText,
                                                                 const juce::File& bundle)
{
    juce::VST3PluginFormat format;
    auto instance = format.createInstanceFromDescription (describe (bundle), rate, blockSize, errorText);

    if (instance != nullptr)
    {
        // One stereo input and output, as a host sets up an insert effect.
        instance->setPlayConfigDetails (2, 2, rate, blockSize);
        // The channel layout and rate are set before this call, so that the plug-in prepares for
        // the stereo format it will be given.
        instance->prepareToPlay (rate, blockSize);
    }

    return instance;
}

juce::AudioProcessorParameter* HostedPlugin::findParameter (juce::AudioPluginInstance& plugin, juce::uint32 id)
{
    // The id is compared as decimal text, the form juce::String gives a number.
    for (auto* p : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (hosted->getParameterID() == juce::String (id))
                return p;

    return nullptr;
}

juce::AudioBuffer<float> HostedPlugin::process (juce::AudioPluginInstance& plugin,
                                                const juce::AudioBuffer<float>& input, int blockSize)
{
    // Both source and destination: each stretch is copied into block before its result overwrites
    // it, so later input is still untouched.
    juce::AudioBuffer<float> out (input);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < out.getNumSamples(); start += blockSize)
    {
        const auto n = juce::jmin (blockSize, out.getNumSamples() - start);
        // The last block may be shorter: 1000 samples in blocks of 256 end with one of 232. The
        // final true keeps the memory already allocated.
        block.setSize (2, n, false, false, true);

        // A mono input feeds both sides, as the channel index is held at 0; only the left result
        // is copied back then.
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, out, juce::jmin (ch, out.getNumChannels() - 1), start, n);

        plugin.processBlock (block, midi);
        // Events the plug-in put out must not come back as input to the next block.
        midi.clear();

        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            out.copyFrom (ch, start, block, ch, 0, n);
    }

    return out;
}

std::unique_ptr<juce::XmlElement> HostedPlugin::pluginState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);

    // JUCE's host keeps the component's and the controller's state as base64 text in one XML.
    auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (head == nullptr)
        return nullptr;

    // Only the component's part is unwrapped; the controller's state is left aside.
    auto* component = head->getChildByName ("IComponent");
    juce::MemoryBlock block;
    if (component == nullptr || ! block.fromBase64Encoding (component->getAllSubText()))
        return nullptr;

    // The plug-in's block is JUCE's binary-wrapped XML; JUCE's private-data trailer follows it.
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

} // namespace zu::host
