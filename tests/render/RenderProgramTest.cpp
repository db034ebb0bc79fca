// dozu-render run as a program: a render writes a float WAV of the input's rate, channels and
// length; a refusal exits non-zero and leaves no file behind.

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
int runRender (const juce::String& args)
{
    const juce::String line = juce::String ("\"") + DOZU_RENDER + "\" " + args + " >/dev/null 2>&1";
    const int status = std::system (line.toRawUTF8());
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

struct TempDir
{
    juce::File dir = juce::File::createTempFile ("dozu-render-test");
    TempDir() { dir.createDirectory(); }
    ~TempDir() { dir.deleteRecursively(); }
    juce::String path (const char* name) const { return dir.getChildFile (name).getFullPathName().quoted(); }
    int files() const { return dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*") + dir.getNumberOfChildFiles (juce::File::findFiles, ".*"); }
};

std::unique_ptr<juce::AudioFormatReader> readBack (const juce::File& f)
{
    juce::AudioFormatManager fm;
    fm.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (fm.createReaderFor (f));
}

void writeMonoWav (const juce::File& f, double rate, int n)
{
    juce::AudioBuffer<float> b (1, n);
    for (int i = 0; i < n; ++i)
        b.setSample (0, i, 0.25f * (float) std::sin (0.05 * i));
    auto stream = f.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (stream.get(), rate, 1, 16, {}, 0));
    ASSERT_NE (w, nullptr);
    stream.release();
    w->writeFromAudioSampleBuffer (b, 0, n);
}
} // namespace

TEST (RenderProgram, MonoFileKeepsRateChannelsAndLength)
{
    TempDir t;
    writeMonoWav (t.dir.getChildFile ("in.wav"), 44100.0, 10000);
    ASSERT_EQ (runRender (t.path ("in.wav") + " --machine tube --block 64 -o " + t.path ("out.wav")), 0);

    const auto r = readBack (t.dir.getChildFile ("out.wav"));
    ASSERT_NE (r, nullptr);
    EXPECT_EQ (r->sampleRate, 44100.0);
    EXPECT_EQ (r->numChannels, 1u);
    EXPECT_EQ (r->lengthInSamples, 10000);
    EXPECT_EQ (r->bitsPerSample, 32u);
    EXPECT_TRUE (r->usesFloatingPointData);
}

TEST (RenderProgram, RefusalsLeaveNoFile)
{
    TempDir t;
    t.dir.getChildFile ("text.wav").replaceWithText ("not audio");
    const juce::String cases[] = {
        "--sat 200 -o " + t.path ("a.wav"),
        t.path ("missing.wav") + " -o " + t.path ("b.wav"),
        t.path ("text.wav") + " -o " + t.path ("c.wav"),
        "-o " + t.path ("no/such/folder/d.wav"),
    };
    for (auto& c : cases)
    {
        EXPECT_NE (runRender (c), 0) << c;
        EXPECT_EQ (t.files(), 1) << c; // only text.wav
    }
}

TEST (RenderProgram, DrumLoopWithoutInput)
{
    TempDir t;
    ASSERT_EQ (runRender ("-o " + t.path ("loop.wav")), 0);
    const auto r = readBack (t.dir.getChildFile ("loop.wav"));
    ASSERT_NE (r, nullptr);
    EXPECT_EQ (r->sampleRate, 48000.0);
    EXPECT_EQ (r->numChannels, 2u);
    EXPECT_EQ (r->lengthInSamples, std::lround (8.0 * 60.0 / 104.0 * 48000.0));
}
