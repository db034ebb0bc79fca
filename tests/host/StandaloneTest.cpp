// The standalone program under Xvfb: first start without a settings file, the editor with the
// page, a state file saved and loaded through the Options menu, the start-up layout at every
// size of the size menu, and a window manager's resize to another shape. The program runs with a home
// folder of its own; its file chooser is a stand-in zenity that answers with a fixed path.
#include "Product.h"
#include "ProgramRun.h"
#include "SavedStateXml.h"
#include "X11Session.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <fstream>
#include <thread>

using zu::host::Capture;
using zu::host::productUnderTest;
using zu::host::ProgramRun;
using zu::host::ScreenRect;
using zu::host::X11Session;

namespace
{
const juce::String title = productUnderTest().name;
constexpr int screenWidth = 1920, screenHeight = 1200; // the Xvfb screen the test is run on
// The design size, at 100 % on that screen.
const int editorWidth = productUnderTest().editorWidth, editorHeight = productUnderTest().editorHeight;
constexpr int notificationHeight = 30;                 // JUCE's notification bar
constexpr std::uint32_t notificationColour = 0xfafad2; // light goldenrod yellow
constexpr double notificationShare = 0.5;              // of a bar row; the label's text and the button take the rest
constexpr int titleBarHeight = 26;                     // JUCE's document window
constexpr std::uint32_t pageBackground = 0x050506;
constexpr int startTimeoutMs = 30000, pageTimeoutMs = 30000, exitTimeoutMs = 20000, loadTimeoutMs = 20000;

void pause (int ms) { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); }

// With ZU_STANDALONE_SHOTS set to a folder, the screen at each named step is kept there.
void keepShot (const X11Session& x11, const char* name)
{
    const auto dir = juce::SystemStats::getEnvironmentVariable ("ZU_STANDALONE_SHOTS", {});
    if (dir.isNotEmpty())
        x11.grab ({ 0, 0, 0, screenWidth, screenHeight })
            .writePpm (juce::File (dir).getChildFile (name).withFileExtension ("ppm").getFullPathName().toStdString());
}

// Entries of the wrapper's Options menu: Audio/MIDI Settings..., a separator, Save current
// state..., Load a saved state..., a separator, Reset to default state; and the program's own after
// a separator: Play a file…, Render a file….
enum class MenuEntry
{
    save = 1,
    load = 2
};
constexpr int menuEntries = 6, menuSeparators = 3;
constexpr int menuBorder = 2, menuSeparatorHeight = 10; // JUCE's default look

class StandaloneProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (x11.isOpen()) << "no X display (run under xvfb-run)";
        ASSERT_TRUE (program.existsAsFile()) << program.getFullPathName();

        root = juce::File::createTempFile ("zu-standalone");
        home = root.getChildFile ("home");
        ASSERT_TRUE (home.createDirectory());

        // A zenity that answers every file dialog with $ZU_CHOOSER_FILE.
        auto bin = root.getChildFile ("bin");
        ASSERT_TRUE (bin.createDirectory());
        auto zenity = bin.getChildFile ("zenity");
        ASSERT_TRUE (zenity.replaceWithText ("#!/bin/sh\necho \"$@\" >> \"$ZU_CHOOSER_FILE.asked\"\n[ \"$1\" = "
                                             "--version ] && { echo 4.0.0; exit 0; }\necho \"$ZU_CHOOSER_FILE\"\n",
                                             false, false, "\n"));
        ASSERT_TRUE (zenity.setExecutePermission (true));
        path = bin.getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
    }

    void TearDown() override { root.deleteRecursively(); }

    juce::File settingsFile() const { return home.getChildFile (".config/" + title + ".settings"); }

    std::unique_ptr<juce::PropertiesFile> settings() const
    {
        juce::PropertiesFile::Options o; // the wrapper's format: XML
        o.millisecondsBeforeSaving = -1; // saved only when a test says so
        return std::make_unique<juce::PropertiesFile> (settingsFile(), o);
    }

    std::unique_ptr<ProgramRun> start (const juce::File& chooserAnswer = {})
    {
        return std::make_unique<ProgramRun> (
            program.getFullPathName().toStdString(),
            std::vector<std::pair<std::string, std::string>>{
                { "HOME", home.getFullPathName().toStdString() },
                { "PATH", path.toStdString() },
                { "ZU_CHOOSER_FILE", chooserAnswer.getFullPathName().toStdString() } });
    }

    // JUCE's own window frame (no window manager runs), as wide on every side.
    static int frameOf (const ScreenRect& w) { return (w.width - editorWidth) / 2; }

    // The editor's rows of the window: the bottom editorHeight rows inside the frame.
    Capture waitForPage (const ScreenRect& w) const
    {
        const ScreenRect editor{ w.window, w.x + frameOf (w), w.y + w.height - frameOf (w) - editorHeight, editorWidth,
                                 editorHeight };
        Capture c;
        for (int waited = 0; waited < pageTimeoutMs; waited += 250, pause (250))
            if ((c = x11.grab (editor)).shareNot (pageBackground, 0, c.height) > 0.05)
                break;
        return c;
    }

    void chooseFromOptionsMenu (const ScreenRect& w, MenuEntry entry) const
    {
        // The Options button sits at the left of the wrapper's title bar.
        x11.click (w.x + 38, w.y + 14);

        const auto menu = x11.waitForMenu (w, 5000);
        ASSERT_GT (menu.width, 0) << "the Options menu did not open";
        pause (300); // drawn and ready for the pointer
        keepShot (x11, "options-menu");

        // Entries share the height left by the border and the separators; Save and Load
        // follow the first entry and its separator.
        const auto entryHeight = (menu.height - 2 * menuBorder - menuSeparators * menuSeparatorHeight) / menuEntries;
        const auto y = menu.y + menuBorder + menuSeparatorHeight + (int) entry * entryHeight + entryHeight / 2;
        x11.moveTo (menu.x + menu.width / 2, y);
        pause (500);
        keepShot (x11, "options-entry");
        x11.click (menu.x + menu.width / 2, y);
    }

    void quit (ProgramRun& run, const ScreenRect& w) const
    {
        // The close button at the right end of the wrapper's own title bar.
        x11.click (w.x + w.width - 15, w.y + 12);
        EXPECT_EQ (run.waitForExit (exitTimeoutMs), 0) << "the program did not quit cleanly (-1: still running)";
    }

    X11Session x11;
    juce::File program{ juce::SystemStats::getEnvironmentVariable ("ZU_STANDALONE_PROGRAM",
                                                                   productUnderTest().program.getFullPathName()) };
    juce::File root, home;
    juce::String path;
};

