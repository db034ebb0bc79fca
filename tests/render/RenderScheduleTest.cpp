// dozu-render's settings in time: --at SECONDS ID=VALUE and --preset NAME on the command line,
// the schedule that lands each change on its own frame, and a tape stop rendered end to end.

#include "RenderOptions.h"
#include "SettingsSchedule.h"

#include "dsp/FactoryPresets.h"
#include "dsp/TapeSettings.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
// What is checked: the sound plays before the stop (RMS above -20 dBFS for a -6 dBFS sine), and
// once the reels stand (1.0 s + STOP TIME 0.8 s) the output is below -80 dBFS after the engine's
// latency and its filters' last ringing (kSettle).
constexpr double rate = 48000.0;
// The silence is measured from 1.0 + 0.8 + 0.05 = 1.85 s, about frame 88800 of the 192000 that go
// in.
constexpr double stopAt = 1.0, stopTime = 0.8, kSettle = 0.05;
constexpr double soundDb = -20.0, silenceDb = -80.0;

// The line split at spaces, as a shell would split it (a quoted part stays one argument).
bool parse (const char* line, tape::RenderOptions& o, juce::String& error)
{
    // JUCE leaves the quote marks on a quoted token, so the loop below strips them. Without that,
    // a quoted preset name would reach the parser with its marks.
    auto args = juce::StringArray::fromTokens (line, " ", "\"");
    for (auto& a : args)
        a = a.unquoted();
    return tape::parseRenderOptions (args, o, error);
}

// Digital silence has no logarithm, so zero maps to a finite floor far below either limit.
double db (double v) { return v > 0.0 ? 20.0 * std::log10 (v) : -400.0; }
} // namespace

// Each line breaks one rule of --at, and the whole message is compared, so rewording a refusal
// means changing this table too. In the first line --at takes "-o" as its time, which is why the
// message quotes it. 1e15 is a finite number but lies past the upper limit. An empty ID leaves two
// spaces in its message.
TEST (RenderSchedule, BadAtArgumentsAreRefusedWithTheirReasons)
{
    struct Case
    {
        const char* line;
        const char* message;
    } cases[] = {
        { "--at -o o.wav", "--at takes a time in seconds from 0 to 10000000000 (got \"-o\")" },
        { "-o o.wav --at 1", "--at needs a time and a change: --at SECONDS ID=VALUE" },
        { "-o o.wav --at", "--at needs a time and a change: --at SECONDS ID=VALUE" },
        { "--at soon stop=1 -o o.wav", "--at takes a time in seconds from 0 to 10000000000 (got \"soon\")" },
        { "--at -1 stop=1 -o o.wav", "--at takes a time in seconds from 0 to 10000000000 (got \"-1\")" },
        { "--at inf stop=1 -o o.wav", "--at takes a time in seconds from 0 to 10000000000 (got \"inf\")" },
        { "--at 1e15 bypass=1 -o o.wav", "--at takes a time in seconds from 0 to 10000000000 (got \"1e15\")" },
        { "--at 1 stop -o o.wav", "--at 1 stop: give the change as ID=VALUE" },
        { "--at 1 gone=1 -o o.wav", "--at 1 gone=1: unknown setting gone (try --help)" },
        { "--at 1 stop=2 -o o.wav", "--at 1 stop=2: --stop is a switch: 0 or 1 (got \"2\")" },
        { "--at 1 sat=101 -o o.wav", "--at 1 sat=101: --sat takes a number from 0 to 100 (got \"101\")" },
        { "--at 1 machine=reel -o o.wav", "--at 1 machine=reel: --machine takes an index 0..3 or one of: Studio, "
                                          "Master, Tube, Cassette (got \"reel\")" },
        { "--at 1 =1 -o o.wav", "--at 1 =1: unknown setting  (try --help)" },
    };
    for (const auto& c : cases)
    {
        // Fresh options and a fresh error for each line, so that a message left by one case cannot
        // satisfy the next.
        tape::RenderOptions o;
        juce::String error;
        EXPECT_FALSE (parse (c.line, o, error)) << c.line;
        EXPECT_EQ (error, c.message) << c.line;
    }
}

// The times 2.5, 0 and 0.001 are given out of order on purpose: the parser keeps the order of the
// command line, and sorting is left to the schedule.
TEST (RenderSchedule, ChangesAreKeptInTheirOrderWithTheirValues)
{
    tape::RenderOptions o;
    juce::String error;
    ASSERT_TRUE (parse ("--at 2.5 stop=1 --at 0 machine=cassette --at 1e-3 sat=70 -o o.wav", o, error)) << error;
    ASSERT_EQ (o.changes.size(), 3u);
    EXPECT_EQ (o.changes[0].seconds, 2.5);
    EXPECT_EQ (o.changes[0].index, tape::kStop);
    EXPECT_EQ (o.changes[0].value, 1.0f);
    EXPECT_EQ (o.changes[1].index, tape::kMachine);
    // A choice given by name is stored as its index: Cassette is the last of Studio, Master, Tube,
    // Cassette, so 3. The lower-case spelling must match too.
    EXPECT_EQ (o.changes[1].value, 3.0f);
    EXPECT_EQ (o.changes[2].seconds, 0.001);
    EXPECT_EQ (o.settings[tape::kStop], 0.0f) << "the start keeps the settings as given";
}

