/*
 * Shows a player row and a render row in the standalone's window and ties their buttons and the
 * Options menu to a FilePlayer and to one FileRender at a time. The workers do not call into the
 * interface: a 30 Hz timer polls their state and refreshes the labels, the slider and the
 * progress. `playerShown` and `renderShown` decide the strip's height and what is visible, so
 * layOut() has to follow a change to either. The initialiser at the end registers the function
 * that makes a strip for a processor.
 */
#include "PlayerStrip.h"

#include "Render.h"
#include "OutputFile.h"
#include "dsp/TapeSettings.h"

#if ZU_PLAYER_RAVU_MAP
#include "../plugin/MakeLiteEngine.h"
#endif
#include <ZuShell/ShellProcessor.h>

#include <juce_audio_utils/juce_audio_utils.h>
// JUCE's own standalone window, whose Options menu gains the player's entries.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace tape
{

namespace
{
    const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");
    const juce::String soundFiles = "*.wav;*.wave;*.aif;*.aiff;*.aifc;*.flac;*.ogg;*.oga;*.mp3";

    // The wrapper's own entries keep their numbers; the strip's follow.
    enum MenuId
    {
        playFile = 100,
        renderFile
    };

    juce::String clock (double seconds)
    {
        // Rounded down to whole tenths before splitting, so the seconds cannot show as 60.0: 75.26
        // s gives 752 tenths, shown as 1:15.2. Negative times show as 0:00.0.
        const auto tenths = (juce::int64) std::floor (juce::jmax (0.0, seconds) * 10.0);
        return juce::String (tenths / 600) + ":" + juce::String ((tenths / 10) % 60).paddedLeft ('0', 2) + "." +
               juce::String (tenths % 10);
    }

    // The settings the engine runs with now, in the renderer's list: through the Ravu map for the
    // five-knob edition, the host values themselves for the full one.
    std::vector<float> currentSettings (zu::ShellProcessor& p)
    {
        // Sized from the definition's parameter list, as readParameterValues() fills a bare
        // pointer.
        std::vector<float> host (p.getDefinition().params.size());
        p.readParameterValues (host.data());
#if ZU_PLAYER_RAVU_MAP
        const auto list = settingsList();
        std::vector<float> settings (list.size());
        zu::applyLiteMap (zu::makeRavuMap (list), host.data(), settings.data());
        return settings;
#else
        return host;
#endif
    }

    // NAME (Product).wav beside the input (.flac for a FLAC), or NAME (Product) 2.wav and on: never
    // over a file that is there.
    juce::File renderedName (const juce::File& input, const juce::String& product)
    {
        const juce::String ext = input.hasFileExtension ("flac") ? ".flac" : ".wav";
        const auto stem = input.getFileNameWithoutExtension() + " (" + product + ")";
        auto out = input.getSiblingFile (stem + ext);
        // The link test catches a link whose target is gone, for which exists() is false. If "Take
        // (Product).wav" is there, the next name tried is "Take (Product) 2.wav".
        for (int k = 2; out.exists() || out.isSymbolicLink(); ++k)
            out = input.getSiblingFile (stem + " " + juce::String (k) + ext);
        return out;
    }
} // namespace

/*  One render on a thread of its own, off the audio and message threads; deleting it cancels it
    (the unfinished output is removed) and waits for the thread.
*/
class FileRender : private juce::Thread
{
public:
    // The thread starts in the constructor's body, when all members, `options` among them, are
    // already built.
    explicit FileRender (RenderOptions o) : juce::Thread ("Render a file"), options (std::move (o)) { startThread(); }

    ~FileRender() override
    {
        // The flag is raised before the wait, which has no time limit: it lasts until
        // renderInside() returns.
        cancelled.store (true);
        stopThread (-1);
    }

    // Only asks. isFinished() stays false until the render has wound up, and a render that has
    // just completed may still count as written.
    void cancel() { cancelled.store (true); }
    // The acquire pairs with the release in run(). outcome() may be read only after this has given
    // true, since the string itself has no lock.
    bool isFinished() const { return finished.load (std::memory_order_acquire); }
    /** Once finished: empty when written, else why not. */
    const juce::String& outcome() const { return result; }
    double progress() const { return done.load(); }
    bool wasCancelled() const { return cancelled.load(); }
    // Constant, so the message thread can read the paths while the render thread uses them.
    const RenderOptions options;

private:
    void run() override
    {
        RenderWatch watch;
        watch.progress = [this] (double f) { done.store (f); };
        watch.cancel = &cancelled;
        result = renderInside (options, watch);
        // Comes after `result` is stored, so a reader that sees true also sees the finished text.
        finished.store (true, std::memory_order_release);
    }

    std::atomic<bool> cancelled{ false }, finished{ false };
    std::atomic<double> done{ 0.0 };
    juce::String result;
};

PlayerStrip::PlayerStrip (zu::ShellProcessor& p) : processor (p)
{
    OutputFile::leaveSignalsAlone(); // the program closes on signals its own way, cancelling a render

    // Added hidden; layOut() shows each row's components when the row is wanted.
    for (auto* c : std::initializer_list<juce::Component*>{ &playButton, &loopButton, &positionSlider, &timeLabel,
                                                            &nameLabel, &openButton, &closeButton, &progressBar,
                                                            &renderLabel, &cancelButton })
        addChildComponent (c);
    for (auto* l : { &timeLabel, &nameLabel, &renderLabel })
    {
        l->setColour (juce::Label::textColourId, juce::Colours::white);
        l->setMinimumHorizontalScale (0.7f);
    }
    timeLabel.setJustificationType (juce::Justification::centred);
    loopButton.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    closeButton.setButtonText (juce::String::fromUTF8 ("\xc3\x97"));
    closeButton.setTooltip ("Close the player (the live input plays again)");
    // A stand-by range until the timer sets the file's real length.
    positionSlider.setRange (0.0, 1.0);

    playButton.onClick = [this]
    {
        if (player.isPlaying())
            player.stop();
        else
            player.play();
    };
    loopButton.onClick = [this] { player.setLoop (loopButton.getToggleState()); };
    positionSlider.onValueChange = [this]
    {
        // Only the user's own moves seek. Without the flag, the timer's updates of the slider
        // could come back as seeks.
        if (! updatingSlider)
            player.seek (positionSlider.getValue());
    };
    openButton.onClick = [this] { chooseFileToPlay(); };
    closeButton.onClick = [this] { closePlayer(); };
    // One button with two jobs: while a render runs it asks for a cancel and leaves the row up
    // until the timer reports the outcome; after that it dismisses the row.
    cancelButton.onClick = [this]
    {
        if (render != nullptr && ! render->isFinished())
            render->cancel();
        else
        {
            render.reset();
            renderShown = false;
            layOut();
        }
    };

    // Installed at once, with no file open: the feed leaves the live input alone until something
    // plays.
    processor.setInputFeed (&player);
    startTimerHz (30);
}

PlayerStrip::~PlayerStrip()
{
    stopTimer();
    // Detached while the player still exists, because the processor holds a plain pointer to it.
    processor.setInputFeed (nullptr);
    render.reset(); // cancels a render under way
}

// 0 when neither row is shown, one or two row heights otherwise.
int PlayerStrip::stripHeight() const { return rowHeight * ((playerShown ? 1 : 0) + (renderShown ? 1 : 0)); }

void PlayerStrip::paint (juce::Graphics& g) { g.fillAll (background); }

void PlayerStrip::layOut()
{
    for (auto* c : std::initializer_list<juce::Component*>{ &playButton, &loopButton, &positionSlider, &timeLabel,
                                                            &nameLabel, &openButton, &closeButton })
        c->setVisible (playerShown);
    for (auto* c : std::initializer_list<juce::Component*>{ &progressBar, &renderLabel, &cancelButton })
        c->setVisible (renderShown);
    if (onHeightChange)
        onHeightChange();
    // Called directly because the rows shown may have changed while the strip's bounds have not.
    resized();
}

void PlayerStrip::resized()
{
    // Fixed widths are taken from both ends, the name gets a third of what is left, and the slider
    // takes the rest. In a strip 800 wide, 552 remain after the buttons: 184 for the name, 130 for
    // the time and 238 for the slider.
    constexpr int gap = 4;
    auto area = getLocalBounds();
    if (playerShown)
    {
        auto row = area.removeFromTop (rowHeight).reduced (gap);
        playButton.setBounds (row.removeFromLeft (64));
        row.removeFromLeft (gap);
        loopButton.setBounds (row.removeFromLeft (64));
        closeButton.setBounds (row.removeFromRight (28));
        row.removeFromRight (gap);
        openButton.setBounds (row.removeFromRight (72));
        row.removeFromRight (gap);
        nameLabel.setBounds (row.removeFromRight (row.getWidth() / 3));
        timeLabel.setBounds (row.removeFromRight (130));
        positionSlider.setBounds (row);
    }
    if (renderShown)
    {
        // Cut from what the player row left, so this row moves to the top when the player is
        // closed.
        auto row = area.removeFromTop (rowHeight).reduced (gap);
        cancelButton.setBounds (row.removeFromRight (72));
        row.removeFromRight (gap);
        progressBar.setBounds (row.removeFromRight (row.getWidth() / 3));
        renderLabel.setBounds (row);
    }
}

// The strip can be built before it sits in a window, so the window is looked for again whenever
// its parents change.
void PlayerStrip::parentHierarchyChanged() { hookOptionsMenu(); }

// The wrapper's Options button opens the wrapper's menu and the strip's entries after it.
void PlayerStrip::hookOptionsMenu()
{
    auto* window = dynamic_cast<juce::StandaloneFilterWindow*> (getTopLevelComponent());
    // Does nothing outside the standalone's window or when this window is already hooked, which
    // lets the timer call it on each tick.
    if (window == nullptr || hookedWindow.getComponent() == window)
        return;
    for (auto* child : window->getChildren())
    {
        // The button is found by its text among the window's direct children.
        auto* button = dynamic_cast<juce::TextButton*> (child);
        if (button == nullptr || button->getButtonText() != "Options")
            continue;
        // The window listens to its button through a private base; the cast reaches it all the same.
        button->removeListener ((juce::Button::Listener*) window);
        // The menu is asynchronous, so the window or the strip may be gone when an entry is
        // picked; both are held by pointers that turn null on deletion.
        button->onClick = [w = juce::Component::SafePointer<juce::StandaloneFilterWindow> (window),
                           strip = juce::Component::SafePointer<PlayerStrip> (this)]
        {
            juce::PopupMenu m;
            // Numbers 1 to 4 are passed on to handleMenuResult(), so they have to stay as the
            // wrapper knows them.
            m.addItem (1, TRANS ("Audio/MIDI Settings..."));
            m.addSeparator();
            m.addItem (2, TRANS ("Save current state..."));
            m.addItem (3, TRANS ("Load a saved state..."));
            m.addSeparator();
            m.addItem (4, TRANS ("Reset to default state"));
            if (strip != nullptr)
            {
                m.addSeparator();
                m.addItem (playFile, "Play a file" + ellipsis);
                m.addItem (renderFile, "Render a file" + ellipsis);
            }
            // A dismissed menu gives 0, which matches no branch. The strip's two numbers are
            // tested first, and other positive ones go to the window.
            m.showMenuAsync (juce::PopupMenu::Options(),
                             [w, strip] (int result)
                             {
                                 if (result == playFile && strip != nullptr)
                                     strip->chooseFileToPlay();
                                 else if (result == renderFile && strip != nullptr)
                                     strip->chooseFileToRender();
                                 else if (result > 0 && w != nullptr)
                                     w->handleMenuResult (result);
                             });
        };
        // Remembered only once the button was found; until then the next call searches again.
        hookedWindow = window;
    }
}

void PlayerStrip::chooseFileToPlay()
{
    // Held in a member because launchAsync() returns at once and the chooser has to live as long
    // as its dialog. A new chooser replaces the one before.
    chooser = std::make_unique<juce::FileChooser> ("Play a file", player.file(), soundFiles);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [this] (const juce::FileChooser& fc)
                          {
                              const auto f = fc.getResult();
                              // An empty File means the dialog was cancelled; the player and the
                              // row stay as they were.
                              if (f == juce::File())
                                  return;
                              // Returns before the file is open and does not start playback; the
                              // timer enables Play once the player is ready.
                              player.open (f);
                              nameLabel.setText (f.getFileName(), juce::dontSendNotification);
                              playerShown = true;
                              layOut();
                          });
}

