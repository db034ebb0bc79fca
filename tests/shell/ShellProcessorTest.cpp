/*
 * Drives zu::ShellProcessor the way a host would: build it from a plug-in definition, set
 * parameters or buses, prepare, process blocks, then read the audio, the levels and the reported
 * latency. Some tests use the real product definition; the others swap in a RecordingEngine that
 * leaves the audio alone and notes what the shell handed to it. That engine and the tests meet in
 * one global record, seen, which is cleared before each test and which also carries settings the
 * other way, from test to engine. Such settings have to be in place before the shell asks for
 * them, so a latency is set before the processor is constructed and prepared.
 */
#include "AllocGuard.h"
#include "plugin/DefinePlugin.h"
#include "ZuShell/ShellProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// What the recording engine saw last; the test definitions below have no captures.
struct Seen
{
    // Counts process calls since the last reset, so a block cut into slices shows up as more than
    // one call.
    int calls = 0;
    int channels = 0;
    int samples = 0;
    std::vector<float> left, right;
    zu::HostInfo host;
    // Goes from the test to the engine, like writeNaN below: RecordingEngine returns it from both
    // latency methods.
    int latency = 0;
    bool writeNaN = false;
    std::string order;                              // "m" for each processMidi, "p" for each process
    int midiEvents = 0;                             // in the last processMidi
    const float *sideL = nullptr, *sideR = nullptr; // as setSidechain gave them
    std::vector<float> sideLeft, sideRight;         // what they held in the last process
};
// One record for whichever engine is running, so two processors processing in the same test would
// overwrite each other's notes. It needs no lock because the tests call processBlock and read the
// result on the same thread.
Seen seen;

class RecordingEngine : public zu::Engine
{
public:
    // Sizes the capture buffers here so that process only has to write into them. Tests that index
    // seen.left or seen.right rely on prepareToPlay having come first.
    void prepare (double, int maxBlock, int) override
    {
        seen.left.assign ((size_t) maxBlock, 0.0f);
        seen.right.assign ((size_t) maxBlock, 0.0f);
    }

    void process (juce::AudioBuffer<float>& b, const float*, const zu::HostInfo& host) override
    {
        ++seen.calls;
        seen.order += "p";
        // Copies the side-chain while the block is running, because the test compares it after
        // processBlock has returned and the raw pointers need not be good by then. A null pointer
        // becomes an empty vector, which is how a test tells "no side-chain" from a silent one.
        const auto held = [&b] (const float* side)
        { return side != nullptr ? std::vector<float> (side, side + b.getNumSamples()) : std::vector<float>{}; };
        seen.sideLeft = held (seen.sideL);
        seen.sideRight = held (seen.sideR);
        seen.channels = b.getNumChannels();
        seen.samples = b.getNumSamples();
        seen.host = host;
        // The second bound keeps a block longer than the prepared length from writing past the
        // capture buffers; samples beyond it are not recorded.
        for (int i = 0; i < b.getNumSamples() && i < (int) seen.left.size(); ++i)
        {
            seen.left[(size_t) i] = b.getSample (0, i);
            // A one-channel buffer has no channel 1 to read, so the right capture is filled with
            // zeros instead.
            seen.right[(size_t) i] = b.getNumChannels() > 1 ? b.getSample (1, i) : 0.0f;
        }
        // Comes after the capture, so seen still holds the shell's input while the NaN goes into
        // the output at channel 0, sample 3. The block must have at least four samples.
        if (seen.writeNaN)
            b.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    }

    double tailSeconds (const float*) override { return 0.0; }
    int latency() override { return seen.latency; }
    int latencyForSettings (const float*) override { return seen.latency; }
    void idle (const float*) override {}
    void writeReport (juce::DynamicObject&) override {}
    void setSidechain (const float* l, const float* r) override
    {
        seen.sideL = l;
        seen.sideR = r;
    }
    void handleMessage (const juce::var&) override {}
    juce::String saveText() override { return {}; }
    void processMidi (juce::MidiBuffer& midi, int, const float*, const zu::HostInfo&) override
    {
        // The letters pile up over successive calls, so two blocks of MIDI and no audio read "mm",
        // and MIDI followed by audio reads "mp".
        seen.order += "m";
        seen.midiEvents = midi.getNumEvents();
    }
    void loadText (const juce::String&) override {}
};

