#pragma once

#include "AutoGain.h"
#include "Emphasis.h"
#include "Filters.h"
#include "Halfband.h"
#include "HeadDesign.h"
#include "Leakage.h"
#include "LiveData.h"
#include "Noise.h"
#include "Oversampler.h"
#include "TapeConfig.h"
#include "TapeModel.h"
#include "Transport.h"

#include <ZuFx/Frame.h>

#include <vector>

/*  tape::Engine, the tape-machine engine on the processing frame. Plain C++, no JUCE (the plain
    DSP library, zu_tape_dsp); HostedEngine.h makes it the shell's zu::Engine.

    Per block (run, at most 128 samples from the frame): chunks of 64 samples, each bringing the
    settings, the machine configuration, the transport and the head up to date, then both channels
    side by side through the per-sample path: input gain and fade, up to 4x, electronics,
    pre-emphasis, the tape (at its own rate, see Quality below), the tape buffer and the playback
    head, de-emphasis, down to 1x, the low cut, dropouts, hiss and the head's response. After the
    chunks: auto gain, the safety check (restart in place on a blow-up) and the live-data snapshot.

    Quality (the last setting): Live runs the tape at 8x below 70 kHz, else at 4x; High at 1.4 MHz
    or more (32x at 44.1 and 48 kHz, 16x at 88.2 and 96, 8x at 176.4 and 192), through more 2x
    stages around it, and declares a few samples more latency so that the wobble keeps its room.
    A change of quality changes the latency, so the frame fades out and resets; reset() takes the
    new quality.

    Threads: start, reset, latencyFor and run on the audio thread (start and reset also from
    prepare); takeLive on the message thread, reading only the published snapshot.
    Allocation: only start sizes memory (the tape buffers); run never allocates, locks or calls the
    system.
*/

namespace tape
{

constexpr int NS = 40; // numbers per channel
constexpr int CH = 64; // samples per chunk

/** Positions in a channel's numbers after the tape's own state (0..13). */
namespace Num
{
    enum : int
    {
        preEmphasis = 14,
        deEmphasis = 15,
        print1 = 16,
        print2 = 17,
        lowLift = 18,
        lowCut = 19,
        hissShelf = 20,
        crosstalk = 21,
        tilt = 22,
        head = 23, // 23..28: bump, dip and low-cut biquads, two memories each
        vu = 29,
        peak = 30
    };
}

/** One audio channel's state. */
struct TapeChannel
{
    double n[NS]{};          // tape state, filter memories, meters
    std::vector<float> tape; // the tape itself, at 4x, tsize floats
};

class Engine : public zu::fx::Frame
{
public:
    Engine();

    /** Allocates the tape buffers for the sample rate and clears everything. */
    void start() override;
    /** Clears the signal path and settles the tape; the tape buffer is not wiped. */
    void reset() override;
    /** 111 + centre samples for the current settings, and highExtra more in High. */
    int latencyFor() override;
    /** The latency of the widest wobble room in High. */
    int maxLatency (double sampleRate) override;
    /** Chunks of 64, auto gain, safety check and live data. */
    void run (double* left, double* right, int n) override;
    /** The tape's live data into v, when a fresh snapshot exists; true if there was one (message
        thread). */
    bool takeLive (LiveValues& v) { return live.take (v); }

    /** The delay these settings need at the prepared rate (what latencyFor gives for them). */
    int latencyOf (const float* settings) const noexcept;
    /** As after prepare at the same rate, in place, the tape buffers declared blank rather than
        wiped (nothing written before is read again): quick enough for the audio thread. */
    void startAfresh() noexcept;
    /** Takes over another engine's auto-gain state, so that a machine started beside a running
        one begins at the level the running one has reached (audio thread). */
    void takeLevelFrom (const Engine& other) noexcept;
    /** Verdel Tape's bounces repeat: from a start of the host's transport on, the engine sounds as
        a fresh one whose transport, hiss, dropouts and hum stand where the song position puts
        them. Off (Verdel Dozu Rare), the song position changes nothing. */
    void repeatBounces (bool on) noexcept { followSong (on); }
    /** Restarts the machine for the position at the next chunk (see repeatBounces). */
    void songStart (long long position) override;

    /** The fixed part of the latency: 80 (oversampling) + 31 (head-loss filter). */
    static constexpr int baseLatency = Oversampler4::delay + HC;

private:
    /** Where the chunk's per-sample ramps start (the smoothed values before this chunk's glide)
        and how far they move each sample. */
    struct Ramps
    {
        double gi, hsc, ba, hz, hm, xt, fd; // at the chunk's start
        double dGi, dHsc, dBa, dHz, dFd;    // per sample
    };

