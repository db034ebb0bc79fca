/*
 * Joins a Frame to JUCE: audio blocks go in as raw channel pointers, and meter figures come out as
 * properties of a report object.
 */
#include "Processor.h"

namespace zu::fx
{

void processBuffer (Frame& frame, juce::AudioBuffer<float>& buffer, const float* settings, const HostInfo& host)
{
    // Channels past the second stay as the host left them.
    const int c = juce::jmin (buffer.getNumChannels(), 2);

    if (c <= 0)
        return;

    frame.process (buffer.getWritePointer (0), c == 2 ? buffer.getWritePointer (1) : nullptr, buffer.getNumSamples(),
                   settings, host);
}

void writeMeters (Frame& frame, juce::DynamicObject& x)
{
    // Reading clears the peaks and counters, so a second call before the next chunk reports live
    // as false and span as 0.
    const Frame::Meters m = frame.takeMeters();
    x.setProperty ("type", "meter");
    x.setProperty ("inPk", m.inPeak);
    x.setProperty ("outPk", m.outPeak);
    x.setProperty ("latency", m.latency);
    x.setProperty ("load", m.load);
    x.setProperty ("overruns", 0);
    x.setProperty ("sr", m.sampleRate);
    x.setProperty ("live", m.live);
    x.setProperty ("span", m.span);
}

} // namespace zu::fx
