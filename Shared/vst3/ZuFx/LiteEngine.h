#pragma once

#include "Engine.h"

#include <functional>
#include <memory>
#include <vector>

namespace zu
{

/** One translation rule: reads one host value and writes the settings it owns. */
struct LiteRule
{
    int hostIndex = 0;
    std::function<void (float hostValue, float* settings)> apply;
};

/** A fixed base settings array and the rules that overwrite parts of it, applied in order. */
struct LiteMap
{
    std::vector<float> baseSettings;
    std::vector<LiteRule> rules;
};

/** out = the base settings, then every rule in order. hostValues must hold (largest host index + 1)
    values and out as many floats as baseSettings. Allocates nothing. */
void applyLiteMap (const LiteMap& map, const float* hostValues, float* out) noexcept;

/*  An engine in front of an engine: shows the shell a short host parameter list and hands the
    inner engine its full settings array, translated afresh by the LiteMap on every call that
    carries host values. Everything else passes through unchanged; MIDI is not passed on.

    Threads (as zu::Engine tags them): process translates into its own scratch on the audio thread,
    idle into another on the message thread; tailSeconds (message thread) and latencyForSettings
    (no block running) translate into a local array, so neither may be called from process.
    The map never changes after construction.
*/
class LiteEngine : public Engine
{
public:
    /** Takes the map and the inner engine; both scratch arrays are sized to the base settings. */
    LiteEngine (LiteMap map, std::unique_ptr<Engine> inner);
    ~LiteEngine() override;

    /** Passed on. */
    void prepare (double sampleRate, int maxBlockSize, int numChannels) override;
    /** Translates into the process scratch, then processes with the inner engine. */
    void process (juce::AudioBuffer<float>& buffer, const float* hostValues, const HostInfo& host) override;
    /** The inner engine's tail for the translated settings. */
    double tailSeconds (const float* hostValues) override;
    /** Passed on. */
    int latency() override;
    /** The inner engine's delay for the translated settings. */
    int latencyForSettings (const float* hostValues) override;
    /** Translates into the idle scratch, then the inner engine's idle work. */
    void idle (const float* hostValues) override;
    /** The inner engine's report, unchanged. */
    void writeReport (juce::DynamicObject& x) override;
    /** Passed on. */
    void setSidechain (const float* left, const float* right) override;
    /** Passed on. */
    void handleMessage (const juce::var& message) override;
    /** Passed on. */
    juce::String saveText() override;
    /** Does nothing: the inner engine never sees MIDI through the adapter. */
    void processMidi (juce::MidiBuffer& midi, int numSamples, const float* hostValues, const HostInfo& host) override;
    /** Passed on. */
    void loadText (const juce::String& text) override;

    /** The translation in use. */
    const LiteMap& getMap() const noexcept { return map; }
    /** The engine behind the adapter. */
    Engine& getInner() const noexcept { return *inner; }

private:
    std::vector<float> translate (const float* hostValues) const;

    LiteMap map;
    std::unique_ptr<Engine> inner;
    std::vector<float> processScratch, idleScratch;

    JUCE_DECLARE_NON_COPYABLE (LiteEngine)
};

} // namespace zu
