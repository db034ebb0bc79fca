#pragma once

#include "RenderOptions.h"

namespace tape
{

/** The --at changes of a render, as the renderer's BeforeBlock hook: before each engine call it
    applies every change due at or before the call's first frame, and shortens the call so that the
    next change lands on its own frame (SECONDS x rate, rounded up). No allocation per call. */
class SettingsSchedule
{
public:
    SettingsSchedule (std::vector<ScheduledChange> changes, double sampleRate);

    /** The frame a change at `seconds` lands on: the first at or after it. */
    static juce::int64 frameFor (double seconds, double sampleRate);

    /** Applies what is due at frame and returns how many of frames to run before the next change. */
    int apply (juce::int64 frame, int frames, std::vector<float>& settings);

private:
    struct Due
    {
        juce::int64 frame;
        int index;
        float value;
    };
    std::vector<Due> due; // by frame, the command line's order kept within one frame
    size_t next = 0;
};

} // namespace tape