void PlayerStrip::chooseFileToRender()
{
    // A finished render whose row is still up does not block a new one.
    if (render != nullptr && ! render->isFinished())
        return; // one at a time
    chooser =
        std::make_unique<juce::FileChooser> ("Render a file with the current settings", player.file(), soundFiles);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [this] (const juce::FileChooser& fc)
                          {
                              if (const auto f = fc.getResult(); f != juce::File())
                                  startRender (f);
                          });
}

void PlayerStrip::startRender (const juce::File& input)
{
    RenderOptions o;
    // A copy taken now, on the message thread: knobs moved during the render do not change its
    // result.
    o.settings = currentSettings (processor);
    o.input = input.getFullPathName();
    o.inputs.add (o.input);
    // The free name is picked here, before the render thread starts.
    o.output = renderedName (input, processor.getDefinition().productName).getFullPathName();
    o.quiet = true;
    render = std::make_unique<FileRender> (std::move (o));
    renderProgress = 0.0;
    renderLabel.setText ("Rendering " + input.getFileName() + ellipsis, juce::dontSendNotification);
    // This text is also state: timerCallback() reports an outcome only while it says "Cancel".
    cancelButton.setButtonText ("Cancel");
    renderShown = true;
    layOut();
}

void PlayerStrip::closePlayer()
{
    // Stopping gives the live input back. The file stays loaded, and choosing another shows the
    // row again.
    player.stop();
    playerShown = false;
    layOut();
}

