#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace tape
{

/*  JUCE's FLAC and Ogg Vorbis formats, compiled for the renderer alone (with the system's libFLAC
    and libvorbis, which Debian's JUCE tree does not bundle), so that the JUCE build every product
    shares keeps them off, and an MP3 reader on the system's libmpg123. Each call makes a new
    object.
*/
std::unique_ptr<juce::AudioFormat> makeFlacFormat();
std::unique_ptr<juce::AudioFormat> makeOggVorbisFormat();

/** A reader for the MP3 stream `in` (which it owns, even on failure), decoded whole once first:
    its length is what it decodes to (the encoder's delay and padding trimmed), and a file whose
    VBR header (when `declared`) claims more frames than it holds is refused. nullptr with the reason. */
std::unique_ptr<juce::AudioFormatReader> openMp3 (juce::InputStream* in, bool declared, juce::String& error);

/** Decodes a whole FLAC stream (from its start) with libFLAC and checks it against its header:
    every frame of STREAMINFO's channels, bits and rate, no frame damaged, as many frames as
    declared and the MD5 signature matched. False with the reason otherwise; `frames` is what it holds. */
bool verifyFlac (juce::InputStream& in, juce::int64& frames, juce::String& error);

/** Decodes a whole Ogg Vorbis stream with libvorbisfile: every link with the first one's channels
    and rate, no hole or damaged packet, and as many frames as its index says. */
bool verifyOggVorbis (juce::InputStream& in, juce::int64& frames, juce::String& error);

} // namespace tape
