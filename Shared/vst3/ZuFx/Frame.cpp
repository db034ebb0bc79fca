#include "Frame.h"
#include "AtomicPeak.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstring>

namespace zu::fx
{

Frame::Frame (int numSettingsIn, int mixIndexIn, int outputIndexIn, int bypassIndexIn)
    : numSettings (std::max (0, numSettingsIn)), mixIndex (mixIndexIn), outputIndex (outputIndexIn),
      bypassIndex (bypassIndexIn), workSettings ((size_t) numSettings, 0.0f), lastSettings ((size_t) numSettings, 0.0f)
{
    assert (mixIndex < numSettings && outputIndex < numSettings && bypassIndex < numSettings);
    currentSettings = workSettings.data();
}

Frame::~Frame() = default;

//==============================================================================
void Frame::prepare (double sampleRate, int, int)
{
    rate = sampleRate;
    reportedRate = sampleRate;

    // The dry lines hold the largest delay and a chunk beyond it.
    delayLimit = std::clamp (maxLatency (sampleRate), 0, maxDelay);
    int length = 1024;
    while (length <= delayLimit + chunkLength)
        length *= 2;
    dryMask = length - 1;
    dryLineL.assign ((size_t) length, 0.0f);
    dryLineR.assign ((size_t) length, 0.0f);

    startOver();
}

void Frame::startOver()
{
    mix = 1.0;
    gain = 1.0;
    byp = 0.0;
    gate = 1.0;
    applied = 0;
    wait = 0;
    chunkInPeak = chunkOutPeak = 0.0;
    ready = started = false;
    clearDryLines();
    dryPosition = 0;

    std::fill (workSettings.begin(), workSettings.end(), 0.0f);
    currentSettings = workSettings.data();

    start();
    reset();

    currentLatency = 0;
    rolling = false;
    busySeconds = audioSeconds = 0.0;
}

void Frame::process (float* left, float* right, int n, const float* settingsIn, const HostInfo& hostIn)
{
    if (n <= 0 || left == nullptr)
        return;

    const auto startTime = std::chrono::steady_clock::now();
    hostInfo = hostIn;

    copySettings (settingsIn);

    if (! ready)
    {
        // Nothing has been heard yet: start at the targets instead of gliding there.
        mix = mixTarget();
        gain = gainTarget();
        byp = bypassTarget();
        ready = true;
        std::copy (workSettings.begin(), workSettings.end(), lastSettings.begin());
        settingsChanged();
    }
    else if (numSettings > 0 &&
             std::memcmp (workSettings.data(), lastSettings.data(), (size_t) numSettings * sizeof (float)) != 0)
    {
        std::copy (workSettings.begin(), workSettings.end(), lastSettings.begin());
        settingsChanged();
    }

    for (int offset = 0; offset < n; offset += chunkLength)
    {
        const int len = std::min (chunkLength, n - offset);
        if (watchSong)
            noteSong (len);
        runChunk (left + offset, right != nullptr ? right + offset : nullptr, len, offset);

        hostInfo.advance (len, rate);
    }

    sideInL = sideInR = nullptr;

    busySeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - startTime).count();
    audioSeconds += n / rate;

    if (audioSeconds >= 1.0)
    {
        load = (float) (busySeconds / audioSeconds);
        busySeconds = audioSeconds = 0.0;
    }
}

// A start of the transport: rolling now with a position in quarter notes (a VST3 host gives a
// position in samples even when it has no song: 0), and not before, or not where the song would
// have been. The position in samples where the host gives it (exact: any other is a jump); else
// from quarter notes and tempo, held against where the song would be at this tempo, within
// 2 ms (a tempo ramp inside a block moves the host's quarter notes a little off that line, and a
// change of tempo moves every position measured in samples).
void Frame::noteSong (int n)
{
    const HostInfo& h = hostInfo;
    constexpr double farthest = 9.0e15; // positions as whole samples in a long long and a double
    const double perQuarter = h.bpm > 0.0 ? 60.0 / h.bpm * rate : 0.0;
    const double at = h.hasTime ? (double) h.timeSamples : h.ppq * perQuarter;
    const bool now = h.playing && h.hasPosition && perQuarter > 0.0 && std::isfinite (at) && std::abs (at) < farthest;
    const double off = h.hasTime ? std::abs (at - songNext) : std::abs (h.ppq - songNextPpq) * perQuarter;
    const double slack = h.hasTime ? 0.5 : 0.002 * rate;
    if (now && (! rolling || ! (off <= slack)))
    {
        clearDryLines();
        songStart (std::llround (at));
    }
    rolling = now;
    songNext = at + n;
    songNextPpq = h.ppq + n / rate * h.bpm / 60.0;
}

