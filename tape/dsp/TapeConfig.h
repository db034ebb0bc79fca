#pragma once

namespace tape
{

/*  The constant tables behind the tape engine's machine, speed and standard, the positions of its
    settings, and what they decide (TapeConfig). Plain C++, no JUCE: the tape model builds on it
    alone; the settings themselves (ids, ranges, names) are TapeSettingsTable.h, and the parameter
    list made of them TapeSettings.h.

    Everything here is constant or a pure function: safe on any thread, nothing allocates.
    Settings arrays hold one float per entry of settingsList(), read by position.
    The engine reads machine figures only through TapeConfig (fill), never from the tables directly.
*/

//==============================================================================
// Positions in the settings list.
constexpr int kInput = 0;
constexpr int kBias = 1;
constexpr int kSat = 2;
constexpr int kWow = 3;
constexpr int kFlutter = 4;
constexpr int kHiss = 5;
constexpr int kMix = 6;
constexpr int kOut = 7;
constexpr int kBump = 8;
constexpr int kHigh = 9;
constexpr int kHum = 10;
constexpr int kXtalk = 11;
constexpr int kWidth = 12;
constexpr int kDrop = 13;
constexpr int kPrint = 14;
constexpr int kStoptime = 15;
constexpr int kSpeed = 16;
constexpr int kMachine = 17;
constexpr int kEq = 18;
constexpr int kAuto = 19;
constexpr int kNoise = 20;
constexpr int kStop = 21;
constexpr int kBypass = 22;
constexpr int kQuality = 23; // appended last, so that the positions before it never move
constexpr int kNumSettings = 24;

// At or below these values the effect is off altogether rather than very quiet (dB).
constexpr float kHissOffDb = -39.5f;
constexpr float kHumOffDb = -99.5f;
constexpr float kXtalkOffDb = -69.5f;
constexpr float kPrintOffDb = -69.5f;

//==============================================================================
/** One machine's constants (see MACHINES). */
struct Machine
{
    const char* key;
    double div;   // the tape moves at the speed shown divided by this
    double q;     // squareness of the anhysteretic curve: 0 Langevin, 1 tanh
    double k;     // pinning, the width of the loop
    double c;     // share of the magnetisation that follows the field freely
    double al;    // mean-field coupling
    double acal;  // bias amplitude of the aligned machine, field units
    double href;  // field of a tone at reference level, field units
    double ev;    // even-harmonic amount of the record electronics
    double fb15;  // head-bump frequency at a real 15 ips, Hz
    double bump;  // head-bump height at HEAD BUMP 100 %, dB
    double hp;    // low-cut corner as a fraction of the bump frequency
    double hpMax; // upper limit of that corner, Hz
    double gap;   // playback gap, um
    double space; // head-to-tape spacing, um
    double thick; // effective coating depth, um
    double hiss;  // tape noise at the 15 ips setting, dB re full scale
    double wow;   // wow at the 15 ips setting, % of speed, peak
    double flut;  // flutter at the 15 ips setting, % of speed, peak
};

constexpr int kNumMachines = 4;
constexpr int kNumSpeeds = 3;

/** Studio multitrack, mastering two-track, valve deck, cassette: in choice order. */
inline constexpr Machine MACHINES[kNumMachines] = {
    //  key         div  q     k    c     al    acal  href  ev     fb15 bump hp    hpMax gap  space thick hiss    wow
    //  flut
    { "studio", 1.0, 0.5, 0.6, 0.15, 0.03, 0.45, 0.3, 0.0, 55.0, 1.5, 0.26, 40.0, 3.0, 0.35, 1.2, -83.0, 0.03, 0.02 },
    { "master", 1.0, 0.4, 0.5, 0.2, 0.03, 0.45, 0.24, 0.0, 45.0, 1.0, 0.26, 40.0, 2.0, 0.2, 0.7, -88.0, 0.02, 0.015 },
    { "tube", 1.0, 0.25, 0.7, 0.12, 0.03, 0.45, 0.36, 0.085, 65.0, 2.6, 0.3, 35.0, 5.0, 0.5, 1.8, -76.0, 0.06, 0.04 },
    { "cassette", 4.0, 0.8, 0.8, 0.1, 0.03, 0.5, 0.42, 0.03, 360.0, 2.0, 0.7, 34.0, 1.2, 0.08, 0.25, -66.0, 0.25,
      0.15 },
};

// Per speed choice: 7.5, 15, 30 ips.
inline constexpr double SPEED_IPS[kNumSpeeds] = { 7.5, 15.0, 30.0 };        // speed shown, in/s
inline constexpr double WOW_HZ[kNumSpeeds] = { 0.55, 1.1, 2.0 };            // regular wow rate
inline constexpr double FLUT_HZ[kNumSpeeds] = { 6.0, 8.5, 12.0 };           // main flutter rate
inline constexpr double SCRAPE_HZ[kNumSpeeds] = { 2400.0, 3400.0, 4800.0 }; // scrape-flutter centre
inline constexpr double DEPTH_MUL[kNumSpeeds] = { 1.4, 1.0, 0.75 };         // on wow and flutter depth
inline constexpr double HISS_BY_SPEED[kNumSpeeds] = { 3.0, 0.0, -2.0 };     // added to the hiss, dB
inline constexpr double PRINT_S[kNumSpeeds] = { 1.1, 0.55, 0.275 };         // one reel turn, s

/** One equalisation standard: NAB (60 Hz mains) or IEC (50 Hz mains). */
struct Standard
{
    const char* key;
    double mains; // hum frequency, Hz
};

inline constexpr Standard STANDARDS[2] = { { "nab", 60.0 }, { "iec", 50.0 } };

/** Peak of a sine at 0 VU, -18 dB re full scale. */
inline constexpr double REF = 0.12589254117941673;

//==============================================================================
/** What the speed, machine and standard decide; written by fill(). */
struct TapeConfig
{
    int si = 1, mi = 0, eqi = 0;                // speed, machine and standard indexes
    double ips = 15.0;                          // speed the tape really moves, in/s
    double um = 381000.0;                       // the same in um/s
    double tau = 50.0;                          // top time constant of the standard, us
    double lf = 1.0;                            // 1 when the standard also lifts the bottom (3180 us)
    double fz = 0.0;                            // record lift starts, Hz
    double lift = 0.0;                          // record lift height, dB
    double fp = 0.0;                            // record lift stops rising, Hz
    double fb = 55.0;                           // head-bump frequency, Hz
    double bump = 0.0;                          // bump height at 100 %, dB
    double fhp = 5.0;                           // low-cut corner, Hz
    double gap = 0.0, space = 0.0, thick = 0.0; // head-loss lengths, um
    double hiss = 0.0;                          // hiss at this speed, dB re full scale
    double wow = 0.0, flut = 0.0;               // depths as fractions of the speed, peak
    double fw = 0.0, ff = 0.0, fsc = 0.0;       // wow, flutter and scrape frequencies, Hz
    double mains = 60.0;                        // hum frequency, Hz
    double print = 0.55;                        // print-through echo delay, s
    double k = 0.0, c = 0.0, al = 0.0, acal = 0.0, href = 0.0, ev = 0.0; // tape and electronics
    double g0 = 1.0;                                                     // small-signal gain of the aligned tape
};

/** Rounds to the nearest whole number, halves to the even neighbour (NaN gives 0). */
int roundHalfEven (double v) noexcept;
/** The speed choice rounded and clamped to 0..2. */
int speedIndex (const float* settings) noexcept;
/** The machine choice rounded and clamped to 0..3. */
int machineIndex (const float* settings) noexcept;
/** 1 when the standard rounds to exactly 1 (IEC), else 0 (NAB). */
int standardIndex (const float* settings) noexcept;
/** The quality choice rounded and clamped to 0..1: true for High, false for Live. "Live, High when
    rendering" (2) is High here, as a render wants it; a player that knows it plays in real time
    resolves it first (TwinEngine::qualityFor). */
bool isHigh (const float* settings) noexcept;
/** A Bool setting value: on above 0.5. */
inline bool isOn (float v) noexcept { return v > 0.5f; }

/** Writes every field of cfg from speed, machine and standard and returns it. g0 is taken from
    g0Table[mi] when a table of four gains is given (the magnetisation model builds it), else 1.
    Allocates nothing. */
TapeConfig& fill (TapeConfig& cfg, const float* settings, const double* g0Table = nullptr) noexcept;
/** The configuration code si + 3 mi + 12 eqi, 0..23. */
int code (const float* settings) noexcept;

//==============================================================================
/** How much hotter than standard the reference level sits on the tape, dB. */
double satShift (double sat) noexcept;
/** Bias amplitude in field units for BIAS pct: acal u^2 up to 100 %, acal (1 + 0.4 (u - 1)) above. */
double biasAmp (double acal, double pct) noexcept;
/** Treble tilt of the bias setting, dB: +2.5 at 0 %, 0 at 100 %, -6 at 200 %. */
double biasTilt (double pct) noexcept;
/** Peak wow as a fraction of the speed. */
double wowPk (const TapeConfig& cfg, double pct) noexcept;
/** Peak flutter as a fraction of the speed. */
double flutPk (const TapeConfig& cfg, double pct) noexcept;
/** Hiss level asked for, 20 Hz-20 kHz, before the head's response, dB re full scale. */
double hissDb (const TapeConfig& cfg, const float* settings) noexcept;
/** Dropouts a second for DROPOUTS k %: 0 at 0, 0.15 + 3.85 (k/100)^2 above. */
double dropRate (double k) noexcept;
/** Deepest a dropout goes for DROPOUTS k %, dB. */
double dropDepth (double k) noexcept;

} // namespace tape
