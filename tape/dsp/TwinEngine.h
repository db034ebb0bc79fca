#pragma once

#include "HostedEngine.h"

#include <atomic>
#include <vector>

/*  tape::TwinEngine, Verdel Tape's engine: two tape machines side by side, so that a change of
    machine, speed, standard, quality or latency tier is a crossfade instead of a hole.

    One machine plays. When the settings ask for another build (another configuration code, quality
    or delay), the other machine is restarted for them in its prepared memory, fed the same input and
    primed beside the playing one (its own delay plus a margin, so that its tape has filled and its
    fade-in is over); then the output moves over to it along an equal-power (sine/cosine) fade,
    scaled by how alike the two sides were over the priming's last 5 ms, so that the power holds
    whether the machines sound alike (a quality change: no 3 dB swell) or not at all. Each
    machine keeps the settings of its build until the fade is over: the playing one never goes
    through its own fade and reset. Further changes while priming restart the priming, so that a
    preset's settings, however they arrive, make one crossfade; changes during the fade wait for it.

    The two sides meet in time: each machine's output runs through a short line whose extra delay
    brings both to the longer of their delays for the fade. A machine whose delay must grow slides
    its extra delay up before the fade, the new one slides its extra down to nothing after it, at
    slideRate (a brief pitch bend of that fraction, like the tape's own wow), so the output never
    jumps in time. The host hears the new delay when the change begins.

    Quality "Live, High when rendering" plays Live, and High while the host processes offline.

    Threads: as zu::Engine tags them. Allocation: prepare sizes everything (both machines, the
    scratch copy of the input, the lines); process never allocates. A machine restarted for a change
    starts afresh in its own memory, its tape declared blank rather than wiped (tape_bench --switch:
    that block costs 8 % of a 128-sample block at 48 kHz); both machines run while a change is under
    way, twice the work.
*/

namespace tape
{

class TwinEngine : public zu::Engine
{
public:
    static constexpr double fadeSeconds = 0.02;      // the equal-power crossfade
    static constexpr double primeSeconds = 0.01;     // run beside the playing machine beyond its delay
    static constexpr double slideRate = 0.05;        // extra delay change per sample while sliding
    static constexpr double likenessSeconds = 0.005; // the end of the priming, compared for the fade
    static constexpr int pieceLength = 1024;         // most samples handed to a machine at once

    TwinEngine();

    void prepare (double sampleRate, int maxBlockSize, int numChannels) override;
    void process (juce::AudioBuffer<float>& buffer, const float* settings, const zu::HostInfo& host) override;
    double tailSeconds (const float* settings) override;
    int latency() override;
    int latencyForSettings (const float* settings) override;
    void setOffline (bool isOffline) override;
    void idle (const float* settings) override;
    void writeReport (juce::DynamicObject& x) override;
    void setSidechain (const float* left, const float* right) override;
    void handleMessage (const juce::var& message) override;
    juce::String saveText() override;
    void processMidi (juce::MidiBuffer& midi, int numSamples, const float* settings, const zu::HostInfo& host) override;
    void loadText (const juce::String& text) override;

    /** A change is under way: both machines run (the audio thread's state, for tests and the bench). */
    bool switching() const noexcept { return phase != Phase::steady; }
    /** Both machines restart from the song position when the host's transport starts (see
        Engine::repeatBounces). */
    void repeatBounces (bool on) noexcept
    {
        for (auto& m : machines)
            m.repeatBounces (on);
    }

    /** Crossfades heard since construction (the audio thread's count, read anywhere). */
    int crossfades() const noexcept { return fades.load(); }

    /** The quality value a machine is given for a setting value: "Live, High when rendering" (2)
        is High offline and Live otherwise; Live (0) and High (1) stay. */
    static float qualityFor (float value, bool isOffline) noexcept;

private:
    /** What a machine is built for: a change of any of it needs another machine. */
    struct Build
    {
        int code = -1;
        bool high = false;
        int latency = 0;
        bool operator== (const Build& o) const noexcept
        {
            return code == o.code && high == o.high && latency == o.latency;
        }
        bool operator!= (const Build& o) const noexcept { return ! (*this == o); }
    };

    /** One machine's output line and the extra delay it reads at. */
    struct Line
    {
        std::vector<float> data[2];
        int position = 0;
        double extra = 0.0, target = 0.0;
    };

    enum class Phase
    {
        steady,  // one machine plays
        priming, // the other runs beside it, unheard
        fading   // the output moves over
    };

    void runPiece (float* const* io, int channels, int n, const zu::HostInfo& host);
    void takeSettings (const float* settings, bool isOffline) noexcept;
    Build buildFor (const float* settings) const noexcept;
    void begin (const Build& b);
    void runMachine (int which, float* const* io, int channels, int n, const zu::HostInfo& host);
    void throughLine (Line& line, float* const* io, int channels, int n) noexcept;
    static void clearLine (Line& line) noexcept;

    HostedEngine machines[2];
    Build builds[2];
    std::vector<float> held[2]; // the settings each machine runs with: the last ones of its build
    std::vector<float> wanted;  // this piece's settings, quality resolved
    Line lines[2];
    int lineMask = 0;
    juce::AudioBuffer<float> scratch;

    double rate = 48000.0;
    int blockSize = 512, numChannels = 2;
    int playing = 0;
    Phase phase = Phase::steady;
    int elapsed = 0, primeLength = 0, fadeLength = 1, likenessLength = 1;
    double likeness[3]{};     // the two sides' powers and their product over the priming's end
    double correlation = 0.0; // from likeness, 0..1, at the fade's start
    bool fresh = true, offline = false;
    const float* sideIn[2] = { nullptr, nullptr };

    std::atomic<int> reported{ 0 }, heard{ 0 }, fades{ 0 };

    JUCE_DECLARE_NON_COPYABLE (TwinEngine)
};

} // namespace tape