// The product's parameters with a recording engine; the shell does its own bypass.
zu::PluginDefinition recordingDefinition()
{
    // Starting from the product's definition keeps its parameter ids, which is why setParameter
    // can use "bypass" with this engine too.
    auto d = zu::definePlugin();
    d.engineHandlesBypass = false;
    // The explicit conversion makes the lambda return a pointer to the base class rather than to
    // RecordingEngine.
    d.engineFactory = [] { return std::unique_ptr<zu::Engine> (std::make_unique<RecordingEngine>()); };
    return d;
}

// Reports whatever info holds at the moment of the call, with no movement of its own, so any
// advance of the position within a block has to come from the shell.
struct FixedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

void setParameter (zu::ShellProcessor& p, const char* id, float value)
{
    // The id must exist, since the pointer is used without a check.
    auto* param = p.getParameterTree().getParameter (id);
    // JUCE expects a value normalised to 0..1 here, so the plain value is converted by the
    // parameter's own range first.
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Sample i is 0.001 * (i + 1) on channel 0 and the negative of that on the other channels. The
// ramp starts at 0.001 rather than 0, so its first sample differs from silence, and a shift by
// even one sample changes the values: sample 12 is 0.013.
juce::AudioBuffer<float> ramp (int channels, int n)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, 0.001f * (float) (i + 1) * (c == 0 ? 1.0f : -1.0f));
    return b;
}

class ShellTest : public ::testing::Test
{
protected:
    // Without this reset a latency or writeNaN set by one test would carry over into the next
    // one's engine.
    void SetUp() override { seen = {}; }
    // Stays empty in the tests that pass it; tests about MIDI build their own buffer with noteOn.
    juce::MidiBuffer midi;
};
} // namespace

TEST_F (ShellTest, ProductProcessorHasTheTreeAndBypass)
{
    zu::ShellProcessor p (&zu::definePlugin);
    EXPECT_EQ (p.getName(), "Verdel Dozu Rare");
    EXPECT_EQ (p.getParameterTree().state.getType().toString(), "ZUPLUGIN");

    // The order is checked as well as the ids, since findParameterIndex counts in it: "age" is
    // third, so its index is 2.
    const char* ids[] = { "input", "sat", "age", "out", "bypass" };
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i])->paramID, ids[i]);

    ASSERT_NE (p.getBypassParameter(), nullptr);
    EXPECT_EQ (p.getBypassParameter(), p.getParameterTree().getParameter ("bypass"));
    EXPECT_EQ (p.findParameterIndex ("age"), 2);
    // An unknown id gives -1, which the state tests rely on to tell known entries from foreign
    // ones.
    EXPECT_EQ (p.findParameterIndex ("nope"), -1);
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getParameters()[0]->getText (p.getParameters()[0]->getDefaultValue(), 8), "3.00");
}

