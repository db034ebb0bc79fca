// The file player as the standalone runs it: a thread reading the file ahead, this test's thread
// in the audio thread's place pulling blocks. What comes out is the file at the device's rate
// (bit for bit at the file's own), for exactly its length; looping, seeking and stopping keep
// the place; the pull never touches the heap; a file that cannot be read is said so.
#include "FilePlayer.h"

#include "../host/WavFile.h"
#include "CodecFormats.h"

#include <AllocGuard.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
constexpr int block = 256;
constexpr double deviceRate = 48000.0;

struct TempFolder
{
    juce::File dir = juce::File::createTempFile ("zu-player");
    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
};

juce::AudioBuffer<float> sine (double rate, double seconds, double hz, float amplitude)
{
    juce::AudioBuffer<float> b (2, (int) std::lround (rate * seconds));
    for (int k = 0; k < b.getNumSamples(); ++k)
        b.setSample (0, k, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * k / rate));
    b.copyFrom (1, 0, b, 0, 0, b.getNumSamples());
    return b;
}

// Each sample tells where it lies: k / frames, the right channel negated.
juce::AudioBuffer<float> ramp (int frames)
{
    juce::AudioBuffer<float> b (2, frames);
    for (int k = 0; k < frames; ++k)
    {
        b.setSample (0, k, (float) k / (float) frames);
        b.setSample (1, k, -(float) k / (float) frames);
    }
    return b;
}

// Waits (with a deadline) until the reader has read `frames` ahead.
bool readAhead (const tape::FilePlayer& p, int frames)
{
    for (int waited = 0; waited < 10000; waited += 5)
    {
        if (p.isReady() && p.framesAhead() >= frames)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return false;
}

bool opened (const tape::FilePlayer& p)
{
    for (int waited = 0; waited < 10000 && p.isOpening(); waited += 5)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    return ! p.isOpening();
}

// Pulls `blocks` blocks as the audio thread does; the heap calls made meanwhile are counted.
struct Pulled
{
    std::vector<float> left, right;
    std::vector<bool> replaced;
    std::size_t heapCalls = 0;
};

Pulled pull (tape::FilePlayer& p, int blocks)
{
    Pulled out;
    out.left.resize ((size_t) (blocks * block));
    out.right.resize ((size_t) (blocks * block));
    for (int i = 0; i < blocks; ++i)
    {
        float* channels[2] = { out.left.data() + i * block, out.right.data() + i * block };
        zu::test::AllocGuard guard;
        const bool r = p.replaceInput (channels, 2, block);
        out.heapCalls += guard.count();
        out.replaced.push_back (r);
    }
    return out;
}
} // namespace

bool writeFlac (const juce::File& f, const juce::AudioBuffer<float>& b, double rate)
{
    auto stream = std::make_unique<juce::FileOutputStream> (f);
    if (! stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        tape::makeFlacFormat()->createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
}

// At the device's rate, and brought to it from others: as long as the file, at its pitch and level.
TEST (FilePlayer, PlaysTheWholeFileAtTheDevicesRate)
{
    const struct
    {
        double fileRate;
        bool exact, flac;
    } cases[] = { { 48000.0, true, false },
                  { 44100.0, false, false },
                  { 96000.0, false, false },
                  { 22050.0, false, false },
                  { 44100.0, false, true } };
    constexpr double seconds = 1.0, hz = 1000.0;
    constexpr float amplitude = 0.5f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fileRate) + (c.flac ? " FLAC" : " WAV"));
        TempFolder temp;
        const auto f = temp.dir.getChildFile (c.flac ? "sine.flac" : "sine.wav");
        const auto source = sine (c.fileRate, seconds, hz, amplitude);
        ASSERT_TRUE (c.flac ? writeFlac (f, source, c.fileRate) : zu::host::writeWav (f, source, c.fileRate));

        tape::FilePlayer player;
        player.prepareFeed (deviceRate);
        player.open (f);
        ASSERT_TRUE (opened (player) && player.isReady()) << player.error();
        EXPECT_DOUBLE_EQ (player.length(), seconds);
        pull (player, 1); // the audio thread takes up the new file
        const int expected = (int) (seconds * deviceRate);
        ASSERT_TRUE (readAhead (player, expected - 8)) << player.framesAhead();

        player.play();
        const auto out = pull (player, expected / block + 4);
        EXPECT_EQ (out.heapCalls, 0u);
        EXPECT_FALSE (player.isPlaying()) << "still playing after the file's end";

        int last = -1;
        for (int k = 0; k < (int) out.left.size(); ++k)
            if (out.left[(size_t) k] != 0.0f)
                last = k;
        EXPECT_NEAR (last + 1, expected, c.exact ? 1 : 8) << "frames played";
        for (int k = 0; c.exact && k < expected; ++k)
            ASSERT_EQ (out.left[(size_t) k], source.getSample (0, k)) << "frame " << k;

        // Pitch and level over the middle: zero crossings and RMS.
        const int from = expected / 4, to = 3 * expected / 4;
        int crossings = 0;
        double sum = 0.0;
        for (int k = from; k < to; ++k)
        {
            crossings += (out.left[(size_t) k - 1] < 0.0f) != (out.left[(size_t) k] < 0.0f) ? 1 : 0;
            sum += (double) out.left[(size_t) k] * out.left[(size_t) k];
            ASSERT_EQ (out.left[(size_t) k], out.right[(size_t) k]);
        }
        const double measuredHz = crossings / 2.0 / ((to - from) / deviceRate);
        EXPECT_NEAR (measuredHz, hz, 2.0);
        EXPECT_NEAR (20.0 * std::log10 (std::sqrt (sum / (to - from)) / (amplitude / std::sqrt (2.0))), 0.0, 0.01);
    }
}

