#pragma once

#include "ShellProcessor.h"

namespace zu
{

/** The plug-in window: one web view showing the page served from memory. */
class ShellEditor : public juce::AudioProcessorEditor
{
public:
    explicit ShellEditor (ShellProcessor& processor);
    ~ShellEditor() override;

    void paint (juce::Graphics& g) override;

private:
    ShellProcessor& shell;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShellEditor)
};

} // namespace zu
