#include "TapeEngine.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace tape
{

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double quietLevel = 1e-4;  // input at or below this counts as quiet
    constexpr double quietSeconds = 2.0; // ... for this long silences hiss and hum
    constexpr int quietMax = 1 << 30;
    constexpr double fadeSeconds = 0.005;
    constexpr int rebuildMargin = 32;   // samples waited at silence beyond the latency
    constexpr double tapeSeconds = 2.7; // the tape holds at least this much at 4x
    constexpr double tiny = 1e-20;
    constexpr double blowUp = 1e12;
    constexpr int group = 4; // base-rate samples through the oversampler at once

    inline void glide (double& v, double target, double k, double eps) noexcept
    {
        v += (target - v) * k;
        if (std::abs (target - v) < eps)
            v = target;
    }

    inline double flushed (double v) noexcept { return std::abs (v) < tiny ? 0.0 : v; }

    /** The 2x stages between 4x and the tape's rate in a quality. */
    int stagesFor (double fs, bool high) noexcept
    {
        int n = 0;
        while ((4 << n) < tapeOver (fs, high))
            ++n;
        return n;
    }
    // High's stages delay more than Live's: whole samples of latency more keep the read point
    // (and the wobble's room) at least where Live has it.
    int highExtraFor (double fs) noexcept
    {
        const int liveQ = TapeRateChain::quarterDelayFor (stagesFor (fs, false));
        const int highQ = TapeRateChain::quarterDelayFor (stagesFor (fs, true));
        return (highQ - liveQ + 3) / 4;
    }
} // namespace

Engine::Engine() : zu::fx::Frame (kNumSettings, kMix, kOut, kBypass) {}

//==============================================================================
void Engine::start()
{
    const double fs = sampleRate();
    songPending = false;
    tsize = 65536;
    while (4.0 * fs * tapeSeconds > tsize)
        tsize *= 2;
    tmask = tsize - 1;
    dmax = tsize - 8;
    tw = 0;
    highExtra = highExtraFor (fs);
    toTape.assign ((size_t) (CH * tapeOver (fs, true)), broadcast (0.0));
    high = false;
    chain.setStages (stagesFor (fs, high));

    for (auto& ch : chans)
    {
        std::fill (std::begin (ch.n), std::end (ch.n), 0.0);
        if (wipeTape || ch.tape.size() != (size_t) tsize)
            ch.tape.assign ((size_t) tsize, 0.0f);
    }
    std::fill (std::begin (history), std::end (history), broadcast (0.0));
    ov.clear();
    hp = 0;

    hbs = &halfbands();
    curves = &tapeCurves();
    fill (cf, settings(), curves->g0);
    built = -1;
    head.clear();

    hiss.seedAll();
    wobble.start();
    drops.start();

    eq.clear();
    hiss.shelf = Coef1{};
    hiss.rms = 1.0;
    printThrough = PrintThrough{};
    meter.setup (fs);
    xtalk.setup (fs);
    table = curves->tables[0];
    ev = 0.0;

    primed = false;
    fd = 0.0;
    held = 0;
    quiet = 0;
    dbase = 3;
    gi = hsc = 1.0;
    ba = 0.0;
    wv = fv = wth = hz = hm = xt = pt = 0.0;
    vBump = vHigh = vBias = 100.0;
    reels = Reels{};
    hum.pair.rewind();
    autoGain.start();
    live.start();
}

void Engine::reset()
{
    ov.clear();
    takeQuality();
    std::fill (std::begin (history), std::end (history), broadcast (0.0));
    for (auto& ch : chans)
    {
        clearTape (ch.n, table); // keeps the channel's bias amplitude
        std::fill (ch.n + Num::preEmphasis, ch.n + NS, 0.0);
    }
    since = 0;
    held = 0;
    fd = 0.0;
    reels.reset();
    drops.reset();
    autoGain.reset();
}

int Engine::latencyFor() { return latencyOf (settings()); }

int Engine::latencyOf (const float* s) const noexcept
{
    return baseLatency + centre (s, sampleRate()) + (isHigh (s) ? highExtra : 0);
}

void Engine::startAfresh() noexcept
{
    wipeTape = false;
    startOver();
    wipeTape = true;
}

void Engine::takeLevelFrom (const Engine& other) noexcept
{
    autoGain = other.autoGain;
    autoGain.ew = 0.0;
}

