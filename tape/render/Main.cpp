// dozu-render: runs a sound file (or the built-in drum loop) through the tape engine, frame
// included, and writes a 32-bit float WAV. See renderUsage() for the command line.

#include "DrumLoop.h"
#include "RenderOptions.h"

#include "dsp/TapeEngine.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace
{
constexpr double loopRate = 48000.0;

// The temporary output, removed if the program is interrupted while writing it.
char pendingPath[4096] = {};

extern "C" void removePendingAndExit (int signal)
{
    if (pendingPath[0] != 0)
        ::unlink (pendingPath);
    ::_exit (128 + signal);
}

void watchPending (const juce::File& f)
{
    std::strncpy (pendingPath, f.getFullPathName().toRawUTF8(), sizeof (pendingPath) - 1);
    for (int sig : { SIGINT, SIGTERM, SIGHUP })
        std::signal (sig, removePendingAndExit);
}

void forgetPending()
{
    for (int sig : { SIGINT, SIGTERM, SIGHUP })
        std::signal (sig, SIG_DFL);
    pendingPath[0] = 0;
}
constexpr double progressSeconds = 10.0; // files at least this long show a progress bar

struct Level
{
    double peak = 0.0, sumSquares = 0.0;
    juce::int64 count = 0;

    void add (const juce::AudioBuffer<float>& b, int n)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < n; ++i)
            {
                const double v = b.getSample (c, i);
                peak = std::max (peak, std::abs (v));
                sumSquares += v * v;
            }
        count += (juce::int64) n * b.getNumChannels();
    }

    juce::String text() const
    {
        auto db = [] (double v)
        { return v > 0.0 ? juce::String (20.0 * std::log10 (v), 2) + " dBFS" : juce::String ("-inf dBFS"); };
        return "peak " + db (peak) + ", RMS " + db (count > 0 ? std::sqrt (sumSquares / (double) count) : 0.0);
    }
};

int fail (const juce::String& message)
{
    std::fprintf (stderr, "dozu-render: %s\n", message.toRawUTF8());
    return 1;
}

void progress (juce::int64 done, juce::int64 total)
{
    constexpr int width = 40;
    const int filled = (int) (width * done / std::max<juce::int64> (total, 1));
    std::fprintf (stderr, "\r[%s%s] %3d%%", std::string ((size_t) filled, '#').c_str(),
                  std::string ((size_t) (width - filled), ' ').c_str(), (int) (100 * done / std::max<juce::int64> (total, 1)));
    std::fflush (stderr);
}

