// A JACK client that plays a sound file into other clients' inputs, looped, as a host's track
// plays into a plug-in: bench/editor-load's music case.
//   jack_play FILE.raw PORT_L PORT_R
// FILE.raw is interleaved stereo 32-bit float at the server's rate (sox makes it); the whole file
// is read before the client starts, so the process callback only copies.
#include <jack/jack.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace
{
std::vector<float> samples; // interleaved L R
size_t at = 0;              // the next frame
jack_port_t* out[2]{};
std::atomic<bool> running{ true };

int process (jack_nframes_t n, void*)
{
    auto* l = static_cast<float*> (jack_port_get_buffer (out[0], n));
    auto* r = static_cast<float*> (jack_port_get_buffer (out[1], n));
    const size_t frames = samples.size() / 2;
    for (jack_nframes_t i = 0; i < n; ++i)
    {
        l[i] = samples[2 * at];
        r[i] = samples[2 * at + 1];
        at = at + 1 == frames ? 0 : at + 1;
    }
    return 0;
}

void end (int) { running = false; }
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: jack_play FILE.raw PORT_L PORT_R\n");
        return 2;
    }
    if (FILE* f = std::fopen (argv[1], "rb"))
    {
        float block[4096];
        size_t got;
        while ((got = std::fread (block, sizeof (float), 4096, f)) > 0)
            samples.insert (samples.end(), block, block + got);
        std::fclose (f);
    }
    if (samples.size() < 2)
    {
        std::fprintf (stderr, "jack_play: %s holds no stereo frame\n", argv[1]);
        return 1;
    }
    samples.resize (samples.size() & ~size_t (1));

    jack_client_t* client = jack_client_open ("jack_play", JackNoStartServer, nullptr);
    if (client == nullptr)
    {
        std::fprintf (stderr, "jack_play: no JACK server\n");
        return 1;
    }
    out[0] = jack_port_register (client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    out[1] = jack_port_register (client, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback (client, process, nullptr);
    std::signal (SIGTERM, end);
    std::signal (SIGINT, end);
    if (out[0] == nullptr || out[1] == nullptr || jack_activate (client) != 0)
    {
        std::fprintf (stderr, "jack_play: could not start\n");
        return 1;
    }
    int bad = 0;
    for (int ch = 0; ch < 2; ++ch)
        if (jack_connect (client, jack_port_name (out[ch]), argv[2 + ch]) != 0)
        {
            std::fprintf (stderr, "jack_play: could not connect to %s\n", argv[2 + ch]);
            bad = 1;
        }
    while (running && bad == 0)
        usleep (100000);
    jack_client_close (client);
    return bad;
}