    void runChunk (double* left, double* right, int m);
    void restartForSong() noexcept;
    void placeForSong() noexcept;
    // The chunk's steps, in order
    bool quietFor (const double* left, const double* right, int m) noexcept;
    bool rebuildWhenDue (int wanted, int m, int lat);
    void smooth (Ramps& r, int m, bool jump, bool isQuiet);
    void prime (double biasAmplitude);
    void moveTransport (int m, int lat, bool jump);
    void recordPass (const double* left, const double* right, int m, const Ramps& r);
    void tapePass (int m, const Ramps& r);
    void playbackPass (double* left, double* right, int m, const Ramps& r);
    void setup (int wanted);
    void takeQuality();
    int tapeOverNow() const noexcept { return 4 * chain.perQuarter(); }
    bool check (bool good) noexcept;
    void restart() noexcept;

    /*  Glossary of the state below (each short name once):
        cf     the machine configuration (speed, machine, standard) the engine is built for
        built  its code (0..23), -1 before the first build; table, ev, hbs, curves: see beside them
        gi     INPUT as a linear gain
        hsc    drive scale: the field of the reference level (href / REF) times the SATURATION shift
        ba     bias amplitude, field units
        hz     hiss gain (0: off); hm hum gain; xt crosstalk gain; pt print-through gain
        wv, fv peak wow and flutter, fractions of the speed; wth the wobble's width angle, radians
        vBump, vHigh, vBias  HEAD BUMP, HF LOSS and BIAS (%) as the head's filters are designed
        fd     fade, 0..1 (down before a rebuild, up after); held: samples waited at silence
        tsize  tape buffer length (a power of two, quarter-samples); tmask = tsize - 1
        dmax   deepest the read point may fall behind the write point (tape stop)
        tw     write position; since: quarter-samples written since the tape was declared blank
        dbase  nominal read distance behind the write point, quarter-samples
        hp     position in the head-loss history
        primed the engine has taken its settings (false at start and after a blow-up)
        high   the quality in use is High (taken by reset)
        highExtra  samples of latency High declares beyond Live's
        quiet  samples of quiet input, for silencing hiss and hum
        chain  the 2x stages between 4x and the tape's rate, with the tape's held outputs
        dl, dr, sp, so, xf, dg   the chunk's transport, per sample: see beside them
        toTape, played           the per-sample path's hand-overs between the chunk's passes  */

    // Configuration
    TapeConfig cf;
    int built = -1;                     // code of the configuration the engine is built for
    const double* table = nullptr;      // curve table in use
    double ev = 0.0;                    // even-harmonic amount of the record electronics
    const HalfbandSet* hbs = nullptr;   // the oversamplers' half-band coefficients
    const TapeCurves* curves = nullptr; // the tape's curve tables and small-signal gains

    // Filters and parts of the machine
    Emphasis eq;
    HeadDesign head;
    Hiss hiss;
    Wobble wobble;
    Reels reels;
    PrintThrough printThrough;
    Crosstalk xtalk;
    Hum hum;
    Dropouts drops;
    AutoGain autoGain;
    TapeMeter meter;
    LiveData live;

    // Smoothed values
    double gi = 1.0, hsc = 1.0, ba = 0.0, hz = 0.0, hm = 0.0, xt = 0.0, pt = 0.0;
    double wv = 0.0, fv = 0.0, wth = 0.0;
    double vBump = 100.0, vHigh = 100.0, vBias = 100.0;
    double fd = 0.0; // fade, 0..1
    int held = 0;    // samples waited at silence for a rebuild

    // Tape indexes (quarter-samples)
    int tsize = 0, tmask = 0, dmax = 0, tw = 0, since = 0, dbase = 3;
    int hp = 0; // head-loss history position, shared by both channels

    bool primed = false, high = false; // auto gain keeps its own "started" (primed2)
    bool wipeTape = true;              // start() clears the tape buffers (not when starting afresh)
    int highExtra = 0;
    int quiet = 0;            // samples of quiet input
    bool songPending = false; // the transport started: restart at the next chunk
    long long songAt = 0;     // ... at this song position, samples

    TapeChannel chans[2];
    // The oversamplers run both channels as the two lanes of one.
    Oversampler4 ov;          // 1x <-> 4x
    TapeRateChain chain;      // 4x <-> the tape's rate
    Lanes history[HISTORY]{}; // head-loss history of both channels: the last 64 samples written twice

    // What the chunk step hands the per-sample path
    double dl[CH + 1]{}, dr[CH + 1]{};   // wobble offsets (entry 0: the previous chunk's last)
    double sp[CH]{}, so[CH]{}, xf[CH]{}; // reel speed, stop offset, glide weight
    double dg[CH]{};                     // dropout gain
    // Between the chunk's three passes (record side, tape, playback side)
    std::vector<Lanes> toTape; // the tape's input, tapeOverNow() a sample, then its output
    Lanes played[CH * 4];      // what the playback head delivers, 4 a sample
};

} // namespace tape