int Engine::maxLatency (double fs) { return baseLatency + widestCentre (fs) + highExtraFor (fs); }

// The quality of the settings, with the chain emptied; a new one redesigns the head's losses for
// the tape's new rate (when primed: else the first chunk designs everything).
void Engine::takeQuality()
{
    const bool want = isHigh (settings());
    if (want == high)
    {
        chain.clear();
        return;
    }
    high = want;
    chain.setStages (stagesFor (sampleRate(), high));
    if (primed)
        design (head, cf, vBump, vHigh, vBias, sampleRate(), tapeOverNow(), HeadParts::losses);
}

//==============================================================================
void Engine::setup (int wanted)
{
    fill (cf, settings(), curves->g0);
    built = wanted;
    table = curves->tables[cf.mi];
    ev = cf.ev;
    for (auto& ch : chans)
        setTape (ch.n, MACHINES[cf.mi]);

    const double fs = sampleRate();
    eq.setup (cf, fs);
    hiss.setup (cf, fs);
    wobble.setup (cf, fs);
    printThrough.setup (cf, fs);
    hum.setup (cf.mains, fs);
    design (head, cf, vBump, vHigh, vBias, fs, tapeOverNow(), HeadParts::all);
}

//==============================================================================
void Engine::run (double* left, double* right, int n)
{
    for (int offset = 0; offset < n; offset += CH)
        runChunk (left + offset, right + offset, std::min (CH, n - offset));

    const bool good =
        autoGain.apply (left, right, n, dryL(), dryR(), gi, reels.spd, isOn (setting (kAuto)), primed, sampleRate());
    check (good);

    if (live.due (n))
    {
        double* meters[2] = { chans[0].n, chans[1].n };
        const LiveInputs in{
            meters[0][Num::vu], meters[1][Num::vu], meters[0][Num::peak], meters[1][Num::peak], cf.href,
            reels.spd,          autoGain.sq,        autoGain.ag,          wobble.slowL,         wobble.slowR,
            reels.pos,          drops.gainNow,      hiss.levelDb (hz)
        };
        meters[0][Num::peak] = meters[1][Num::peak] = 0.0;
        live.publish (live.capture (in, wobble.skip));
    }
}

// One chunk: the chunk step (settings, smoothers, transport), then the per-sample path in three
// passes over the chunk, each in sample order: the record side up to the tape's input, the tape
// with the playback head, the playback side. Both channels run side by side: the two lanes of one
// Lanes value where the work is the same, each channel's own state where it is not (tape,
// transport, hiss, head). Only the tape pass is one long chain of dependent steps; the filters
// around it then overlap freely.
void Engine::runChunk (double* left, double* right, int m)
{
    const int lat = appliedLatency();
    const bool isQuiet = quietFor (left, right, m);

    // Configuration change: fade down, wait at silence until everything has left the machine,
    // rebuild with nothing in the filters, fade up. Not primed (first chunk, after a blow-up): at once.
    const int wanted = code (settings());
    if (songPending)
        restartForSong();
    const bool jump = rebuildWhenDue (wanted, m, lat);
    if (songPending)
        placeForSong();
    Ramps r{};
    r.fd = fd;
    const double fadeStep = m / (fadeSeconds * sampleRate());
    fd = wanted != built ? std::max (fd - fadeStep, 0.0) : std::min (fd + fadeStep, 1.0);

    smooth (r, m, jump, isQuiet);
    moveTransport (m, lat, jump);

    const double inv = 1.0 / m;
    r.dGi = (gi - r.gi) * inv;
    r.dHsc = (hsc - r.hsc) * inv;
    r.dBa = (ba - r.ba) * inv;
    r.dFd = (fd - r.fd) * inv;
    r.dHz = (hz - r.hz) * inv;

    recordPass (left, right, m, r);
    tapePass (m, r);
    playbackPass (left, right, m, r);

    since = std::min (since + 4 * m, tsize);
    tw = (tw + 4 * m) & tmask;
    reels.endChunk();

    xtalk.run (left, right, m, r.xt, xt, chans[0].n[Num::crosstalk], chans[1].n[Num::crosstalk]);
    hum.run (left, right, m, r.hm, hm);
}

void Engine::songStart (long long position)
{
    songPending = true;
    songAt = position;
}

