// The page bridge on its own: the page's messages as the web view delivers them, and the state
// messages the editor would hand to the page, caught by a host of our own.
#include "DefineVerdelTape.h"
#include "TempHome.h"
#include "plugin/DefinePlugin.h"
#include "ZuShell/PageBridge.h"

#include <gtest/gtest.h>

namespace
{
using zu::PageBridge;
using zu::ShellProcessor;

// Stands in for the editor: it keeps what the bridge sends, and answers the bridge's questions
// from plain fields that a test can change between messages.
struct FakeHost : PageBridge::Host
{
    // Kept apart, so that a test can show that hiding the page sends a view message and no state.
    juce::StringArray sent, views;
    std::vector<double> zooms;
    double fit = 1.2;
    double clip = 0.75;

    void sendState (const juce::String& json) override { sent.add (json); }
    void sendView (const juce::String& json) override { views.add (json); }
    double fitScale() override { return fit; }
    void zoomTo (double scale) override { zooms.push_back (scale); }
    double visibleFraction() override { return clip; }

    // With nothing sent yet, the index falls outside the array and the result is a void var. A
    // check that a key is absent would then pass for the wrong reason, so make sure a state has
    // arrived first.
    juce::var last() const { return juce::JSON::parse (sent[sent.size() - 1]); }
};

// Counts gesture starts and ends per parameter index.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // The net count per parameter index: 0 when every start has its end, 2 if a start were nested
    // in another. The net cannot tell a balanced pair from no gesture at all, which is why the
    // totals below exist too.
    std::map<int, int> open;
    int begins = 0, ends = 0;
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool starting) override
    {
        open[index] += starting ? 1 : -1;
        (starting ? begins : ends)++;
    }
};

// Records what the engine is handed, for "msg".
struct MessageLog
{
    // Static because the processor gets its engine from a factory and the tests hold no pointer to
    // it. The log outlives each processor and each test, so clear it before counting.
    static inline juce::Array<juce::var> messages;
};

// The peaks the recording engine reports.
struct Reported
{
    // Static for the same reason as the message log. A test assigns these between ticks to change
    // the next report, and has to set them to a known value first, since they carry over.
    static inline double inPeak = 0.0, outPeak = 0.0;
};

// The ordinary definition with only its engine factory replaced, so parameters and product
// settings stay those of definePlugin. It is a plain function so that its address can be given to
// ShellProcessor.
zu::PluginDefinition withRecordingEngine()
{
    auto d = zu::definePlugin();
    // Taken before the factory is overwritten below; the new one needs the old one to build the
    // inner engine.
    auto make = d.engineFactory;

    // Forwards audio, MIDI, sidechain, latency, tail and idle calls to the real engine, but keeps
    // reports, messages and saved text to itself. The forwarding does not check for null, so inner
    // must be set before the engine is handed out.
    struct Recording : zu::Engine
    {
        std::unique_ptr<zu::Engine> inner;
        void prepare (double r, int b, int c) override { inner->prepare (r, b, c); }
        void process (juce::AudioBuffer<float>& a, const float* s, const zu::HostInfo& h) override
        {
            inner->process (a, s, h);
        }
        double tailSeconds (const float* s) override { return inner->tailSeconds (s); }
        int latency() override { return inner->latency(); }
        int latencyForSettings (const float* s) override { return inner->latencyForSettings (s); }
        void idle (const float* s) override { inner->idle (s); }
        // The inner engine's own report is not asked for. The peaks are read afresh on each call,
        // so a test's assignment shows in the next state.
        void writeReport (juce::DynamicObject& x) override
        {
            x.setProperty ("probe", 1);
            x.setProperty ("inPk", Reported::inPeak);
            x.setProperty ("outPk", Reported::outPeak);
        }
        void setSidechain (const float* l, const float* r) override { inner->setSidechain (l, r); }
        // Stops here: the inner engine does not see the message.
        void handleMessage (const juce::var& m) override { MessageLog::messages.add (m); }
        juce::String saveText() override { return {}; }
        void processMidi (juce::MidiBuffer& m, int n, const float* s, const zu::HostInfo& h) override
        {
            inner->processMidi (m, n, s, h);
        }
        void loadText (const juce::String&) override {}
    };

    // Captures the old factory by value, because d is gone by the time a processor calls this.
    // Each call makes a new pair of recorder and inner engine.
    d.engineFactory = [make]
    {
        auto r = std::make_unique<Recording>();
        r->inner = make();
        return std::unique_ptr<zu::Engine> (std::move (r));
    };
    return d;
}