TEST_F (ShellTest, BusLayouts)
{
    zu::ShellProcessor p (&zu::definePlugin);
    using S = juce::AudioChannelSet;

    struct Case
    {
        S in, out;
        bool ok;
    };
    // Mono and stereo are taken as they are and mono may widen to stereo, but stereo may not fold
    // down to mono. A missing input and more than two channels are refused.
    const Case cases[] = {
        { S::stereo(), S::stereo(), true },    { S::mono(), S::mono(), true },
        { S::mono(), S::stereo(), true },      { S::stereo(), S::mono(), false },
        { S::disabled(), S::stereo(), false }, { S::create5point1(), S::create5point1(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.ok)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_F (ShellTest, MonoInputFeedsBothSides)
{
    zu::ShellProcessor p (&recordingDefinition);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    // The layout has to be set before prepareToPlay, which prepares for the buses in force at that
    // time.
    ASSERT_TRUE (p.setBusesLayout (layout));
    p.prepareToPlay (rate, blockSize);

    // The buffer has two channels although the input is mono, because JUCE hands input and output
    // over in one buffer that is as wide as the wider of the two.
    auto b = ramp (2, 64);
    b.clear (1, 0, 64); // what a host leaves in the unused input channel
    p.processBlock (b, midi);

    ASSERT_EQ (seen.channels, 2);
    // If the cleared channel were passed on as it is, right[0] would be 0 against 0.001 in
    // left[0].
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (seen.right[(size_t) i], seen.left[(size_t) i]);
}

TEST_F (ShellTest, NonFiniteSamplesBecomeSilence)
{
    zu::ShellProcessor p (&recordingDefinition);
    p.prepareToPlay (rate, blockSize);

    seen.writeNaN = true;
    auto b = ramp (2, 64);
    p.processBlock (b, midi);
    EXPECT_EQ (b.getSample (0, 3), 0.0f);
    // A single NaN in a sum of squares makes the whole sum NaN, so a finite level shows that the
    // bad sample did not get into the measurement.
    EXPECT_TRUE (std::isfinite (p.rmsLevel.load()));

    // With the shell's own bypass settled, the output is the cleaned dry copy.
    seen.writeNaN = false;
    setParameter (p, "bypass", 1.0f);
    // Preparing again puts the crossfade fully on the dry side at once. Without it the block would
    // start in the middle of a fade, and the exact values below would be mixtures of dry and
    // processed sound.
    p.prepareToPlay (rate, blockSize);
    auto c = ramp (2, 64);
    c.setSample (0, 10, std::numeric_limits<float>::infinity());
    c.setSample (1, 11, std::numeric_limits<float>::quiet_NaN());
    p.processBlock (c, midi);
    EXPECT_EQ (c.getSample (0, 10), 0.0f);
    EXPECT_EQ (c.getSample (1, 11), 0.0f);
    // The neighbour of the replaced samples comes through unchanged: 0.001 * (12 + 1). The
    // engine's latency is 0 here, so the dry copy is not shifted.
    EXPECT_FLOAT_EQ (c.getSample (0, 12), 0.013f);
}

TEST_F (ShellTest, ShellBypassIsTheInputDelayedByTheEngineLatency)
{
    // Set before construction because the shell can ask the engine for its latency from then on.
    seen.latency = 5;
    zu::ShellProcessor p (&recordingDefinition);
    setParameter (p, "bypass", 1.0f);
    p.prepareToPlay (rate, blockSize);
    EXPECT_EQ (p.getLatencySamples(), 5);

    // Two blocks, so the delay line carries over a block boundary.
    auto a = ramp (2, 40);
    auto b = ramp (2, 40);
    p.processBlock (a, midi);
    p.processBlock (b, midi);

    // The delay line starts out empty, so the first five output samples are silence.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (a.getSample (0, i), 0.0f);
    // Output sample 5 is input sample 0, which is 0.001 * (5 - 4).
    for (int i = 5; i < 40; ++i)
        EXPECT_FLOAT_EQ (a.getSample (0, i), 0.001f * (float) (i - 4));
    // The start of the second block is the end of the first: b[0] is a's input sample 35, whose
    // ramp value on channel 1 is -0.036. A delay line cleared between blocks would give 0 here.
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ (b.getSample (1, i), -0.001f * (float) (36 + i));
}

TEST_F (ShellTest, BypassRampStartsDryWhenPreparedBypassedAndReachesProcessedIn20ms)
{
    // The product's engine carries the bypass, so the shell's crossfade always heads for 0.
    zu::ShellProcessor p (&zu::definePlugin);
    setParameter (p, "bypass", 1.0f);
    p.prepareToPlay (rate, blockSize);
    // A ramp of 1 is the dry signal and 0 is the processed one.
    EXPECT_EQ (p.getBypassRamp(), 1.0f);

    juce::AudioBuffer<float> b (2, 480);
    b.clear();
    // The first 480 samples are 10 ms at 48 kHz, half of the fade, so the ramp must still be above
    // 0.
    p.processBlock (b, midi);
    EXPECT_GT (p.getBypassRamp(), 0.0f);
    p.processBlock (b, midi); // 960 samples = 20 ms
    // A small remainder is allowed at exactly 20 ms; one more block has to bring the ramp to 0
    // itself.
    EXPECT_LE (p.getBypassRamp(), 1e-4f);
    p.processBlock (b, midi);
    EXPECT_EQ (p.getBypassRamp(), 0.0f);

    setParameter (p, "bypass", 0.0f);
    // With bypass off, preparing puts the ramp straight at 0 and there is no fade to wait for.
    p.prepareToPlay (rate, blockSize);
    EXPECT_EQ (p.getBypassRamp(), 0.0f);
}

TEST_F (ShellTest, EmptyBlockTouchesNothing)
{
    zu::ShellProcessor p (&recordingDefinition);
    p.prepareToPlay (rate, blockSize);
    // Values that a measurement of an empty block would not produce, so that overwriting them
    // would show.
    p.peakLevel = 0.25f;
    p.rmsLevel = 0.125f;

    juce::AudioBuffer<float> b (2, 0);
    p.processBlock (b, midi);
    // The engine is not called at all for zero samples, and the meters keep their last reading.
    EXPECT_EQ (seen.calls, 0);
    EXPECT_EQ (p.peakLevel.load(), 0.25f);
    EXPECT_EQ (p.rmsLevel.load(), 0.125f);
}

TEST_F (ShellTest, LevelsArePeakAndRmsOfTheOutput)
{
    zu::ShellProcessor p (&recordingDefinition);
    p.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> b (2, 100);
    for (int i = 0; i < 100; ++i)
    {
        b.setSample (0, i, 0.5f);
        b.setSample (1, i, -0.5f);
    }
    // One louder sample on the right channel, so the peak has to come from both channels and not
    // just from the left.
    b.setSample (1, 7, 0.75f);
    p.processBlock (b, midi);
    EXPECT_FLOAT_EQ (p.peakLevel.load(), 0.75f);
    // 199 samples square to 0.25 and one to 0.5625, 50.3125 in all; divided by the 200 samples of
    // both channels that is about 0.2516, whose root is about 0.5016.
    EXPECT_NEAR (p.rmsLevel.load(), std::sqrt ((199 * 0.25 + 0.5625) / 200.0), 1e-6);
}

TEST_F (ShellTest, SongPositionReadingRules)
{
    using PI = juce::AudioPlayHead::PositionInfo;
    struct Case
    {
        const char* name;
        std::function<void (PI&)> set;
        double bpm;
        bool hasBpm;
        bool hasPosition;
        double ppq;
        int num, den;
        bool playing;
    };
    // A value the shell cannot use falls back to 120 bpm, position 0 or 4/4, and the has... flags
    // say whether tempo and position came from the host. The table pins single values on either
    // side, such as 1 bpm refused and 98 taken; it does not say where the limits between them lie.
    const Case cases[] = {
        { "full",
          [] (PI& i)
          {
              i.setBpm (98.0);
              i.setPpqPosition (12.5);
              i.setIsPlaying (true);
              i.setTimeSignature (juce::AudioPlayHead::TimeSignature{ 7, 8 });
          },
          98.0, true, true, 12.5, 7, 8, true },
        { "tempo of 1", [] (PI& i) { i.setBpm (1.0); }, 120.0, false, false, 0.0, 4, 4, false },
        { "non-finite tempo and position",
          [] (PI& i)
          {
              i.setBpm (std::numeric_limits<double>::infinity());
              i.setPpqPosition (std::nan (""));
          },
          120.0, false, false, 0.0, 4, 4, false },
        { "beat value 3",
          [] (PI& i) {
              i.setTimeSignature (juce::AudioPlayHead::TimeSignature{ 3, 3 });
          },
          120.0, false, false, 0.0, 4, 4, false },
        { "65 beats",
          [] (PI& i) {
              i.setTimeSignature (juce::AudioPlayHead::TimeSignature{ 65, 4 });
          },
          120.0, false, false, 0.0, 4, 4, false },
    };

    for (const auto& c : cases)
    {
        // SetUp runs once for the whole test, so each case clears the record itself; otherwise a
        // case whose engine never ran would pass on the previous one's numbers.
        seen = {};
        zu::ShellProcessor p (&recordingDefinition);
        FixedPlayHead head;
        c.set (head.info);
        p.setPlayHead (&head);
        p.prepareToPlay (rate, blockSize);
        auto b = ramp (2, 32);
        p.processBlock (b, midi);

        EXPECT_EQ (seen.host.bpm, c.bpm) << c.name;
        EXPECT_EQ (seen.host.hasBpm, c.hasBpm) << c.name;
        EXPECT_EQ (seen.host.hasPosition, c.hasPosition) << c.name;
        EXPECT_EQ (seen.host.ppq, c.ppq) << c.name;
        EXPECT_EQ (seen.host.timeSigNumerator, c.num) << c.name;
        EXPECT_EQ (seen.host.timeSigDenominator, c.den) << c.name;
        EXPECT_EQ (seen.host.playing, c.playing) << c.name;
        // The processor publishes the tempo as a float, so the expected value is narrowed in the
        // same way before the exact comparison.
        EXPECT_EQ (p.bpm.load(), (float) c.bpm) << c.name;
        EXPECT_EQ (p.hasPosition.load(), c.hasPosition) << c.name;
        // JUCE keeps only a raw pointer to the play head. As head is declared after p it is
        // destroyed first, and p would be left pointing at it.
        p.setPlayHead (nullptr);
    }
}

TEST_F (ShellTest, UiTextKeepsItsFirst8000Characters)
{
    zu::ShellProcessor p (&zu::definePlugin);
    // The pair repeated 4500 times is 9000 characters, 1000 more than are kept.
    p.setUiText (juce::String::repeatedString ("ab", 4500));
    EXPECT_EQ (p.getUiText().length(), 8000);
    // Setting the text directly does not count as a load; the generation only goes up in the tests
    // that call setStateInformation.
    EXPECT_EQ (p.uiGeneration.load(), 0);
    // CharPointer_UTF8 has JUCE decode the literal's bytes as UTF-8, so each symbol counts as one
    // character.
    const juce::String mixed (juce::CharPointer_UTF8 ("é µ → ·"));
    p.setUiText (mixed);
    EXPECT_EQ (p.getUiText(), mixed);
}

TEST_F (ShellTest, ProcessBlockDoesNotAllocate)
{
    zu::ShellProcessor p (&zu::definePlugin);
    p.prepareToPlay (rate, blockSize);
    auto b = ramp (2, blockSize);
    p.processBlock (b, midi); // first block may settle the engine's own state

    // Starts after construction, preparation and the first block, which are all free to allocate.
    zu::test::AllocGuard guard;
    for (int k = 0; k < 50; ++k)
    {
        auto* data = b.getArrayOfWritePointers();
        // The view refers to b's memory and copies nothing. Every third block is 100 samples long,
        // the others 256, so changing block lengths are covered as well.
        juce::AudioBuffer<float> view (data, 2, k % 3 == 0 ? 100 : blockSize);
        p.processBlock (view, midi);
    }
    EXPECT_EQ (guard.count(), 0u);
}

// A block longer than prepared runs through the engine in slices of the prepared length: nothing
// grows on the audio thread, each slice lands in its place, and the song position moves on.
TEST_F (ShellTest, BlockLongerThanPreparedRunsInSlicesWithoutAllocating)
{
    zu::ShellProcessor p (&recordingDefinition);
    FixedPlayHead head;
    head.info.setBpm (120.0);
    head.info.setPpqPosition (8.0);
    head.info.setIsPlaying (true);
    p.setPlayHead (&head);
    p.prepareToPlay (rate, 64);
    // Kept apart as the reference, since processBlock works in place on the copy b.
    const auto in = ramp (2, 200);
    auto b = in;
    {
        // The copy above is made before the guard starts, and the inner scope ends the guard
        // before the remaining checks run, so only processBlock is counted.
        zu::test::AllocGuard guard;
        p.processBlock (b, midi);
        EXPECT_EQ (guard.count(), 0u);
    }
    EXPECT_EQ (seen.calls, 4); // 64 + 64 + 64 + 8
    EXPECT_EQ (seen.samples, 8);
    // The engine last saw the position of the fourth slice, which starts at sample 192: 192 /
    // 48000 s is 0.004 s, or 0.008 beats at 120 bpm, giving 8.008.
    EXPECT_DOUBLE_EQ (seen.host.ppq, 8.0 + 192 / rate * 120.0 / 60.0);
    // The recording engine does not change the audio, so the output must equal the input exactly,
    // and a slice written to the wrong place would not match the ramp.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ (b.getSample (c, i), in.getSample (c, i)) << c << " " << i;
    p.setPlayHead (nullptr);
}

// The product's processor, engine and frame included, with blocks of 1000 after preparing for 64.
TEST_F (ShellTest, ProductProcessorTakesALongerBlockWithoutAllocating)
{
    zu::ShellProcessor p (&zu::definePlugin);
    p.prepareToPlay (rate, 64);
    // 1000 samples are fifteen lengths of 64 and a rest of 40. The same buffer goes round five
    // times, each output being the next input.
    auto b = ramp (2, 1000);
    zu::test::AllocGuard guard;
    for (int k = 0; k < 5; ++k)
        p.processBlock (b, midi);
    EXPECT_EQ (guard.count(), 0u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE (std::isfinite (b.getSample (0, i)));
}

// Hosts may read the latency before they prepare: from construction it is the default settings'
// delay at 48 kHz (what dozu-render --print-latency --rate 48000 gives), and preparing at another
// rate changes it to that rate's.
TEST_F (ShellTest, ProductProcessorReportsTheDefaultLatencyFromConstruction)
{
    zu::ShellProcessor p (&zu::definePlugin);
    EXPECT_EQ (zu::ShellProcessor::assumedRate, 48000.0);
    EXPECT_EQ (p.getLatencySamples(), 135);
    // The last case returns to 48 kHz and must give 135 again, so the latency depends on the
    // current rate and not on the rates before it.
    const struct
    {
        double rate;
        int latency;
    } cases[] = { { 44100.0, 133 }, { 96000.0, 159 }, { 48000.0, 135 } };
    for (const auto& c : cases)
    {
        p.prepareToPlay (c.rate, 512);
        EXPECT_EQ (p.getLatencySamples(), c.latency) << c.rate;
    }
}

// The shell's own bypass follows the engine's delay when it changes after preparing: the dry copy
// is the input that many samples back, from the next block on.
TEST_F (ShellTest, ShellBypassFollowsALatencyChangeAfterPreparing)
{
    seen.latency = 5;
    zu::ShellProcessor p (&recordingDefinition);
    setParameter (p, "bypass", 1.0f);
    p.prepareToPlay (rate, blockSize);

    // The blocks are longer than either delay, 5 or 140, so each delayed block reaches back no
    // further than the block before it.
    constexpr int n = 200;
    juce::AudioBuffer<float> in (2, 3 * n);
    for (int i = 0; i < 3 * n; ++i)
        in.setSample (0, i, 0.001f * (float) (i + 1)), in.setSample (1, i, -0.001f * (float) (i + 1));
    // Processes the k-th stretch of 200 samples of in. The delay line carries over from call to
    // call, so the stretches have to be fed in order: 0, 1, 2.
    const auto block = [&] (int k)
    {
        juce::AudioBuffer<float> b (2, n);
        for (int c = 0; c < 2; ++c)
            b.copyFrom (c, 0, in, c, k * n, n);
        p.processBlock (b, midi);
        return b;
    };
    const auto first = block (0);
    seen.latency = 140;
    // Takes the engine's new latency over into both the figure reported to the host and the delay
    // of the dry copy.
    p.followLatency();
    EXPECT_EQ (p.getLatencySamples(), 140);
    // The declarators are evaluated from left to right, so block 1 is processed before block 2.
    const auto second = block (1), third = block (2);

    for (int i = 5; i < n; ++i)
        ASSERT_EQ (first.getSample (0, i), in.getSample (0, i - 5)) << i;
    for (int i = 0; i < n; ++i)
    {
        // With a delay of 140, second[0] is input sample 60, which went in before the change. The
        // delay line must therefore still hold older samples than the first setting of 5 needed.
        ASSERT_EQ (second.getSample (1, i), in.getSample (1, n + i - 140)) << i;
        ASSERT_EQ (third.getSample (0, i), in.getSample (0, 2 * n + i - 140)) << i;
    }
}

// The shell's other kinds of product, each from a small definition of its own: an instrument, a
// MIDI effect, an effect with a side-chain and an effect that takes MIDI.
zu::PluginDefinition withFlags (bool synth, bool midiEffect, bool sidechain, bool midi)
{
    auto d = recordingDefinition();
    d.isSynth = synth;
    d.isMidiEffect = midiEffect;
    d.hasSidechain = sidechain;
    d.wantsMidi = midi;
    return d;
}
// Plain functions, because the processor is given its definition as a function pointer, and one
// without captures could not carry the flags along.
zu::PluginDefinition instrument() { return withFlags (true, false, false, false); }
zu::PluginDefinition midiEffect() { return withFlags (false, true, false, false); }
zu::PluginDefinition sidechained() { return withFlags (false, false, true, false); }
zu::PluginDefinition takesMidi() { return withFlags (false, false, false, true); }

juce::MidiBuffer noteOn (juce::uint8 velocity)
{
    juce::MidiBuffer m;
    // The event sits at sample 3 of the block, on channel 1, note 60.
    m.addEvent (juce::MidiMessage::noteOn (1, 60, velocity), 3);
    return m;
}

TEST_F (ShellTest, EachKindOfProductHasItsBusesAndMidi)
{
    using S = juce::AudioChannelSet;
    // Each row gives a definition, what a new processor of that kind reports, and one layout to
    // accept or refuse. The instrument and the MIDI effect appear twice, once for each answer.
    const struct
    {
        const char* name;
        zu::PluginDefinition (*define)();
        int inputs, outputs;
        bool acceptsMidi, producesMidi;
        S in, out;
        bool layoutOk;
    } cases[] = {
        { "instrument", &instrument, 0, 2, true, false, S::disabled(), S::stereo(), true },
        { "instrument with an input", &instrument, 0, 2, true, false, S::stereo(), S::stereo(), false },
        { "MIDI effect", &midiEffect, 0, 0, true, true, S::disabled(), S::disabled(), true },
        { "MIDI effect with audio", &midiEffect, 0, 0, true, true, S::stereo(), S::stereo(), false },
        { "side-chained effect", &sidechained, 2, 2, false, false, S::stereo(), S::stereo(), true },
        { "effect taking MIDI", &takesMidi, 2, 2, true, false, S::mono(), S::stereo(), true },
    };
    for (const auto& c : cases)
    {
        zu::ShellProcessor p (c.define);
        EXPECT_EQ (p.getTotalNumInputChannels(), c.inputs) << c.name; // a side-chain starts disabled
        EXPECT_EQ (p.getTotalNumOutputChannels(), c.outputs) << c.name;
        EXPECT_EQ (p.acceptsMidi(), c.acceptsMidi) << c.name;
        EXPECT_EQ (p.producesMidi(), c.producesMidi) << c.name;
        // Compared with the same column because the MIDI effect is the one kind in this table that
        // sends MIDI out.
        EXPECT_EQ (p.isMidiEffect(), c.producesMidi) << c.name;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.layoutOk) << c.name;
    }
}

TEST_F (ShellTest, AnInstrumentHearsMidiThenRunsOnAClearedBlock)
{
    zu::ShellProcessor p (&instrument);
    p.prepareToPlay (rate, blockSize);
    auto b = ramp (2, 64);
    auto notes = noteOn (100);
    p.processBlock (b, notes);
    EXPECT_EQ (seen.order, "mp");
    EXPECT_EQ (seen.midiEvents, 1);
    // The block went in holding the ramp, so zeros mean the shell cleared it first.
    // RecordingEngine::prepare fills the capture with zeros too, so it is the "p" in the order
    // above that shows process really ran.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (seen.left[(size_t) i], 0.0f) << i;
}

TEST_F (ShellTest, AnEffectTakingMidiHearsItBeforeTheAudio)
{
    zu::ShellProcessor p (&takesMidi);
    p.prepareToPlay (rate, blockSize);
    auto b = ramp (2, 64);
    auto notes = noteOn (100);
    p.processBlock (b, notes);
    EXPECT_EQ (seen.order, "mp");
    EXPECT_FLOAT_EQ (seen.left[10], 0.011f); // the input itself
}

TEST_F (ShellTest, AMidiEffectRunsNoAudioAndShowsANoteOnOnItsMeter)
{
    zu::ShellProcessor p (&midiEffect);
    p.prepareToPlay (rate, blockSize);
    auto b = ramp (2, 64);
    auto silent = noteOn (0); // a note-on of velocity 0 is a note-off
    p.processBlock (b, silent);
    EXPECT_EQ (p.peakLevel.load(), 0.0f);
    auto notes = noteOn (100);
    p.processBlock (b, notes);
    EXPECT_EQ (p.peakLevel.load(), 1.0f);
    EXPECT_EQ (seen.order, "mm"); // never the audio path
    // The ramp that went in is gone: a MIDI effect's block comes back silent.
    EXPECT_EQ (b.getMagnitude (0, 64), 0.0f);
}

// The side-chain bus, off until the host enables it, reaches the engine as two channels: a mono
// one twice, a stereo one as it is; disabled, as none.
TEST_F (ShellTest, ASideChainReachesTheEngineAsTwoChannels)
{
    using S = juce::AudioChannelSet;
    const struct
    {
        S side;
        int rightFrom; // buffer channel the engine's right side-chain comes from, -1 for none
    } cases[] = { { S::disabled(), -1 }, { S::mono(), 2 }, { S::stereo(), 3 } };
    for (const auto& c : cases)
    {
        seen = {};
        zu::ShellProcessor p (&sidechained);
        // Starts from the processor's own layout and changes only input bus 1, the side-chain, so
        // the main buses stay as they were.
        auto layout = p.getBusesLayout();
        layout.inputBuses.getReference (1) = c.side;
        ASSERT_TRUE (p.setBusesLayout (layout)) << c.side.getDescription();
        p.prepareToPlay (rate, blockSize);
        // The side-chain's channels follow the two main ones in the buffer: 2 channels in all when
        // it is disabled, 3 for mono and 4 for stereo.
        auto b = ramp (2 + c.side.size(), 64);
        const auto in = b;
        p.processBlock (b, midi);
        if (c.rightFrom < 0)
        {
            EXPECT_TRUE (seen.sideLeft.empty());
            EXPECT_TRUE (seen.sideRight.empty());
            continue;
        }
        // Fatal on purpose, since the loop below indexes 64 samples in each vector.
        ASSERT_EQ (seen.sideLeft.size(), 64u);
        ASSERT_EQ (seen.sideRight.size(), 64u);
        for (int i = 0; i < 64; ++i)
        {
            ASSERT_EQ (seen.sideLeft[(size_t) i], in.getSample (2, i)) << i;
            ASSERT_EQ (seen.sideRight[(size_t) i], in.getSample (c.rightFrom, i)) << i;
        }
    }
}