// A start of the transport, before the chunk's rebuild: the signal path empty and the engine
// unprimed (as it is already when nothing has played since it started), so that the chunk builds, primes and takes
// every setting at once, as a fresh engine's first chunk does. Whatever played before leaves nothing behind.
void Engine::restartForSong() noexcept
{
    if (! primed)
        return; // fresh, or started afresh beside another machine (whose level it has taken)
    reset();
    autoGain.start();
    quiet = 0;
    primed = false;
}

// ... after the rebuild (the oscillators' steps are set): the transport, hiss, dropouts and hum
// where the position puts them, and no fade-in, so that the range starts as it will in any bounce.
void Engine::placeForSong() noexcept
{
    wobble.startAt (songAt);
    hiss.seedAt (songAt);
    drops.startAt (songAt);
    hum.pair.placeAt (songAt);
    reels.pos = 0.0;
    fd = 1.0;
    songPending = false;
}

// Quiet detection: hiss and hum fall silent after two seconds at or below 1e-4.
bool Engine::quietFor (const double* left, const double* right, int m) noexcept
{
    bool loud = false;
    for (int i = 0; i < m; ++i)
        loud = loud || std::abs (left[i]) > quietLevel || std::abs (right[i]) > quietLevel;
    quiet = loud ? 0 : std::min (quiet + m, quietMax);
    return quiet >= quietSeconds * sampleRate();
}

bool Engine::rebuildWhenDue (int wanted, int m, int lat)
{
    if (wanted == built && primed)
    {
        held = 0;
        return false;
    }
    // held counts the chunks already run at silence, so the machine has really emptied
    if (! primed || (fd == 0.0 && held >= lat + rebuildMargin))
    {
        setup (wanted);
        held = 0;
        return true;
    }
    if (fd == 0.0)
        held += m;
    return false;
}

// The smoothers glide to the settings' targets (20 ms, wobble sizes 150 ms); a jump (rebuild)
// takes them at once, and the first chunk also settles the transport, the head and the tape.
// r receives the values at the chunk's start, for the per-sample ramps.
void Engine::smooth (Ramps& r, int m, bool jump, bool isQuiet)
{
    const double fs = sampleRate();
    const double k20 = 1.0 - std::exp (-m / (0.02 * fs));
    const double k150 = 1.0 - std::exp (-m / (0.15 * fs));

    const double tGi = std::pow (10.0, setting (kInput) / 20.0);
    const double tHsc = cf.href / REF * std::pow (10.0, satShift (setting (kSat)) / 20.0);
    const double tBa = biasAmp (cf.acal, setting (kBias));
    const bool noiseOn = isOn (setting (kNoise));
    const double tHz = hiss.target (hissDb (cf, settings()), noiseOn && setting (kHiss) > kHissOffDb && ! isQuiet);
    const double tHm = Hum::target (setting (kHum), noiseOn && ! isQuiet);
    const double tXt = Crosstalk::target (setting (kXtalk));
    const double tPt = printThrough.target (setting (kPrint));
    const double tWv = wowPk (cf, setting (kWow));
    const double tFv = flutPk (cf, setting (kFlutter));
    const double tWth = setting (kWidth) / 100.0 * pi / 4.0;

    if (jump)
    {
        gi = tGi;
        hsc = tHsc;
        ba = tBa;
        hz = tHz;
        hm = tHm;
        xt = tXt;
        pt = tPt;
        wv = tWv;
        fv = tFv;
        wth = tWth;
        if (! primed)
            prime (tBa);
    }

    r.gi = gi;
    r.hsc = hsc;
    r.ba = ba;
    r.hz = hz;
    r.hm = hm;
    r.xt = xt;
    const double bump0 = vBump, high0 = vHigh, bias0 = vBias;
    glide (gi, tGi, k20, 1e-6);
    glide (hsc, tHsc, k20, 1e-6);
    glide (ba, tBa, k20, 1e-7);
    glide (hz, tHz, k20, 1e-9);
    glide (hm, tHm, k20, 1e-9);
    glide (xt, tXt, k20, 1e-8);
    glide (pt, tPt, k20, 1e-8);
    glide (wv, tWv, k150, 1e-9);
    glide (fv, tFv, k150, 1e-9);
    glide (wth, tWth, k150, 1e-6);
    glide (vBump, setting (kBump), k20, 0.01);
    glide (vHigh, setting (kHigh), k20, 0.01);
    glide (vBias, setting (kBias), k20, 0.01);
    int moved = 0;
    if (vBump != bump0)
        moved |= HeadParts::bump;
    if (vHigh != high0)
        moved |= HeadParts::losses;
    if (vBias != bias0)
        moved |= HeadParts::losses | HeadParts::tilt;
    if (moved != 0)
        design (head, cf, vBump, vHigh, vBias, fs, tapeOverNow(), moved);
}

