// The standalone program as a JACK client: a JACK server of the test's own (the dummy driver, no
// realtime, a name of its own), the program with JACK chosen in its settings or started for the
// first time while the server runs, its two inputs and two outputs as jack_lsp lists them, and a
// sine sent through it by a client of the test's own, which must come back at the level the
// renderer gives for the same sine. And what an ended program leaves: the standalone ended by
// SIGTERM, SIGHUP or SIGKILL, and the test host killed with its editor open, leave no process of
// theirs running and the server serving.
#include "Product.h"
#include "ProgramRun.h"
#include "WavFile.h"
#include "X11Session.h"

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <csignal>
#include <iostream>
#include <memory>
#include <thread>
#include <unistd.h>

using zu::host::ProgramRun;
using zu::host::X11Session;

namespace
{
constexpr double rate = 48000.0;
constexpr int period = 256;
constexpr double toneHz = 997.0, toneAmplitude = 0.5; // -9 dBFS RMS, where the saturation shows
constexpr double settleSeconds = 1.0, measureSeconds = 2.0;

void pause (int ms) { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); }

juce::String decibels (double rms) { return juce::String (20.0 * std::log10 (rms), 2) + " dBFS"; }

/*  A client of the test's own: two outputs with the same sine, two inputs whose RMS it measures
    once armed (after a settling second).
*/
class Probe
{
public:
    explicit Probe (const std::string& server, const char* name = "zu-probe")
    {
        jack_status_t status{};
        handle =
            jack_client_open (name, (jack_options_t) (JackNoStartServer | JackServerName), &status, server.c_str());
        if (handle == nullptr)
            return;
        for (int ch = 0; ch < 2; ++ch)
        {
            out[ch] = jack_port_register (handle, ("out_" + std::to_string (ch + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                          JackPortIsOutput, 0);
            in[ch] = jack_port_register (handle, ("in_" + std::to_string (ch + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                         JackPortIsInput, 0);
        }
        jack_set_process_callback (handle, &Probe::process, this);
        jack_set_xrun_callback (handle, &Probe::xrun, this);
        jack_activate (handle);
    }

    ~Probe()
    {
        if (handle != nullptr)
            jack_client_close (handle);
    }

    bool isOpen() const { return handle != nullptr; }
    jack_client_t* get() const { return handle; }
    double sampleRate() const { return jack_get_sample_rate (handle); }

    /** Every port of a client, as jack_lsp lists them, with the given flags. */
    std::vector<std::string> ports (const std::string& name, unsigned long flags) const
    {
        std::vector<std::string> found;
        if (const char** list = jack_get_ports (handle, ("^" + name + ":").c_str(), JACK_DEFAULT_AUDIO_TYPE, flags))
        {
            for (auto** p = list; *p != nullptr; ++p)
                found.emplace_back (*p);
            jack_free (list);
        }
        return found;
    }

    /** Starts a measurement, also after one that ended: settle frames are let pass, then measure
        frames are summed. */
    void arm (long settle, long measure)
    {
        // Only while no measurement runs: the callback reads these once the phase says so.
        settleFrames = settle;
        measureFrames = measure;
        counted = 0;
        sums[0] = sums[1] = 0.0;
        phaseNow.store (measuring, std::memory_order_release);
    }
    bool measured() const { return phaseNow.load (std::memory_order_acquire) == finished; }
    double rms (int ch) const { return std::sqrt (sums[ch] / (double) measureFrames); }
    /** The server's overruns so far (a client or the server late for a cycle: a gap in the audio). */
    long xruns() const { return overruns.load (std::memory_order_relaxed); }
    /** Process cycles the server ran this client through. */
    long cycles() const { return ran.load (std::memory_order_relaxed); }

private:
    static int process (jack_nframes_t n, void* arg)
    {
        auto& p = *static_cast<Probe*> (arg);
        p.ran.fetch_add (1, std::memory_order_relaxed);
        float* o[2] = { (float*) jack_port_get_buffer (p.out[0], n), (float*) jack_port_get_buffer (p.out[1], n) };
        const float* i[2] = { (const float*) jack_port_get_buffer (p.in[0], n),
                              (const float*) jack_port_get_buffer (p.in[1], n) };
        const double step = juce::MathConstants<double>::twoPi * toneHz / jack_get_sample_rate (p.handle);
        for (jack_nframes_t k = 0; k < n; ++k)
        {
            o[0][k] = o[1][k] = (float) (toneAmplitude * std::sin (p.phase));
            p.phase = std::fmod (p.phase + step, juce::MathConstants<double>::twoPi);
            if (p.phaseNow.load (std::memory_order_acquire) != measuring)
                continue;
            if (p.counted++ < p.settleFrames)
                continue;
            for (int ch = 0; ch < 2; ++ch)
                p.sums[ch] += (double) i[ch][k] * i[ch][k];
            if (p.counted >= p.settleFrames + p.measureFrames)
                p.phaseNow.store (finished, std::memory_order_release);
        }
        return 0;
    }

    static int xrun (void* arg)
    {
        static_cast<Probe*> (arg)->overruns.fetch_add (1, std::memory_order_relaxed);
        return 0;
    }

    jack_client_t* handle = nullptr;
    jack_port_t* out[2]{};
    jack_port_t* in[2]{};
    double phase = 0.0, sums[2]{};
    long counted = 0, measureFrames = 0, settleFrames = 0;
    enum Phase
    {
        idle,
        measuring,
        finished
    };
    std::atomic<Phase> phaseNow{ idle };
    std::atomic<long> ran{ 0 }, overruns{ 0 };
};

/** The RMS per channel the renderer gives for the probe's sine, over the same stretch. */
std::vector<double> renderedRms (const juce::File& dir, juce::String& log)
{
    const auto frames = (int) ((settleSeconds + measureSeconds) * rate);
    juce::AudioBuffer<float> tone (2, frames);
    for (int k = 0; k < frames; ++k)
        tone.setSample (0, k,
                        (float) (toneAmplitude * std::sin (juce::MathConstants<double>::twoPi * toneHz * k / rate)));
    tone.copyFrom (1, 0, tone, 0, 0, frames);
    const auto inFile = dir.getChildFile ("tone.wav"), outFile = dir.getChildFile ("out.wav");
    if (! zu::host::writeWav (inFile, tone, rate))
        return {};

    // The product's default settings, which the program starts with.
    juce::ChildProcess render;
    juce::StringArray args{ ZU_RENDER_EXE };
    args.addArray (zu::host::productUnderTest().defaultRenderArguments);
    args.addArray ({ inFile.getFullPathName(), "-o", outFile.getFullPathName() });
    if (! render.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};
    log = render.readAllProcessOutput();
    const auto out = zu::host::readWav (outFile);
    if (render.getExitCode() != 0 || out.getNumSamples() < frames)
        return {};
    const auto from = (int) (settleSeconds * rate);
    return { out.getRMSLevel (0, from, frames - from), out.getRMSLevel (1, from, frames - from) };
}
// What jack_lsp prints for the server, or nothing when it does not answer within timeoutMs.
juce::String jackLsp (const std::string& server, int timeoutMs, bool& answered)
{
    juce::ChildProcess lsp;
    answered = false;
    if (! lsp.start (juce::StringArray{ "jack_lsp", "-s", server }, juce::ChildProcess::wantStdOut))
        return {};
    if (! lsp.waitForProcessToFinish (timeoutMs))
    {
        lsp.kill();
        return {};
    }
    answered = lsp.getExitCode() == 0;
    return lsp.readAllProcessOutput();
}

// A new client, opened off the test's thread so that a stalled server shows as a missed deadline
// instead of a hung test: true once the server ran it through a few process cycles.
bool newClientRuns (const std::string& server, int timeoutMs)
{
    constexpr long cyclesToRun = 10;                      // 53 ms of the dummy driver's periods
    auto result = std::make_shared<std::atomic<int>> (0); // 0 waiting, 1 ran, -1 failed
    std::thread (
        [server, result, timeoutMs]
        {
            Probe second (server, "zu-second");
            for (int waited = 0; second.isOpen() && second.cycles() < cyclesToRun && waited < timeoutMs; waited += 20)
                pause (20);
            result->store (second.isOpen() && second.cycles() >= cyclesToRun ? 1 : -1);
        })
        .detach();
    for (int waited = 0; result->load() == 0 && waited < timeoutMs; waited += 20)
        pause (20);
    return result->load() == 1;
}

std::string joined (const std::vector<std::string>& lines)
{
    std::string all;
    for (const auto& l : lines)
        all += "\n  " + l;
    return all;
}
} // namespace

// A JACK server of the test's own (so that nothing else on the machine is touched or heard), the
// probe as its first client, and a home folder for the program with an ALSA device in it too, as
// a desktop machine has one (JUCE takes the first type with devices).
class StandaloneJack : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (x11.isOpen()) << "no X display (run under xvfb-run)";
        ASSERT_TRUE (program.existsAsFile()) << program.getFullPathName();
        ASSERT_TRUE (home.getChildFile (".config").createDirectory());
        ASSERT_TRUE (home.getChildFile (".asoundrc").replaceWithText ("pcm.!default { type null }\n"));

        jackd =
            std::make_unique<ProgramRun> ("jackd", env,
                                          std::vector<std::string>{ "--no-realtime", "--name", server, "-d", "dummy",
                                                                    "-r", std::to_string ((int) rate), "-p",
                                                                    std::to_string (period), "-C", "2", "-P", "2" });
        ASSERT_TRUE (jackd->started());
        for (int waited = 0; waited < 15000; waited += 200, pause (200))
            if ((probe = std::make_unique<Probe> (server))->isOpen())
                break;
        ASSERT_TRUE (probe->isOpen()) << "jackd did not start (Debian's jackd2; scripts/setup installs it)";
        ASSERT_EQ (probe->sampleRate(), rate);
    }

    void TearDown() override
    {
        probe.reset();
        jackd.reset();
        root.deleteRecursively();
    }

    // The input heard (a first start mutes it until the user says otherwise). jackChosen: the
    // settings name JACK (a user's choice, kept); else no audio set-up is saved yet (a first start).
    void writeSettings (bool jackChosen) const
    {
        juce::PropertiesFile::Options o;
        o.millisecondsBeforeSaving = -1;
        juce::PropertiesFile s (settingsFile(), o);
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "JACK");
        setup.setAttribute ("audioOutputDeviceName", "system");
        setup.setAttribute ("audioInputDeviceName", "system");
        setup.setAttribute ("audioDeviceRate", rate);
        setup.setAttribute ("audioDeviceBufferSize", period);
        if (jackChosen)
            s.setValue ("audioSetup", &setup);
        s.setValue ("shouldMuteInput", false);
        ASSERT_TRUE (s.save());
    }