juce::var message (const char* json) { return juce::JSON::parse (json); }

// The value in the parameter's own units, such as 24 for input at its top, not the host's 0 to 1.
// The id must exist: an unknown one gives a null pointer, which is dereferenced here.
float valueOf (ShellProcessor& p, const juce::String& id)
{
    return p.getParameterTree().getRawParameterValue (id)->load();
}

// Keeps the order in which the properties were set, so a joined list checks the order of the keys
// as well as their presence. Anything but an object gives an empty list.
juce::StringArray keysOf (const juce::var& v)
{
    juce::StringArray keys;
    if (auto* o = v.getDynamicObject())
        for (const auto& prop : o->getProperties())
            keys.add (prop.name.toString());
    return keys;
}

// GoogleTest builds a new fixture for each test, so no parameter, grab or page state carries over.
// The bridge is declared last because it is built from the other two and must be destroyed before
// them.
struct Bridge : ::testing::Test
{
    ShellProcessor processor{ &zu::definePlugin };
    FakeHost host;
    PageBridge bridge{ processor, host };

    // Goes to the fixture's own bridge. Tests that build a second bridge call it directly but
    // share this host, so host.last() is the state of whichever bridge spoke last.
    void send (const char* json) { bridge.handlePageMessage (message (json)); }
};
} // namespace

// The rows run in order on one processor. Those expecting 4.5 prove that a message was ignored
// only because the third row left 4.5 there, so they cannot be moved freely.
TEST_F (Bridge, SetClampsAndKeepsToItsTypes)
{
    const struct
    {
        const char* json;
        float expected;
    } cases[] = {
        { R"({"t":"set","id":"input","v":99})", 24.0f },
        { R"({"t":"set","id":"input","v":-50})", -12.0f },
        { R"({"t":"set","id":"input","v":4.5})", 4.5f },
        { R"({"t":"set","id":"input","v":"7"})", 4.5f }, // a string is ignored
        { R"({"t":"set","id":"input","v":null})", 4.5f },
        { R"({"t":"set","id":"input"})", 4.5f },
        { R"({"t":"set","id":"input","v":[1]})", 4.5f },
        { R"({"t":"set","id":"Input","v":1})", 4.5f },               // ids keep their case
        { R"({"t":"set","id":"input","v":true})", 1.0f },            // a boolean counts as 1
        { R"({"t":"set","id":"input","v":12345678901234})", 24.0f }, // 64-bit integer
    };

    for (const auto& c : cases)
    {
        send (c.json);
        EXPECT_NEAR (valueOf (processor, "input"), c.expected, 1e-4) << c.json;
    }
}

// The parameter itself holds 0 or 1 as a float, while the page must get a JSON boolean. The isBool
// check matters because the cast to bool would accept the number 1 as well. "ready" comes first,
// as pushes before it send nothing.
TEST_F (Bridge, BypassFromBooleansAndBackAsBoolean)
{
    send (R"({"t":"ready"})");

    send (R"({"t":"set","id":"bypass","v":true})");
    EXPECT_EQ (valueOf (processor, "bypass"), 1.0f);
    bridge.pushState (false);
    EXPECT_TRUE (host.last()["p"]["bypass"].isBool());
    EXPECT_TRUE ((bool) host.last()["p"]["bypass"]);

    send (R"({"t":"set","id":"bypass","v":false})");
    EXPECT_EQ (valueOf (processor, "bypass"), 0.0f);
    bridge.pushState (false);
    EXPECT_FALSE ((bool) host.last()["p"]["bypass"]);
}

