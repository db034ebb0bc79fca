#pragma once

#include "Engine.h"
#include "Frame.h"

#include <type_traits>

namespace zu::fx
{

/*  An engine built on the frame, as the shell sees it: Hosted<E> is the engine E (a Frame) and a
    zu::Engine, which takes JUCE's buffers, reports and messages into E's plain calls. The frame
    and the engines on it know no JUCE; this adapter is all of it.

    Threads: as zu::Engine tags them; report, setValue and message run on the message thread, and
    an engine acting on setValue or message must hand the change to the audio thread itself.
*/

/** The block of a JUCE buffer through the frame (at most two channels). */
void processBuffer (Frame& frame, juce::AudioBuffer<float>& buffer, const float* settings, const HostInfo& host);
/** The frame's meter fields into the report (peaks and counters swapped with 0). */
void writeMeters (Frame& frame, juce::DynamicObject& x);

template <class E> class Hosted : public zu::Engine, public E
{
public:
    static_assert (std::is_base_of_v<Frame, E>, "an engine built on the frame");
    static_assert (Frame::maxDelay == latencyLimit,
                   "the frame's dry line holds the longest delay the interface allows");

    using E::E;

    void prepare (double sampleRate, int maxBlockSize, int numChannels) override
    {
        E::prepare (sampleRate, maxBlockSize, numChannels);
    }
    /** Cleans, chunks and runs one block in place (at most two channels). */
    void process (juce::AudioBuffer<float>& buffer, const float* settings, const HostInfo& host) override
    {
        processBuffer (*this, buffer, settings, host);
    }
    /** No tail. */
    double tailSeconds (const float*) override { return 0.0; }
    int latency() override { return E::latency(); }
    int latencyForSettings (const float* settings) override { return E::latencyForSettings (settings); }
    /** Nothing to do. */
    void idle (const float*) override {}
    /** Writes the frame's meter fields, then report(). */
    void writeReport (juce::DynamicObject& x) override
    {
        writeMeters (*this, x);
        report (x);
    }
    void setSidechain (const float* left, const float* right) override { E::setSidechain (left, right); }
    /** Routes type "set" to setValue (key "k", value "v"), anything else to message(). */
    void handleMessage (const juce::var& msg) override
    {
        const auto& type = msg["type"];

        if (type.isString() && type.toString() == "set")
            setValue (msg["k"].toString(), msg["v"]);
        else
            message (msg);
    }
    /** Empty: the frame keeps no text. */
    juce::String saveText() override { return {}; }
    /** Ignored. */
    void processMidi (juce::MidiBuffer&, int, const float*, const HostInfo&) override {}
    /** Ignored. */
    void loadText (const juce::String&) override {}

    //==============================================================================
    // Hooks of the JUCE side, on the message thread.

    /** Adds the engine's own fields at the end of writeReport. */
    virtual void report (juce::DynamicObject&) {}
    /** A page message of type "set". */
    virtual void setValue (const juce::String&, const juce::var&) {}
    /** Any other page message. */
    virtual void message (const juce::var&) {}
};

/** The frame as a zu::Engine, for an engine whose code is JUCE's side too. */
class Processor : public Hosted<Frame>
{
public:
    using Hosted::Hosted;
};

} // namespace zu::fx