    juce::File settingsFile() const { return home.getChildFile (".config").getChildFile (product.name + ".settings"); }

    /** The program's JACK ports with these flags, waited for up to timeoutMs until there are n. */
    std::vector<std::string> waitForPorts (unsigned long flags, size_t n, int timeoutMs) const
    {
        std::vector<std::string> found;
        for (int waited = 0; waited < timeoutMs && (found = probe->ports (client, flags)).size() < n;
             waited += 250, pause (250))
        {
        }
        return found;
    }

    void expectJackClientPassingAudio (bool jackChosen);
    void expectNothingLeftAfter (ProgramRun& run, int sig, const std::string& what);

    X11Session x11;
    const zu::host::Product& product = zu::host::productUnderTest();
    const std::string client = product.name.toStdString();
    const juce::File program = product.program;
    const juce::File root = juce::File::createTempFile ("zu-jack");
    const juce::File home = root.getChildFile ("home");
    const std::string server = "zu-test-" + std::to_string (getpid());
    const std::vector<std::pair<std::string, std::string>> env{ { "JACK_DEFAULT_SERVER", server },
                                                                { "JACK_NO_START_SERVER", "1" },
                                                                { "JACK_NO_AUDIO_RESERVATION", "1" },
                                                                { "HOME", home.getFullPathName().toStdString() } };
    std::unique_ptr<ProgramRun> jackd;
    std::unique_ptr<Probe> probe;
};