void Frame::runChunk (float* left, float* right, int n, int offset)
{
    takeSidechain (n, offset);
    double* L = work[0];
    double* R = work[1];
    takeInput (left, right, L, R, n);

    const double gate0 = gate;
    const double gate1 = moveGate (n);
    gate = gate1;
    started = true;

    alignDry (L, R, n);
    run (L, R, n);

    const Ramp ramp = glideTargets (n, gate0, gate1);
    if (mixOut (left, right, L, R, n, ramp))
        recover();

    zu::raisePeak (reportedInPeak, (float) chunkInPeak);
    zu::raisePeak (reportedOutPeak, (float) chunkOutPeak);

    afterRun (left, right != nullptr ? right : left, n);

    chunkInPeak = chunkOutPeak = 0.0;
    chunkCounter.fetch_add (1);
    sampleCounter.fetch_add (n);
}

// Side-chain, cleaned but not delayed.
void Frame::takeSidechain (int n, int offset) noexcept
{
    sideConnected = sideInL != nullptr;

    if (sideConnected)
    {
        for (int i = 0; i < n; ++i)
        {
            sideLeft[i] = clean (sideInL[offset + i]);
            sideRight[i] = clean (sideInR[offset + i]);
        }
    }
    else
    {
        std::fill (std::begin (sideLeft), std::end (sideLeft), 0.0);
        std::fill (std::begin (sideRight), std::end (sideRight), 0.0);
    }
}

// The input, cleaned; a missing right channel is the left.
void Frame::takeInput (const float* left, const float* right, double* L, double* R, int n) noexcept
{
    double peak = chunkInPeak; // in a local: the stores to L and R could otherwise be it
    for (int i = 0; i < n; ++i)
    {
        L[i] = clean (left[i]);
        R[i] = right != nullptr ? clean (right[i]) : L[i];
        peak = std::max ({ peak, std::abs (L[i]), std::abs (R[i]) });
    }
    chunkInPeak = peak;
}

// The latency gate: a new delay is taken over only while the output is silent (or before
// anything was heard), then the gate waits for the new delay to fill before opening again.
// Returns the gate at the chunk's end.
double Frame::moveGate (int n)
{
    const int want = std::clamp (latencyFor(), 0, delayLimit);
    const double step = n / (rate * gateSeconds);

    if (wait > 0)
        wait -= n;

    if (want == applied && wait <= 0)
        return std::min (gate + step, 1.0);

    double gate1 = std::max (gate - step, 0.0);

    if (want != applied && (gate == 0.0 || ! started))
    {
        applied = want;
        currentLatency = want;
        wait = started ? want : 0;
        reset();
        clearDryLines();
        gate1 = started ? 0.0 : 1.0;
    }
    return gate1;
}

// Dry alignment: the cleaned input into the dry lines, the copy as late as the engine out.
void Frame::alignDry (const double* L, const double* R, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const int w = (dryPosition + i) & dryMask;
        const int r = (dryPosition + i - applied) & dryMask;
        dryLineL[(size_t) w] = (float) L[i];
        dryLineR[(size_t) w] = (float) R[i];
        dryLeft[i] = dryLineL[(size_t) r];
        dryRight[i] = dryLineR[(size_t) r];
    }

    dryPosition = (dryPosition + n) & dryMask;
}

// Glides towards the settings, landing on the target once close; the ramps across the chunk.
Frame::Ramp Frame::glideTargets (int n, double gate0, double gate1) noexcept
{
    const double k = 1.0 - std::exp (-n / (rate * glideSeconds));
    auto glide = [k] (double old, double target)
    {
        const double v = old + (target - old) * k;
        return std::abs (target - v) < glideSnap ? target : v;
    };

    Ramp r{ mix, 0.0, gain, 0.0, byp, 0.0, gate0, gate1 };
    r.m1 = mix = glide (r.m0, mixTarget());
    r.g1 = gain = glide (r.g0, gainTarget());
    r.b1 = byp = glide (r.b0, bypassTarget());
    return r;
}