// The first chunk (and the first after a blow-up): the transport where STOP has it, the head at
// the settings, the tape at the bias amplitude and settled.
void Engine::prime (double biasAmplitude)
{
    reels.spd = isOn (setting (kStop)) ? 0.0 : 1.0;
    vBump = setting (kBump);
    vHigh = setting (kHigh);
    vBias = setting (kBias);
    design (head, cf, vBump, vHigh, vBias, sampleRate(), tapeOverNow(), HeadParts::all);
    for (auto& ch : chans)
    {
        ch.n[TapeState::bias] = biasAmplitude;
        clearTape (ch.n, table);
    }
    primed = true;
}

// The read point, the wobble, the reels and the dropouts for the chunk.
void Engine::moveTransport (int m, int lat, bool jump)
{
    const double fs = sampleRate();
    // Read point: the declared latency less the fixed part, less the delay of the stages around the
    // tape and of the tape itself.
    const int stagesDelay = TapeRateChain::quarterDelayFor (chain.stages);
    dbase = std::max (4 * std::max (lat - baseLatency, 1) - 1 - stagesDelay, 3);
    const double lim = dbase - 2;

    wobble.run (dl, dr, m, wv, fv, wth, lim, jump, cf, fs);
    reels.run (sp, so, xf, m, isOn (setting (kStop)), setting (kStoptime), fs, dmax - dbase - lim - 8);
    drops.run (dg, m, setting (kDrop), fs);
}

// Record side: INPUT and fade, meters, low-frequency lift, up to 4x, electronics, pre-emphasis,
// and up to the tape's rate. Fills toTape.
TAPE_SAMPLE_LOOP void Engine::recordPass (const double* left, const double* right, int m, const Ramps& r)
{
    double* const s0 = chans[0].n;
    double* const s1 = chans[1].n;
    const HalfbandSet& f = *hbs;
    double rGi = r.gi, rHsc = r.hsc, rFd = r.fd;
    const double evNow = ev;
    const Coef1Pair lu = pairOf (eq.lu), pe = pairOf (eq.pe);
    Lanes zLift = lanes (s0[Num::lowLift], s1[Num::lowLift]);
    Lanes zPre = lanes (s0[Num::preEmphasis], s1[Num::preEmphasis]);
    Lanes* in = toTape.data();
    const int per = chain.perQuarter();
    // Four samples at a time through the up-sampler, so that their sums overlap.
    for (int i = 0; i < m; i += group)
    {
        const int pair = std::min (group, m - i);
        Lanes x[group], u[group][4];
        double hs[group];
        for (int k = 0; k < pair; ++k)
        {
            rGi += r.dGi;
            rHsc += r.dHsc;
            rFd += r.dFd;
            hs[k] = rHsc;
            Lanes v = lanes (left[i + k], right[i + k]) * broadcast (rGi) * broadcast (rFd);
            meter.add (std::abs (tape::left (v) * rHsc), s0[Num::vu], s0[Num::peak]);
            meter.add (std::abs (tape::right (v) * rHsc), s1[Num::vu], s1[Num::peak]);
            x[k] = run1 (lu, v, zLift);
        }
        switch (pair)
        {
            case 4: ov.upN<4> (x, u[0], f); break;
            case 3: ov.upN<3> (x, u[0], f); break;
            case 2: ov.upN<2> (x, u[0], f); break;
            default: ov.upN<1> (x, u[0], f); break;
        }
        for (int k = 0; k < pair; ++k)
        {
            const Lanes hscL = broadcast (hs[k]);
            for (int ph = 0; ph < 4; ++ph)
            {
                Lanes h = u[k][ph] * hscL;
                if (evNow != 0.0)
                    h = electronics (h, evNow);
                h = run1 (pe, h, zPre);
                chain.up (h, in, f);
                in += per;
            }
        }
    }
    s0[Num::lowLift] = tape::left (zLift);
    s1[Num::lowLift] = tape::right (zLift);
    s0[Num::preEmphasis] = tape::left (zPre);
    s1[Num::preEmphasis] = tape::right (zPre);
}