TEST_F (Bridge, UnknownAndMalformedMessagesAreIgnored)
{
    // One place for each parameter: input, sat, age, out and bypass. The processor gets only a
    // bare pointer to write through, so a new parameter needs a larger vector here.
    std::vector<float> before (5), after (5);
    processor.readParameterValues (before.data());

    // The kinds are strict per message: zoom refuses true, although "set" takes it as 1, and "ui"
    // refuses a number. The message types are case-sensitive, as "SET" shows.
    for (const auto* json : { R"([1,2])", R"("set")", R"(42)", R"({"t":"reset"})", R"({"t":"SET","id":"sat","v":1})",
                              R"({"id":"sat","v":1})", R"({"t":"ui","v":5})", R"({"t":"zoom","v":"1.5"})",
                              R"({"t":"zoom","v":true})", R"({"t":"grab","id":"nope","v":true})" })
        send (json);

    // A void var is also what JSON::parse returns for text it cannot read.
    bridge.handlePageMessage (juce::var());
    processor.readParameterValues (after.data());
    EXPECT_EQ (before, after);
    EXPECT_EQ (processor.getUiText(), "");
    EXPECT_TRUE (host.zooms.empty());
    EXPECT_TRUE (host.sent.isEmpty());
    EXPECT_TRUE (bridge.getGrabbedIds().isEmpty());
}

TEST_F (Bridge, LongIdsAreCutAndThenNameNothing)
{
    // 73 characters that begin with a real id. Neither the full text nor what is left after the
    // cut may match "sat" by its beginning; otherwise the value would move from its initial 50 to
    // 90.
    const auto id = juce::String ("sat") + juce::String::repeatedString ("x", 70);
    bridge.handlePageMessage (juce::JSON::parse ("{\"t\":\"set\",\"id\":\"" + id + "\",\"v\":90}"));
    EXPECT_NEAR (valueOf (processor, "sat"), 50.0f, 1e-4);
}

// A host expects each gesture start to be matched by one end. A second press of a held parameter
// and a release of a free one must therefore not reach it.
TEST_F (Bridge, GrabsNeverNest)
{
    GestureCounter gestures;
    for (auto* p : processor.getParameters())
        p->addListener (&gestures);

    send (R"({"t":"grab","id":"sat","v":false})"); // release without a press: nothing
    EXPECT_EQ (gestures.ends, 0);

    send (R"({"t":"grab","id":"sat","v":true})");
    send (R"({"t":"grab","id":"sat","v":true})");
    EXPECT_EQ (gestures.begins, 1);
    send (R"({"t":"grab","id":"sat","v":false})");
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_EQ (gestures.open[processor.findParameterIndex ("sat")], 0);

    send (R"({"t":"grab","id":"sat","v":1})"); // not a boolean
    EXPECT_EQ (gestures.begins, 1);

    // Gestures still open when the editor closes are ended then.
    send (R"({"t":"grab","id":"age","v":true})");
    // Two different parameters may be held together; the rule against nesting holds for each id on
    // its own.
    send (R"({"t":"grab","id":"out","v":true})");
    EXPECT_EQ (bridge.getGrabbedIds().size(), 2);
    bridge.endGestures();
    EXPECT_TRUE (bridge.getGrabbedIds().isEmpty());
    // The map has entries only for parameters that had a gesture, here sat, age and out.
    for (const auto& [index, open] : gestures.open)
        EXPECT_EQ (open, 0) << index;

    // The counter is local and the processor outlives it, so a listener left behind would dangle.
    for (auto* p : processor.getParameters())
        p->removeListener (&gestures);
}

