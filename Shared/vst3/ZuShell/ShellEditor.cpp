#include "ShellEditor.h"

namespace zu
{

ShellEditor::ShellEditor (ShellProcessor& p)
    : juce::AudioProcessorEditor (p), shell (p)
{
    const auto& d = shell.getDefinition();
    setSize (d.editorWidth, d.editorHeight);
}

ShellEditor::~ShellEditor() = default;

void ShellEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff050506));
}

} // namespace zu
