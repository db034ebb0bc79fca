// The fuzz targets over their seeds, in the ordinary build (and the sanitizer build): each seed
// runs clean, so a fault the fuzzer once found stays found once its input is a seed. The fuzzing
// itself is scripts/fuzz.

#include "FuzzTargets.h"

#include <gtest/gtest.h>

TEST (FuzzSeeds, SoundFileSeedsRunClean)
{
    const auto seeds = fuzz::soundFileSeeds();
    ASSERT_GT (seeds.size(), 20u);
    for (const auto& [name, bytes] : seeds)
        EXPECT_EQ (fuzz::soundFile (reinterpret_cast<const std::uint8_t*> (bytes.data()), bytes.size()), 0) << name;
}

TEST (FuzzSeeds, CodecFileSeedsRunClean)
{
    const auto seeds = fuzz::codecFileSeeds();
    for (const auto& [name, bytes] : seeds)
    {
        if (name == "FLAC" || name == "Ogg Vorbis" || name == "MP3")
        {
            ASSERT_GT (bytes.size(), 100u) << name; // the encoders made a file
        }
        EXPECT_EQ (fuzz::codecFile (reinterpret_cast<const std::uint8_t*> (bytes.data()), bytes.size()), 0) << name;
    }
}

TEST (FuzzSeeds, WavStreamSeedsRunClean)
{
    const auto seeds = fuzz::wavStreamSeeds();
    ASSERT_GT (seeds.size(), 20u);
    for (const auto& [name, bytes] : seeds)
        EXPECT_EQ (fuzz::wavStream (reinterpret_cast<const std::uint8_t*> (bytes.data()), bytes.size()), 0) << name;
}

TEST (FuzzSeeds, SavedStateSeedsRunClean)
{
    for (const auto& [name, bytes] : fuzz::savedStateSeeds())
        EXPECT_EQ (fuzz::savedState (reinterpret_cast<const std::uint8_t*> (bytes.data()), bytes.size()), 0) << name;
}

TEST (FuzzSeeds, PresetFileSeedsRunClean)
{
    for (const auto& [name, bytes] : fuzz::presetFileSeeds())
        EXPECT_EQ (fuzz::presetFile (reinterpret_cast<const std::uint8_t*> (bytes.data()), bytes.size()), 0) << name;
}
