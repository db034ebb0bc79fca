// dozu-render's command line: every setting by id, choices by index or name, and clear refusals.

#include "RenderOptions.h"

#include "dsp/TapeSettings.h"

#include <gtest/gtest.h>

namespace
{
// Splits the line at spaces, so a value that itself holds spaces, such as the preset name further
// down, goes to parseRenderOptions as a ready-made StringArray instead.
bool parse (const char* line, tape::RenderOptions& o, juce::String& error)
{
    return tape::parseRenderOptions (juce::StringArray::fromTokens (line, " ", ""), o, error);
}
} // namespace

TEST (RenderOptions, UnsetSettingsKeepTheirDefaults)
{
    tape::RenderOptions o;
    juce::String error;
    // The output is given because a line without one is refused unless it asks for something like
    // --print-latency or --version.
    ASSERT_TRUE (parse ("-o out.wav", o, error)) << error;
    const auto list = tape::settingsList();
    // Settings are matched to the list by position, so the sizes must agree before the loop
    // indexes both.
    ASSERT_EQ (o.settings.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ (o.settings[i], list[i].def) << list[i].id;
    EXPECT_EQ (o.block, 512);
    EXPECT_TRUE (o.input.isEmpty());
    EXPECT_EQ (o.output, "out.wav");
}

TEST (RenderOptions, SettingsByIdChoicesByIndexOrName)
{
    tape::RenderOptions o;
    juce::String error;
    // A value may be an index (speed 0) or a name (IEC, stored as 1), and -6.5 is read as the
    // value of --input despite its leading dash. in.aif follows the complete pair "--block 100",
    // so it is the input file.
    ASSERT_TRUE (parse (
        "--machine cassette --speed 0 --eq IEC --sat 70 --noise 0 --input -6.5 --block 100 in.aif -o o.wav", o, error))
        << error;
    EXPECT_EQ (o.settings[tape::kMachine], 3.0f);
    EXPECT_EQ (o.settings[tape::kSpeed], 0.0f);
    EXPECT_EQ (o.settings[tape::kEq], 1.0f);
    EXPECT_EQ (o.settings[tape::kSat], 70.0f);
    EXPECT_EQ (o.settings[tape::kNoise], 0.0f);
    EXPECT_EQ (o.settings[tape::kInput], -6.5f);
    EXPECT_EQ (o.block, 100);
    EXPECT_EQ (o.input, "in.aif");

    // For --speed a name and an index can both look like numbers: 7.5 and 30 are names and give 0
    // and 2, while 1 matches by index and gives 1.
    struct Case
    {
        const char* line;
        int index;
        float value;
    } cases[] = {
        { "--machine 2 -o a", tape::kMachine, 2 },    { "--machine Tube -o a", tape::kMachine, 2 },
        { "--speed 7.5 -o a", tape::kSpeed, 0 },      { "--speed 30 -o a", tape::kSpeed, 2 },
        { "--speed 1 -o a", tape::kSpeed, 1 },        { "--stop 1 -o a", tape::kStop, 1 },
        { "--hum -40 -o a", tape::kHum, -40 },        { "--stoptime 2 -o a", tape::kStoptime, 2 },
        { "--quality high -o a", tape::kQuality, 1 }, { "--quality Live -o a", tape::kQuality, 0 },
    };
    for (auto c : cases)
    {
        tape::RenderOptions p;
        ASSERT_TRUE (parse (c.line, p, error)) << c.line << ": " << error;
        EXPECT_EQ (p.settings[(size_t) c.index], c.value) << c.line;
    }
}

// "--name=value" reads as "--name value"; the program's own options beside the settings.
TEST (RenderOptions, InlineValuesAndProgramOptions)
{
    tape::RenderOptions o;
    juce::String error;
    // "--at=0.5 stop=1" is one change spread over two arguments: the time, then a setting without
    // dashes. -j takes the next argument as its value, while -q takes none.
    ASSERT_TRUE (parse (
        "--sat=70 --machine=Tube --output=o.flac --at=0.5 stop=1 --bits=16 -j 3 -q --block=64 --start=12.5 in.wav", o,
        error))
        << error;
    EXPECT_EQ (o.start, 12.5);
    EXPECT_EQ (o.settings[tape::kSat], 70.0f);
    EXPECT_EQ (o.settings[tape::kMachine], 2.0f);
    EXPECT_EQ (o.output, "o.flac");
    // Stops the test here if the list is empty, since the next line reads its first element.
    ASSERT_EQ (o.changes.size(), 1u);
    EXPECT_EQ (o.changes[0].seconds, 0.5);
    EXPECT_EQ (o.bits, tape::SampleBits::int16);
    EXPECT_EQ (o.jobs, 3);
    EXPECT_TRUE (o.quiet);
    EXPECT_EQ (o.block, 64);
    EXPECT_EQ (o.input, "in.wav");

    // The whole preset name is one argument, spaces included. The 2 expected for speed is the
    // index that "--speed 30" gives above.
    ASSERT_TRUE (tape::parseRenderOptions ({ "--preset=Mastering 30 ips IEC", "-o", "o.wav" }, o, error)) << error;
    EXPECT_EQ (o.settings[tape::kSpeed], 2.0f);

    ASSERT_TRUE (parse ("a.wav - -o -", o, error) == false);
    // Several inputs are accepted because the output ends in a slash and so names a folder; "a.wav
    // b.wav -o c" is refused below.
    ASSERT_TRUE (parse ("a.wav b.aif c.flac -o out/", o, error)) << error;
    // o still carries the results of earlier parses, so exactly three names here also shows that
    // the inputs start afresh each time.
    EXPECT_EQ (o.inputs, juce::StringArray ({ "a.wav", "b.aif", "c.flac" }));
    ASSERT_TRUE (parse ("- -o -", o, error)) << error;
    EXPECT_EQ (o.input, "-");
    EXPECT_EQ (o.output, "-");
}

TEST (RenderOptions, PrintLatencyNeedsNoOutput)
{
    tape::RenderOptions o;
    juce::String error;
    // --rate is accepted only together with --print-latency; with -o alone it is refused, as a row
    // below checks.
    ASSERT_TRUE (parse ("--wow 400 --print-latency --rate 44100", o, error)) << error;
    EXPECT_TRUE (o.printLatency);
    EXPECT_EQ (o.rate, 44100.0);
    EXPECT_EQ (o.settings[tape::kWow], 400.0f);
}

TEST (RenderOptions, BadArgumentsAreRefusedWithAReason)
{
    // says is a fragment of the expected message, enough to tell which check refused the line.
    // "--sat" at the end of a line lacks a value, whereas "--sat=" has an empty one and fails as a
    // number. Some rows sit just past a limit, such as 101 for a range ending at 100.
    struct Case
    {
        const char* line;
        const char* says;
    } cases[] = {
        { "--machine bogus -o a", "--machine" },
        { "--machine 4 -o a", "--machine" },
        { "--sat 101 -o a", "0 to 100" },
        { "--sat loud -o a", "--sat" },
        { "--noise 2 -o a", "0 or 1" },
        { "--colour 3 -o a", "unknown option" },
        { "-x -o a", "unknown option" },
        { "in.wav", "-o" },
        { "--sat", "needs a value" },
        { "a.wav b.wav -o c", "more than one input" },
        { "--block 0 -o a", "--block" },
        { "--block 1.5 -o a", "--block" },
        { "--rate 44100 -o a", "--print-latency" },
        { "--print-latency --rate 10", "--rate" },
        { "--print-latency=1", "--print-latency takes no value" },
        { "--sat= -o a", "--sat takes a number" },
        { "--bits 8 -o a", "--bits takes 16, 24 or 32f (got \"8\")" },
        { "-j 0 a b -o d/", "-j takes a whole number from 1 to 1024" },
        { "a - -o d/", "standard input (-) is an input of its own" },
        { "- -o d/", "standard input (-) is an input of its own" },
        { "-o d/", "-o FOLDER/ takes input files" },
        { "--start -1 -o a", "--start takes a song position in seconds" },
        { "--start soon -o a", "--start takes a song position in seconds" },
        { "--start 1e11 -o a", "--start takes a song position in seconds" },
    };
    for (auto c : cases)
    {
        tape::RenderOptions o;
        juce::String error;
        EXPECT_FALSE (parse (c.line, o, error)) << c.line;
        EXPECT_TRUE (error.contains (c.says)) << c.line << ": " << error;
    }
}

// Every bound --help prints is taken as printed (the bounds are floats: "0.1" is 0.1f).
TEST (RenderOptions, PrintedBoundsAreAccepted)
{
    const auto list = tape::settingsList();
    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& p = list[i];
        // Only number settings are printed as a range from min to max.
        if (p.kind != zu::ParamSpec::Number)
            continue;
        const auto printed = juce::String (p.min) + " .. " + juce::String (p.max);
        // The id is padded to ten places as in the help text, so "sat" is followed by seven spaces
        // before its range.
        ASSERT_TRUE (tape::renderUsage().contains ("--" + p.id.paddedRight (' ', 10) + printed)) << p.id;
        for (float bound : { p.min, p.max })
        {
            tape::RenderOptions o;
            juce::String error;
            // toRawUTF8() points into a temporary string that lives until parse returns; keeping
            // the pointer in a variable first would leave it dangling.
            ASSERT_TRUE (parse (("--" + p.id + " " + juce::String (bound) + " -o a").toRawUTF8(), o, error)) << error;
            // The comparison is exact, so the printed text must turn back into the same float.
            // 0.1f is slightly more than the double 0.1, so a lower bound checked in double would
            // refuse its own printed value.
            EXPECT_EQ (o.settings[i], bound) << p.id;
        }
    }
}

