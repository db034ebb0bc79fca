#pragma once

#include "HostInfo.h"
#include "ParamSpec.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace zu
{

/*  The engine as the shell sees it.

    Threads, as tagged on each method: [audio thread] calls come from the host's processing
    thread; [message thread] calls may come while process runs, and an engine must never make the
    audio thread wait for them; [no block running] calls (prepare, latencyForSettings) write the
    state process uses, so the caller makes sure no block runs meanwhile (construction, prepare).

    Settings arrays hold one float per entry of the engine's settings list, in list order; the
    caller owns them and they are valid only during the call.

    process receives at most two channels (one channel means both sides) and must not allocate,
    lock or call the system once prepared. latency results lie within 0..latencyLimit samples.
*/
class Engine
{
public:
    /** The longest delay latency() and latencyForSettings() may report, in samples. */
    static constexpr int latencyLimit = 126976;

    virtual ~Engine() = default;

    /** [no block running] Makes the state for a sample rate; called before any block. */
    virtual void prepare (double sampleRate, int maxBlockSize, int numChannels) = 0;
    /** [audio thread] Processes one block in place. */
    virtual void process (juce::AudioBuffer<float>& buffer, const float* settings, const HostInfo& host) = 0;
    /** [message thread] Tail length for these settings, in seconds. */
    virtual double tailSeconds (const float* settings) = 0;
    /** [message thread] The current delay in samples. */
    virtual int latency() = 0;
    /** [no block running] The delay these settings give; it also becomes the current delay. */
    virtual int latencyForSettings (const float* settings) = 0;
    /** [no block running] The host processes offline (not in real time) from now on, or no longer;
        HostInfo::offline tells the same with every block. */
    virtual void setOffline (bool) {}
    /** [message thread] Idle work, every 50 ms while prepared. */
    virtual void idle (const float* settings) = 0;
    /** [message thread] Fills the live report object for the page. */
    virtual void writeReport (juce::DynamicObject& x) = 0;
    /** [audio thread] Side-chain input for the next process call; a null right means left serves both. */
    virtual void setSidechain (const float* left, const float* right) = 0;
    /** [message thread] A page message of type "msg". */
    virtual void handleMessage (const juce::var& message) = 0;
    /** [message thread] The engine's own text for the saved state. */
    virtual juce::String saveText() = 0;
    /** [audio thread] MIDI ahead of the audio, only for products that take MIDI. */
    virtual void processMidi (juce::MidiBuffer& midi, int numSamples, const float* settings, const HostInfo& host) = 0;
    /** [message thread] Restores the engine's own text from a saved state. */
    virtual void loadText (const juce::String& text) = 0;
};

} // namespace zu
