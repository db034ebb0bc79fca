#pragma once

#include "OutputFile.h"
#include "RenderOptions.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace tape
{

/** Where a render's samples go: a WAV (float, 16 or 24-bit) or a FLAC (16 or 24-bit), chosen by
    the output's name, written through an OutputFile. begin() once, write() per block, finish()
    once at the end (before the OutputFile is committed). */
class SoundSink
{
public:
    virtual ~SoundSink() = default;
    /** `frames` < 0: the length is not known until the end. */
    virtual bool begin (double sampleRate, juce::int64 frames) = 0;
    virtual bool write (const juce::AudioBuffer<float>& block, int frames) = 0;
    virtual bool finish() = 0;
    /** What the output holds, for the report ("32-bit float WAV"). */
    virtual juce::String describe() const = 0;

    /** The sink for `output` named `path`: FLAC for a name ending in ".flac" (only to a file:
        its header is completed last), WAV otherwise; nullptr with the reason for the names of
        other sound formats, which are never written. */
    static std::unique_ptr<SoundSink> make (const juce::String& path, OutputFile& output, int channels,
                                            std::optional<SampleBits> bits, juce::String& error);
};

} // namespace tape