// A saved state as the processor writes it: JUCE's binary-wrapped XML with the product's root.
juce::MemoryBlock stateBlock (const std::vector<std::pair<const char*, double>>& values, const juce::String& ui,
                              double winScale = 0.0)
{
    juce::XmlElement xml (productUnderTest().stateRoot);
    xml.setAttribute ("ui", ui);
    if (winScale > 0.0)
        xml.setAttribute ("winScale", winScale);
    xml.setAttribute ("eng", "");
    for (auto [id, v] : values)
    {
        auto* p = xml.createNewChildElement ("PARAM");
        p->setAttribute ("id", id);
        p->setAttribute ("value", v);
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

std::unique_ptr<juce::XmlElement> readStateBlock (const juce::MemoryBlock& b)
{
    return juce::AudioProcessor::getXmlFromBinary (b.getData(), (int) b.getSize());
}

const std::vector<std::pair<const char*, double>> roundTripValues = []
{
    std::vector<std::pair<const char*, double>> values;
    for (const auto& v : productUnderTest().roundTrip)
        values.emplace_back (v.id, v.value);
    return values;
}();

void expectRoundTripValues (const juce::XmlElement& state)
{
    EXPECT_EQ (state.getTagName(), productUnderTest().stateRoot);
    EXPECT_EQ (state.getStringAttribute ("ui"), "knobs at rest");
    for (auto [id, v] : roundTripValues)
        EXPECT_DOUBLE_EQ (zu::host::paramValue (state, id), v) << id;
}
} // namespace

TEST_F (StandaloneProgram, FirstStartMutesTheInputShowsTheNotificationAndThePage)
{
    ASSERT_FALSE (settingsFile().exists());

    auto run = start();
    const auto w = x11.waitForWindow (title.toStdString(), startTimeoutMs);
    ASSERT_GT (w.width, 0) << "no window titled " << title;

    // Centred on the screen (JUCE centres the window before adding its resizable frame).
    EXPECT_NEAR (w.x + w.width / 2, screenWidth / 2, frameOf (w));
    EXPECT_NEAR (w.y + w.height / 2, screenHeight / 2, frameOf (w));

    const auto page = waitForPage (w);
    keepShot (x11, "first-start");
    EXPECT_GT (page.shareNot (pageBackground, 0, page.height), 0.05) << "the editor shows no page";

    const ScreenRect bar{ w.window, w.x + frameOf (w), w.y + w.height - frameOf (w) - editorHeight - notificationHeight,
                          editorWidth, notificationHeight };
    EXPECT_EQ (w.height, 2 * frameOf (w) + titleBarHeight + notificationHeight + editorHeight);
    int barRows = 0;
    for (int waited = 0; waited < pageTimeoutMs && barRows < notificationHeight - 8; waited += 250, pause (250))
        barRows = x11.grab (bar).rowsWith (notificationColour, notificationShare);
    keepShot (x11, "first-start-bar");
    EXPECT_GE (barRows, notificationHeight - 8) << "no notification bar";

    quit (*run, w);

    ASSERT_TRUE (settingsFile().existsAsFile());
    auto s = settings();
    EXPECT_TRUE (s->containsKey ("shouldMuteInput"));
    EXPECT_TRUE (s->getBoolValue ("shouldMuteInput", false));
    EXPECT_TRUE (s->containsKey ("audioSetup"));
    EXPECT_TRUE (s->containsKey ("windowX") && s->containsKey ("windowY"));

    juce::MemoryBlock state;
    ASSERT_TRUE (state.fromBase64Encoding (s->getValue ("filterState")));
    auto xml = readStateBlock (state);
    ASSERT_NE (xml, nullptr);
    // A fresh processor: every parameter at its default.
    EXPECT_DOUBLE_EQ (zu::host::paramValue (*xml, productUnderTest().isTape() ? "wow" : "age"), 100.0);
}

// Started by a command name found on the PATH, as a menu entry or a shell starts it (the package's
// /usr/bin/verdel-tape): the web view's process is the program itself, which must be found from
// any working folder, not looked for under the bare name there.
TEST_F (StandaloneProgram, StartedByNameThroughThePathShowsThePage)
{
    auto commands = root.getChildFile ("commands");
    ASSERT_TRUE (commands.createDirectory());
    ASSERT_TRUE (program.createSymbolicLink (commands.getChildFile ("zu-standalone"), true));
    ASSERT_NE (juce::File::getCurrentWorkingDirectory(), commands);

    ProgramRun run ("zu-standalone", { { "HOME", home.getFullPathName().toStdString() },
                                       { "PATH", (commands.getFullPathName() + ":" + path).toStdString() } });
    const auto w = x11.waitForWindow (title.toStdString(), startTimeoutMs);
    ASSERT_GT (w.width, 0) << "no window titled " << title;
    const auto page = waitForPage (w);
    keepShot (x11, "started-by-name");
    EXPECT_GT (page.shareNot (pageBackground, 0, page.height), 0.05) << "the editor shows no page";
}

TEST_F (StandaloneProgram, UnmutedInputShowsNoNotificationAndTheWindowKeepsItsPlace)
{
    {
        auto s = settings();
        s->setValue ("shouldMuteInput", false);
        s->setValue ("windowX", 100);
        s->setValue ("windowY", 80);
        ASSERT_TRUE (s->save());
    }

    auto run = start();
    const auto w = x11.waitForWindow (title.toStdString(), startTimeoutMs);
    ASSERT_GT (w.width, 0);
    EXPECT_EQ (w.x, 100);
    EXPECT_EQ (w.y, 80);
    EXPECT_EQ (w.height, 2 * frameOf (w) + titleBarHeight + editorHeight);
    waitForPage (w);

    EXPECT_EQ (x11.grab (w).rowsWith (notificationColour, notificationShare), 0);
    quit (*run, w);
}

TEST_F (StandaloneProgram, StateFileSavedAndLoadedThroughTheOptionsMenu)
{
    const auto stateFile = root.getChildFile ("knobs.state");

    // 1. Start with a stored state and save it to a file.
    {
        auto s = settings();
        s->setValue ("shouldMuteInput", false);
        s->setValue ("filterState", stateBlock (roundTripValues, "knobs at rest").toBase64Encoding());
        ASSERT_TRUE (s->save());
    }
    {
        auto run = start (stateFile);
        const auto w = x11.waitForWindow (title.toStdString(), startTimeoutMs);
        ASSERT_GT (w.width, 0);
        waitForPage (w);

        chooseFromOptionsMenu (w, MenuEntry::save);
        for (int waited = 0; waited < 10000 && ! stateFile.existsAsFile(); waited += 100)
            pause (100);
        keepShot (x11, "after-save");
        quit (*run, w);
    }

    juce::MemoryBlock saved;
    ASSERT_TRUE (stateFile.loadFileAsData (saved))
        << "Save current state... wrote nothing; the file chooser was asked: "
        << stateFile.withFileExtension ("state.asked").loadFileAsString();
    auto savedXml = readStateBlock (saved);
    ASSERT_NE (savedXml, nullptr);
    expectRoundTripValues (*savedXml);

    // 2. A fresh start (defaults) loads the file; quitting stores what was loaded.
    ASSERT_TRUE (settingsFile().deleteFile());
    {
        auto s = settings();
        s->setValue ("shouldMuteInput", false);
        ASSERT_TRUE (s->save());
    }
    {
        auto run = start (stateFile);
        const auto w = x11.waitForWindow (title.toStdString(), startTimeoutMs);
        ASSERT_GT (w.width, 0);
        waitForPage (w);

        chooseFromOptionsMenu (w, MenuEntry::load);
        // The wrapper notes the file it loaded from in the same step as it loads it, and its
        // settings reach the disk a moment later.
        for (int waited = 0;
             waited < loadTimeoutMs && settings()->getValue ("lastStateFile") != stateFile.getFullPathName();
             waited += 100)
            pause (100);
        quit (*run, w);
    }

    auto s = settings();
    EXPECT_EQ (s->getValue ("lastStateFile"), stateFile.getFullPathName());
    juce::MemoryBlock stored;
    ASSERT_TRUE (stored.fromBase64Encoding (s->getValue ("filterState")));
    auto storedXml = readStateBlock (stored);
    ASSERT_NE (storedXml, nullptr);
    expectRoundTripValues (*storedXml);
}

namespace
{
// What must never show where the editor is: JUCE's window background (the editor not covering
// its place) and GTK's window background (the web view's window before it drew, or left behind).
constexpr std::uint32_t windowBackground = 0x323e44, gtkBackground = 0xf6f5f4;

// Rows of a capture that are mostly one of those colours.
int foreignRows (const Capture& c)
{
    return c.rowsWith (windowBackground, 0.5) + c.rowsWith (gtkBackground, 0.5) + c.rowsWith (notificationColour, 0.5);
}
} // namespace

// The layout a user sees at start-up, restart after restart, at each size of the page's size
// menu (a size chosen there is stored as the editor's scale): the window holds the notification
// bar and the editor at that scale, the bar shows whole above the page, and the page covers the
// editor's place to its last row. JUCE's web view window once stayed where the editor was before
// the bar pushed it down (1 start in 3), covering the bar and leaving a strip below.
TEST_F (StandaloneProgram, StartUpLayoutIsRightAtEverySizeRestartAfterRestart)
{
    const double scales[] = { 0.75, 0.9, 1.0, 1.1, 1.25, 1.5 };
    const int restarts = juce::SystemStats::getEnvironmentVariable ("ZU_STARTUP_RESTARTS", "20").getIntValue();
    for (int run = 0; run < restarts; ++run)
    {
        // The editor never opens larger than 88 % x 86 % of the screen (Verdel Tape's 150 %).
        const auto fit = std::min (0.88 * screenWidth / editorWidth, 0.86 * screenHeight / editorHeight);
        const auto scale = std::min (scales[run % (int) std::size (scales)], fit);
        const int ew = juce::roundToInt (editorWidth * scale), eh = juce::roundToInt (editorHeight * scale);
        {
            auto s = settings();
            s->setValue ("shouldMuteInput", true);
            s->setValue ("filterState", stateBlock ({}, "", scale).toBase64Encoding());
            ASSERT_TRUE (s->save());
        }
        // Nothing left of the run before (its window goes with its process).
        for (int waited = 0; waited < 10000 && ! x11.topLevels (title.toStdString()).empty(); waited += 100)
            pause (100);
        auto program = start();
        // JUCE maps its window small first; under load that can hold still for a second.
        ScreenRect w;
        for (int waited = 0; waited < startTimeoutMs && w.width <= ew; waited += 1000)
            w = x11.waitForWindow (title.toStdString(), startTimeoutMs);
        ASSERT_GT (w.width, 0) << "run " << run;
        const auto frame = (w.width - ew) / 2;
        ASSERT_EQ (w.width, 2 * frame + ew) << "run " << run << " at " << scale;
        ASSERT_EQ (w.height, 2 * frame + titleBarHeight + notificationHeight + eh) << "run " << run << " at " << scale;

        const ScreenRect bar{ w.window, w.x + frame, w.y + frame + titleBarHeight, ew, notificationHeight };
        const ScreenRect editor{ w.window, w.x + frame, bar.y + notificationHeight, ew, eh };
        Capture page;
        for (int waited = 0; waited < pageTimeoutMs; waited += 250, pause (250))
            if ((page = x11.grab (editor)).shareNot (pageBackground, 0, page.height) > 0.05)
                break;
        pause (500); // settled: whatever is wrong now stays wrong
        page = x11.grab (editor);
        const auto barRows = x11.grab (bar).rowsWith (notificationColour, notificationShare);
        if (barRows < notificationHeight - 8 || foreignRows (page) > 0)
            keepShot (x11, ("start-up-" + std::to_string (run)).c_str());
        EXPECT_GE (barRows, notificationHeight - 8) << "run " << run << " at " << scale << ": the bar is covered";
        EXPECT_EQ (foreignRows (page), 0) << "run " << run << " at " << scale << ": the page does not cover the editor";
        EXPECT_GT (page.shareNot (pageBackground, eh - eh / 8, eh), 0.05)
            << "run " << run << ": nothing at the page's bottom";
    }
}

// A window manager's resize to another shape (xdotool windowsize, a tiling layout): the program
// keeps the size it was given, never grows the window back to the face's shape (which a tiling
// window manager would refuse, cutting the face), and the page shows the face whole, centred,
// with the page's background beside it.
TEST_F (StandaloneProgram, WindowManagerResizeToAnotherShapeLetterboxesTheFace)
{
    {
        auto s = settings();
        s->setValue ("shouldMuteInput", false);
        ASSERT_TRUE (s->save());
    }
    auto run = start();
    const auto before = x11.waitForWindow (title.toStdString(), startTimeoutMs);
    ASSERT_GT (before.width, 0);
    waitForPage (before);
    const auto frame = frameOf (before);

    const int wantWidth = editorWidth * 5 / 4, wantHeight = editorHeight * 7 / 8; // 1125 x 490 for 900 x 560
    x11.resize (before.window, wantWidth, wantHeight);

    // The editor fills the window inside the frame and the title bar; the face is scaled to its
    // height and centred, the page's background on both sides.
    const int ew = wantWidth - 2 * frame, eh = wantHeight - 2 * frame - titleBarHeight;
    const auto scale = (double) eh / editorHeight;
    const int faceWidth = juce::roundToInt (editorWidth * scale), side = (ew - faceWidth) / 2;
    ASSERT_GT (side, 20);
    // The program has taken the new shape once its page shows the face's lower part at the new
    // height with the letterbox's background beside it; only then does its window's size tell.
    ScreenRect w;
    Capture page;
    for (int waited = 0; waited < pageTimeoutMs; waited += 250, pause (250))
    {
        w = x11.waitForWindow (title.toStdString(), startTimeoutMs);
        page = x11.grab ({ w.window, w.x + frame, w.y + frame + titleBarHeight, ew, eh });
        if (page.width == ew && page.height == eh && page.shareNot (pageBackground, eh - 20, eh) > 0.3 &&
            page.at (side / 2, eh - 10) == pageBackground)
            break;
    }
    keepShot (x11, "wm-resize");
    ASSERT_EQ (w.width, wantWidth);
    ASSERT_EQ (w.height, wantHeight);
    ASSERT_EQ (page.width, ew);
    // The letterbox: the page's background, darkened at most by the slab's shadow (the slab's
    // frame rings reach 5 face pixels out).
    auto strip = [&page] (int x0, int x1)
    {
        long lit = 0;
        for (int y = 0; y < page.height; ++y)
            for (int x = x0; x < x1; ++x)
            {
                const auto p = page.at (x, y);
                lit += ((p >> 16) & 0xff) > 8 || ((p >> 8) & 0xff) > 8 || (p & 0xff) > 8 ? 1 : 0;
            }
        return lit;
    };
    EXPECT_EQ (strip (0, side - 8), 0) << "the left letterbox";
    EXPECT_EQ (strip (side + faceWidth + 8, ew), 0) << "the right letterbox";
    // The face to its bottom row: the knob row's plate and the footer show.
    Capture bottom;
    bottom.width = faceWidth - 8;
    bottom.height = eh / 4;
    for (int y = eh - bottom.height; y < eh; ++y)
        for (int x = side + 4; x < side + 4 + bottom.width; ++x)
            bottom.pixels.push_back (page.at (x, y));
    EXPECT_GT (bottom.shareNot (pageBackground, 0, bottom.height), 0.9) << "the face's lower part is missing";
    EXPECT_EQ (foreignRows (page), 0);
    quit (*run, w);
}

namespace
{
constexpr std::uint32_t noticeColour = 0xf0c8a0; // the editor's notice bar above the page
constexpr int noticeHeight = 30;
} // namespace

// A settings file the program cannot read: it is kept beside, byte for byte, as NAME.settings.bad,
// the window says so (a bar above the page), and quitting saves settings it can read. The next
// start, from those, says nothing.
TEST_F (StandaloneProgram, DamagedSettingsFileIsKeptAsideAndTheWindowSaysSo)
{
    const struct
    {
        const char* what;
        std::string content;
    } damaged[] = { { "garbage", "\x7f"
                                 "ELF\x02\x01\x01 not settings \xff\xfe" },
                    { "cut short", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                                   "  <VALUE name=\"shouldMuteInput\" val=\"0\"/>\n  <VALUE name=\"filterSt" },
                    { "empty", "" } };
    const auto kept = settingsFile().getSiblingFile (settingsFile().getFileName() + ".bad");

    auto noticeRows = [this] (const ScreenRect& w)
    {
        const auto top = w.y + w.height - frameOf (w) - editorHeight; // the editor's first row
        return x11.grab ({ w.window, w.x + frameOf (w), top, editorWidth, noticeHeight }).rowsWith (noticeColour, 0.5);
    };

    for (const auto& [what, content] : damaged)
    {
        SCOPED_TRACE (what);
        kept.deleteFile();
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        // (JUCE's replaceWithData deletes the file instead of leaving it empty.)
        std::ofstream (settingsFile().getFullPathName().toStdString(), std::ios::binary | std::ios::trunc) << content;
        ASSERT_EQ (settingsFile().getSize(), (juce::int64) content.size());

        auto run = start();
        const auto w = x11.waitForWindow (title.toStdString(), startTimeoutMs);
        ASSERT_GT (w.width, 0);
        waitForPage (w);
        int rows = 0;
        for (int waited = 0; waited < pageTimeoutMs && (rows = noticeRows (w)) < noticeHeight - 8; waited += 250)
            pause (250);
        keepShot (x11, "damaged-settings");
        EXPECT_GE (rows, noticeHeight - 8) << "the window does not say that the settings were damaged";

        juce::MemoryBlock keptBytes;
        ASSERT_TRUE (kept.loadFileAsData (keptBytes)) << "the damaged file was not kept";
        EXPECT_EQ (std::string (static_cast<const char*> (keptBytes.getData()), keptBytes.getSize()), content)
            << "the kept file is not the user's";
        quit (*run, w);

        EXPECT_TRUE (settings()->isValidFile());
        EXPECT_TRUE (settings()->containsKey ("filterState"));
    }

    // From the settings saved last: no notice, nothing more kept aside.
    kept.deleteFile();
    auto run = start();
    const auto w = x11.waitForWindow (title.toStdString(), startTimeoutMs);
    ASSERT_GT (w.width, 0);
    waitForPage (w);
    EXPECT_EQ (noticeRows (w), 0);
    EXPECT_FALSE (kept.exists());
    quit (*run, w);
}
