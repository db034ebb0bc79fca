#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <sys/stat.h>

namespace tape
{

/** What a render reads, block after block: a sound file (through the guarded reader), a WAV
    stream on standard input, or the built-in drum loop. Only a block's worth is in memory at a
    time (the loop is short and made whole). */
class SoundSource
{
public:
    virtual ~SoundSource() = default;

    /** Fills the first `frames` frames of every channel of `dest` with the next frames; returns how
        many it filled (fewer only where a stream of unknown length ends), or -1 when a read failed
        or came up short of what the source promised. */
    virtual int read (juce::AudioBuffer<float>& dest, int frames) = 0;

    /** The file named `input` (its status in `status`), a WAV stream on standard input when
        `input` is "-", or the drum loop at `loopRate` when `input` is empty. nullptr with the
        reason when it cannot be read. */
    static std::unique_ptr<SoundSource> open (const juce::String& input, double loopRate, struct stat& status,
                                              juce::String& error);

    int channels = 0;
    double sampleRate = 0.0;
    juce::int64 frames = 0; // -1: a stream read to its end
    juce::String name;      // for the report
};

} // namespace tape