TEST (RenderOptions, HelpAndVersionStandAlone)
{
    tape::RenderOptions o;
    juce::String error;
    ASSERT_TRUE (parse ("--version", o, error)) << error;
    EXPECT_TRUE (o.version);
    EXPECT_TRUE (tape::renderUsage().contains ("--version"));
}

// The manual page lists every setting the command line takes.
TEST (RenderOptions, ManualPageHasEverySetting)
{
    const auto page = juce::File (ZU_SOURCE_DIR).getChildFile ("tape/render/dozu-render.1").loadFileAsString();
    // An unreadable file loads as empty text, so this stops the test once instead of failing for
    // each setting.
    ASSERT_TRUE (page.contains (".SH SETTINGS"));
    // The page writes each hyphen as \-. The space after the id keeps "stop" from being satisfied
    // by the entry for "stoptime".
    for (const auto& p : tape::settingsList())
        EXPECT_TRUE (page.contains (".BR \\-\\-" + p.id + " ")) << "add --" << p.id << " to tape/render/dozu-render.1";
    // These options are not in settingsList(), so they are named by hand, and a match anywhere in
    // the page is enough.
    for (const auto* option : { "\\-\\-block", "\\-\\-start", "\\-\\-print\\-latency", "\\-\\-version", "\\-\\-help" })
        EXPECT_TRUE (page.contains (option)) << option;
}