void StandaloneJack::expectJackClientPassingAudio (bool jackChosen)
{
    writeSettings (jackChosen);
    ProgramRun run (program.getFullPathName().toStdString(), env);
    const auto ins = waitForPorts (JackPortIsInput, 2, 30000), outs = waitForPorts (JackPortIsOutput, 2, 30000);
    EXPECT_EQ (ins, (std::vector<std::string>{ client + ":in_1", client + ":in_2" }));
    EXPECT_EQ (outs, (std::vector<std::string>{ client + ":out_1", client + ":out_2" }));
    ASSERT_EQ (ins.size() + outs.size(), 4u) << "the program is no JACK client with two inputs and two outputs";

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto n = std::to_string (ch + 1);
        ASSERT_EQ (jack_connect (probe->get(), ("zu-probe:out_" + n).c_str(), ins[(size_t) ch].c_str()), 0);
        ASSERT_EQ (jack_connect (probe->get(), outs[(size_t) ch].c_str(), ("zu-probe:in_" + n).c_str()), 0);
    }
    // A stretch with an overrun holds a gap, not the program's sound: it is measured again.
    constexpr int attempts = 5;
    long xruns = 0;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        const auto xrunsBefore = probe->xruns();
        probe->arm ((long) (settleSeconds * rate), (long) (measureSeconds * rate));
        for (int waited = 0; waited < 20000 && ! probe->measured(); waited += 100)
            pause (100);
        ASSERT_TRUE (probe->measured()) << "the JACK graph did not run";
        if ((xruns = probe->xruns() - xrunsBefore) == 0)
            break;
        std::cout << "# " << xruns << " overruns in measurement " << attempt + 1 << ", measured again\n";
    }
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer slows the program below JACK's pace: its threads are what is checked here.
    if (xruns > 0)
        GTEST_SKIP() << "every one of " << attempts << " measurements had overruns (ThreadSanitizer's pace)";