// The upper limit is the smaller of the host's fit and 4; the lower is 0.5, or the fit where that
// is smaller still. So with a fit of 1.2 a request for 3 gives 1.2 and one for 0.2 gives 0.5, but
// with a fit of 0.4 the request for 0.2 gives 0.4.
TEST_F (Bridge, ZoomLimits)
{
    const struct
    {
        double fit;
        const char* json;
        double expected;
    } cases[] = {
        { 1.2, R"({"t":"zoom","v":3})", 1.2 },   { 1.2, R"({"t":"zoom","v":0.2})", 0.5 },
        { 0.4, R"({"t":"zoom","v":0.2})", 0.4 }, { 1.5971, R"({"t":"zoom","v":1.5})", 1.5 },
        { 9.0, R"({"t":"zoom","v":5})", 4.0 },   { 2.0, R"({"t":"zoom","v":1})", 1.0 },
    };

    for (const auto& c : cases)
    {
        // Cleared for each row, so that a size of 1 means this message caused exactly one zoom.
        // The fit must be in place before the message is sent.
        host.zooms.clear();
        host.fit = c.fit;
        send (c.json);
        ASSERT_EQ (host.zooms.size(), 1u) << c.json;
        EXPECT_DOUBLE_EQ (host.zooms[0], c.expected) << c.json;
    }
}

TEST_F (Bridge, NothingBeforeReadyThenUiFieldsFirst)
{
    bridge.tick();
    bridge.tick();
    bridge.pushState (true);
    EXPECT_TRUE (host.sent.isEmpty());

    processor.setUiText ("face");
    // Stored by hand, since no audio runs in this test. The state reads and resets it, which is
    // why the second state below reports 0.
    processor.peakLevel.store (0.5f);
    send (R"({"t":"ready"})");
    ASSERT_EQ (host.sent.size(), 1);
    EXPECT_TRUE (bridge.isPageReady());

    const auto first = host.last();
    // The last three keys, ui, sr and standalone, come with the first state and are gone from the
    // next one.
    EXPECT_EQ (keysOf (first).joinIntoString (","), "p,x,peak,rms,clip,bpm,playing,ppq,hasPos,ui,sr,standalone");
    EXPECT_EQ (keysOf (first["p"]).joinIntoString (","), "input,sat,age,out,bypass");
    EXPECT_EQ (first["ui"].toString(), "face");
    // Zero because prepareToPlay was never called.
    EXPECT_EQ ((double) first["sr"], 0.0);
    EXPECT_FALSE ((bool) first["standalone"]);
    EXPECT_DOUBLE_EQ ((double) first["peak"], 0.5);
    EXPECT_DOUBLE_EQ ((double) first["clip"], 0.75);
    EXPECT_DOUBLE_EQ ((double) first["bpm"], 120.0);
    // A whole value must still be written as a decimal, or it would be parsed back as an integer.
    EXPECT_TRUE (first["p"]["input"].isDouble());
    EXPECT_DOUBLE_EQ ((double) first["p"]["input"], 3.0);

    bridge.tick();
    const auto second = host.last();
    EXPECT_EQ (keysOf (second).joinIntoString (","), "p,x,peak,rms,clip,bpm,playing,ppq,hasPos");
    EXPECT_EQ ((double) second["peak"], 0.0); // read and reset by the first message
}

