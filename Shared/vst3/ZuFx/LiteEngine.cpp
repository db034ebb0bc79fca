/*
 * Turns a short list of host values into the full settings array an inner engine expects, then
 * forwards the call. Each translation starts again from the base settings, so nothing carries over
 * from an earlier call. Processing and idle work write to separate member arrays because they run
 * on different threads, while the tail and delay queries build a temporary one.
 */
#include "LiteEngine.h"

#include <algorithm>

namespace zu
{

void applyLiteMap (const LiteMap& map, const float* hostValues, float* out) noexcept
{
    // The base goes in first, so a setting that no rule writes keeps its base value, and where two
    // rules write the same one the later rule wins.
    std::copy (map.baseSettings.begin(), map.baseSettings.end(), out);

    for (const auto& rule : map.rules)
        rule.apply (hostValues[rule.hostIndex], out);
}

// The scratch sizes come from the member map, which is declared before them and so is already
// filled; mapIn has been moved from by then.
LiteEngine::LiteEngine (LiteMap mapIn, std::unique_ptr<Engine> innerIn)
    : map (std::move (mapIn)), inner (std::move (innerIn)), processScratch (map.baseSettings.size(), 0.0f),
      idleScratch (map.baseSettings.size(), 0.0f)
{
    jassert (inner != nullptr);
}

LiteEngine::~LiteEngine() = default;

std::vector<float> LiteEngine::translate (const float* hostValues) const
{
    std::vector<float> settings (map.baseSettings.size());
    applyLiteMap (map, hostValues, settings.data());
    return settings;
}

void LiteEngine::prepare (double sampleRate, int maxBlockSize, int numChannels)
{
    inner->prepare (sampleRate, maxBlockSize, numChannels);
}

void LiteEngine::process (juce::AudioBuffer<float>& buffer, const float* hostValues, const HostInfo& host)
{
    applyLiteMap (map, hostValues, processScratch.data());
    inner->process (buffer, processScratch.data(), host);
}

double LiteEngine::tailSeconds (const float* hostValues)
{
    // A local array keeps this query off processScratch, which a running block may be writing, at
    // the price of an allocation.
    const auto settings = translate (hostValues);
    return inner->tailSeconds (settings.data());
}

int LiteEngine::latency() { return inner->latency(); }

int LiteEngine::latencyForSettings (const float* hostValues)
{
    const auto settings = translate (hostValues);
    return inner->latencyForSettings (settings.data());
}

void LiteEngine::idle (const float* hostValues)
{
    applyLiteMap (map, hostValues, idleScratch.data());
    inner->idle (idleScratch.data());
}

void LiteEngine::writeReport (juce::DynamicObject& x) { inner->writeReport (x); }
void LiteEngine::setSidechain (const float* left, const float* right) { inner->setSidechain (left, right); }
void LiteEngine::handleMessage (const juce::var& message) { inner->handleMessage (message); }
juce::String LiteEngine::saveText() { return inner->saveText(); }
void LiteEngine::processMidi (juce::MidiBuffer&, int, const float*, const HostInfo&) {}
void LiteEngine::loadText (const juce::String& text) { inner->loadText (text); }

} // namespace zu
