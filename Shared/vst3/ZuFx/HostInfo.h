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
    bool hasTime = false;
    long long timeSamples = 0; // the same position in samples, when the host gives it
    int timeSigNumerator = 4;
    int timeSigDenominator = 4;
    bool offline = false; // the host renders, not in real time

    /** Moves the position on by n samples at sample rate fs, while the song plays. */
    void advance (int n, double fs) noexcept
    {
        if (! playing)
            return;
        if (hasPosition)
            ppq += n / fs * bpm / 60.0;
        if (hasTime)
            timeSamples += n;
    }
};

} // namespace zu