// The tape and the head, a quarter-sample at a time: the steps (at the tape's rate), down from
// the tape's rate to 4x, the tape buffer, the playback head where the transport has it,
// print-through; fills played. Both channels' tape states stay in registers, as the two lanes, for
// the whole chunk. The steps are one long chain of dependent arithmetic; the head's work, which
// only reads their outputs, fills the time the processor waits on it.
TAPE_SAMPLE_LOOP void Engine::tapePass (int m, const Ramps& r)
{
    double* const s0 = chans[0].n;
    double* const s1 = chans[1].n;
    const HalfbandSet& f = *hbs;
    const double* const tbl = table;
    const int per = chain.perQuarter();
    const double printGain = pt, g0 = cf.g0, oA = reels.oA;
    float* const tp0 = chans[0].tape.data();
    float* const tp1 = chans[1].tape.data();
    double rBa = r.ba, rHsc = r.hsc;
    int sn = since;
    Lanes* io = toTape.data(); // the steps' outputs replace their inputs; the way down works in it
    Lanes* out = played;
    Tape<Lanes> both = tapeOf (s0, s1);
    // The chunk's last input, kept before the steps' outputs replace it (the steps carry no copy).
    const Lanes lastIn = io[4 * per * m - 1];
    for (int i = 0; i < m; ++i)
    {
        rBa += r.dBa;
        rHsc += r.dHsc;
        both.bias = broadcast (rBa);
        const Lanes mo = broadcast (1.0 / (g0 * rHsc));
        const int w0 = tw + 4 * i;
        const Lanes dm0 = lanes (dl[i], dr[i]), dm1 = lanes (dl[i + 1], dr[i + 1]);
        for (int ph = 0; ph < 4; ++ph)
        {
            Lanes* const from = io;
            for (int k = 0; k < per; ++k)
            {
                const Lanes y = tapeStepOn (both, *io, tbl);
                // the value handed on is the one held back, so that the chain's delay is whole quarter-samples
                *io++ = chain.holdBack (y);
            }

            const int w = (w0 + ph) & tmask;
            const Lanes t = chain.down (from, f) * mo;
            tp0[w] = (float) tape::left (t);
            tp1[w] = (float) tape::right (t);
            Lanes z = playback2 (tp0, tp1, tmask, w, sn, dbase, dmax, dm0, dm1, so[i], sp[i], xf[i], oA, ph);
            if (printGain > 0.0)
            {
                const double z0 = printThrough.add (tape::left (z), tp0, tmask, w, sn, dbase, printGain,
                                                    s0[Num::print1], s0[Num::print2]);
                const double z1 = printThrough.add (tape::right (z), tp1, tmask, w, sn, dbase, printGain,
                                                    s1[Num::print1], s1[Num::print2]);
                z = lanes (z0, z1);
            }
            *out++ = z;
            sn = std::min (sn + 1, tsize);
        }
    }
    keep (both, s0, s1);
    s0[TapeState::bias] = s1[TapeState::bias] = rBa;
    const Lanes lastOut = chain.newest();
    s0[TapeState::in] = tape::left (lastIn);
    s1[TapeState::in] = tape::right (lastIn);
    s0[TapeState::out] = tape::left (lastOut);
    s1[TapeState::out] = tape::right (lastOut);
}

