#pragma once

#include <vector>

namespace tape
{

/** Two channels of audio. */
struct StereoBuffer
{
    std::vector<float> left, right;
};

/** Two bars of 4/4 at 104 bpm made from scratch (kick, snare, hats, bass), peak 0.7, the same on
    every call; the page's preview makes the same loop sample for sample. */
StereoBuffer drumLoop (double rate);

} // namespace tape
