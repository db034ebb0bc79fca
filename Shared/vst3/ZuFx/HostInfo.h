#pragma once

namespace zu
{

/** What the song is doing, given to the engine with every block. */
struct HostInfo
{
    double bpm = 120.0;
    bool hasBpm = false;
    bool playing = false;
    bool hasPosition = false;
    double ppq = 0.0; // position of the block's first sample, in quarter notes
    int timeSigNumerator = 4;
    int timeSigDenominator = 4;
    bool offline = false; // the host renders, not in real time
};

} // namespace zu
