'use strict';
// The tape maths of the page's engine against the figures the machine is defined by. Tolerances
// follow each figure's own rounding: half a unit of its last printed digit (1 dB for an "about").
const test = require('node:test');
const assert = require('node:assert');
const { tapeMath, frameKit } = require('./harness.js');

const M = tapeMath();
const B = frameKit(48000);
const near = (got, want, tol, what) => assert.ok(Math.abs(got - want) <= tol, `${what}: ${got} vs ${want} ±${tol}`);
const dB = (x) => 20 * Math.log10(x);

test('half-band coefficients', () => {
  const cases = [
    [B.halfband(71, 10.5), [0.3180039, -0.1051873, 0.0621457, -0.0433719]],
    [B.halfband(15, 13), [0.3106317, -0.0850287, 0.0340817, -0.012952, 0.004102, -0.00097, 0.0001429, -0.0000077]],
    [B.halfband(11, 12), [0.3058415, -0.0736903, 0.0224462, -0.0053152, 0.0007526, -0.0000347]],
  ];
  for (const [c, want] of cases) want.forEach((w, i) => near(c[i], w, 5e-8, `tap ${i}`));
  assert.strictEqual(B.halfband(71, 10.5).length, 36);
});

test('the tape\'s own exp: the plug-in\'s bits (TapeExpTest), 0 from 708 on', () => {
  const pinned = [
    [1e-5, 0.99999000004999983], [0.5, 0.60653065971263342], [2.5, 0.0820849986238988],
    [100, 3.7200759760208361e-44], [700, 9.8596765437597708e-305],
    [0.127684, 0.8801314567464006], [0.341541, 0.710674329375024], [0.601978, 0.5477271595786892],
  ];
  for (const [u, e] of pinned) assert.strictEqual(M.expNeg(u), e, `e^-${u}`);
  for (const u of [708, 1e6, Infinity, NaN]) assert.strictEqual(M.expNeg(u), 0, `e^-${u}`);
  for (let u = 1e-5; u < 700; u *= 1.37) near(M.expNeg(u), Math.exp(-u), 2.3e-16 * Math.exp(-u), `e^-${u}`);
});

test('tape curves and the small-signal gains', () => {
  const studio = M.TABLES[0];
  const tail = (m) => (1 - M.MACHINES[m].q) / 3;
  for (const [x, want] of [[0.5, 0.4501], [1, 0.7166], [2, 0.8987], [4, 0.958]]) {
    near(M.curveAt(studio, tail(0), x), want, 5e-5, `studio at ${x}`);
  }
  near(M.curveAt(M.TABLES[3], tail(3), 1), 0.7436, 5e-5, 'cassette at 1');
  near(M.curveAt(studio, tail(0), -2), -0.8987, 5e-5, 'odd symmetry');
  for (let m = 0; m < 4; m++) {
    const T = M.TABLES[m];
    const t = 15.99 * 256;
    const i = Math.floor(t);
    const table = T[2 * i] + T[2 * i + 1] * t; // the interval's line
    near(table, 1 - tail(m) / 15.99, 1e-5, `table meets tail, machine ${m}`);
  }
  [0.79, 0.781, 0.763, 0.783].forEach((g, m) => near(M.G0[m], g, 5e-4, `G0 ${m}`));
});

test('machine configurations', () => {
  const d = M.fill(1, 0, 0);
  near(d.tau, 50, 0, 'tau');
  near(d.lf, 1, 0, 'lf');
  near(d.fz, 3183.1, 0.05, 'fz');
  near(d.lift, 5.7, 0.005, 'lift');
  near(d.fp, 6135.5, 0.05, 'fp');
  near(d.fb, 55, 0, 'fb');
  near(d.fhp, 14.3, 1e-9, 'fhp');
  near(d.hiss, -83, 0, 'hiss');
  near(d.wow, 0.0003, 1e-12, 'wow');
  near(d.flut, 0.0002, 1e-12, 'flut');
  near(d.mains, 60, 0, 'mains');
  near(d.print, 0.55, 0, 'print');
  assert.strictEqual(M.code(1, 0, 0), 1);
  // machine, speed: tau NAB / IEC, lf NAB / IEC, lift, fb, fhp, hiss
  const rows = [
    [0, 0, 50, 70, 1, 0, 8.4, 27.5, 7.15, -80],
    [0, 1, 50, 35, 1, 0, 5.7, 55, 14.3, -83],
    [0, 2, 17.5, 17.5, 0, 0, 3.0, 110, 28.6, -85],
    [2, 2, 17.5, 17.5, 0, 0, 3.0, 130, 35, -78],
    [3, 0, 120, 70, 1, 1, 13.8, 45, 31.5, -63],
    [3, 2, 120, 70, 1, 1, 8.4, 180, 34, -68],
  ];
  for (const [mi, si, tn, ti, ln, li, lift, fb, fhp, hiss] of rows) {
    const nab = M.fill(si, mi, 0);
    const iec = M.fill(si, mi, 1);
    const what = `machine ${mi} speed ${si}`;
    assert.deepStrictEqual([nab.tau, iec.tau, nab.lf, iec.lf], [tn, ti, ln, li], what);
    near(nab.lift, lift, 0.05, what + ' lift');
    near(nab.fb, fb, 1e-9, what + ' fb');
    near(iec.fhp, fhp, 0.005, what + ' fhp');
    near(nab.hiss, hiss, 0, what + ' hiss');
  }
  assert.deepStrictEqual([M.fill(2, 0, 0).mains, M.fill(2, 0, 1).mains, M.code(2, 0, 1)], [60, 50, 14]);
});

