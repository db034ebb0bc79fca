#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>
#include <vector>

namespace tape
{

/*  Sound files read safely: a WAV (RIFF or RF64) or AIFF/AIFF-C, known by its content whatever
    its name. Before JUCE's readers see a file, its header is checked against the stream's real
    length and sane bounds: every chunk must lie inside the file (so no claim can make a reader
    allocate more than the file holds), only the encodings the readers decode correctly pass
    (8, 16, 24 and 32-bit PCM, 32-bit float; so no 12-bit or odd-sized samples read as silence and
    no frame size that stalls a reader), and the declared frames must all be present. A truncated
    file is refused, naming how much is there: rendering part of it and calling that a success
    would hide the damage. Chunks may come in any order and may be empty.
    JUCE's reader is then shown a plain file made from what the check found (the format chunk, then
    the sound data, mapped onto the file's own bytes), so that none of its chunk walking and
    metadata parsing ever runs on the file itself; it must agree with the check.
*/
struct SoundFileLayout
{
    enum class Format
    {
        wav,
        aiff
    };
    Format format = Format::wav;
    int channels = 0;
    int bitsPerSample = 0;
    bool isFloat = false;
    double sampleRate = 0.0;
    juce::int64 frames = 0;    // declared and present
    juce::int64 dataStart = 0; // where the first frame lies in the file
    int frameBytes = 0;
    juce::MemoryBlock formatChunk; // the body of 'fmt ' or 'COMM', as much of it as the reader reads
};

/** Checks a stream's header (from its current position, which must be the start); nothing, with
    the reason in `error`, when the file is not one that can be read whole and right. */
std::optional<SoundFileLayout> inspectSoundFile (juce::InputStream& in, juce::String& error);

/** Set when a read of the file came up short of what the check found in it (the file shrank, or a
    device failed, while it was read): the samples then delivered are not the file's. */
struct ReadWatch
{
    bool cameShort = false;
};

/** A JUCE reader for a stream that passed inspectSoundFile, or nullptr with the reason. `watch`,
    when given, must outlive the reader. */
std::unique_ptr<juce::AudioFormatReader> openSoundFile (std::unique_ptr<juce::InputStream> in, juce::String& error,
                                                        ReadWatch* watch = nullptr);

} // namespace tape
