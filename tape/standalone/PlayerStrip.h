#pragma once

#include "FilePlayer.h"

#include <ZuShell/EditorStrip.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace zu
{
class ShellProcessor;
}

namespace tape
{

class FileRender;

/*  The standalone's own strip below the page, in two rows that show when in use: the file player
    (Play/Stop, Loop, the position to drag, the time, the file's name, Open…, ×) once a file was
    opened, and a render of a file with its progress and Cancel, then what came of it. Both are
    reached from the window's Options menu, which gains "Play a file…" and "Render a file…".
    Message thread.
*/
class PlayerStrip : public zu::EditorStrip, private juce::Timer
{
public:
    explicit PlayerStrip (zu::ShellProcessor& processor);
    ~PlayerStrip() override;

    int stripHeight() const override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;

    /** Asks for a file and plays it. */
    void chooseFileToPlay();
    /** Asks for a file and renders it with the current settings beside it. */
    void chooseFileToRender();

    static constexpr int rowHeight = 32;
    static inline const juce::Colour background{ 0xff202024 };

private:
    void timerCallback() override;
    void hookOptionsMenu();
    void startRender (const juce::File& input);
    void closePlayer();
    void layOut();

    zu::ShellProcessor& processor;
    FilePlayer player;
    bool playerShown = false, renderShown = false;

    juce::TextButton playButton{ "Play" }, openButton{ "Open..." }, closeButton{ "X" };
    juce::ToggleButton loopButton{ "Loop" };
    juce::Slider positionSlider{ juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    juce::Label timeLabel, nameLabel;
    bool updatingSlider = false;

    std::unique_ptr<FileRender> render;
    double renderProgress = 0.0;
    juce::ProgressBar progressBar{ renderProgress };
    juce::Label renderLabel;
    juce::TextButton cancelButton{ "Cancel" };

    std::unique_ptr<juce::FileChooser> chooser;
    juce::Component::SafePointer<juce::Component> hookedWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayerStrip)
};

} // namespace tape
