#pragma once

#include "RenderOptions.h"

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
    /** Writes over bytes already written, from `offset`; false where the sink cannot go back (a pipe). */
    virtual bool rewrite (std::int64_t offset, const char* data, size_t size)
    {
        juce::ignoreUnused (offset, data, size);
        return false;
    }
};

/** The header of a WAV of `frames` frames. 32-bit float: a fmt chunk with its cbSize field and a
    fact chunk, as readers expect for non-PCM data; 16 and 24-bit PCM: the plain fmt chunk. Files whose
    RIFF size would pass 4 GiB are RF64 (EBU Tech 3306: a ds64 chunk carries the 64-bit sizes). With
    the length known up front the header is final before the first sample and the output never
    needs seeking (pipes and devices work). */
std::vector<char> wavHeader (int channels, double sampleRate, std::int64_t frames, SampleBits bits);

/** The float WAV header (the renderer's default). */
std::vector<char> floatWavHeader (int channels, double sampleRate, std::int64_t frames);

/** Whether a float WAV of this many frames is written as RF64. */
bool floatWavNeedsRf64 (int channels, std::int64_t frames);

/** Writes the header, then blocks of samples interleaved as little-endian 32-bit floats or 16/24-bit
    integers (rounded, clipped at full scale, not dithered), buffered so that the sink sees large
    writes. An output of unknown length (a stream read to its end) starts with sizes that say
    "until the end" and a JUNK chunk where a ds64 chunk can go; finish() writes the real sizes over
    them where the sink can go back. */
class WavWriter
{
public:
    WavWriter (ByteSink& sink, int channels, SampleBits bits = SampleBits::float32);

    /** `frames` < 0: not known yet. */
    bool writeHeader (double sampleRate, std::int64_t frames);
    /** Appends the first `frames` frames of `block`. */
    bool write (const juce::AudioBuffer<float>& block, int frames);
    /** Hands what is buffered to the sink. */
    bool flush();
    /** Flushes and, for an output begun with an unknown length, puts the real sizes in the header
        (where the sink cannot go back, the "until the end" sizes stay, as streaming tools write them). */
    bool finish();

private:
    ByteSink& sink;
    const int channels;
    const SampleBits bits;
    std::vector<char> buffer;
    size_t used = 0;
    double rate = 0.0;
    bool lengthUnknown = false;
    std::int64_t written = 0;
};

} // namespace tape
