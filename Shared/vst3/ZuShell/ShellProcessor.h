#pragma once

#include "InputFeed.h"
#include "PluginDefinition.h"
#include "PresetDesk.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace zu
{

/*  The one audio processor of the product family: everything product-specific comes from the
    PluginDefinition. Audio thread: processBlock only, lock-free and allocation-free once prepared
    (a block longer than announced runs in slices of the announced length). Construction and
    prepareToPlay: while no block runs (they call the engine's prepare and latencyForSettings, as
    zu::Engine asks). Message thread: the 50 ms timer, the editor's calls, state saving and
    loading. Levels, song position, window scale,
    the state generation and "prepared" are atomics; uiText sits behind its own lock.
*/
class ShellProcessor : public juce::AudioProcessor, private juce::Timer, private juce::AsyncUpdater
{
public:
    /** A processor for a product's definition. */
    explicit ShellProcessor (PluginDefinition (*define)());
    ~ShellProcessor() override;

    const juce::String getName() const override { return definition.productName; }
    void prepareToPlay (double sampleRate, int maxBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;

    bool acceptsMidi() const override { return definition.acceptsMidi(); }
    bool producesMidi() const override { return definition.producesMidi(); }
    bool isMidiEffect() const override { return definition.isMidiEffect; }
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypassParameter; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    // Programs: the definition's presets, or one nameless program. Choosing a preset sets the host
    // parameters on the message thread, so that hosts record and undo it.
    int getNumPrograms() override { return juce::jmax (1, (int) definition.presets.size()); }
    int getCurrentProgram() override { return currentProgram.load(); }
    /** Any thread. Off the message thread (a host restoring a session from its own thread, a MIDI
        program change on the audio thread) the preset is applied on the message thread soon after,
        unless a state is loaded first: the parameters' notifications would otherwise wait for the
        next block and reach the host after that state, which then lost to the preset. */
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}
    /** Sets every host parameter but bypass and those programs keep to values (one per setting, in
        their own units), each with a gesture: the one path of programs, user presets and A/B. Not
        on the audio thread; holds the settings lock, and stops where a state load waits for it. */
    void applySettings (const std::vector<float>& values);
    /** Held around a change of the settings that must not interleave with a state load (a user
        preset or A/B with the desk's own fields). Never taken on the audio thread, nor by state
        saving; before the desk's lock where both are held. */
    juce::CriticalSection& getSettingsLock() { return settingsLock; }
    /** The saved-state block; for a preset file (asPreset its name) without the window's scale. */
    void writeState (juce::MemoryBlock& dest, const juce::String& asPreset);
    PresetDesk& getPresetDesk() { return presetDesk; }

    void getStateInformation (juce::MemoryBlock& dest) override;
    void setStateInformation (const void* data, int size) override;

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    // What the editor uses (message thread).
    const PluginDefinition& getDefinition() const { return definition; }
    juce::AudioProcessorValueTreeState& getParameterTree() { return parameters; }
    Engine& getEngine() { return *engine; }
    /** First host index whose id equals id, or -1. */
    int findParameterIndex (const juce::String& id) const;
    /** out[i] = the current value of host parameter i, in its own unit. */
    void readParameterValues (float* out) const;
    /** [message thread] Tells the host the engine's delay when it changed (the timer does, every 50 ms);
        the shell's own bypass follows it from the next block. */
    void followLatency();
    /** Keeps the first 8000 characters. */
    void setUiText (const juce::String& text);
    juce::String getUiText() const;

    static constexpr int maxUiTextLength = 8000;
    /** Until a host prepares it, the processor reports the default settings' latency at this rate
        and block size: most sessions run at 48 kHz. */
    static constexpr double assumedRate = 48000.0;
    static constexpr int assumedBlockSize = 512;

    std::atomic<float> peakLevel{ 0.0f };
    std::atomic<float> rmsLevel{ 0.0f };
    std::atomic<float> bpm{ 120.0f };
    std::atomic<bool> playing{ false };
    std::atomic<bool> hasPosition{ false };
    std::atomic<double> ppq{ 0.0 };
    std::atomic<int> uiGeneration{ 0 };
    std::atomic<double> winScale{ 0.0 };
    std::atomic<int> currentProgram{ 0 };

    /** [message thread] Plays `feed` in place of the input from the next block on (nullptr: the
        input again). Returns once the audio thread no longer uses the feed it replaced, which the
        caller may then delete. */
    void setInputFeed (InputFeed* feed);

    // For tests: the shell's own crossfade position (0 = processed, 1 = dry).
    float getBypassRamp() const { return bypassRamp; }

private:
    static BusesProperties busesFor (const PluginDefinition& d);
    void timerCallback() override;
    void handleAsyncUpdate() override;
    void applyProgram (int index);
    HostInfo readSong();
    void copyParameterValues (float* out) const;

    /** The output levels of a block, gathered slice by slice. */
    struct Levels
    {
        float peak = 0.0f;
        double sumSquares = 0.0;
    };

    // processBlock's steps
    void processMidiEffect (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void layOutChannels (juce::AudioBuffer<float>& buffer, int offset, int n, int c);
    void processSlice (juce::AudioBuffer<float>& buffer, int offset, int n, int c, const HostInfo& host,
                       Levels& levels);
    bool copySidechain (const juce::AudioBuffer<float>& buffer, int offset, int n);
    bool needsDry() const;
    void delayDry (const juce::AudioBuffer<float>& buffer, int offset, int n, int c);
    void crossfadeBypass (float* const* out, int n, int c, Levels& levels);

    PluginDefinition definition;
    juce::AudioProcessorValueTreeState parameters;
    std::unique_ptr<Engine> engine;
    PresetDesk presetDesk{ *this };

    std::vector<std::atomic<float>*> parameterValues;
    std::vector<float> settingValues;
    std::vector<float> idleValues;
    juce::AudioParameterBool* bypassParameter = nullptr;
    int bypassIndex = -1;

    // A program chosen off the message thread and not yet applied (-1: none). The settings lock
    // keeps a program's, a user preset's or A/B's application and a state load from running at
    // once. An application holds it while it tells the host of its changes; a host that hands
    // over a state meanwhile waits at most for the one change being told: the state load
    // announces itself (statesWaiting) before it waits and the application stops at its next
    // parameter, and from the moment the host is inside setState the VST3 client tells it of no
    // further change. State saving never takes it.
    std::atomic<int> pendingProgram{ -1 };
    std::atomic<int> statesWaiting{ 0 };
    juce::CriticalSection settingsLock;

    juce::CriticalSection uiTextLock;
    juce::String uiText;

    juce::AudioBuffer<float> dryCopy;
    juce::AudioBuffer<float> sideCopy;
    juce::AudioBuffer<float> dryDelay;
    int delayWriteIndex = 0;
    std::atomic<int> dryLatency{ 0 }; // the engine's delay as the host was last told it
    float bypassRamp = 0.0f;
    float rampStep = 0.001f;
    double preparedRate = 48000.0;       // as given to prepareToPlay (a host may not have told JUCE)
    std::atomic<bool> prepared{ false }; // read by the timer
    std::atomic<InputFeed*> inputFeed{ nullptr };
    std::atomic<bool> feedInUse{ false }; // set by the audio thread around its use of inputFeed

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShellProcessor)
};

} // namespace zu
