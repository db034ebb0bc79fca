// The Ravu adapter: the full tape settings array it hands the inner engine for host values, the
// pinned settings, what it passes on and what it keeps back, and the product's factory.
#include <ZuFx/LiteEngine.h>
#include <dsp/TapeSettings.h>
#include <plugin/MakeLiteEngine.h>
#include <AllocGuard.h>

#include <gtest/gtest.h>

#include <array>

namespace
{
using Settings = std::array<float, tape::kNumSettings>;

// Records every call and the settings array each one received.
struct Recorder : zu::Engine
{
    // One array per entry point, so a wrong setting points to the call that received it. All start
    // at zero and stay there until that call arrives.
    Settings processed{}, idled{}, tailed{}, latencied{};
    double rate = 0;
    int block = 0, channels = 0, midiCalls = 0;
    // Kept only as addresses for comparison. The samples behind them are never read.
    const float* sideL = nullptr;
    const float* sideR = nullptr;
    juce::var lastMessage;
    juce::String loaded;

    // Reads exactly kNumSettings floats, so the caller's array must be at least that long. Copying
    // the values lets a test compare them after the call has returned.
    static void keep (Settings& to, const float* s) { std::copy (s, s + tape::kNumSettings, to.begin()); }

    void prepare (double sr, int b, int c) override
    {
        rate = sr;
        block = b;
        channels = c;
    }
    void process (juce::AudioBuffer<float>&, const float* s, const zu::HostInfo&) override { keep (processed, s); }
    double tailSeconds (const float* s) override
    {
        keep (tailed, s);
        return 1.25;
    }
    // Differs from the 222 of latencyForSettings, so a test can tell which of the two calls the
    // adapter made.
    int latency() override { return 111; }
    int latencyForSettings (const float* s) override
    {
        keep (latencied, s);
        return 222;
    }
    void idle (const float* s) override { keep (idled, s); }
    // Writes the same two fixed properties every time, so a report fetched through the adapter can
    // be compared with one fetched directly.
    void writeReport (juce::DynamicObject& x) override
    {
        x.setProperty ("type", "meter");
        x.setProperty ("wow", 0.5);
    }
    void setSidechain (const float* l, const float* r) override
    {
        sideL = l;
        sideR = r;
    }
    void handleMessage (const juce::var& m) override { lastMessage = m; }
    juce::String saveText() override { return "inner text"; }
    void processMidi (juce::MidiBuffer&, int, const float*, const zu::HostInfo&) override { ++midiCalls; }
    void loadText (const juce::String& t) override { loaded = t; }
};

// The adapter on top of a Recorder that the test can still look into. The unique_ptr hands
// ownership to lite, so inner is only an observer and must not be deleted here.
struct Rig
{
    // Must be declared before lite: members are initialised in declaration order, and lite's
    // initialiser uses this pointer.
    Recorder* inner = new Recorder();
    zu::LiteEngine lite{ zu::makeRavuMap (tape::settingsList()), std::unique_ptr<zu::Engine> (inner) };
};

// The array under the Ravu: the list's defaults with the host's five values written in.
Settings underRavu (float input, float sat, float age, float out, float bypass)
{
    // The order is that of the settings list. Age fills two neighbouring slots, indices 3 and 4,
    // so five host values land in six places: 0, 2, 3, 4, 7 and 22. A setting added to the end of
    // the list would be zero here until it is written in.
    return { input, 100, sat, age, age, 0, 100, out, 100, 100, -100, -50, 20, 0, -70, 0.8f, 1, 0, 0, 1, 1, 0, bypass };
}
} // namespace

// Sends the same host values through the four calls that carry settings and expects the same full
// array behind each. The comparison is exact, without a tolerance.
TEST (LiteEngine, FullSettingsUnderTheRavu)
{
    struct Case
    {
        std::array<float, 5> host;
        Settings want;
    };
    const Case cases[] = {
        { { 3, 50, 100, 0, 0 }, underRavu (3, 50, 100, 0, 0) },
        { { -12, 0, 0, -24, 1 }, underRavu (-12, 0, 0, -24, 1) },
        { { 24, 100, 400, 24, 0 }, underRavu (24, 100, 400, 24, 0) },
        { { 0.5f, 12.5f, 250, -3.5f, 1 }, underRavu (0.5f, 12.5f, 250, -3.5f, 1) },
    };

    for (const auto& c : cases)
    {
        // A new rig for each row, so an array left over from the row before cannot pass for a
        // fresh one.
        Rig rig;
        juce::AudioBuffer<float> b (2, 16);
        rig.lite.process (b, c.host.data(), {});
        rig.lite.idle (c.host.data());
        EXPECT_EQ (rig.lite.tailSeconds (c.host.data()), 1.25);
        EXPECT_EQ (rig.lite.latencyForSettings (c.host.data()), 222);

        EXPECT_EQ (rig.inner->processed, c.want);
        EXPECT_EQ (rig.inner->idled, c.want);
        EXPECT_EQ (rig.inner->tailed, c.want);
        EXPECT_EQ (rig.inner->latencied, c.want);
    }
}

