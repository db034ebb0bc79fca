/*
 * Streams one sound through the tape engine into an output, block by block, with one entry that
 * reports to the terminal and one that hands its error back as text. Both fill a Run in a fixed
 * order: the source, then the output and its sink, which need the source's file status and channel
 * count, then the engine, which needs its rate. Each step returns an empty string on success and a
 * reason otherwise, so the first failure ends the render. The output is committed after the last
 * block; on an error it is dropped instead, the sink before it.
 */
#include "Render.h"

#include "OutputFile.h"
#include "SettingsSchedule.h"
#include "SoundSink.h"
#include "SoundSource.h"

#include "dsp/HostedEngine.h"
#include "dsp/TapeSettings.h"

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace tape
{

namespace
{
    constexpr double loopRate = 48000.0;
    constexpr double progressSeconds = 10.0; // inputs at least this long show their progress
    // Both ends are accepted. The --rate option has the same bounds written out as 8000 and
    // 384000, so change them together.
    constexpr double minRate = 8000.0, maxRate = 384000.0;

    // Peak and RMS over the finite samples; NaN and infinities (which the engine cleans) are counted apart.
    struct Level
    {
        double peak = 0.0, sumSquares = 0.0;
        // These count samples over all channels, not frames: one second of stereo at 48 kHz adds
        // 96000.
        juce::int64 count = 0, nonFinite = 0;

        void add (const juce::AudioBuffer<float>& b, int n)
        {
            for (int c = 0; c < b.getNumChannels(); ++c)
                for (int i = 0; i < n; ++i)
                {
                    const double v = b.getSample (c, i);
                    // Skipped before the sums, because one NaN or infinity in sumSquares would
                    // spoil the RMS for the rest of the render.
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
            // Zero is caught first, since its logarithm has no finite value; 0.5 gives 20 * log10
            // (0.5) = -6.02 dBFS.
            auto db = [] (double v)
            { return v > 0.0 ? juce::String (20.0 * std::log10 (v), 2) + " dBFS" : juce::String ("-inf dBFS"); };
            // The RMS pools the channels: a full-scale sine reads about -3.01 dBFS. With nothing
            // counted, 0.0 replaces a division by zero and prints as -inf.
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

    // On a terminal: how far, how fast (times real time) and how long is left.
    struct Progress
    {
        bool shown = false;
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now(), drawn = start;

        // Speed is seconds of sound per second of wall time. With 10 s of a 60 s input done in 0.5
        // s, the speed is 20x and the 50 s left take 2.5 s.
        void draw (juce::int64 done, juce::int64 total, double rate, bool last = false)
        {
            const auto now = std::chrono::steady_clock::now();
            // The last call skips the 200 ms limit, so the line ends on the final figures and gets
            // its newline.
            if (! shown || (! last && now - drawn < redrawEvery))
                return;
            drawn = now;
            const double elapsed = std::chrono::duration<double> (now - start).count();
            const double speed = elapsed > 0.0 ? (double) done / rate / elapsed : 0.0;
            if (total >= 0)
            {
                // At least 1, so that an empty input does not divide by zero. The percentage
                // rounds down and reaches 100 when done equals total.
                const auto whole = std::max<juce::int64> (total, 1);
                const double left = speed > 0.0 ? (double) (total - done) / rate / speed : 0.0;
                // The carriage return draws over the previous text, and the trailing spaces cover
                // what is left when the new text is shorter.
                std::fprintf (stderr, "\r%3d%%  %.1f of %.1f s  %.1fx real time  %.1f s left   ",
                              (int) (100 * done / whole), (double) done / rate, (double) total / rate, speed, left);
            }
            else
                std::fprintf (stderr, "\r%.1f s  %.1fx real time   ", (double) done / rate, speed);
            std::fprintf (stderr, last ? "\n" : "");
            std::fflush (stderr);
        }

        static constexpr std::chrono::milliseconds redrawEvery{ 200 };
    };

    // Everything one render holds between its steps.
    struct Run
    {
        Run (const RenderOptions& o, const BeforeBlock& b) : options (o), beforeBlock (b) {}

        // A reference: the caller's options must outlive the run.
        const RenderOptions& options;
        BeforeBlock beforeBlock;
        const RenderWatch* watch = nullptr;
        std::unique_ptr<SoundSource> source;
        // The sink is made on this output, so it is declared after it: members are destroyed in
        // reverse order, and the sink goes first.
        std::unique_ptr<OutputFile> output;
        std::unique_ptr<SoundSink> sink;
        std::vector<float> settings;
        tape::HostedEngine engine;
        int latency = 0;
        Level inLevel, outLevel;
        double busy = 0.0;    // seconds spent in the engine
        juce::int64 done = 0; // frames rendered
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
        // Written as a negated range so that a NaN rate, for which both comparisons are false, is
        // refused too.
        if (! (r.source->sampleRate >= minRate && r.source->sampleRate <= maxRate))
            return input + " has an unusable sample rate";
        return {};
    }

    juce::String openOutput (Run& r, const struct stat* inputStatus)
    {
        juce::String error;
        r.output = OutputFile::open (r.options.output, inputStatus, error);
        // Both calls write their reason to the same error, and a null sink stands for either
        // failure below.
        if (r.output != nullptr)
            r.sink = SoundSink::make (r.options.output, *r.output, r.source->channels, r.options.bits, error);
        if (r.sink == nullptr)
            r.output.reset(); // removes the temporary file before the message
        return r.sink == nullptr ? "cannot write " + r.options.output + ": " + error : juce::String();
    }

    void prepareEngine (Run& r)
    {
        // A copy, because the block hook may change settings during the render while the options
        // are const. The latency below comes from these starting values and is not computed again.
        r.settings = r.options.settings;
        r.engine.repeatBounces (r.options.start.has_value());
        r.engine.prepare (r.source->sampleRate, r.options.block, r.source->channels);
        r.latency = r.engine.latencyForSettings (r.settings.data());
    }

    // With --start, a host playing from that position (at 60 beats a minute a quarter note is a
    // second); else one that gives none.
    zu::HostInfo songAt (const Run& r, juce::int64 frame)
    {
        zu::HostInfo host;
        if (r.options.start)
        {
            host.playing = host.hasPosition = host.hasBpm = true;
            host.bpm = 60.0;
            // Start 2.5 and frame 24000 at 48 kHz give 3.0 quarter notes, the same number as the
            // seconds.
            host.ppq = *r.options.start + (double) frame / r.source->sampleRate;
            host.hasTime = true;
            // The start is rounded once and the frame added as a whole number, so the position
            // advances by exactly the frames rendered. In the example above it is 120000 + 24000 =
            // 144000.
            host.timeSamples = std::llround (*r.options.start * r.source->sampleRate) + frame;
        }
        return host;
    }

    // The blocks, from source through the engine to the writer, one at a time.
    juce::String renderBlocks (Run& r)
    {
        juce::ScopedNoDenormals noDenormals; // as the plug-in runs the engine
        auto& source = *r.source;
        const juce::int64 total = source.frames; // -1: until the stream ends
        Progress progress;
        progress.shown = ! r.options.quiet && isatty (fileno (stderr)) &&
                         (total < 0 || (double) total > progressSeconds * source.sampleRate);
        // Reads the output's error when called, so call it straight after the step that failed.
        const auto cannotWrite = [&] { return "cannot write " + r.options.output + ": " + r.output->error(); };
        if (! r.sink->begin (source.sampleRate, total))
            return cannotWrite();

        juce::AudioBuffer<float> block (source.channels, r.options.block);
        // A reference to r.done, so the report sees the same count. The loop header has no step
        // because a block may be shorter than asked; the body adds what was really run.
        for (auto& at = r.done; total < 0 || at < total;)
        {
            // With blocks of 512 and a total of 1000, the sizes are 512 and then 488.
            int n = (int) (total < 0 ? r.options.block : std::min<juce::int64> (r.options.block, total - at));
            // The hook's answer is held to 1..n: 0 would read nothing and look like the end of the
            // stream, and more than n could overrun the block.
            if (r.beforeBlock)
                n = juce::jlimit (1, n, r.beforeBlock (at, n, r.settings));
            juce::AudioBuffer<float> room (block.getArrayOfWritePointers(), source.channels, n);
            n = source.read (room, n);
            if (n < 0)
                return "cannot read " + r.options.input + ": it came up short at frame " + juce::String (at) +
                       (total >= 0 ? " of " + juce::String (total) : juce::String()) +
                       " (was it cut or changed during the render?); nothing was written";
            if (n == 0)
                break; // the end of a stream of unknown length
            // Cut to the frames actually read, so that a short read does not send old samples from
            // the previous block through the engine. It shares the block's memory.
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), source.channels, n);
            // Measured before process(), which works in place and overwrites the input.
            r.inLevel.add (view, n);
            const auto b0 = std::chrono::steady_clock::now();
            r.engine.process (view, r.settings.data(), songAt (r, at));
            r.busy += std::chrono::duration<double> (std::chrono::steady_clock::now() - b0).count();
            r.outLevel.add (view, n);
            if (! r.sink->write (view, n))
                return cannotWrite();
            at += n;
            progress.draw (at, total, source.sampleRate);
            // Checked after each block, the last one included, so a cancel seen here still comes
            // before the commit.
            if (r.watch != nullptr && r.watch->cancel != nullptr && r.watch->cancel->load())
                return "cancelled";
            if (r.watch != nullptr && r.watch->progress && total > 0)
                r.watch->progress ((double) at / (double) total);
        }
        progress.draw (r.done, total, source.sampleRate, true);
        // finish() must succeed before commit() runs, or an incomplete file could replace an
        // existing one.
        if (! r.sink->finish() || ! r.output->commit())
            return cannotWrite();
        return {};
    }

    // A change past the input's end never applies: said, not silently dropped.
    void warnOfLateChanges (const Run& r)
    {
        const auto& s = *r.source;
        const auto list = settingsList();
        // Frames run from 0 to frames - 1, so a change that falls on frame 48000 of a 48000-frame
        // input is already too late. A stream of unknown length has frames below 0 and gets no
        // warning.
        for (const auto& c : r.options.changes)
            if (s.frames >= 0 && SettingsSchedule::frameFor (c.seconds, s.sampleRate) >= s.frames)
                std::fprintf (stderr,
                              "dozu-render: --at %s %s=%s lies past the end of the input (%.2f s): not applied\n",
                              juce::String (c.seconds).toRawUTF8(), list[(size_t) c.index].id.toRawUTF8(),
                              juce::String (c.value).toRawUTF8(), (double) s.frames / s.sampleRate);
    }

    // Written in one piece, so that renders running side by side never mix their lines.
    void printReport (const Run& r)
    {
        const auto& s = *r.source;
        // Uses the frames rendered, which also gives a length for a stream that declared none. The
        // realtime factor divides it by engine time alone: 60 s of sound in 1.5 s is 40.0x,
        // however slow the disk.
        const double seconds = (double) r.done / s.sampleRate;
        const auto written =
            r.output->isStandardOutput()
                ? r.output->finalPath()
                : juce::File::getCurrentWorkingDirectory().getChildFile (r.output->finalPath()).getFullPathName();
        juce::String t;
        t << s.name << ": " << s.channels << " ch, " << juce::String (s.sampleRate, 0) << " Hz, "
          << juce::String (seconds, 2) << " s\n"
          << "latency: " << r.latency << " samples (" << juce::String (1000.0 * r.latency / s.sampleRate, 2) << " ms)\n"
          << "input:  " << r.inLevel.text() << "\n"
          << "output: " << r.outLevel.text() << "\n"
          << "realtime factor: " << juce::String (r.busy > 0.0 ? seconds / r.busy : 0.0, 1) << "x\n"
          << "wrote " << written << " (" << r.sink->describe() << ")\n";
        // A render to standard output keeps its report out of the sound.
        FILE* report = r.output->isStandardOutput() ? stderr : stdout;
        std::fputs (t.toRawUTF8(), report);
        std::fflush (report);
    }

    juce::String openAll (Run& r)
    {
        struct stat inputStatus
        {
        };
        auto error = openSource (r, inputStatus);
        // Without an input name there is no file to compare the output with, so nullptr is passed
        // instead of the zeroed status.
        if (error.isEmpty())
            error = openOutput (r, r.options.input.isEmpty() ? nullptr : &inputStatus);
        if (error.isEmpty())
            prepareEngine (r);
        return error;
    }
} // namespace

juce::String renderInside (const RenderOptions& options, const RenderWatch& watch)
{
    Run r (options, {});
    // The address is kept for the length of this call, so the caller's watch and its cancel flag
    // must live until it returns.
    r.watch = &watch;
    auto error = openAll (r);
    if (error.isEmpty())
        error = renderBlocks (r);
    if (error.isNotEmpty())
    {
        // The sink goes before the output it writes to.
        r.sink.reset();
        r.output.reset(); // removes the temporary file
    }
    return error;
}

int runRender (const RenderOptions& options, const BeforeBlock& beforeBlock)
{
    Run r (options, beforeBlock);
    if (const auto error = openAll (r); error.isNotEmpty())
        return fail (error);
    warnOfLateChanges (r);
    // The --at changes, in frames of the source's rate, unless the caller hooks the blocks itself.
    SettingsSchedule schedule (options.changes, r.source->sampleRate);
    // A hook from the caller wins over the schedule. The lambda holds the schedule by reference,
    // which works because it is called only within renderBlocks() below.
    if (! r.beforeBlock && ! options.changes.empty())
        r.beforeBlock = [&schedule] (juce::int64 frame, int frames, std::vector<float>& settings)
        { return schedule.apply (frame, frames, settings); };
    const auto error = renderBlocks (r);
    if (error.isNotEmpty())
    {
        r.sink.reset();
        r.output.reset(); // removes the temporary file before the message
        return fail (error);
    }
    printReport (r);
    return 0;
}

} // namespace tape