// The schedule returns how many frames may be rendered before the settings change again, at most
// the block asked for. The caller renders that many and asks again from the new position, which is
// how a change can fall inside a block of 512.
TEST (RenderSchedule, EachChangeLandsOnItsOwnFrame)
{
    // 10 ms is frame 480; two changes at 20 ms apply in the order given.
    tape::SettingsSchedule schedule (
        { { 0.02, tape::kSat, 10.0f }, { 0.01, tape::kSat, 90.0f }, { 0.02, tape::kSat, 20.0f } }, rate);
    std::vector<float> s (tape::settingsList().size(), 0.0f);
    // Nothing is due at frame 0, so the settings stay as they are and the block is cut at 480,
    // where the first change waits.
    EXPECT_EQ (schedule.apply (0, 512, s), 480);
    EXPECT_EQ (s[tape::kSat], 0.0f);
    EXPECT_EQ (schedule.apply (480, 512, s), 480);
    EXPECT_EQ (s[tape::kSat], 90.0f);
    // Both changes at frame 960 are applied in this one call, 10 and then 20, so the later one
    // stands. None is left after them, and the full 512 frames come back.
    EXPECT_EQ (schedule.apply (960, 512, s), 512);
    EXPECT_EQ (s[tape::kSat], 20.0f);
    EXPECT_EQ (schedule.apply (1472, 512, s), 512);
}

// A preset fills in the settings, and one named on the line wins even when it comes first: --sat
// 12 stands before --preset here and is still 12 afterwards.
TEST (RenderSchedule, PresetIsWhereTheSettingsStart)
{
    const auto presets = tape::factoryPresets();
    tape::RenderOptions o;
    juce::String error;
    // After or before the preset, a setting on the line goes on top of it.
    ASSERT_TRUE (parse ("--sat 12 --preset \"mastering 30 ips iec\" -o o.wav", o, error)) << error;
    EXPECT_EQ (o.settings[tape::kMachine], 1.0f);
    EXPECT_EQ (o.settings[tape::kSpeed], 2.0f);
    EXPECT_EQ (o.settings[tape::kEq], 1.0f);
    EXPECT_EQ (o.settings[tape::kSat], 12.0f);
    EXPECT_EQ (o.settings[tape::kHum], -100.0f);

    EXPECT_FALSE (parse ("--preset nothing -o o.wav", o, error));
    // The check stops after the first preset's name, so presets added further down the list do not
    // break it.
    EXPECT_TRUE (error.startsWith ("unknown preset \"nothing\"; the factory presets are: Clean Studio 15 ips NAB, "))
        << error;
    EXPECT_FALSE (parse ("-o o.wav --preset", o, error));
    EXPECT_EQ (error, "--preset needs a value");
}

TEST (RenderSchedule, HelpShowsAtAndPreset)
{
    const auto usage = tape::renderUsage();
    EXPECT_TRUE (usage.contains ("--at SECONDS ID=VALUE"));
    EXPECT_TRUE (usage.contains ("granularity of one frame"));
    EXPECT_TRUE (usage.contains ("--preset NAME"));
    EXPECT_TRUE (usage.contains ("\"Tape Stop Effect\""));
}

TEST (RenderSchedule, TapeStopAtOneSecondSilencesTheSine)
{
    // createTempFile picks an unused name but creates nothing, so the directory has to be made
    // here.
    const auto dir = juce::File::createTempFile ("dozu-at");
    ASSERT_TRUE (dir.createDirectory());
    // The deleter removes the directory on disk and leaves the File object alone. It also runs
    // when an ASSERT returns early, and before `dir` itself is destroyed, being declared after it.
    const std::unique_ptr<const juce::File, void (*) (const juce::File*)> removeDir (&dir, [] (const juce::File* d)
                                                                                     { d->deleteRecursively(); });

    // Four seconds of 440 Hz at -6 dBFS, both sides.
    const auto in = dir.getChildFile ("sine.wav"), out = dir.getChildFile ("stopped.wav");
    {
        juce::AudioBuffer<float> b (2, (int) (4 * rate));
        for (int i = 0; i < b.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                b.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / rate));
        auto stream = in.createOutputStream();
        juce::WavAudioFormat wav;
        // The writer owns the stream once it exists, so release() comes after the null check; on
        // failure the stream is still ours to delete. The enclosing block ends the writer's life,
        // which completes the file before the renderer opens it.
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0));
        ASSERT_NE (w, nullptr);
        stream.release();
        ASSERT_TRUE (w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples()));
    }

    juce::ChildProcess render;
    ASSERT_TRUE (render.start (
        juce::StringArray{ DOZU_RENDER, "--at", "1.0", "stop=1", in.getFullPathName(), "-o", out.getFullPathName() }));
    // Reading the output to its end waits for the renderer to finish, so the exit code is asked
    // for after it.
    const auto log = render.readAllProcessOutput();
    ASSERT_EQ (render.getExitCode(), 0u) << log;

    juce::AudioFormatManager fm;
    fm.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (fm.createReaderFor (out));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> b (2, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, true);

    const auto from = [] (double t) { return (int) (t * rate); };
    double rmsBefore = 0.0;
    // The mean of both sides' RMS from 0.2 s up to the stop, leaving out the start of the render.
    // A sine of peak 0.5 has an RMS of 0.354, about -9 dBFS, so the tape may take some 11 dB
    // before this fails.
    for (int c = 0; c < 2; ++c)
        rmsBefore += b.getRMSLevel (c, from (0.2), from (stopAt) - from (0.2)) / 2.0;
    EXPECT_GT (db (rmsBefore), soundDb);

    // From here to the end the peak is taken, not the RMS, so that a single click above 0.0001
    // (-80 dBFS) on either side fails the test.
    const int silentFrom = from (stopAt + stopTime + kSettle);
    float peakAfter = 0.0f;
    for (int c = 0; c < 2; ++c)
        peakAfter = std::max (peakAfter, b.getMagnitude (c, silentFrom, b.getNumSamples() - silentFrom));
    EXPECT_LT (db (peakAfter), silenceDb);
}