// Playback side: de-emphasis, down to 1x, low cut, dropouts, hiss, the head, fade. Reads played,
// writes the chunk's output.
TAPE_SAMPLE_LOOP void Engine::playbackPass (double* left, double* right, int m, const Ramps& r)
{
    double* const s0 = chans[0].n;
    double* const s1 = chans[1].n;
    const HalfbandSet& f = *hbs;
    double rHz = r.hz, rFd = r.fd;
    const bool hissOn = r.hz > 0.0 || hz > 0.0;
    const Coef1Pair de = pairOf (eq.de), ld = pairOf (eq.ld);
    Lanes zDe = lanes (s0[Num::deEmphasis], s1[Num::deEmphasis]);
    Lanes zCut = lanes (s0[Num::lowCut], s1[Num::lowCut]);
    Lanes zTilt = lanes (s0[Num::tilt], s1[Num::tilt]);
    Lanes zHiss = lanes (s0[Num::hissShelf], s1[Num::hissShelf]);
    Lanes zHead[6];
    for (int k = 0; k < 6; ++k)
        zHead[k] = lanes (s0[Num::head + k], s1[Num::head + k]);
    const Lanes* z = played;
    // Four samples at a time through the down-sampler, so that their sums overlap.
    for (int i = 0; i < m; i += group)
    {
        const int pair = std::min (group, m - i);
        Lanes q[4 * group], y[group];
        for (int k = 0; k < 4 * pair; ++k)
            q[k] = run1 (de, *z++, zDe);
        switch (pair)
        {
            case 4: ov.downN<4> (q, y, f); break;
            case 3: ov.downN<3> (q, y, f); break;
            case 2: ov.downN<2> (q, y, f); break;
            default: ov.downN<1> (q, y, f); break;
        }
        for (int k = 0; k < pair; ++k)
        {
            const int n = i + k;
            rHz += r.dHz;
            rFd += r.dFd;
            Lanes v = run1 (ld, y[k], zCut);
            const Lanes e = v * v;
            autoGain.ew += tape::left (e);
            autoGain.ew += tape::right (e);
            v = v * broadcast (dg[n]);
            if (hissOn)
                v += hiss.sample2 (zHiss) * broadcast (rHz) * broadcast (sp[n]);
            const Lanes y1 = runHead (head, v, zTilt, zHead, history, hp);
            left[n] = tape::left (y1) * rFd;
            right[n] = tape::right (y1) * rFd;
            hp = (hp + 1) & (HISTORY / 2 - 1);
        }
    }
    s0[Num::deEmphasis] = tape::left (zDe);
    s1[Num::deEmphasis] = tape::right (zDe);
    s0[Num::lowCut] = tape::left (zCut);
    s1[Num::lowCut] = tape::right (zCut);
    s0[Num::tilt] = tape::left (zTilt);
    s1[Num::tilt] = tape::right (zTilt);
    s0[Num::hissShelf] = tape::left (zHiss);
    s1[Num::hissShelf] = tape::right (zHiss);
    for (int k = 0; k < 6; ++k)
    {
        s0[Num::head + k] = tape::left (zHead[k]);
        s1[Num::head + k] = tape::right (zHead[k]);
    }
}

//==============================================================================
bool Engine::check (bool good) noexcept
{
    // Each value on its own within bounds (a NaN is not): a sum could let two huge ones cancel.
    bool sound = good;
    const auto within = [&sound] (std::initializer_list<double> values)
    {
        for (const double v : values)
            sound = sound && std::abs (v) < blowUp;
    };
    within ({ gi, hsc, ba, hz, hm, xt, pt, wv, fv, wth, fd, reels.spd, reels.so });
    within ({ autoGain.ag, autoGain.dyn, autoGain.msIn, autoGain.msWet });
    wobble.flush();
    within ({ wobble.wow.c, wobble.wow.s, wobble.flut.c, wobble.flut.s, wobble.flut2.c, wobble.flut2.s });
    within ({ wobble.a1, wobble.a2, wobble.b1, wobble.b2, wobble.sc0, wobble.sc1 });
    within ({ wobble.aw, wobble.af, wobble.af2, wobble.ad, wobble.asc, hum.pair.c, hum.pair.s });
    for (auto& ch : chans)
        for (int i = 0; i < NS; ++i)
        {
            if (i < TapeState::bias || i > TapeState::tail)
                ch.n[i] = flushed (ch.n[i]);
            sound = sound && std::abs (ch.n[i]) < blowUp;
        }

    if (sound)
        return true;
    restart();
    return false;
}

void Engine::restart() noexcept
{
    reset(); // also empties the stages around the tape and its held outputs
    for (auto& ch : chans)
    {
        std::fill (std::begin (ch.n), std::end (ch.n), 0.0);
        setTape (ch.n, MACHINES[cf.mi]);
    }
    autoGain.ag = autoGain.dyn = 1.0;
    autoGain.started = false;
    wobble.wow.rewind();
    wobble.flut.rewind();
    wobble.flut2.rewind();
    hum.pair.rewind();
    reels.spd = isOn (setting (kStop)) ? 0.0 : 1.0;
    primed = false;
}

} // namespace tape