TEST_F (Bridge, AHiddenPageIsToldAndGetsNoStateUntilShown)
{
    bridge.setShown (false); // before "ready": nothing to tell yet
    bridge.setShown (true);
    EXPECT_TRUE (host.views.isEmpty());

    send (R"({"t":"ready"})");
    bridge.tick();
    // One state from "ready" itself and one from the tick.
    ASSERT_EQ (host.sent.size(), 2);

    bridge.setShown (false);
    // The repeated call changes nothing, so only one view message may go out.
    bridge.setShown (false);
    EXPECT_EQ (host.views.joinIntoString (" "), R"({"shown":false})");
    EXPECT_FALSE (bridge.isShown());
    bridge.tick();
    bridge.tick();
    EXPECT_EQ (host.sent.size(), 2);

    // A state loaded while hidden reaches the page with the first push after showing.
    juce::MemoryBlock block;
    processor.setUiText ("loaded while hidden");
    // Saving and loading back on the same processor is enough to count as a loaded state.
    processor.getStateInformation (block);
    processor.setStateInformation (block.getData(), (int) block.getSize());
    bridge.setShown (true);
    EXPECT_EQ (host.views.joinIntoString (" "), R"({"shown":false} {"shown":true})");
    bridge.tick();
    ASSERT_EQ (host.sent.size(), 3);
    EXPECT_EQ (host.last()["ui"].toString(), "loaded while hidden");

    // A page that loads again behind a hidden window hears it after its first state.
    bridge.setShown (false);
    send (R"({"t":"ready"})");
    // The fourth state answers "ready" even though the page is hidden. The last two view messages
    // are the one from setShown and the one repeated for the reloaded page.
    EXPECT_EQ (host.sent.size(), 4);
    EXPECT_EQ (host.views.joinIntoString (" "), R"({"shown":false} {"shown":true} {"shown":false} {"shown":false})");
}

// The page already has the text it sent, so returning it would be an echo. Text from a loaded
// state is new to the page and goes out once, with the next tick.
TEST_F (Bridge, UiAfterALoadedStateButNeverAnEcho)
{
    send (R"({"t":"ready"})");
    bridge.tick();
    bridge.tick();
    EXPECT_FALSE (host.last().hasProperty ("ui"));

    send (R"({"t":"ui","v":"from the page"})");
    EXPECT_EQ (processor.getUiText(), "from the page");
    bridge.tick();
    EXPECT_FALSE (host.last().hasProperty ("ui"));

    juce::MemoryBlock block;
    processor.setUiText ("from the project");
    processor.getStateInformation (block);
    processor.setStateInformation (block.getData(), (int) block.getSize());

    bridge.tick();
    EXPECT_EQ (host.last()["ui"].toString(), "from the project");
    bridge.tick();
    EXPECT_FALSE (host.last().hasProperty ("ui"));
}

TEST_F (Bridge, PageUiTextIsCutTo8000)
{
    const auto text = juce::String::repeatedString ("z", 9000);
    // The var made below takes over this object by reference count, so it is not deleted here.
    auto* o = new juce::DynamicObject();
    o->setProperty ("t", "ui");
    o->setProperty ("v", text);
    bridge.handlePageMessage (juce::var (o));
    EXPECT_EQ (processor.getUiText().length(), 8000);
}

TEST_F (Bridge, ReportObjectAndEngineMessages)
{
    ShellProcessor recording (&withRecordingEngine);
    PageBridge b (recording, host);
    MessageLog::messages.clear();

    // Only the content of "v" reaches the engine, be it an object or a bare number, and it does so
    // before the page has said "ready".
    b.handlePageMessage (message (R"({"t":"msg","v":{"cmd":"hello","n":[1,2]}})"));
    b.handlePageMessage (message (R"({"t":"msg","v":7})"));
    ASSERT_EQ (MessageLog::messages.size(), 2);
    EXPECT_EQ (juce::JSON::toString (MessageLog::messages[0], true), R"({"cmd": "hello", "n": [1, 2]})");
    EXPECT_EQ ((int) MessageLog::messages[1], 7);

    b.handlePageMessage (message (R"({"t":"ready"})"));
    EXPECT_EQ ((int) host.last()["x"]["probe"], 1);
}

