#include "TwinEngine.h"

#include <algorithm>
#include <cmath>

namespace tape
{

namespace
{
    constexpr double halfPi = 1.57079632679489661923;
    constexpr int liveHighWhenRendering = 2; // the quality choice after Live and High
} // namespace

TwinEngine::TwinEngine()
{
    for (auto& h : held)
        h.assign ((size_t) kNumSettings, 0.0f);
    wanted.assign ((size_t) kNumSettings, 0.0f);
}

float TwinEngine::qualityFor (float value, bool isOffline) noexcept
{
    if (roundHalfEven (value) == liveHighWhenRendering)
        return isOffline ? 1.0f : 0.0f;
    return value;
}

//==============================================================================
void TwinEngine::prepare (double sampleRate, int maxBlockSize, int channels)
{
    rate = sampleRate;
    blockSize = std::max (1, maxBlockSize);
    numChannels = std::clamp (channels, 1, 2);
    for (auto& m : machines)
        m.prepare (sampleRate, blockSize, numChannels);

    // An extra delay never exceeds the longest delay a machine may have.
    int length = 1024;
    while (length < machines[0].maxLatency (sampleRate) + pieceLength + 8)
        length *= 2;
    lineMask = length - 1;
    for (auto& line : lines)
    {
        for (auto& d : line.data)
            d.assign ((size_t) length, 0.0f);
        line.position = 0;
        line.extra = line.target = 0.0;
    }
    scratch.setSize (2, std::min (blockSize, pieceLength), false, true, false);

    playing = 0;
    heard = 0;
    phase = Phase::steady;
    elapsed = 0;
    fresh = true;
    builds[0] = builds[1] = Build{};
    reported = 0;
    fadeLength = std::max (1, (int) std::lround (fadeSeconds * rate));
    likenessLength = std::max (1, (int) std::lround (likenessSeconds * rate));
}

void TwinEngine::setOffline (bool isOffline) { offline = isOffline; }

int TwinEngine::latencyForSettings (const float* settings)
{
    takeSettings (settings, offline);
    if (fresh)
    {
        // Before anything was heard: the playing machine takes these settings at once.
        auto& m = machines[playing];
        m.latencyForSettings (wanted.data());
        builds[playing] = buildFor (wanted.data());
        std::copy (wanted.begin(), wanted.end(), held[playing].begin());
        fresh = false;
    }
    const int l = buildFor (wanted.data()).latency;
    reported = l;
    return l;
}

void TwinEngine::takeSettings (const float* settings, bool isOffline) noexcept
{
    if (settings != nullptr)
        std::copy (settings, settings + kNumSettings, wanted.begin());
    wanted[(size_t) kQuality] = qualityFor (wanted[(size_t) kQuality], isOffline);
}

TwinEngine::Build TwinEngine::buildFor (const float* settings) const noexcept
{
    return { code (settings), isHigh (settings), machines[0].latencyOf (settings) };
}

//==============================================================================
void TwinEngine::process (juce::AudioBuffer<float>& buffer, const float* settings, const zu::HostInfo& hostIn)
{
    const int n = buffer.getNumSamples();
    const int c = std::min (buffer.getNumChannels(), 2);
    if (n <= 0 || c <= 0)
        return;

    zu::HostInfo host = hostIn;
    const float* side[2] = { sideIn[0], sideIn[1] };
    const int piece = scratch.getNumSamples();
    for (int offset = 0; offset < n; offset += piece)
    {
        const int len = std::min (piece, n - offset);
        takeSettings (settings, host.offline);
        if (side[0] != nullptr)
        {
            sideIn[0] = side[0] + offset;
            sideIn[1] = side[1] + offset;
        }
        float* io[2] = { buffer.getWritePointer (0) + offset, c > 1 ? buffer.getWritePointer (1) + offset : nullptr };
        runPiece (io, c, len, host);

        host.advance (len, rate);
    }
    sideIn[0] = sideIn[1] = nullptr;
}

void TwinEngine::runPiece (float* const* io, int channels, int n, const zu::HostInfo& host)
{
    const Build want = buildFor (wanted.data());
    const int other = 1 - playing;

    if (fresh)
    {
        builds[playing] = want;
        fresh = false;
    }

    if (phase == Phase::steady && want != builds[playing])
        begin (want);
    else if (phase == Phase::priming && want == builds[playing])
    {
        // Back to the playing machine's build before anything of the other was heard.
        phase = Phase::steady;
        lines[playing].target = 0.0;
        reported = want.latency;
    }
    else if (phase == Phase::priming && want != builds[other])
        begin (want);

    for (int k : { 0, 1 })
        if (want == builds[k])
            std::copy (wanted.begin(), wanted.end(), held[k].begin());

    if (phase == Phase::steady)
    {
        runMachine (playing, io, channels, n, host);
        if (lines[playing].extra == lines[playing].target && lines[playing].extra == 0.0)
            reported = builds[playing].latency;
        return;
    }

    // The other machine takes a copy of the input before the playing one overwrites it.
    float* copy[2] = { scratch.getWritePointer (0), scratch.getWritePointer (1) };
    for (int ch = 0; ch < channels; ++ch)
        std::copy (io[ch], io[ch] + n, copy[ch]);

    runMachine (playing, io, channels, n, host);
    runMachine (other, copy, channels, n, host);

    if (phase == Phase::priming && elapsed + n > primeLength)
    {
        phase = Phase::fading;
        fades.fetch_add (1);
    }

    for (int i = 0; i < n; ++i)
    {
        const int t = elapsed + i + 1 - primeLength;
        if (t <= -likenessLength)
            continue;
        if (t <= 0)
        {
            // the last of the priming: how alike the two sides are
            for (int ch = 0; ch < channels; ++ch)
            {
                const double x = io[ch][i], y = copy[ch][i];
                likeness[0] += x * x;
                likeness[1] += y * y;
                likeness[2] += x * y;
            }
            continue;
        }
        if (t == 1)
        {
            const double power = std::sqrt (likeness[0] * likeness[1]);
            correlation = power > 1e-30 ? std::clamp (likeness[2] / power, 0.0, 1.0) : 0.0;
        }
        // Sine and cosine, scaled so that the sum keeps the power of sides this much alike
        // (plain equal power for unrelated sides, an even sum for identical ones).
        const double w = std::min (1.0, t / (double) fadeLength) * halfPi;
        const double a = std::cos (w), b = std::sin (w);
        const double k = 1.0 / std::sqrt (1.0 + 2.0 * correlation * a * b);
        for (int ch = 0; ch < channels; ++ch)
            io[ch][i] = (float) (k * (a * io[ch][i] + b * copy[ch][i]));
    }
    elapsed += n;

    if (elapsed >= primeLength + fadeLength)
    {
        // Over: the new machine plays on alone; its extra delay slides down to nothing.
        playing = other;
        heard = other;
        phase = Phase::steady;
        lines[other].target = 0.0;
    }
}

// The other machine restarted for build b, to be faded in once primed.
void TwinEngine::begin (const Build& b)
{
    const int other = 1 - playing;
    auto& m = machines[other];
    m.startAfresh();
    m.latencyForSettings (wanted.data());
    m.takeLevelFrom (machines[playing]);
    builds[other] = b;
    std::copy (wanted.begin(), wanted.end(), held[other].begin());

    // Both sides meet at the longer delay: the playing line slides up to it before the fade (it
    // stops where it is, should it still be sliding down), the new one starts there.
    auto& now = lines[playing];
    const double meet = std::max (builds[playing].latency + now.extra, (double) b.latency);
    now.target = meet - builds[playing].latency;
    auto& next = lines[other];
    clearLine (next);
    next.extra = next.target = meet - b.latency;

    const int slide = (int) std::ceil ((now.target - now.extra) / slideRate);
    primeLength = std::max (b.latency + (int) std::lround (primeSeconds * rate), slide);
    elapsed = 0;
    likeness[0] = likeness[1] = likeness[2] = 0.0;
    correlation = 0.0;
    phase = Phase::priming;
    reported = b.latency;
}

void TwinEngine::runMachine (int which, float* const* io, int channels, int n, const zu::HostInfo& host)
{
    auto& m = machines[which];
    m.setSidechain (sideIn[0], sideIn[1]);
    juce::AudioBuffer<float> view (io, channels, n);
    m.process (view, held[which].data(), host);
    throughLine (lines[which], io, channels, n);
}

// The machine's output into its line, read back at the extra delay; a sliding delay reads between
// samples (Catmull-Rom), a whole one exactly.
void TwinEngine::throughLine (Line& line, float* const* io, int channels, int n) noexcept
{
    const int start = line.position;
    double extra = line.extra;
    const double step = slideRate;
    for (int ch = 0; ch < channels; ++ch)
    {
        float* d = line.data[ch].data();
        extra = line.extra;
        for (int i = 0; i < n; ++i)
        {
            const int w = (start + i) & lineMask;
            d[w] = io[ch][i];
            if (extra != line.target)
                extra =
                    extra < line.target ? std::min (extra + step, line.target) : std::max (extra - step, line.target);
            if (extra == 0.0)
                continue;
            const double whole = std::floor (extra);
            const double f = extra - whole;
            const int at = w - (int) whole;
            const float x0 = d[at & lineMask];
            if (f == 0.0)
            {
                io[ch][i] = x0;
                continue;
            }
            // the sample after x0 is the newer one: none newer than the one just written
            const float xp = whole >= 1.0 ? d[(at + 1) & lineMask] : x0;
            const float x1 = d[(at - 1) & lineMask], x2 = d[(at - 2) & lineMask];
            const double t = f;
            const double c1 = 0.5 * (x1 - xp), c2 = xp - 2.5 * x0 + 2.0 * x1 - 0.5 * x2;
            const double c3 = 0.5 * (x2 - xp) + 1.5 * (x0 - x1);
            io[ch][i] = (float) (((c3 * t + c2) * t + c1) * t + x0);
        }
    }
    line.extra = extra;
    line.position = (start + n) & lineMask;
}

void TwinEngine::clearLine (Line& line) noexcept
{
    for (auto& d : line.data)
        std::fill (d.begin(), d.end(), 0.0f);
}

//==============================================================================
double TwinEngine::tailSeconds (const float* settings) { return machines[0].tailSeconds (settings); }

int TwinEngine::latency() { return reported; }

void TwinEngine::idle (const float* settings)
{
    for (auto& m : machines)
        m.idle (settings);
}

void TwinEngine::writeReport (juce::DynamicObject& x)
{
    const int h = heard.load();
    machines[h].writeReport (x);
    juce::DynamicObject unheard; // its counters start afresh for when it plays
    machines[1 - h].writeReport (unheard);
    x.setProperty ("latency", reported.load());
}

void TwinEngine::setSidechain (const float* left, const float* right)
{
    sideIn[0] = left;
    sideIn[1] = right != nullptr ? right : left;
}

void TwinEngine::handleMessage (const juce::var& message)
{
    for (auto& m : machines)
        m.handleMessage (message);
}

juce::String TwinEngine::saveText() { return machines[0].saveText(); }

void TwinEngine::processMidi (juce::MidiBuffer&, int, const float*, const zu::HostInfo&) {}

void TwinEngine::loadText (const juce::String& text)
{
    for (auto& m : machines)
        m.loadText (text);
}

} // namespace tape
