// dozu-render run as a program: a render writes a float WAV of the input's rate, channels and
// length; a refusal exits non-zero and leaves no file behind.

#include "SoundFixtures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Runs the built program through the shell and judges it from outside: by exit code, by the text
// on stderr and by the files it leaves. Each test works in its own temporary folder, makes its
// inputs there, runs the program and reads the output back with JUCE. The exit code is taken out
// of the wait status, and -1 stands for a command that did not exit normally. Arguments are pasted
// into a shell line, so paths must arrive already quoted.
int runRender (const juce::String& args)
{
    const juce::String line = juce::String ("\"") + DOZU_RENDER + "\" " + args + " >/dev/null 2>&1";
    const int status = std::system (line.toRawUTF8());
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

// The folder goes away with the object, also when an ASSERT leaves the test early. createTempFile
// just picks an unused name, so the constructor has to create the folder.
struct TempDir
{
    juce::File dir = juce::File::createTempFile ("dozu-render-test");
    TempDir() { dir.createDirectory(); }
    ~TempDir() { dir.deleteRecursively(); }
    // Quoted for the shell line; to open a file from the test itself, use dir.getChildFile.
    juce::String path (const char* name) const { return dir.getChildFile (name).getFullPathName().quoted(); }
    int files() const
    {
        // Visible files and folders are counted first, then files whose names start with a dot, so
        // a hidden temporary file left by a failed render counts too. The two searches do not
        // overlap.
        return dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*") +
               dir.getNumberOfChildFiles (juce::File::findFiles, ".*");
    }
};

// Gives null when none of JUCE's basic formats can read the file, so callers assert on the result
// before using it.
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
    // The writer takes over the stream only if it is created, so the unique_ptr keeps it until the
    // check has passed and releases it afterwards. The writer's destructor completes the header,
    // so the file is finished once this function returns.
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
    // 10000 samples are 156 blocks of 64 and 16 left over, so the length check below also covers a
    // short last block. The input has 16 bits, so the 32 found in the output are the program's own
    // choice.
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
    // One case for each stage: a value out of range, an input that does not exist, an input that
    // is not audio and an output folder that does not exist.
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
    // Eight beats at 104 BPM last 4.615 seconds, which is 221538.46 samples at 48 kHz and rounds
    // to 221538.
    EXPECT_EQ (r->lengthInSamples, std::lround (8.0 * 60.0 / 104.0 * 48000.0));
}

// The reader's table through the program: a file that reads renders with its length; every
// refusal exits 1 with the reader's reason and leaves no file. (Each under a time limit, as one
// of them once hung the program.)
TEST (RenderProgram, HostileFilesAreRefusedWithTheirReason)
{
    TempDir t;
    for (const auto& c : fixtures::soundFileCases())
    {
        // The name has no extension, so the format can be told from the contents alone.
        const auto in = t.dir.getChildFile ("in");
        in.replaceWithData (c.bytes.data(), c.bytes.size());
        // Replacing a file with zero bytes deletes it in JUCE, so the empty case needs the file
        // created again; for the others this changes nothing.
        in.create(); // an empty file too
        const auto out = t.dir.getChildFile ("out.wav");
        const auto log = t.dir.getChildFile ("log");
        // When the limit runs out, timeout exits with 124, which is neither the 0 nor the 1
        // expected below, so a hang fails its case.
        const juce::String line = "timeout 60 \"" DOZU_RENDER "\" " + in.getFullPathName().quoted() + " -o " +
                                  out.getFullPathName().quoted() + " >/dev/null 2>" + log.getFullPathName().quoted();
        const int status = std::system (line.toRawUTF8());
        const int code = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        // An empty says marks a file that must render, with frames as its expected length;
        // otherwise says is part of the reason expected on stderr.
        if (c.says.empty())
        {
            EXPECT_EQ (code, 0) << c.name << ": " << log.loadFileAsString();
            const auto r = readBack (out);
            ASSERT_NE (r, nullptr) << c.name;
            EXPECT_EQ (r->lengthInSamples, c.frames) << c.name;
        }
        else
        {
            EXPECT_EQ (code, 1) << c.name;
            EXPECT_TRUE (log.loadFileAsString().contains (c.says)) << c.name << ": " << log.loadFileAsString();
            EXPECT_FALSE (out.exists()) << c.name;
        }
        // Removed so that the next case's checks cannot see this case's output.
        out.deleteFile();
    }
}

TEST (RenderProgram, FormatsByContentAndClearReasonsForOtherInputs)
{
    TempDir t;
    // Picks two readable fixtures by name and stores one of them, a WAV, under an .aif name, so
    // rendering it works only if the contents decide the format. If a fixture is renamed, its file
    // is not written and the render below fails.
    for (const auto& c : fixtures::soundFileCases())
        if (c.name == "AIFF-C sowt")
            t.dir.getChildFile ("take.aifc").replaceWithData (c.bytes.data(), c.bytes.size());
        else if (c.name == "16-bit stereo WAV")
            t.dir.getChildFile ("wav-named.aif").replaceWithData (c.bytes.data(), c.bytes.size());
    EXPECT_EQ (runRender (t.path ("take.aifc") + " -o " + t.path ("a.wav")), 0);
    EXPECT_EQ (runRender (t.path ("wav-named.aif") + " -o " + t.path ("b.wav")), 0);

    // Expects a failing run whose stderr contains text. The raw status is enough here, since it is
    // compared with zero alone.
    const auto says = [&] (const juce::String& args, const char* text)
    {
        const auto log = t.dir.getChildFile ("log");
        const juce::String line =
            juce::String ("\"") + DOZU_RENDER + "\" " + args + " >/dev/null 2>" + log.getFullPathName().quoted();
        EXPECT_NE (std::system (line.toRawUTF8()), 0) << args;
        EXPECT_TRUE (log.loadFileAsString().contains (text)) << args << ": " << log.loadFileAsString();
    };
    says (t.dir.getFullPathName().quoted() + " -o " + t.path ("c.wav"), "it is a folder");
    // This device supplies zeros without end, so it has to be refused for its type; reading to its
    // end would never finish.
    says ("/dev/zero -o " + t.path ("d.wav"), "not a regular file");
    says (t.path ("missing.wav") + " -o " + t.path ("e.wav"), "no such file");
    if (::geteuid() != 0) // root reads anything
    {
        const auto locked = t.dir.getChildFile ("locked.wav");
        // A copy of a file that has just rendered, so its permissions are the one reason left to
        // refuse it.
        t.dir.getChildFile ("wav-named.aif").copyFileTo (locked);
        locked.setReadOnly (true);
        ::chmod (locked.getFullPathName().toRawUTF8(), 0);
        says (locked.getFullPathName().quoted() + " -o " + t.path ("f.wav"), "permission denied");
    }
}

TEST (RenderProgram, VersionAndHelp)
{
    // Both succeed with no -o given, unlike a render.
    EXPECT_EQ (runRender ("--version"), 0);
    EXPECT_EQ (runRender ("--help"), 0);
}