// A page that shows nothing under a level hears a quiet engine every so often, and anything that
// shows at once.
TEST_F (Bridge, QuietStatesWaitWhileNothingShows)
{
    ShellProcessor recording (&withRecordingEngine);
    PageBridge b (recording, host);
    Reported::inPeak = Reported::outPeak = 0.0;
    b.handlePageMessage (message (R"({"t":"ready"})"));
    // Counts only the states sent by these ticks, but the bridge's quiet timing runs on from one
    // call to the next, so the order of the checks below matters.
    const auto sentAfter = [&] (int ticks)
    {
        host.sent.clear();
        for (int i = 0; i < ticks; ++i)
            b.tick();
        return host.sent.size();
    };
    EXPECT_EQ (sentAfter (3), 3); // not asked: every tick

    b.handlePageMessage (message (R"({"t":"quiet","v":{"peak":0.004,"ms":330}})")); // ten ticks
    // 330 ms being ten ticks, thirty ticks give three states.
    EXPECT_EQ (sentAfter (30), 3);

    Reported::inPeak = 0.01; // louder than the level: at once, and the first quiet one after it
    EXPECT_EQ (sentAfter (1), 1);
    // Exactly at the level counts as quiet. This state is still sent, since the page would
    // otherwise go on showing the louder 0.01; the five ticks after it send nothing.
    Reported::inPeak = 0.004;
    EXPECT_EQ (sentAfter (1), 1);
    EXPECT_DOUBLE_EQ ((double) host.last()["x"]["inPk"], 0.004);
    EXPECT_EQ (sentAfter (5), 0);
    // The output peak breaks the quiet on its own, with the input still at the level.
    Reported::outPeak = 0.02;
    EXPECT_EQ (sentAfter (1), 1);
    Reported::outPeak = 0.0;
    EXPECT_EQ (sentAfter (1), 1);

    // A value the host sets, a loaded state's UI text: at once.
    recording.getParameterTree().getParameter ("input")->setValueNotifyingHost (0.9f);
    EXPECT_EQ (sentAfter (1), 1);
    EXPECT_EQ (sentAfter (5), 0);
    recording.setUiText ("loaded");
    juce::MemoryBlock block;
    recording.getStateInformation (block);
    recording.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (sentAfter (1), 1);
    EXPECT_EQ (host.last()["ui"].toString(), "loaded");

    // Requests out of range or of the wrong kind leave quiet as it was; no time at all ends it.
    for (const auto* json :
         { R"({"t":"quiet","v":{"peak":2,"ms":330}})", R"({"t":"quiet","v":{"peak":-1,"ms":330}})",
           R"({"t":"quiet","v":{"peak":0.004,"ms":5000}})", R"({"t":"quiet","v":{"peak":"0.5","ms":330}})",
           R"({"t":"quiet","v":{"peak":0.004}})", R"({"t":"quiet","v":7})" })
        b.handlePageMessage (message (json));
    // Still one state in ten ticks, so the earlier request holds. The one without "ms" in
    // particular is not read as zero, which would have ended the quiet.
    EXPECT_EQ (sentAfter (30), 3);
    b.handlePageMessage (message (R"({"t":"quiet","v":{"peak":0.004,"ms":0}})"));
    EXPECT_EQ (sentAfter (4), 4);
}

// Text outside ASCII travels as \u escapes, both in the JSON and in the script around it.
TEST_F (Bridge, MessagesToThePageAreAscii)
{
    const auto ui = juce::String::fromUTF8 ("\xc3\xa9 \xc2\xb5 \xe2\x86\x92 \xc2\xb7 ' \\ \" \xf0\x9f\x8e\xb5");
    processor.setUiText (ui);
    send (R"({"t":"ready"})");

    const auto json = host.sent[0];
    const auto script = zu::eventScript ("zuState", json);

    // Steps by character, not by byte, so an unescaped character shows up as its full code, above
    // 127.
    for (const auto& text : { json, script })
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            ASSERT_LT ((int) *p, 128) << text;

    EXPECT_EQ (juce::JSON::parse (json)["ui"].toString(), ui);

    // The script hands the page the JSON text in single quotes; undoing its escapes gives it back.
    const auto prefix = juce::String ("window.__JUCE__.backend.emitByBackend(\"zuState\", '");
    ASSERT_TRUE (script.startsWith (prefix));
    ASSERT_TRUE (script.endsWith ("');"));
    // Drops the three closing characters: quote, bracket and semicolon.
    const auto quoted = script.substring (prefix.length(), script.length() - 3);
    juce::String unescaped;
    for (int i = 0; i < quoted.length(); ++i)
    {
        if (quoted[i] == '\\')
            ++i;
        else
            ASSERT_NE (quoted[i], '\'') << "an unescaped quote would end the script string";
        unescaped << juce::String::charToString (quoted[i]);
    }
    EXPECT_EQ (unescaped, json);
}