// Mix, output gain, bypass and the gate's S-shaped fade into the host's buffer; an output beyond
// the bound is silenced. Returns true when it had to.
bool Frame::mixOut (float* left, float* right, const double* L, const double* R, int n, const Ramp& r) noexcept
{
    bool faulty = false;

    // Ramps that stay put (the usual case) give every sample the same gains: a zero step times any
    // t in (0, 1] is that zero, so the gains at t = 1 are every sample's, bit for bit.
    const bool still = r.b1 - r.b0 == 0.0 && r.m1 - r.m0 == 0.0 && r.g1 - r.g0 == 0.0 && r.gate1 - r.gate0 == 0.0;
    double wet = 0.0, g = 0.0, fade = 0.0;
    const auto gainsAt = [&r, &wet, &g, &fade] (double t)
    {
        const double b = r.b0 + (r.b1 - r.b0) * t;
        wet = (r.m0 + (r.m1 - r.m0) * t) * (1.0 - b);
        const double gn = r.g0 + (r.g1 - r.g0) * t;
        g = gn + b * (1.0 - gn);
        const double s = r.gate0 + (r.gate1 - r.gate0) * t;
        fade = s * s * (3.0 - 2.0 * s);
    };
    if (still)
        gainsAt (1.0);
    double peak = chunkOutPeak;

    for (int i = 0; i < n; ++i)
    {
        if (! still)
            gainsAt ((i + 1) / (double) n);

        double outL = (dryLeft[i] + wet * (L[i] - dryLeft[i])) * g * fade;
        double outR = (dryRight[i] + wet * (R[i] - dryRight[i])) * g * fade;

        if (! (outL > -outputBound && outL < outputBound) || ! (outR > -outputBound && outR < outputBound))
        {
            outL = outR = 0.0;
            faulty = true;
        }

        left[i] = (float) outL;
        peak = std::max (peak, std::abs (outL));

        if (right != nullptr)
        {
            right[i] = (float) outR;
            peak = std::max (peak, std::abs (outR));
        }
    }
    chunkOutPeak = peak;
    return faulty;
}

// After an output fault: the engine and the dry lines cleared, the glides made finite again.
void Frame::recover()
{
    reset();
    clearDryLines();

    if (! std::isfinite (mix))
        mix = 1.0;
    if (! std::isfinite (gain))
        gain = 1.0;
    if (! std::isfinite (byp))
        byp = 0.0;
}

//==============================================================================
int Frame::latency() { return currentLatency; }

int Frame::latencyForSettings (const float* settingsIn)
{
    copySettings (settingsIn);
    settingsChanged();
    const int l = std::clamp (latencyFor(), 0, delayLimit);
    currentLatency = l;
    return l;
}

Frame::Meters Frame::takeMeters()
{
    Meters m{};
    m.inPeak = (double) reportedInPeak.exchange (0.0f);
    m.outPeak = (double) reportedOutPeak.exchange (0.0f);
    m.latency = currentLatency.load();
    m.load = (double) load.load();
    m.sampleRate = reportedRate.load();
    m.live = chunkCounter.exchange (0) > 0;
    m.span = sampleCounter.exchange (0);
    return m;
}

void Frame::setSidechain (const float* left, const float* right)
{
    sideInL = left;
    sideInR = right != nullptr ? right : left;
}

void Frame::songStart (long long) {}

//==============================================================================
int Frame::maxLatency (double) { return maxDelay; }

void Frame::afterRun (const float*, const float*, int) {}

//==============================================================================
void Frame::clearDryLines() noexcept
{
    std::fill (dryLineL.begin(), dryLineL.end(), 0.0f);
    std::fill (dryLineR.begin(), dryLineR.end(), 0.0f);
}

void Frame::copySettings (const float* source) noexcept
{
    if (source != nullptr && numSettings > 0)
        std::copy (source, source + numSettings, workSettings.begin());

    currentSettings = workSettings.data();
}

double Frame::mixTarget() const noexcept { return mixIndex >= 0 ? currentSettings[mixIndex] / 100.0 : 1.0; }

double Frame::gainTarget() const noexcept
{
    return outputIndex >= 0 ? std::pow (10.0, currentSettings[outputIndex] / 20.0) : 1.0;
}

double Frame::bypassTarget() const noexcept
{
    return bypassIndex >= 0 && currentSettings[bypassIndex] > 0.5f ? 1.0 : 0.0;
}

} // namespace zu::fx
