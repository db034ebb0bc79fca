// The guarded sound-file reader against a table of small files, sound and hostile: each either
// reads whole with the right length and level, or is refused with a message naming the problem
// (never a hang, an allocation of what a header claims, or silence passed off as a render).

#include "SoundFileReader.h"
#include "SoundFixtures.h"

#include <gtest/gtest.h>

namespace
{
constexpr float fixturePeak = 0.25f;       // the fixtures' sine
constexpr float quantisation = 1.0f / 127; // the coarsest: 8-bit samples
} // namespace

TEST (SoundFileReader, EachFixtureReadsOrIsRefusedWithItsReason)
{
    for (const auto& c : fixtures::soundFileCases())
    {
        juce::String error;
        auto in = std::make_unique<juce::MemoryInputStream> (c.bytes.data(), c.bytes.size(), false);
        const auto reader = tape::openSoundFile (std::move (in), error);
        if (! c.says.empty())
        {
            EXPECT_EQ (reader, nullptr) << c.name;
            EXPECT_TRUE (error.contains (c.says)) << c.name << ": " << error;
            continue;
        }
        ASSERT_NE (reader, nullptr) << c.name << ": " << error;
        EXPECT_EQ (reader->lengthInSamples, c.frames) << c.name;
        if (c.frames == 0)
            continue;
        juce::AudioBuffer<float> all ((int) reader->numChannels, (int) c.frames);
        ASSERT_TRUE (reader->read (&all, 0, (int) c.frames, 0, true, true)) << c.name;
        EXPECT_NEAR (all.getMagnitude (0, (int) c.frames), fixturePeak, quantisation) << c.name;
    }
}

TEST (SoundFileReader, KnownByContentNotName)
{
    // Inspection sees only bytes; the program passes files whatever they are called (see
    // RenderProgram), so an AIFF-C and a WAV each read as what they are.
    for (const auto* name : { "AIFF-C sowt", "16-bit stereo WAV" })
        for (const auto& c : fixtures::soundFileCases())
            if (c.name == name)
            {
                juce::MemoryInputStream in (c.bytes.data(), c.bytes.size(), false);
                juce::String error;
                const auto layout = tape::inspectSoundFile (in, error);
                ASSERT_TRUE (layout.has_value()) << error;
                EXPECT_EQ (layout->format == tape::SoundFileLayout::Format::aiff, c.name[0] == 'A');
            }
}
