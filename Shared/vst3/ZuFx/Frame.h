#pragma once

#include "HostInfo.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace zu::fx
{

/*  The processing frame every engine of the family is built on. Plain C++, no JUCE: it and the
    engines on it build into the plain DSP library; Processor.h makes any of them a zu::Engine.

    It does, the same way for every engine, what must never go wrong: it cleans the input, lines
    up an untouched copy of it with the engine's delay, applies mix, output gain and bypass with
    20 ms glides, hides a change of delay behind a 10 ms S-shaped gate, resets an engine whose
    output blows up, and measures levels, delay and load.

    An engine derives from it and fills the hooks, chiefly run(), which processes at most
    chunkLength samples in place in double precision.

    Threads (as zu::Engine tags them): process, setSidechain and every hook run on the audio
    thread; prepare and latencyForSettings (which also calls settingsChanged and latencyFor) only
    while no block runs. takeMeters and latency run on the message thread; the report figures and
    the delay cross as atomics.

    Allocation: only prepare sizes memory (the dry lines); process never allocates or locks.
    process must not be called before the first prepare.
*/
class Frame
{
public:
    static constexpr int delayLength = 131072; // the longest dry line, a power of two
    static constexpr int delayMask = delayLength - 1;
    static constexpr int maxDelay = delayLength - 4096; // largest delay an engine may ask for
    static constexpr int chunkLength = 128;             // most samples one run() sees
    static constexpr double cleanLimit = 64.0;          // input magnitude clamp
    static constexpr double tinyLevel = 1e-20;          // inputs below this become 0
    static constexpr double glideSeconds = 0.02;        // mix, gain and bypass time constant
    static constexpr double gateSeconds = 0.010;        // latency-change fade time
    static constexpr double outputBound = 1e9;          // output beyond this counts as a fault
    static constexpr double glideSnap = 1e-5;           // a glide this close lands on its target

    /** The figures of the page's meter report, as takeMeters reads them. */
    struct Meters
    {
        double inPeak, outPeak; // since the last reading
        int latency;
        double load, sampleRate;
        bool live; // a chunk ran since the last reading
        int span;  // samples processed since the last reading
    };

    /** Fixes the settings length and where mix (%), output (dB) and bypass (Bool) sit; -1 when absent. */
    Frame (int numSettings, int mixIndex, int outputIndex, int bypassIndex);
    virtual ~Frame();
    Frame (const Frame&) = delete;
    Frame& operator= (const Frame&) = delete;

    //==============================================================================
    /** Returns the frame to its initial state for a sample rate; calls start() then reset(). */
    void prepare (double sampleRate, int maxBlockSize, int numChannels);
    /** The state prepare leaves, at the prepared rate and in the prepared memory: nothing allocates
        (start() and reset() as in prepare). For an engine restarted while others play. */
    void startOver();
    /** Cleans, chunks and runs one block of n samples in place; a null right is one channel. */
    void process (float* left, float* right, int n, const float* settings, const HostInfo& host);
    /** The current delay in samples. */
    int latency();
    /** Reads the delay these settings give through settingsChanged() and latencyFor(), and keeps it. */
    int latencyForSettings (const float* settings);
    /** Keeps the side-chain pointers for the next block; a null right means left serves both. */
    void setSidechain (const float* left, const float* right);
    /** The meter figures; the peaks and counters are swapped with 0 (message thread). */
    Meters takeMeters();

    //==============================================================================
    // Hooks an engine supplies, in this order.

    /** In prepare, before reset(): makes the state for the sample rate. */
    virtual void start() {}
    /** Clears the state: in prepare, at a change of delay and after an output fault. */
    virtual void reset() {}
    /** The delay the current settings need, asked once per chunk and in latencyForSettings. */
    virtual int latencyFor() { return 0; }
    /** The largest delay latencyFor() asks for at a sample rate (at most maxDelay), asked in
        prepare before start(): the dry lines are sized by it and larger delays are clamped to it. */
    virtual int maxLatency (double sampleRate);
    /** The settings differ from the last ones (also on the first block and in latencyForSettings). */
    virtual void settingsChanged() {}
    /** Processes n <= chunkLength samples of both channels in place. */
    virtual void run (double* left, double* right, int n) = 0;
    /** The host's transport started at this song position, in samples (the host's own, else from
        its quarter notes and tempo): playing after a stop, or a jump of the position. Called before
        the chunk that begins there, only when followSong is on; the dry lines are then empty. */
    virtual void songStart (long long position);
    /** The finished output of each chunk (right equals left for mono). */
    virtual void afterRun (const float* left, const float* right, int n);

    /** The frame's input cleaning: 0 for NaN, +-inf and |v| < 1e-20, else v clamped to +-64. An
        infinity is no more audio than a NaN: clamped, it would be a full-scale click that auto gain
        then makes up for. */
    static double clean (double v) noexcept
    {
        if (! std::isfinite (v) || (v > -tinyLevel && v < tinyLevel))
            return 0.0;

        return std::clamp (v, -cleanLimit, cleanLimit);
    }

protected:
    //==============================================================================
    // What a hook may read.

    /** The settings of the call in progress; valid during the hook. */
    const float* settings() const noexcept { return currentSettings; }
    /** One setting of the call in progress. */
    float setting (int index) const noexcept { return currentSettings[index]; }
    /** The sample rate given to prepare. */
    double sampleRate() const noexcept { return rate; }
    /** The song position; ppq moves on chunk by chunk. */
    const HostInfo& host() const noexcept { return hostInfo; }
    /** The delay the dry alignment uses. */
    int appliedLatency() const noexcept { return applied; }
    /** The untouched input of this chunk, lined up with the delay (during run). */
    const double* dryL() const noexcept { return dryLeft; }
    const double* dryR() const noexcept { return dryRight; }
    /** The cleaned, undelayed side-chain input of this chunk; zeros when there is none. */
    const double* sideL() const noexcept { return sideLeft; }
    const double* sideR() const noexcept { return sideRight; }
    /** A side-chain is connected for this chunk. */
    bool hasSide() const noexcept { return sideConnected; }
    /** Watches the host's transport for songStart (off: the song position changes nothing). */
    void followSong (bool on) noexcept { watchSong = on; }

private:
    /** Mix, gain, bypass and gate across a chunk: at its start (0) and end (1). */
    struct Ramp
    {
        double m0, m1, g0, g1, b0, b1, gate0, gate1;
    };

    void runChunk (float* left, float* right, int n, int offset);
    // The chunk's steps, in order
    void takeSidechain (int n, int offset) noexcept;
    void takeInput (const float* left, const float* right, double* L, double* R, int n) noexcept;
    double moveGate (int n);
    void alignDry (const double* L, const double* R, int n) noexcept;
    Ramp glideTargets (int n, double gate0, double gate1) noexcept;
    bool mixOut (float* left, float* right, const double* L, const double* R, int n, const Ramp& r) noexcept;
    void recover();
    void noteSong (int n);
    void clearDryLines() noexcept;
    void copySettings (const float* source) noexcept;
    double mixTarget() const noexcept;
    double gainTarget() const noexcept;
    double bypassTarget() const noexcept;

    const int numSettings, mixIndex, outputIndex, bypassIndex;

    double rate = 48000.0;
    const float* currentSettings = nullptr;
    HostInfo hostInfo;
    double dryLeft[chunkLength]{}, dryRight[chunkLength]{};
    double sideLeft[chunkLength]{}, sideRight[chunkLength]{};
    bool sideConnected = false;
    int applied = 0;
    bool watchSong = false, rolling = false;
    double songNext = 0.0, songNextPpq = 0.0; // where the song would be at the next chunk: samples, quarter notes

    std::vector<float> workSettings, lastSettings;
    bool ready = false, started = false;
    double mix = 1.0, gain = 1.0, byp = 0.0;
    double gate = 1.0;
    int wait = 0;

    std::vector<float> dryLineL, dryLineR;
    int dryPosition = 0;
    int dryMask = delayMask;   // dry-line length - 1
    int delayLimit = maxDelay; // the engine's largest delay
    double chunkInPeak = 0.0, chunkOutPeak = 0.0;
    double work[2][chunkLength]{};

    const float* sideInL = nullptr;
    const float* sideInR = nullptr;

    std::atomic<float> reportedInPeak{ 0.0f }, reportedOutPeak{ 0.0f };
    std::atomic<float> load{ 0.0f };
    std::atomic<double> reportedRate{ 48000.0 }; // the sample rate as the report reads it
    double busySeconds = 0.0, audioSeconds = 0.0;
    std::atomic<int> currentLatency{ 0 };
    std::atomic<int> chunkCounter{ 0 }, sampleCounter{ 0 };
};

} // namespace zu::fx