int render (const tape::RenderOptions& o)
{
    // The source: a file read whole, or the drum loop.
    juce::AudioBuffer<float> audio;
    double rate = loopRate;
    if (o.input.isNotEmpty())
    {
        const juce::File in = juce::File::getCurrentWorkingDirectory().getChildFile (o.input);
        if (! in.existsAsFile())
            return fail ("cannot read " + o.input + ": no such file");
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (in));
        if (reader == nullptr)
            return fail ("cannot read " + o.input + ": not a WAV or AIFF file");
        if (reader->numChannels < 1 || reader->numChannels > 2)
            return fail (o.input + " has " + juce::String (reader->numChannels) + " channels; only mono and stereo are taken");
        if (reader->lengthInSamples > std::numeric_limits<int>::max())
            return fail (o.input + " is too long");
        rate = reader->sampleRate;
        if (! (rate >= 8000.0 && rate <= 384000.0))
            return fail (o.input + " has an unusable sample rate");
        audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        if (! reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true))
            return fail ("cannot read " + o.input + ": the file is damaged");
    }
    else
    {
        const auto loop = tape::drumLoop (loopRate);
        audio.setSize (2, (int) loop.left.size());
        audio.copyFrom (0, 0, loop.left.data(), (int) loop.left.size());
        audio.copyFrom (1, 0, loop.right.data(), (int) loop.right.size());
    }

    // The output goes to a temporary file beside the target, renamed only once complete.
    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile (o.output);
    if (out.isDirectory())
        return fail ("cannot write " + o.output + ": it is a folder");
    if (! out.getParentDirectory().isDirectory())
        return fail ("cannot write " + o.output + ": no folder " + out.getParentDirectory().getFullPathName());
    const juce::File temp = out.getSiblingFile ("." + out.getFileName() + ".part-" + juce::String (juce::Time::currentTimeMillis()));
    const int channels = audio.getNumChannels(), total = audio.getNumSamples();

    tape::Engine engine;
    engine.prepare (rate, o.block, channels);
    const int latency = engine.latencyForSettings (o.settings.data());

    Level inLevel, outLevel;
    inLevel.add (audio, total);
    const bool showProgress = isatty (fileno (stderr)) && total > progressSeconds * rate;
    double busy = 0.0; // seconds spent in the engine
    {
        juce::AudioBuffer<float> block (channels, o.block);
        for (int at = 0; at < total; at += o.block)
        {
            const int n = std::min (o.block, total - at);
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), channels, n);
            for (int c = 0; c < channels; ++c)
                view.copyFrom (c, 0, audio, c, at, n);
            const auto b0 = std::chrono::steady_clock::now();
            engine.process (view, o.settings.data(), zu::HostInfo{});
            busy += std::chrono::duration<double> (std::chrono::steady_clock::now() - b0).count();
            for (int c = 0; c < channels; ++c)
                audio.copyFrom (c, at, view, c, 0, n);
            if (showProgress && (at / o.block) % 256 == 0)
                progress (at, total);
        }
    }
    if (showProgress)
    {
        progress (total, total);
        std::fprintf (stderr, "\n");
    }
    outLevel.add (audio, total);

    watchPending (temp);
    {
        std::unique_ptr<juce::OutputStream> stream (temp.createOutputStream());
        if (stream == nullptr)
            return fail ("cannot write " + o.output + ": permission denied or disk full");
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) channels, 32, {}, 0));
        if (writer == nullptr)
        {
            stream.reset();
            temp.deleteFile();
            return fail ("cannot write " + o.output + ": no WAV writer for these settings");
        }
        stream.release(); // the writer owns it now
        const bool written = writer->writeFromAudioSampleBuffer (audio, 0, total) && writer->flush();
        writer.reset();
        if (! written)
        {
            temp.deleteFile();
            return fail ("cannot write " + o.output + ": disk full or file system error");
        }
    }
    const bool placed = temp.moveFileTo (out);
    if (! placed)
        temp.deleteFile();
    forgetPending();
    if (! placed)
        return fail ("cannot write " + o.output + ": the file could not be put in place");

    const double seconds = total / rate;
    std::printf ("%s: %d ch, %.0f Hz, %.2f s\n", o.input.isEmpty() ? "drum loop" : o.input.toRawUTF8(), channels, rate,
                 seconds);
    std::printf ("latency: %d samples (%.2f ms)\n", latency, 1000.0 * latency / rate);
    std::printf ("input:  %s\n", inLevel.text().toRawUTF8());
    std::printf ("output: %s\n", outLevel.text().toRawUTF8());
    std::printf ("realtime factor: %.1fx\n", busy > 0.0 ? seconds / busy : 0.0);
    std::printf ("wrote %s\n", out.getFullPathName().toRawUTF8());
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    tape::RenderOptions options;
    juce::String error;
    if (! tape::parseRenderOptions (args, options, error))
        return fail (error);
    if (options.help)
    {
        std::printf ("%s", tape::renderUsage().toRawUTF8());
        return 0;
    }
    if (options.printLatency)
    {
        tape::Engine engine;
        engine.prepare (options.rate, options.block, 2);
        std::printf ("%d\n", engine.latencyForSettings (options.settings.data()));
        return 0;
    }
    return render (options);
}
