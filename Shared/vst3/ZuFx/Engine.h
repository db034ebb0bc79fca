#pragma once

#include "HostInfo.h"
#include "ParamSpec.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace zu
{

/*  The engine as the shell sees it.

    Threads: prepare, process, setSidechain and processMidi run on the audio thread (prepare before
    any block); idle, writeReport, handleMessage, latency, saveText and loadText on the message
    thread, possibly while process runs. An engine must never make the audio thread wait for them.

    Settings arrays hold one float per entry of the engine's settings list, in list order; the
    caller owns them and they are valid only during the call.

    process receives at most two channels (one channel means both sides) and must not allocate,
    lock or call the system once prepared. latency results lie within 0..126976 samples.
*/
class Engine
{
public:
    virtual ~Engine() = default;

    /** Makes the state for a sample rate; called before any block. */
    virtual void prepare (double sampleRate, int maxBlockSize, int numChannels) = 0;
    /** Processes one block in place. */
    virtual void process (juce::AudioBuffer<float>& buffer, const float* settings, const HostInfo& host) = 0;
    /** Tail length for these settings, in seconds. */
    virtual double tailSeconds (const float* settings) = 0;
    /** The current delay in samples. */
    virtual int latency() = 0;
    /** The delay these settings give; it also becomes the current delay. */
    virtual int latencyForSettings (const float* settings) = 0;
    /** Idle work on the message thread, every 50 ms while prepared. */
    virtual void idle (const float* settings) = 0;
    /** Fills the live report object for the page. */
    virtual void writeReport (juce::DynamicObject& x) = 0;
    /** Side-chain input for the next process call; a null right pointer means left serves both. */
    virtual void setSidechain (const float* left, const float* right) = 0;
    /** A page message of type "msg". */
    virtual void handleMessage (const juce::var& message) = 0;
    /** The engine's own text for the saved state. */
    virtual juce::String saveText() = 0;
    /** MIDI ahead of the audio, only for products that take MIDI. */
    virtual void processMidi (juce::MidiBuffer& midi, int numSamples, const float* settings, const HostInfo& host) = 0;
    /** Restores the engine's own text from a saved state. */
    virtual void loadText (const juce::String& text) = 0;
};

} // namespace zu