test('shared formulas', () => {
  near(M.biasAmp(0.45, 0), 0, 0, 'bias 0');
  near(M.biasAmp(0.45, 50), 0.45 / 4, 1e-15, 'bias 50');
  near(M.biasAmp(0.45, 200), 1.4 * 0.45, 1e-15, 'bias 200');
  near(M.biasTilt(0), 2.5, 0, 'tilt 0');
  near(M.biasTilt(100), 0, 0, 'tilt 100');
  near(M.biasTilt(200), -6, 0, 'tilt 200');
  near(M.dropRate(0), 0, 0, 'no dropouts');
  assert.ok(M.dropRate(1) > 0.15 && M.dropRate(1) < 0.151);
  near(M.dropRate(100), 4, 1e-12, 'dropouts at 100');
  near(M.dropDepth(100), 16, 0, 'depth at 100');
  near(M.satShift(100), 8, 1e-12, 'sat shift');
});

test('nominal tape delay', () => {
  // machine, speed, wow and flutter %, centre at 48 kHz
  const rows = [[0, 1, 100, 24], [0, 1, 400, 96], [2, 0, 400, 384], [3, 1, 100, 96], [3, 0, 400, 1200]];
  for (const [mi, si, pct, c] of rows) {
    assert.strictEqual(M.centre(M.fill(si, mi, 0), pct, pct, 48000), c, `machine ${mi} speed ${si} at ${pct} %`);
  }
  assert.strictEqual(M.centre(M.fill(1, 0, 0), 100, 100, 44100), 22);
  near(M.excursion(M.fill(1, 0, 0), 0.0003, 0.0002) * 1000, 0.13119, 5e-6, 'E per 100 %');
  // Age moves wow and flutter together: the tier changes just below 228.7 %
  assert.strictEqual(M.centre(M.fill(1, 0, 0), 228.6, 228.6, 48000), 24);
  assert.strictEqual(M.centre(M.fill(1, 0, 0), 228.8, 228.8, 48000), 96);
});

// |H(e^jw)| of a first-order (b0, b1, a1) or second-order (b0, b1, b2, a1, a2) section.
function mag(c, w) {
  const re = (b) => b.reduce((s, x, k) => s + x * Math.cos(w * k), 0);
  const im = (b) => b.reduce((s, x, k) => s - x * Math.sin(w * k), 0);
  const num = c.length === 3 ? [c[0], c[1]] : [c[0], c[1], c[2]];
  const den = c.length === 3 ? [1, c[2]] : [1, c[3], c[4]];
  return Math.hypot(re(num), im(num)) / Math.hypot(re(den), im(den));
}

function firMag(taps, w) {
  let re = 0;
  let im = 0;
  taps.forEach((t, k) => { re += t * Math.cos(w * k); im -= t * Math.sin(w * k); });
  return Math.hypot(re, im);
}

test('the default head, with the tape droop it makes up', () => {
  const fs = 48000;
  const cf = M.fill(1, 0, 0);
  const D = M.makeHead();
  M.design(D, cf, 100, 100, 100, fs, M.BUMP | M.HIGH | M.TILT);
  const fsT = M.tapeOver(fs) * fs;
  const resp = (f) => {
    const w = (2 * Math.PI * f) / fs;
    return dB(mag(D.pk, w) * mag(D.dip, w) * mag(D.hp, w) * mag(D.tilt, w) * firMag(D.taps, w) *
      M.tapeDroop(D.click, f, fsT));
  };
  const figures = [[10, -7.2, 0.05], [20, -1.2, 0.05], [27.5, -0.7, 0.05], [55, 1.4, 0.05], [100, 0.4, 0.05],
    [1000, -0.14, 0.005], [10000, -1.4, 0.05], [20000, -3.0, 0.05]];
  for (const [f, want, tol] of figures) near(resp(f), want, tol, `head at ${f} Hz`);
  near(dB(M.tapeDroop(D.click, 10000, fsT)), -0.06, 0.005, 'droop at 10 kHz');
  near(dB(M.tapeDroop(D.click, 20000, fsT)), -0.24, 0.005, 'droop at 20 kHz');
});

test('head losses of the cassette and the master', () => {
  const cas = M.fill(0, 3, 0);
  const mas = M.fill(2, 1, 0);
  near(-dB(M.loss(cas, 10000, 1)), 3.2, 0.05, 'cassette 10 kHz');
  near(-dB(M.loss(cas, 20000, 1)), 8.5, 0.05, 'cassette 20 kHz');
  near(-dB(M.loss(mas, 10000, 1)), 0.4, 0.05, 'master 10 kHz');
  near(-dB(M.loss(mas, 20000, 1)), 0.8, 0.05, 'master 20 kHz');
  assert.strictEqual(M.loss(cas, 10000, 0), 1);
});

