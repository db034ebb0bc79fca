#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace tape
{

/** Where the renderer's bytes go: a file, a device, or memory in the tests. */
struct ByteSink
{
    virtual ~ByteSink() = default;
    /** Writes all of `size` bytes or fails. */
    virtual bool write (const char* data, size_t size) = 0;
};

/** The header of a 32-bit float WAV of `frames` frames: a fmt chunk with its cbSize field and a fact
    chunk, as readers expect for non-PCM data. Files whose RIFF size would pass 4 GiB are RF64 (EBU
    Tech 3306: a ds64 chunk carries the 64-bit sizes). The length is known up front, so the header is
    final before the first sample and the output never needs seeking (pipes and devices work). */
std::vector<char> floatWavHeader (int channels, double sampleRate, std::int64_t frames);

/** Whether a float WAV of this many frames is written as RF64. */
bool floatWavNeedsRf64 (int channels, std::int64_t frames);

/** Writes the header, then blocks of samples interleaved as little-endian 32-bit floats, buffered
    so that the sink sees large writes. */
class FloatWavWriter
{
public:
    FloatWavWriter (ByteSink& sink, int channels);

    bool writeHeader (double sampleRate, std::int64_t frames);
    /** Appends the first `frames` frames of `block`. */
    bool write (const juce::AudioBuffer<float>& block, int frames);
    /** Hands what is buffered to the sink. */
    bool flush();

private:
    ByteSink& sink;
    const int channels;
    std::vector<char> buffer;
    size_t used = 0;
};

} // namespace tape
