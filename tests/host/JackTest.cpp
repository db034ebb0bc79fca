// The standalone program as a JACK client: a JACK server of the test's own (the dummy driver, no
// realtime, a name of its own), the program with JACK chosen in its settings or started for the
// first time while the server runs, its two inputs and two outputs as jack_lsp lists them, and a
// sine sent through it by a client of the test's own, which must come back at the level the
// renderer gives for the same sine.
#include "Product.h"
#include "ProgramRun.h"
#include "WavFile.h"
#include "X11Session.h"

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <cmath>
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
    explicit Probe (const std::string& server)
    {
        jack_status_t status{};
        handle = jack_client_open ("zu-probe", (jack_options_t) (JackNoStartServer | JackServerName), &status,
                                   server.c_str());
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

    void arm() { armed = true; }
    bool measured() const { return done.load(); }
    double rms (int ch) const { return std::sqrt (sums[ch] / (double) measureFrames); }

    long measureFrames = 0, settleFrames = 0;

private:
    static int process (jack_nframes_t n, void* arg)
    {
        auto& p = *static_cast<Probe*> (arg);
        float* o[2] = { (float*) jack_port_get_buffer (p.out[0], n), (float*) jack_port_get_buffer (p.out[1], n) };
        const float* i[2] = { (const float*) jack_port_get_buffer (p.in[0], n),
                              (const float*) jack_port_get_buffer (p.in[1], n) };
        const double step = juce::MathConstants<double>::twoPi * toneHz / jack_get_sample_rate (p.handle);
        for (jack_nframes_t k = 0; k < n; ++k)
        {
            o[0][k] = o[1][k] = (float) (toneAmplitude * std::sin (p.phase));
            p.phase = std::fmod (p.phase + step, juce::MathConstants<double>::twoPi);
            if (! p.armed.load (std::memory_order_relaxed) || p.done.load (std::memory_order_relaxed))
                continue;
            if (p.counted++ < p.settleFrames)
                continue;
            for (int ch = 0; ch < 2; ++ch)
                p.sums[ch] += (double) i[ch][k] * i[ch][k];
            if (p.counted >= p.settleFrames + p.measureFrames)
                p.done = true;
        }
        return 0;
    }

    jack_client_t* handle = nullptr;
    jack_port_t* out[2]{};
    jack_port_t* in[2]{};
    double phase = 0.0, sums[2]{};
    long counted = 0;
    std::atomic<bool> armed{ false }, done{ false };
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
} // namespace

// jackChosen: the settings name JACK (a user's choice, kept); else no audio set-up is saved yet
// (a first start), and the program must take the running JACK server by itself.
static void expectJackClientPassingAudio (bool jackChosen)
{
    X11Session x11;
    ASSERT_TRUE (x11.isOpen()) << "no X display (run under xvfb-run)";
    const auto& product = zu::host::productUnderTest();
    const auto client = product.name.toStdString();
    const auto program = product.program;
    ASSERT_TRUE (program.existsAsFile()) << program.getFullPathName();

    const auto root = juce::File::createTempFile ("zu-jack");
    const auto home = root.getChildFile ("home");
    ASSERT_TRUE (home.getChildFile (".config").createDirectory());
    const auto removeRoot = std::unique_ptr<const juce::File, void (*) (const juce::File*)> (
        &root, [] (const juce::File* d) { d->deleteRecursively(); });

    // A server of this run's own, so that nothing else on the machine is touched or heard.
    const auto server = "zu-test-" + std::to_string (getpid());
    const std::vector<std::pair<std::string, std::string>> env{ { "JACK_DEFAULT_SERVER", server },
                                                                { "JACK_NO_START_SERVER", "1" },
                                                                { "JACK_NO_AUDIO_RESERVATION", "1" },
                                                                { "HOME", home.getFullPathName().toStdString() } };
    ProgramRun jackd ("jackd", env,
                      { "--no-realtime", "--name", server, "-d", "dummy", "-r", std::to_string ((int) rate), "-p",
                        std::to_string (period), "-C", "2", "-P", "2" });
    ASSERT_TRUE (jackd.started());
    std::unique_ptr<Probe> probe;
    for (int waited = 0; waited < 15000; waited += 200, pause (200))
        if ((probe = std::make_unique<Probe> (server))->isOpen())
            break;
    ASSERT_TRUE (probe->isOpen()) << "jackd did not start (Debian's jackd2; scripts/setup installs it)";
    ASSERT_EQ (probe->sampleRate(), rate);

    // An ALSA device too, as a desktop machine has one (JUCE takes the first type with devices).
    ASSERT_TRUE (home.getChildFile (".asoundrc").replaceWithText ("pcm.!default { type null }\n"));

    // The input heard (a first start mutes it until the user says otherwise).
    {
        juce::PropertiesFile::Options o;
        o.millisecondsBeforeSaving = -1;
        juce::PropertiesFile s (home.getChildFile (".config").getChildFile (product.name + ".settings"), o);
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

    ProgramRun run (program.getFullPathName().toStdString(), env);
    std::vector<std::string> ins, outs;
    for (int waited = 0; waited < 30000 && (ins.size() < 2 || outs.size() < 2); waited += 250, pause (250))
    {
        ins = probe->ports (client, JackPortIsInput);
        outs = probe->ports (client, JackPortIsOutput);
    }
    EXPECT_EQ (ins, (std::vector<std::string>{ client + ":in_1", client + ":in_2" }));
    EXPECT_EQ (outs, (std::vector<std::string>{ client + ":out_1", client + ":out_2" }));
    ASSERT_EQ (ins.size() + outs.size(), 4u) << "the program is no JACK client with two inputs and two outputs";

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto n = std::to_string (ch + 1);
        ASSERT_EQ (jack_connect (probe->get(), ("zu-probe:out_" + n).c_str(), ins[(size_t) ch].c_str()), 0);
        ASSERT_EQ (jack_connect (probe->get(), outs[(size_t) ch].c_str(), ("zu-probe:in_" + n).c_str()), 0);
    }
    probe->settleFrames = (long) (settleSeconds * rate);
    probe->measureFrames = (long) (measureSeconds * rate);
    probe->arm();
    for (int waited = 0; waited < 20000 && ! probe->measured(); waited += 100)
        pause (100);
    ASSERT_TRUE (probe->measured()) << "the JACK graph did not run";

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

TEST (StandaloneJack, ChosenJackAppearsWithTwoInputsAndTwoOutputsAndPassesAudio)
{
    expectJackClientPassingAudio (true);
}

TEST (StandaloneJack, FirstStartTakesTheRunningJackServer) { expectJackClientPassingAudio (false); }