#endif
    ASSERT_EQ (xruns, 0) << "every one of " << attempts << " measurements had overruns";

    juce::String log;
    const auto want = renderedRms (root, log);
    ASSERT_EQ (want.size(), 2u) << "the renderer failed: " << log;
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto got = probe->rms (ch);
        ASSERT_GT (got, 0.0) << "channel " << ch << ": silence";
        // The same engine and settings; only the hiss and the phase of the wow differ (measured:
        // 0.00 dB apart at -9 dBFS, where the tape takes 0.14 dB off).
        std::cout << "# channel " << ch << ": " << decibels (got) << " through JACK, the renderer "
                  << decibels (want[(size_t) ch]) << "\n";
        EXPECT_NEAR (20.0 * std::log10 (got / want[(size_t) ch]), 0.0, 0.1)
            << "channel " << ch << ": " << decibels (got) << " through JACK, the renderer "
            << decibels (want[(size_t) ch]);
    }
}

TEST_F (StandaloneJack, ChosenJackAppearsWithTwoInputsAndTwoOutputsAndPassesAudio)
{
    expectJackClientPassingAudio (true);
}

TEST_F (StandaloneJack, FirstStartTakesTheRunningJackServer) { expectJackClientPassingAudio (false); }

// The program or host with its web view running (the web view's own process and WebKit's), ended
// by a signal: within 2 s no process of its group is left, and the server still serves: jack_lsp
// answers without the ended client's ports, and a new client connects and runs.
void StandaloneJack::expectNothingLeftAfter (ProgramRun& run, int sig, const std::string& what)
{
    constexpr int webViewTimeoutMs = 30000, goneWithinMs = 2000, serverTimeoutMs = 5000;
    const auto group = run.group();
    auto running = [group] (const char* name)
    {
        for (const auto& p : zu::host::liveProcessesInGroup (group))
            if (p.find (name) != std::string::npos)
                return true;
        return false;
    };
    for (int waited = 0;
         waited < webViewTimeoutMs && ! (running ("--juce-gtkwebkitfork-child") && running ("WebKitWebProcess"));
         waited += 100)
        pause (100);
    ASSERT_TRUE (running ("--juce-gtkwebkitfork-child") && running ("WebKitWebProcess"))
        << what << ": the web view did not start:" << joined (zu::host::liveProcessesInGroup (group));

    const auto sent = std::chrono::steady_clock::now();
    auto elapsedMs = [&sent]
    { return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - sent).count(); };
    run.signal (sig);
    std::vector<std::string> left;
    while (! (left = zu::host::liveProcessesInGroup (group)).empty() && elapsedMs() < goneWithinMs)
        pause (10);
    const auto goneMs = elapsedMs();

    bool answered = false;
    const auto lsp = jackLsp (server, serverTimeoutMs, answered);
    const bool clientRuns = newClientRuns (server, serverTimeoutMs);
    std::cout << "# " << what << ": " << left.size() << " processes left"
              << (left.empty() ? " after " + std::to_string (std::lround (goneMs)) + " ms" : " at 2 s") << ", jack_lsp "
              << (answered ? "answered" : "did not answer") << ", a new client "
              << (clientRuns ? "runs" : "does not run") << "\n";

    EXPECT_TRUE (left.empty()) << what << ": still running 2 s after the signal:" << joined (left);
    EXPECT_TRUE (answered) << what << ": jack_lsp did not answer within " << serverTimeoutMs << " ms";
    EXPECT_TRUE (lsp.contains ("system:playback_1")) << lsp;
    EXPECT_FALSE (lsp.contains (client + ":")) << what << ": the ended client's ports are still there\n" << lsp;
    EXPECT_TRUE (clientRuns) << what << ": a new client did not connect and run";
}