// A factory preset chosen on the page: the processor sets the parameters (the host hears of each),
// and the state names the preset. Anything but a whole preset index is ignored.
TEST_F (Bridge, ProgramChoosesAFactoryPresetAndTheStateNamesIt)
{
    ShellProcessor tape (&zu::defineVerdelTape);
    PageBridge b (tape, host);
    b.handlePageMessage (message (R"({"t":"ready"})"));
    EXPECT_EQ ((int) host.last()["prog"], 0);

    for (const auto* json : { R"({"t":"program","v":-1})", R"({"t":"program","v":1.5})", R"({"t":"program","v":"2"})",
                              R"({"t":"program","v":99})", R"({"t":"program"})" })
    {
        // 1.5 must not be cut to 1, nor the string "2" taken as a number; either would show here
        // as a changed program.
        b.handlePageMessage (message (json));
        EXPECT_EQ (tape.getCurrentProgram(), 0) << json;
    }

    // Added only after the refused messages, so the counts below belong to the one valid choice.
    GestureCounter gestures;
    for (auto* param : tape.getParameters())
        param->addListener (&gestures);
    b.handlePageMessage (message (R"({"t":"program","v":1})"));
    EXPECT_EQ (tape.getCurrentProgram(), 1);
    EXPECT_EQ (valueOf (tape, "machine"), 1.0f); // Mastering 30 ips IEC
    EXPECT_EQ (valueOf (tape, "speed"), 2.0f);
    EXPECT_GT (gestures.begins, 0);
    EXPECT_EQ (gestures.begins, gestures.ends);
    for (auto* param : tape.getParameters())
        param->removeListener (&gestures);

    b.pushState (false);
    EXPECT_EQ ((int) host.last()["prog"], 1);
    EXPECT_EQ ((int) host.last()["p"]["machine"], 1);

    // Verdel Dozu Rare has no presets: no "prog", and the message does nothing.
    send (R"({"t":"ready"})");
    send (R"({"t":"program","v":0})");
    // This state comes from the fixture's bridge, which shares the host with b.
    EXPECT_FALSE (keysOf (host.last()).contains ("prog"));
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

TEST_F (Bridge, PresetRequestsAndABGoThroughTheDeskAndTheirAnswersComeWithTheNextState)
{
    // Declared before the processor, so that it is set up first and torn down last.
    TempHome home;
    ShellProcessor tape (&zu::defineVerdelTape);
    PageBridge b (tape, host);
    b.handlePageMessage (message (R"({"t":"ready"})"));
    // A page that starts hears the list, the active preset and which of A and B shows.
    EXPECT_EQ (host.last()["presets"]["op"].toString(), "list");
    EXPECT_EQ (host.last()["ab"].toString(), "A");
    EXPECT_EQ (host.last()["user"].toString(), "");

    b.handlePageMessage (message (R"({"t":"set","id":"sat","v":64})"));
    // Taken after the "set" message, so the one extra state can only be the answer to the save.
    const auto pushes = host.sent.size();
    b.handlePageMessage (message (R"({"t":"preset","v":{"op":"save","name":"Sixty-four","replace":false}})"));
    ASSERT_EQ (host.sent.size(), pushes + 1) << "the answer at once, not at the next tick";
    auto reply = host.last()["presets"];
    EXPECT_TRUE ((bool) reply["done"]);
    EXPECT_EQ (reply["names"][0].toString(), "Sixty-four");
    EXPECT_EQ ((double) reply["values"]["sat"], 64.0);
    EXPECT_EQ (host.last()["user"].toString(), "Sixty-four");
    b.pushState (false);
    EXPECT_FALSE (keysOf (host.last()).contains ("presets")) << "an answer is handed over once";

    GestureCounter gestures;
    for (auto* param : tape.getParameters())
        param->addListener (&gestures);
    // B gets its own sat of 10; going back to A must bring back 64, together with the name of the
    // preset A came from.
    b.handlePageMessage (message (R"({"t":"ab","v":"B"})"));
    b.handlePageMessage (message (R"({"t":"set","id":"sat","v":10})"));
    b.handlePageMessage (message (R"({"t":"ab","v":"A"})"));
    EXPECT_EQ (valueOf (tape, "sat"), 64.0f);
    EXPECT_EQ (host.last()["ab"].toString(), "A");
    EXPECT_EQ (host.last()["presets"]["user"].toString(), "Sixty-four") << "A came from the preset";
    EXPECT_GT (gestures.begins, 0);
    EXPECT_EQ (gestures.begins, gestures.ends);
    for (auto* param : tape.getParameters())
        param->removeListener (&gestures);

    // Malformed requests are ignored; Verdel Dozu Rare has no user presets and no A/B.
    for (const auto* json : { R"({"t":"preset","v":"save"})", R"({"t":"preset","v":{"op":"format"}})",
                              R"({"t":"ab","v":7})", R"({"t":"ab","v":"C"})" })
        b.handlePageMessage (message (json));
    EXPECT_EQ (valueOf (tape, "sat"), 64.0f);
    send (R"({"t":"ready"})");
    send (R"({"t":"preset","v":{"op":"save","name":"x"}})");
    send (R"({"t":"ab","v":"B"})");
    EXPECT_FALSE (keysOf (host.last()).contains ("presets"));
    EXPECT_FALSE (keysOf (host.last()).contains ("ab"));
    // Only "Sixty-four" was written: the save named "x" went to a product without user presets and
    // left no file.
    EXPECT_EQ (home.presets().getNumberOfChildFiles (juce::File::findFiles), 1);
}

// A choice is set by its step number: 1.6 goes to the nearest step, 2, and 9 stops at the last, 3.
// The host sees the step's text, while the page gets the number back.
TEST_F (Bridge, ChoicesFromThePageAreTheHostsSteps)
{
    ShellProcessor tape (&zu::defineVerdelTape);
    PageBridge b (tape, host);
    b.handlePageMessage (message (R"({"t":"ready"})"));
    const struct
    {
        const char* json;
        const char* id;
        float value;
        const char* text;
    } cases[] = {
        { R"({"t":"set","id":"machine","v":2})", "machine", 2.0f, "Tube" },
        { R"({"t":"set","id":"machine","v":1.6})", "machine", 2.0f, "Tube" },
        { R"({"t":"set","id":"machine","v":9})", "machine", 3.0f, "Cassette" },
        { R"({"t":"set","id":"speed","v":0})", "speed", 0.0f, "7.5 ips" },
        { R"({"t":"set","id":"eq","v":1})", "eq", 1.0f, "IEC" },
        { R"({"t":"set","id":"quality","v":1})", "quality", 1.0f, "High" },
    };
    for (const auto& c : cases)
    {
        b.handlePageMessage (message (c.json));
        EXPECT_EQ (valueOf (tape, c.id), c.value) << c.json;
        EXPECT_EQ (tape.getParameterTree().getParameter (c.id)->getCurrentValueAsText(), c.text) << c.json;
        b.pushState (false);
        EXPECT_EQ ((double) host.last()["p"][c.id], (double) c.value) << c.json;
    }
}
