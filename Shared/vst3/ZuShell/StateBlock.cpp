#include "StateBlock.h"

namespace zu
{

namespace
{
    const juce::Identifier uiAttribute{ "ui" };
    const juce::Identifier winScaleAttribute{ "winScale" };
    const juce::Identifier engineAttribute{ "eng" };
    const juce::Identifier parameterType{ "PARAM" };
    const juce::Identifier idAttribute{ "id" };
    const juce::Identifier valueAttribute{ "value" };
} // namespace

void writeSavedState (juce::ValueTree treeCopy, const juce::String& uiText, double winScale,
                      const juce::String& engineText, juce::MemoryBlock& dest)
{
    treeCopy.setProperty (uiAttribute, uiText, nullptr);

    // A scale of 0 means no editor has sized itself yet; a loaded state may have carried one in.
    if (winScale > 0.0)
        treeCopy.setProperty (winScaleAttribute, winScale, nullptr);
    else
        treeCopy.removeProperty (winScaleAttribute, nullptr);

    treeCopy.setProperty (engineAttribute, engineText, nullptr);

    dest.reset();

    if (const auto xml = treeCopy.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, dest);
}

std::optional<SavedState> readSavedState (const void* data, int size, const juce::Identifier& rootType)
{
    if (data == nullptr)
        return std::nullopt;

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, size);

    if (xml == nullptr || ! xml->hasTagName (rootType.toString()))
        return std::nullopt;

    SavedState s;
    s.tree = juce::ValueTree::fromXml (*xml);

    if (! s.tree.isValid())
        return std::nullopt;

    s.uiText = s.tree.getProperty (uiAttribute).toString();
    s.engineText = s.tree.getProperty (engineAttribute).toString();

    if (s.tree.hasProperty (winScaleAttribute))
        s.winScale = (double) s.tree.getProperty (winScaleAttribute);

    return s;
}

void keepMissingParameters (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters,
                            const std::vector<ParamSpec>& params)
{
    for (const auto& param : params)
    {
        auto* current = parameters.getRawParameterValue (param.id);

        if (current == nullptr || tree.getChildWithProperty (idAttribute, param.id).isValid())
            continue;

        juce::ValueTree child (parameterType);
        child.setProperty (idAttribute, param.id, nullptr);
        child.setProperty (valueAttribute, current->load(), nullptr);
        tree.appendChild (child, nullptr);
    }
}

} // namespace zu