TEST (LiteEngine, PinnedSettingsHoldWhateverTheListDefaults)
{
    // The changed defaults of the pinned settings all differ from their pins, for example speed 2
    // against a pin of 1, so a default that leaks through fails the test. Mix has no pin and shows
    // that the edited list is really in use.
    auto list = tape::settingsList();
    list[tape::kSpeed].def = 2;
    list[tape::kMachine].def = 3;
    list[tape::kEq].def = 1;
    list[tape::kNoise].def = 0;
    list[tape::kMix].def = 40;
    list[tape::kQuality].def = 1;
    const auto map = zu::makeRavuMap (list);

    // Two very different host rows, since no host value may move a pin.
    for (const auto& host : { std::array<float, 5>{ 24, 100, 400, 24, 1 }, std::array<float, 5>{ -12, 0, 0, -24, 0 } })
    {
        Settings s{};
        zu::applyLiteMap (map, host.data(), s.data());
        EXPECT_EQ (s[tape::kSpeed], 1.0f);
        EXPECT_EQ (s[tape::kMachine], 0.0f);
        EXPECT_EQ (s[tape::kEq], 0.0f);
        EXPECT_EQ (s[tape::kNoise], 1.0f);
        EXPECT_EQ (s[tape::kQuality], 0.0f); // Rare plays Live
        EXPECT_EQ (s[tape::kMix], 40.0f);    // unpinned: the list's default
    }

    // A short list only gets the pins (and rule targets) it has room for.
    auto shortList = tape::settingsList();
    // Leaves indices 0 to 16, so the bypass slot at 22 no longer exists. The output array below
    // has only 17 floats, and a rule still aimed at 22 would write past its end.
    shortList.resize (17);
    const auto shortMap = zu::makeRavuMap (shortList);
    // Stops the test on a mismatch, because the next line indexes into this array.
    ASSERT_EQ (shortMap.baseSettings.size(), 17u);
    EXPECT_EQ (shortMap.baseSettings[tape::kSpeed], 1.0f);
    std::array<float, 17> out{};
    const float host[5]{ 1, 2, 3, 4, 1 };
    zu::applyLiteMap (shortMap, host, out.data());
    // The third host value, age, still reaches its target, as that lies inside the shortened list.
    EXPECT_EQ (out[tape::kWow], 3.0f);
}

TEST (LiteEngine, PassesOnEverythingButMidi)
{
    Rig rig;
    rig.lite.prepare (44100, 256, 2);
    EXPECT_EQ (rig.inner->rate, 44100);
    EXPECT_EQ (rig.inner->block, 256);
    EXPECT_EQ (rig.inner->channels, 2);
    EXPECT_EQ (rig.lite.latency(), 111);

    const float l[4]{}, r[4]{};
    rig.lite.setSidechain (l, r);
    EXPECT_EQ (rig.inner->sideL, l);
    EXPECT_EQ (rig.inner->sideR, r);

    rig.lite.handleMessage (juce::var ("hello"));
    EXPECT_EQ (rig.inner->lastMessage.toString(), "hello");
    EXPECT_EQ (rig.lite.saveText(), "inner text");
    rig.lite.loadText ("restored");
    EXPECT_EQ (rig.inner->loaded, "restored");

    juce::MidiBuffer midi;
    // With a real note in the buffer, a count of zero cannot come from the adapter skipping an
    // empty one.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
    const float host[5]{ 3, 50, 100, 0, 0 };
    rig.lite.processMidi (midi, 64, host, {});
    EXPECT_EQ (rig.inner->midiCalls, 0);
}

TEST (LiteEngine, ReportIsTheInnerReportUnchanged)
{
    Rig rig;
    juce::DynamicObject::Ptr viaAdapter = new juce::DynamicObject(), direct = new juce::DynamicObject();
    rig.lite.writeReport (*viaAdapter);
    rig.inner->writeReport (*direct);
    // Comparing the JSON text catches added, missing, changed and reordered properties at once.
    EXPECT_EQ (juce::JSON::toString (juce::var (viaAdapter.get()), true),
               juce::JSON::toString (juce::var (direct.get()), true));
}

TEST (LiteEngine, FactoryEngineProcessesWithoutAllocating)
{
    auto engine = zu::makeLiteEngine();
    auto* lite = dynamic_cast<zu::LiteEngine*> (engine.get());
    // getMap is reached through the concrete type, so a failed cast has to end the test before the
    // pointer is used.
    ASSERT_NE (lite, nullptr);
    EXPECT_EQ (lite->getMap().baseSettings.size(), (size_t) tape::kNumSettings);
    EXPECT_EQ (lite->getMap().rules.size(), 5u);

    const float host[5]{ 3, 50, 100, 0, 0 };
    engine->prepare (48000, 512, 2);
    EXPECT_GE (engine->latencyForSettings (host), 0);
    juce::AudioBuffer<float> b (2, 512);
    b.clear();
    // The first block runs before the guard exists, so only the second one is held to zero
    // allocations.
    engine->process (b, host, {});

    zu::test::AllocGuard guard;
    engine->process (b, host, {});
    EXPECT_EQ (guard.count(), 0u);
}