test('emphasis pair is the identity and the plain click droops as 0.75 + 0.25 cos w', () => {
  const pe = M.shelf1(3183.1, 6135.5, 192000);
  const de = M.invert1(pe);
  let z1 = 0;
  let z2 = 0;
  for (let i = 0; i < 200; i++) {
    const x = Math.sin(i * 0.3) + (i === 7 ? 1 : 0);
    const y = pe[0] * x + z1;
    z1 = pe[1] * x - pe[2] * y;
    const back = de[0] * y + z2;
    z2 = de[1] * y - de[2] * back;
    near(back, x, 1e-12, 'identity');
  }
  const click = new Float64Array(M.CLICK);
  M.tapeClick(click, new Float64Array(14), 0, 0.002);
  const w = (2 * Math.PI * 10000) / 384000;
  near(M.tapeDroop(click, 10000, 384000), 0.75 + 0.25 * Math.cos(w), 1e-12, 'plain click');
});

// The tape alone, measured like G0: a sine of 512 steps a cycle through the electronics and the
// step, the sixth cycle analysed. Returns the fundamental's gain (dB re G0) and harmonics (dB re it).
function tapeAlone(mi, amp, biasPct) {
  const m = M.MACHINES[mi];
  const s = new Float64Array(14);
  M.setTape(s, mi);
  s[7] = M.biasAmp(m.acal, biasPct);
  const N = 512;
  const y = new Float64Array(N);
  for (let n = 0; n < 6 * N; n++) {
    let h = amp * Math.sin((2 * Math.PI * (n % N)) / N);
    if (m.ev !== 0) h = M.electronics(h, m.ev);
    s[12] = h;
    M.tape(s, M.TABLES[mi]);
    if (n >= 5 * N) y[n - 5 * N] = s[13];
  }
  const harm = (k) => {
    let re = 0;
    let im = 0;
    for (let j = 0; j < N; j++) {
      re += y[j] * Math.cos((2 * Math.PI * k * j) / N);
      im += y[j] * Math.sin((2 * Math.PI * k * j) / N);
    }
    return (2 * Math.hypot(re, im)) / N;
  };
  const h1 = harm(1);
  return { gain: dB(h1 / (M.G0[mi] * amp)), h2: dB(harm(2) / h1), h3: dB(harm(3) / h1) };
}

test('the tape alone: level, harmonics and bias', () => {
  const ref = (mi) => M.MACHINES[mi].href;
  const studio = tapeAlone(0, ref(0), 100);
  near(studio.gain, 0, 0.1, 'studio at reference level');
  near(studio.h3, -51, 1, 'studio third harmonic');
  const hot = tapeAlone(0, ref(0) * Math.pow(10, 12 / 20), 100);
  near(hot.gain, -1.5, 0.5, '12 dB hotter');
  near(hot.h3, -24, 1, '12 dB hotter, third harmonic');
  near(tapeAlone(1, ref(1), 100).h3, -57, 1, 'master third harmonic');
  near(tapeAlone(2, ref(2), 100).h2, -39, 1, 'valve deck second harmonic');
  assert.ok(studio.h2 < -100 && tapeAlone(1, ref(1), 100).h2 < -100, 'no second harmonic on studio and master');
  const quiet = ref(0) / 10;
  const b0 = tapeAlone(0, quiet, 0);
  near(b0.gain, -14, 1, 'BIAS 0 level');
  near(b0.h3, -36, 1, 'BIAS 0 third harmonic');
  near(tapeAlone(0, quiet, 50).gain, 2, 1, 'BIAS 50');
  const b100 = tapeAlone(0, quiet, 100);
  near(b100.gain, 0, 0.1, 'BIAS 100');
  assert.ok(b100.h3 < -90, `BIAS 100 third harmonic ${b100.h3}`);
  near(tapeAlone(0, quiet, 150).gain, -0.9, 0.1, 'BIAS 150');
  near(tapeAlone(0, quiet, 200).gain, -1.9, 0.1, 'BIAS 200');
});

test('the step survives anything', () => {
  const s = new Float64Array(14);
  M.setTape(s, 0);
  s[7] = 0.45;
  for (const x of [1e9, NaN, Infinity, -1e12]) {
    s[12] = x;
    M.tape(s, M.TABLES[0]);
    assert.ok(s.every((v, i) => i === 12 || Number.isFinite(v)), `finite after ${x}`);
    assert.strictEqual(s[4], 0, `${x} taken as silence`);
  }
  let peak = 0;
  const hsc = (0.3 / M.REF) * Math.pow(10, 24 / 20) * 4; // a full-scale square at INPUT +24, SAT 100
  for (let n = 0; n < 4000; n++) {
    s[12] = (n >> 6) & 1 ? hsc : -hsc;
    M.tape(s, M.TABLES[0]);
    peak = Math.max(peak, Math.abs(s[13]));
  }
  assert.ok(peak <= 1, `no overshoot: ${peak}`);
});
