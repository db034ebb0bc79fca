#include "FuzzTargets.h"

#include "SoundFileReader.h"

namespace fuzz
{

int soundFile (const std::uint8_t* data, std::size_t size)
{
    juce::String error;
    auto in = std::make_unique<juce::MemoryInputStream> (data, size, false);
    const auto reader = tape::openSoundFile (std::move (in), error);
    if (reader == nullptr)
    {
        if (error.isEmpty())
            __builtin_trap(); // a refusal always says why
        return 0;
    }

    // Every declared frame is in the file, so a file cannot claim more than it holds.
    const auto frameBytes = (juce::int64) reader->numChannels * (juce::int64) reader->bitsPerSample / 8;
    if (frameBytes <= 0 || reader->lengthInSamples * frameBytes > (juce::int64) size)
        __builtin_trap();

    constexpr int block = 4096;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, block);
    for (juce::int64 at = 0; at < reader->lengthInSamples; at += block)
    {
        const int n = (int) std::min<juce::int64> (block, reader->lengthInSamples - at);
        if (! reader->read (&buffer, 0, n, at, true, true))
            __builtin_trap();
    }
    return 0;
}

} // namespace fuzz
