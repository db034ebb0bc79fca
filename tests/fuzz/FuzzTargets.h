#pragma once

// The fuzz targets as plain functions, so that the main build can run them over their seeds as a
// test and the libFuzzer build (libfuzzer/) can wrap each in its own LLVMFuzzerTestOneInput.
// A target returns 0, or traps when a file or state broke a promise of the code under test.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fuzz
{
/** The guarded sound-file reader, then JUCE's reader on whatever passed: a file either is refused
    with a reason, or reads whole from frames it really holds. */
int soundFile (const std::uint8_t* data, std::size_t size);

/** The guarded reader on FLAC, Ogg Vorbis and MP3 files (JUCE's readers after the decoding
    check): a file is refused with a reason, or reads whole, never claiming more frames than its
    bytes could hold. */
int codecFile (const std::uint8_t* data, std::size_t size);

/** The WAV stream reader (standard input) on bytes that arrive in pieces of any size: a stream
    is refused with a reason, or delivers no more frames than its bytes hold and, where its header
    declares a length, no more than that. */
int wavStream (const std::uint8_t* data, std::size_t size);

/** The saved-state reader as setStateInformation runs it: a block is refused, or loads with every
    parameter a finite number and saves into a block that loads again to the same values. */
int savedState (const std::uint8_t* data, std::size_t size);

/** The user-preset file reader: a file is refused with a reason, or gives one value per setting,
    each finite and in its range. */
int presetFile (const std::uint8_t* data, std::size_t size);

using Seed = std::pair<std::string, std::vector<char>>;

/** Seeds: the sound-file fixtures of the renderer's tests, and saved states sound and damaged. */
std::vector<Seed> soundFileSeeds();
std::vector<Seed> codecFileSeeds();
std::vector<Seed> wavStreamSeeds();
std::vector<Seed> savedStateSeeds();
std::vector<Seed> presetFileSeeds();
} // namespace fuzz
