#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace tape
{

/*  A WAV stream read as it comes, never seeking (standard input in a pipe): its header in order
    (the format chunk, checked by the file reader's own rules, then any chunks up to the sound
    data, skipped as they pass), then frames, converted as JUCE's WAV reader converts them (so a
    stream renders to the same bits as the file). Sizes that streaming tools write when they cannot
    know the length (0, sox's 0x7ffff000 and up, 0xffffffff) mean "until the stream ends"; any other
    declared length must all arrive. Memory: one block of bytes, whatever the header claims.
*/
class WavStreamReader
{
public:
    /** Up to `n` bytes into `to`, fewer only where the stream ends; -1 on an error. */
    using ReadBytes = std::function<juce::int64 (void* to, size_t n)>;

    /** Reads the header; false with the reason when the stream is not a WAV that can be read. */
    bool open (ReadBytes read, juce::String& error);

    /** The next frames into the first channels of `dest`: how many (fewer only where a stream of
        unknown length ends), or -1 where a declared length did not all come or a frame was cut. */
    int read (juce::AudioBuffer<float>& dest, int frames);

    int channels = 0;
    double sampleRate = 0.0;
    juce::int64 frames = 0; // -1: until the stream ends

private:
    ReadBytes readBytes;
    int frameBytes = 0, sampleBytes = 0;
    bool isFloat = false;
    juce::int64 at = 0;
    std::vector<char> raw;

    bool describe (const juce::MemoryBlock& format, juce::uint64 dataBytes, bool rf64, juce::String& error);
    float sample (const char* p) const;
    bool take (void* to, size_t n) { return readBytes (to, n) == (juce::int64) n; }
    bool skip (juce::uint64 n);
};

} // namespace tape