// Ended as kill, logout or systemd end it (SIGTERM), as a closed terminal does (SIGHUP), and as a
// crash does (SIGKILL). The first two are a close: the settings are saved and the program exits 0.
TEST_F (StandaloneJack, EndedBySignalLeavesNothingRunningAndTheServerServing)
{
    const struct
    {
        int signal;
        const char* name;
        bool isClose;
    } endings[] = { { SIGTERM, "SIGTERM", true }, { SIGHUP, "SIGHUP", true }, { SIGKILL, "SIGKILL", false } };

    for (const auto& ending : endings)
    {
        SCOPED_TRACE (ending.name);
        settingsFile().deleteFile();
        writeSettings (true);
        ProgramRun run (program.getFullPathName().toStdString(), env);
        ASSERT_EQ (waitForPorts (JackPortIsOutput, 2, 30000).size(), 2u) << "the program is no JACK client";

        expectNothingLeftAfter (run, ending.signal, "the standalone, " + std::string (ending.name));
        EXPECT_EQ (run.waitForExit (1000), ending.isClose ? 0 : 128 + ending.signal);

        juce::PropertiesFile::Options o;
        o.millisecondsBeforeSaving = -1;
        const juce::PropertiesFile saved (settingsFile(), o);
        // What only the program's own close writes: its state and its window's place.
        EXPECT_EQ (saved.containsKey ("filterState") && saved.containsKey ("windowX"), ending.isClose);
        EXPECT_TRUE (saved.containsKey ("audioSetup"));
    }
}

// The test host at work (its own JACK client open, an instance with its editor and page shown),
// killed as a crash ends it.
TEST_F (StandaloneJack, TestHostKilledWithItsEditorOpenLeavesNothingRunning)
{
    const auto ready = root.getChildFile ("editor-open"), temporary = root.getChildFile ("tmp");
    ASSERT_TRUE (temporary.createDirectory());
    auto hostEnv = env;
    hostEnv.emplace_back ("TMPDIR", temporary.getFullPathName().toStdString()); // JUCE's helper for the web view
    ProgramRun host (ZU_HOST_TESTS_EXE, hostEnv, { "--hold-editor", ready.getFullPathName().toStdString() });
    int exitCode = -1;
    for (int waited = 0; waited < 60000 && ! ready.existsAsFile() && (exitCode = host.waitForExit (0)) == -1;
         waited += 100)
        pause (100);
    ASSERT_TRUE (ready.existsAsFile()) << "the test host did not show the editor (exit code " << exitCode << ")";

    expectNothingLeftAfter (host, SIGKILL, "the test host with its editor open, SIGKILL");
    EXPECT_EQ (host.waitForExit (1000), 128 + SIGKILL);
}

