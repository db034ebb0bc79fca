/*
 * Turns timed changes into frame positions once, then hands them out block by block. The cursor
 * only moves forward, so apply has to be called with frames that never go back.
 */
#include "SettingsSchedule.h"

#include <algorithm>
#include <cmath>

namespace tape
{

SettingsSchedule::SettingsSchedule (std::vector<ScheduledChange> changes, double sampleRate)
{
    for (const auto& c : changes)
        due.push_back ({ frameFor (c.seconds, sampleRate), c.index, c.value });
    std::stable_sort (due.begin(), due.end(), [] (const Due& a, const Due& b) { return a.frame < b.frame; });
}

juce::int64 SettingsSchedule::frameFor (double seconds, double sampleRate)
{
    // At 48000 Hz, 0.00001 seconds is 0.48 frames and lands on frame 1.
    return (juce::int64) std::ceil (seconds * sampleRate);
}

int SettingsSchedule::apply (juce::int64 frame, int frames, std::vector<float>& settings)
{
    for (; next < due.size() && due[next].frame <= frame; ++next)
        if (juce::isPositiveAndBelow (due[next].index, (int) settings.size()))
            settings[(size_t) due[next].index] = due[next].value;

    // The loop has left only changes beyond frame, so the result is at least 1 when frames is.
    if (next < due.size())
        return (int) std::min<juce::int64> (frames, due[next].frame - frame);
    return frames;
}

} // namespace tape