// Looping: the file again from its start without a gap; the position stays inside the file.
TEST (FilePlayer, LoopsWithoutAGapAndKeepsItsPlace)
{
    TempFolder temp;
    const auto f = temp.dir.getChildFile ("ramp.wav");
    constexpr int frames = 12000; // a quarter of a second
    ASSERT_TRUE (zu::host::writeWav (f, ramp (frames), deviceRate));

    tape::FilePlayer player;
    player.prepareFeed (deviceRate);
    player.setLoop (true);
    player.open (f);
    ASSERT_TRUE (opened (player) && player.isReady()) << player.error();
    pull (player, 1);
    ASSERT_TRUE (readAhead (player, 4 * frames));
    player.play();
    const auto out = pull (player, 4 * frames / block);
    EXPECT_EQ (out.heapCalls, 0u);
    EXPECT_TRUE (player.isPlaying());
    for (int k = 0; k < (int) out.left.size(); ++k)
        ASSERT_EQ (out.left[(size_t) k], (float) (k % frames) / (float) frames) << "frame " << k;
    const auto played = 4 * frames / block * block;
    EXPECT_NEAR (player.position(), (played % frames) / deviceRate, 1e-9);
}

// Stop gives the input back and keeps the place; Play goes on from it; a seek lands where asked.
TEST (FilePlayer, StopKeepsThePlaceAndASeekLandsWhereAsked)
{
    TempFolder temp;
    const auto f = temp.dir.getChildFile ("ramp.wav");
    constexpr int frames = 48000;
    ASSERT_TRUE (zu::host::writeWav (f, ramp (frames), deviceRate));

    tape::FilePlayer player;
    player.prepareFeed (deviceRate);
    player.open (f);
    ASSERT_TRUE (opened (player) && player.isReady()) << player.error();
    pull (player, 1);
    ASSERT_TRUE (readAhead (player, frames / 2));
    player.play();
    pull (player, 10);
    player.stop();
    const auto stopped = pull (player, 4);
    for (bool r : stopped.replaced)
        EXPECT_FALSE (r) << "the input is not given back on Stop";
    EXPECT_NEAR (player.position(), 10 * block / deviceRate, 1e-9);
    player.play();
    const auto resumed = pull (player, 1);
    EXPECT_EQ (resumed.left[0], (float) (10 * block) / (float) frames);
    EXPECT_EQ (resumed.right[0], -(float) (10 * block) / (float) frames);

    player.stop();
    player.seek (0.75);
    // Stopped, the pulls give the input back and drop what was read ahead; the reader then fills
    // from the new place.
    for (int waited = 0; waited < 10000; waited += 5)
    {
        if (pull (player, 1).replaced[0])
            FAIL() << "the input is not given back while stopped";
        if (player.framesAhead() >= block && std::abs (player.position() - 0.75) < 1e-9)
            break;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    player.play();
    const auto after = pull (player, 1);
    EXPECT_EQ (after.left[0], 0.75f);
    EXPECT_NEAR (player.position(), 0.75 + block / deviceRate, 1e-9);
}

// What cannot be played is said, and nothing plays: the input passes as it is.
TEST (FilePlayer, AFileThatCannotBeReadIsRefusedWithItsReason)
{
    TempFolder temp;
    const auto good = temp.dir.getChildFile ("good.wav");
    ASSERT_TRUE (zu::host::writeWav (good, sine (deviceRate, 0.5, 440.0, 0.5f), deviceRate));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (good.loadFileAsData (bytes));
    const auto cut = temp.dir.getChildFile ("cut.wav");
    ASSERT_TRUE (cut.replaceWithData (bytes.getData(), bytes.getSize() / 2));
    const auto text = temp.dir.getChildFile ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("not a sound file at all, only words"));

    const struct
    {
        const char* what;
        juce::File file;
    } cases[] = { { "missing", temp.dir.getChildFile ("missing.wav") },
                  { "a folder", temp.dir },
                  { "cut short", cut },
                  { "not sound", text } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        tape::FilePlayer player;
        player.prepareFeed (deviceRate);
        player.open (c.file);
        ASSERT_TRUE (opened (player));
        EXPECT_FALSE (player.isReady());
        EXPECT_TRUE (player.error().startsWith ("Cannot play " + c.file.getFileName() + ": ")) << player.error();
        player.play();
        const auto out = pull (player, 2);
        EXPECT_FALSE (out.replaced[0] || out.replaced[1]);
    }
}
