#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <sys/stat.h>

namespace tape
{

/** What a render reads, block after block: a sound file (through the guarded reader) or the
    built-in drum loop. Only a block's worth is in memory at a time (the loop is short and made
    whole). */
class SoundSource
{
public:
    virtual ~SoundSource() = default;

    /** Fills the first `frames` frames of every channel of `dest` with the next frames. */
    virtual bool read (juce::AudioBuffer<float>& dest, int frames) = 0;

    /** The file named `input` (its status in `status`), or the drum loop at `loopRate` when
        `input` is empty. nullptr with the reason when it cannot be read. */
    static std::unique_ptr<SoundSource> open (const juce::String& input, double loopRate, struct stat& status,
                                              juce::String& error);

    int channels = 0;
    double sampleRate = 0.0;
    juce::int64 frames = 0;
    juce::String name; // for the report
};

} // namespace tape