void PlayerStrip::timerCallback()
{
    // Tried on each tick too, in case the window's button was not there when the strip was
    // attached.
    hookOptionsMenu();

    if (playerShown)
    {
        playButton.setButtonText (player.isPlaying() ? "Stop" : "Play");
        playButton.setEnabled (player.isReady());
        const auto length = player.length();
        // A reason for failure comes before "Opening", and that before the plain file name.
        if (const auto why = player.error(); why.isNotEmpty())
            nameLabel.setText (why, juce::dontSendNotification);
        else if (player.isOpening())
            nameLabel.setText ("Opening " + player.file().getFileName() + ellipsis, juce::dontSendNotification);
        else
            nameLabel.setText (player.file().getFileName(), juce::dontSendNotification);
        const auto at = player.position();
        timeLabel.setText (clock (at) + " / " + clock (length), juce::dontSendNotification);
        // Left alone while the mouse holds it, or playback would pull the slider out of the user's
        // hand.
        if (! positionSlider.isMouseButtonDown())
        {
            const juce::ScopedValueSetter<bool> quiet (updatingSlider, true);
            // At least 0.001, so the range is not empty while the length is 0.
            positionSlider.setRange (0.0, juce::jmax (length, 0.001), 0.0);
            positionSlider.setValue (at, juce::dontSendNotification);
        }
    }

    if (render != nullptr)
    {
        renderProgress = render->progress();
        // True for one tick per render, as the button's text becomes "OK" below; the outcome is
        // then not written again.
        if (render->isFinished() && cancelButton.getButtonText() == "Cancel")
        {
            const auto& why = render->outcome();
            const auto out = juce::File (render->options.output);
            // Success is tested before cancellation: a cancel that came too late to stop the
            // render still reports the file as written.
            renderLabel.setText (why.isEmpty() ? "Wrote " + out.getFileName() + " beside " +
                                                     juce::File (render->options.input).getFileName()
                                 : render->wasCancelled() ? juce::String ("Render cancelled: nothing was written")
                                                          : "Render failed: " + why,
                                 juce::dontSendNotification);
            // Fills the bar whatever fraction the render reported last.
            if (why.isEmpty())
                renderProgress = 1.0;
            cancelButton.setButtonText ("OK");
        }
    }
}

namespace
{
    // The standalone program's editor gets the strip; the plug-ins never link this file.
    const bool registered = []
    {
        // Runs during static initialisation, before any editor asks for a strip. The returned bool
        // is only there so that a namespace-level constant can run this code.
        zu::editorStripMaker() = [] (zu::ShellProcessor& p) -> std::unique_ptr<zu::EditorStrip>
        { return std::make_unique<PlayerStrip> (p); };
        return true;
    }();
} // namespace

} // namespace tape