namespace
{
// The standalone's strip below the page and the Options menu's entries, as the program lays them out.
constexpr int stripRow = 32;
constexpr std::uint32_t stripColour = 0x202024;
constexpr int titleBar = 26, menuBorder = 2, menuSeparator = 10; // JUCE's document window and default look
// Audio/MIDI Settings, | Save, Load, | Reset, | Play a file, Render a file: separators before each entry.
constexpr int separatorsBefore[] = { 0, 1, 1, 2, 3, 3 };
enum Entry
{
    playAFile = 4,
    renderAFile = 5
};

juce::AudioBuffer<float> tone (double seconds, double amplitude)
{
    juce::AudioBuffer<float> b (2, (int) (seconds * rate));
    for (int k = 0; k < b.getNumSamples(); ++k)
        b.setSample (0, k, (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * toneHz * k / rate)));
    b.copyFrom (1, 0, b, 0, 0, b.getNumSamples());
    return b;
}
} // namespace

// The file player and "Render a file…", through the window's own controls: the Options menu, the
// strip's buttons, a file dialog answered by a stand-in zenity. The probe sends its sine into the
// program: a file of silence playing takes its place (replaced, not mixed), Stop and the file's end
// give it back; then, the probe's sine taken away, a shorter file of it looped plays through the
// engine at the renderer's level.
// A render of a file is the renderer's own output bit for bit, beside the file under a new name each
// time; a cancelled one leaves nothing.
TEST_F (StandaloneJack, FilePlayerAndRenderAFileThroughTheWindowsControls)
{
    const auto files = root.getChildFile ("files"), bin = root.getChildFile ("bin");
    ASSERT_TRUE (files.createDirectory() && bin.createDirectory());
    const auto answer = root.getChildFile ("chooser-answer");
    const auto zenity = bin.getChildFile ("zenity");
    ASSERT_TRUE (zenity.replaceWithText ("#!/bin/sh\n[ \"$1\" = --version ] && { echo 4.0.0; exit 0; }\ncat \"" +
                                             answer.getFullPathName() + "\"\n",
                                         false, false, "\n"));
    ASSERT_TRUE (zenity.setExecutePermission (true));
    const auto silence = files.getChildFile ("silence.wav"), looped = files.getChildFile ("tone.wav"),
               longer = files.getChildFile ("long.wav");
    ASSERT_TRUE (zu::host::writeWav (silence, tone (4.0, 0.0), rate));
    ASSERT_TRUE (zu::host::writeWav (looped, tone (1.5, toneAmplitude), rate));
    ASSERT_TRUE (zu::host::writeWav (longer, tone (120.0, toneAmplitude), rate));

    writeSettings (true);
    auto programEnv = env;
    programEnv.emplace_back ("PATH",
                             bin.getFullPathName().toStdString() + ":" +
                                 juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin").toStdString());
    ProgramRun run (program.getFullPathName().toStdString(), programEnv);
    const auto ins = waitForPorts (JackPortIsInput, 2, 30000), outs = waitForPorts (JackPortIsOutput, 2, 30000);
    ASSERT_EQ (ins.size() + outs.size(), 4u) << "the program is no JACK client with two inputs and two outputs";
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto n = std::to_string (ch + 1);
        ASSERT_EQ (jack_connect (probe->get(), ("zu-probe:out_" + n).c_str(), ins[(size_t) ch].c_str()), 0);
        ASSERT_EQ (jack_connect (probe->get(), outs[(size_t) ch].c_str(), ("zu-probe:in_" + n).c_str()), 0);
    }
    const auto w = x11.waitForWindow (client, 30000);
    ASSERT_GT (w.width, 0);
    const int frame = (w.width - product.editorWidth) / 2;
    const int left = w.x + frame, right = w.x + w.width - frame, bottom = w.y + w.height - frame;

    juce::String log;
    const auto want = renderedRms (root, log);
    ASSERT_EQ (want.size(), 2u) << "the renderer failed: " << log;

    // The level of both channels over `measure` seconds after `settle`, in dB against the renderer's.
    auto heard = [&] (double settle, double measure)
    {
        std::vector<double> db;
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            const auto xrunsBefore = probe->xruns();
            probe->arm ((long) (settle * rate), (long) (measure * rate));
            for (int waited = 0; waited < 20000 && ! probe->measured(); waited += 50)
                pause (50);
            if (! probe->measured())
                break;
            if (probe->xruns() == xrunsBefore)
            {
                for (int ch = 0; ch < 2; ++ch)
                    db.push_back (20.0 * std::log10 (std::max (probe->rms (ch), 1e-9) / want[(size_t) ch]));
                break;
            }
        }
        return db;
    };
    auto choose = [&] (Entry entry, const juce::File& f)
    {
        ASSERT_TRUE (answer.replaceWithText (f.getFullPathName()));
        x11.click (w.x + 38, w.y + 14);
        const auto menu = x11.waitForMenu (w, 5000);
        ASSERT_GT (menu.width, 0) << "the Options menu did not open";
        pause (300); // drawn and ready for the pointer
        const int entryHeight = (menu.height - 2 * menuBorder - 3 * menuSeparator) / 6;
        const int y =
            menu.y + menuBorder + separatorsBefore[entry] * menuSeparator + entry * entryHeight + entryHeight / 2;
        x11.moveTo (menu.x + menu.width / 2, y);
        pause (300);
        x11.click (menu.x + menu.width / 2, y);
    };
    // Rows of the strip showing, counted up from the editor's bottom.
    auto stripRows = [&]
    {
        int rows = 0;
        while (rows < 3 && x11.grab ({ w.window, left, bottom - (rows + 1) * stripRow + 2, right - left, stripRow - 4 })
                                   .rowsWith (stripColour, 0.3) > stripRow / 2)
            ++rows;
        return rows;
    };
    auto waitForRows = [&] (int n)
    {
        for (int waited = 0; waited < 10000 && stripRows() != n; waited += 100)
            pause (100);
        return stripRows();
    };
    // The player's row: Play/Stop at its left, Loop beside it, Open... and the close button at its right.
    auto playerRowY = [&] (int rowsShown) { return bottom - rowsShown * stripRow + stripRow / 2; };
    auto playButton = [&] (int rowsShown) { x11.click (left + 4 + 32, playerRowY (rowsShown)); };
    auto loopButton = [&] (int rowsShown) { x11.click (left + 4 + 64 + 4 + 20, playerRowY (rowsShown)); };
    auto openButton = [&] (int rowsShown) { x11.click (right - 4 - 28 - 4 - 36, playerRowY (rowsShown)); };
    auto expectLevel = [&] (const std::vector<double>& db, double wantDb, double within, const char* what)
    {
        ASSERT_EQ (db.size(), 2u) << what << ": the JACK graph did not run without overruns";
        for (int ch = 0; ch < 2; ++ch)
        {
            std::cout << "# " << what << ", channel " << ch << ": " << juce::String (db[(size_t) ch], 2)
                      << " dB against the renderer's output for the sine\n";
            EXPECT_NEAR (db[(size_t) ch], wantDb, within) << what << ", channel " << ch;
        }
    };
    auto expectQuiet = [&] (const std::vector<double>& db, const char* what)
    {
        ASSERT_EQ (db.size(), 2u) << what << ": the JACK graph did not run without overruns";
        for (int ch = 0; ch < 2; ++ch)
        {
            std::cout << "# " << what << ", channel " << ch << ": " << juce::String (db[(size_t) ch], 2) << " dB\n";
            EXPECT_LT (db[(size_t) ch], -40.0) << what << ": the live input is heard, channel " << ch;
        }
    };

    // Short looks at the level until it shows that the program did what was asked (it takes a click
    // in when it gets to it): false at the deadline.
    auto quiet = [] (const std::vector<double>& db) { return db.size() == 2 && db[0] < -40.0 && db[1] < -40.0; };
    auto loud = [] (const std::vector<double>& db) { return db.size() == 2 && db[0] > -20.0 && db[1] > -20.0; };
    auto becomes = [&] (auto condition, int timeoutMs)
    {
        for (auto start = std::chrono::steady_clock::now();
             std::chrono::steady_clock::now() - start < std::chrono::milliseconds (timeoutMs);)
            if (condition (heard (0.0, 0.1)))
                return true;
        return false;
    };

    expectLevel (heard (0.5, 1.0), 0.0, 0.1, "the live input");

    choose (playAFile, silence);
    ASSERT_EQ (waitForRows (1), 1) << "no player below the page";
    playButton (1);
    ASSERT_TRUE (becomes (quiet, 15000)) << "Play did not play the file";
    expectQuiet (heard (0.1, 0.8), "a file of silence playing");
    playButton (1); // Stop
    ASSERT_TRUE (becomes (loud, 15000)) << "Stop did not give the live input back";
    expectLevel (heard (0.1, 0.8), 0.0, 0.1, "stopped");
    playButton (1); // on from where it stopped, to the file's end
    ASSERT_TRUE (becomes (quiet, 15000)) << "Play did not go on";
    ASSERT_TRUE (becomes (loud, 15000)) << "the file's end did not give the live input back";
    expectLevel (heard (0.1, 0.8), 0.0, 0.1, "after the file's end");

    // The sine from a file alone now: the probe no longer feeds the program.
    for (int ch = 0; ch < 2; ++ch)
        ASSERT_EQ (jack_disconnect (probe->get(), ("zu-probe:out_" + std::to_string (ch + 1)).c_str(),
                                    ins[(size_t) ch].c_str()),
                   0);
    ASSERT_TRUE (answer.replaceWithText (looped.getFullPathName()));
    openButton (1);
    pause (500); // the dialog answered
    loopButton (1);
    // Play is taken only once the file is open: pressed again while nothing is heard.
    bool playing = false;
    for (int attempt = 0; attempt < 5 && ! (playing = becomes (loud, attempt == 0 ? 0 : 3000)); ++attempt)
        playButton (1);
    ASSERT_TRUE (playing) << "the looped file does not play";
    expectLevel (heard (0.5, 3.0), 0.0, 0.1, "a 1.5 s file of the sine, looped");
    playButton (1);

    // Render a file: the current (default) settings, the renderer's own result.
    juce::ChildProcess renderer;
    juce::StringArray args{ ZU_RENDER_EXE };
    args.addArray (product.defaultRenderArguments);
    const auto reference = root.getChildFile ("reference.wav");
    args.addArray ({ looped.getFullPathName(), "-o", reference.getFullPathName() });
    ASSERT_TRUE (renderer.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto renderLog = renderer.readAllProcessOutput();
    ASSERT_EQ (renderer.getExitCode(), 0u) << renderLog;
    const auto expected = zu::host::readWav (reference);

    const auto stem = "tone (" + product.name + ")";
    for (const auto& name : { stem + ".wav", stem + " 2.wav" })
    {
        SCOPED_TRACE (name);
        choose (renderAFile, looped);
        const auto out = files.getChildFile (name);
        for (int waited = 0; waited < 30000 && ! out.existsAsFile(); waited += 100)
            pause (100);
        ASSERT_TRUE (out.existsAsFile()) << "no render beside the file";
        EXPECT_EQ (waitForRows (2), 2) << "no render row below the player";
        const auto got = zu::host::readWav (out);
        ASSERT_EQ (got.getNumSamples(), expected.getNumSamples());
        ASSERT_EQ (got.getNumChannels(), expected.getNumChannels());
        for (int ch = 0; ch < got.getNumChannels(); ++ch)
            EXPECT_EQ (std::memcmp (got.getReadPointer (ch), expected.getReadPointer (ch),
                                    sizeof (float) * (size_t) got.getNumSamples()),
                       0)
                << "channel " << ch << " differs from the renderer's";
        x11.click (right - 4 - 36, bottom - stripRow / 2); // OK
        EXPECT_EQ (waitForRows (1), 1) << "the render row stays";
    }

    // A render cancelled while it runs: its unfinished file goes, nothing else comes.
    const auto before = files.findChildFiles (juce::File::findFiles, false).size();
    choose (renderAFile, longer);
    auto current = before;
    for (int waited = 0;
         waited < 10000 && (current = files.findChildFiles (juce::File::findFiles, false).size()) == before;
         waited += 20)
        pause (20);
    ASSERT_EQ (current, before + 1) << "no render under way";
    x11.click (right - 4 - 36, bottom - stripRow / 2); // Cancel
    for (int waited = 0;
         waited < 10000 && (current = files.findChildFiles (juce::File::findFiles, false).size()) != before;
         waited += 100)
        pause (100);
    EXPECT_EQ (current, before) << "the cancelled render left a file";
    EXPECT_FALSE (files.getChildFile ("long (" + product.name + ").wav").exists());

    x11.click (w.x + w.width - 15, w.y + 12); // the window's close button
    EXPECT_EQ (run.waitForExit (20000), 0);
}
