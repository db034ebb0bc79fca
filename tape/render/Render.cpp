#include "Render.h"

#include "FloatWavWriter.h"
#include "OutputFile.h"
#include "SettingsSchedule.h"
#include "SoundSource.h"

#include "dsp/TapeEngine.h"
#include "dsp/TapeSettings.h"

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace tape
{

namespace
{
    constexpr double loopRate = 48000.0;
    constexpr double progressSeconds = 10.0; // renders at least this long show a progress bar
    constexpr int progressEvery = 256;       // blocks between redraws
    constexpr double minRate = 8000.0, maxRate = 384000.0;

    // Peak and RMS over the finite samples; NaN and infinities (which the engine cleans) are counted apart.
    struct Level
    {
        double peak = 0.0, sumSquares = 0.0;
        juce::int64 count = 0, nonFinite = 0;

        void add (const juce::AudioBuffer<float>& b, int n)
        {
            for (int c = 0; c < b.getNumChannels(); ++c)
                for (int i = 0; i < n; ++i)
                {
                    const double v = b.getSample (c, i);
                    if (! std::isfinite (v))
                    {
                        ++nonFinite;
                        continue;
                    }
                    peak = std::max (peak, std::abs (v));
                    sumSquares += v * v;
                    ++count;
                }
        }

        juce::String text() const
        {
            auto db = [] (double v)
            { return v > 0.0 ? juce::String (20.0 * std::log10 (v), 2) + " dBFS" : juce::String ("-inf dBFS"); };
            auto s = "peak " + db (peak) + ", RMS " + db (count > 0 ? std::sqrt (sumSquares / (double) count) : 0.0);
            if (nonFinite > 0)
                s << " of the finite samples; " << nonFinite << " non-finite (NaN or infinite) found and cleaned";
            return s;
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
        const auto whole = std::max<juce::int64> (total, 1);
        const int filled = (int) (width * done / whole);
        std::fprintf (stderr, "\r[%s%s] %3d%%", std::string ((size_t) filled, '#').c_str(),
                      std::string ((size_t) (width - filled), ' ').c_str(), (int) (100 * done / whole));
        std::fflush (stderr);
    }

    // Everything one render holds between its steps.
    struct Run
    {
        Run (const RenderOptions& o, const BeforeBlock& b) : options (o), beforeBlock (b) {}

        const RenderOptions& options;
        BeforeBlock beforeBlock;
        std::unique_ptr<SoundSource> source;
        std::unique_ptr<OutputFile> output;
        std::vector<float> settings;
        tape::Engine engine;
        int latency = 0;
        Level inLevel, outLevel;
        double busy = 0.0; // seconds spent in the engine
    };

    juce::String openSource (Run& r, struct stat& inputStatus)
    {
        const auto& input = r.options.input;
        juce::String error;
        r.source = SoundSource::open (input, loopRate, inputStatus, error);
        if (r.source == nullptr)
            return "cannot read " + input + ": " + error;
        if (r.source->channels > 2)
            return input + " has " + juce::String (r.source->channels) + " channels; only mono and stereo are taken";
        if (! (r.source->sampleRate >= minRate && r.source->sampleRate <= maxRate))
            return input + " has an unusable sample rate";
        return {};
    }

    juce::String openOutput (Run& r, const struct stat* inputStatus)
    {
        juce::String error;
        r.output = OutputFile::open (r.options.output, inputStatus, error);
        return r.output == nullptr ? "cannot write " + r.options.output + ": " + error : juce::String();
    }

    void prepareEngine (Run& r)
    {
        r.settings = r.options.settings;
        r.engine.prepare (r.source->sampleRate, r.options.block, r.source->channels);
        r.latency = r.engine.latencyForSettings (r.settings.data());
    }

    // The blocks, from source through the engine to the writer, one at a time.
    juce::String renderBlocks (Run& r)
    {
        juce::ScopedNoDenormals noDenormals; // as the plug-in runs the engine
        auto& source = *r.source;
        const juce::int64 total = source.frames;
        const bool showProgress = isatty (fileno (stderr)) && (double) total > progressSeconds * source.sampleRate;
        FloatWavWriter writer (*r.output, source.channels);
        if (! writer.writeHeader (source.sampleRate, total))
            return "cannot write " + r.options.output + ": " + r.output->error();

        juce::AudioBuffer<float> block (source.channels, r.options.block);
        juce::int64 blocks = 0;
        for (juce::int64 at = 0; at < total; ++blocks)
        {
            int n = (int) std::min<juce::int64> (r.options.block, total - at);
            if (r.beforeBlock)
                n = juce::jlimit (1, n, r.beforeBlock (at, n, r.settings));
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), source.channels, n);
            if (! source.read (view, n))
                return "cannot read " + r.options.input + ": it came up short at frame " + juce::String (at) + " of " +
                       juce::String (total) + " (was it cut or changed during the render?); nothing was written";
            r.inLevel.add (view, n);
            const auto b0 = std::chrono::steady_clock::now();
            r.engine.process (view, r.settings.data(), zu::HostInfo{});
            r.busy += std::chrono::duration<double> (std::chrono::steady_clock::now() - b0).count();
            r.outLevel.add (view, n);
            if (! writer.write (view, n))
                return "cannot write " + r.options.output + ": " + r.output->error();
            at += n;
            if (showProgress && blocks % progressEvery == 0)
                progress (at, total);
        }
        if (showProgress)
        {
            progress (total, total);
            std::fprintf (stderr, "\n");
        }
        if (! writer.flush() || ! r.output->commit())
            return "cannot write " + r.options.output + ": " + r.output->error();
        return {};
    }

    // A change past the input's end never applies: said, not silently dropped.
    void warnOfLateChanges (const Run& r)
    {
        const auto& s = *r.source;
        const auto list = settingsList();
        for (const auto& c : r.options.changes)
            if (SettingsSchedule::frameFor (c.seconds, s.sampleRate) >= s.frames)
                std::fprintf (stderr,
                              "dozu-render: --at %s %s=%s lies past the end of the input (%.2f s): not applied\n",
                              juce::String (c.seconds).toRawUTF8(), list[(size_t) c.index].id.toRawUTF8(),
                              juce::String (c.value).toRawUTF8(), (double) s.frames / s.sampleRate);
    }

    void printReport (const Run& r)
    {
        // A render to standard output keeps its report out of the sound.
        FILE* report = r.output->isStandardOutput() ? stderr : stdout;
        const auto& s = *r.source;
        const double seconds = (double) s.frames / s.sampleRate;
        std::fprintf (report, "%s: %d ch, %.0f Hz, %.2f s\n", s.name.toRawUTF8(), s.channels, s.sampleRate, seconds);
        std::fprintf (report, "latency: %d samples (%.2f ms)\n", r.latency, 1000.0 * r.latency / s.sampleRate);
        std::fprintf (report, "input:  %s\n", r.inLevel.text().toRawUTF8());
        std::fprintf (report, "output: %s\n", r.outLevel.text().toRawUTF8());
        std::fprintf (report, "realtime factor: %.1fx\n", r.busy > 0.0 ? seconds / r.busy : 0.0);
        const auto written = juce::File::getCurrentWorkingDirectory().getChildFile (r.output->finalPath());
        std::fprintf (report, "wrote %s\n", written.getFullPathName().toRawUTF8());
    }
} // namespace

int runRender (const RenderOptions& options, const BeforeBlock& beforeBlock)
{
    Run r (options, beforeBlock);
    struct stat inputStatus
    {
    };
    auto error = openSource (r, inputStatus);
    if (error.isEmpty())
        error = openOutput (r, options.input.isEmpty() ? nullptr : &inputStatus);
    if (error.isNotEmpty())
        return fail (error);
    prepareEngine (r);
    warnOfLateChanges (r);
    // The --at changes, in frames of the source's rate, unless the caller hooks the blocks itself.
    SettingsSchedule schedule (options.changes, r.source->sampleRate);
    if (! r.beforeBlock && ! options.changes.empty())
        r.beforeBlock = [&schedule] (juce::int64 frame, int frames, std::vector<float>& settings)
        { return schedule.apply (frame, frames, settings); };
    error = renderBlocks (r);
    if (error.isNotEmpty())
    {
        r.output.reset(); // removes the temporary file before the message
        return fail (error);
    }
    printReport (r);
    return 0;
}

} // namespace tape
