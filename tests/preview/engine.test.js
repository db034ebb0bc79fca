'use strict';
// The page's frame and tape processor as the worklet runs them: messages in, audio and reports out.
const test = require('node:test');
const assert = require('node:assert');
const { tapeProcessor, frameKit } = require('./harness.js');

const FS = 48000;
const FACE = {
  speed: 'ips15', machine: 'studio', eq: 'nab', input: 3, bias: 100, sat: 50, wow: 100, flutter: 100, width: 20,
  hiss: 0, hum: -100, noise: true, bump: 100, high: 100, xtalk: -50, drop: 0, print: -70, stop: false,
  stoptime: 0.8, auto: true, mix: 100, out: 0, bypass: false,
};

function tone(n, amp = 0.1, f = 1000) {
  const x = new Float32Array(n);
  for (let i = 0; i < n; i++) x[i] = amp * Math.sin((2 * Math.PI * f * i) / FS);
  return x;
}

test('nothing is reported and nothing sounds before the first settings', () => {
  const t = tapeProcessor(FS);
  const x = tone(4096);
  const [l, r] = t.render(x, x);
  assert.strictEqual(t.sent.length, 0);
  assert.ok(l.every((v) => v === 0) && r.every((v) => v === 0));
});

test('meter messages: every 512 samples once settings have arrived, with the frame and tape members', () => {
  const t = tapeProcessor(FS);
  t.send({ type: 'state', state: FACE });
  const x = tone(FS);
  t.render(x, x);
  assert.strictEqual(t.sent.length, Math.floor(FS / 512));
  const m = t.sent[t.sent.length - 1];
  const keys = ['type', 'inPk', 'outPk', 'latency', 'load', 'overruns', 'span', 'vuL', 'vuR', 'pkT', 'sq', 'ag', 'wf',
    'wfR', 'sp', 'pos', 'drop', 'hiss'];
  assert.deepStrictEqual(Object.keys(m), keys);
  assert.strictEqual(m.span, 512);
  assert.strictEqual(m.latency, 135);
  assert.ok(Math.abs(m.inPk - 0.1) < 1e-6, `inPk ${m.inPk}`);
  assert.ok(Math.abs(m.hiss + 83) < 1e-9, `hiss ${m.hiss}`);
  assert.strictEqual(m.sp, 1);
  // a sine whose peak after INPUT is REF reads 0 VU: this one is 0.1 at INPUT +3, SAT 50
  const vu = 20 * Math.log10((0.1 * Math.pow(10, 3 / 20)) / Math.pow(10, -18 / 20));
  assert.ok(Math.abs(m.vuL - vu) < 0.1, `vuL ${m.vuL} vs ${vu}`);
});

test('hiss level follows SATURATION and switches off', () => {
  const cases = [[{ sat: 100 }, -91], [{ noise: false }, -120], [{ hiss: -40 }, -120], [{ hiss: 12 }, -71]];
  for (const [change, want] of cases) {
    const t = tapeProcessor(FS);
    t.send({ type: 'state', state: Object.assign({}, FACE, change) });
    const x = tone(FS / 2);
    t.render(x, x);
    const got = t.sent[t.sent.length - 1].hiss;
    assert.ok(Math.abs(got - want) < 1e-6, `${JSON.stringify(change)}: ${got}`);
  }
});

test('settings are checked against the list', () => {
  const t = tapeProcessor(FS);
  t.send({ type: 'state', state: FACE });
  const v = t.proc.v;
  t.send({
    type: 'state',
    state: Object.assign({}, FACE,
      { input: 99, sat: NaN, wow: '300', machine: 'reel', eq: 'iec', auto: 1, stop: true })
  });
  assert.strictEqual(v.input, 24, 'clamped');
  assert.strictEqual(v.sat, 50, 'NaN keeps the value');
  assert.strictEqual(v.wow, 100, 'a string is not a number');
  assert.strictEqual(v.machine, 'studio', 'unknown option ignored');
  assert.strictEqual(v.eq, 'iec');
  assert.strictEqual(v.auto, false, 'a switch is on only when exactly true');
  assert.strictEqual(v.stop, true);
});

test('bypassed from the first settings: the input delayed by exactly the latency', () => {
  for (const change of [{ bypass: true }, { mix: 0, out: 0 }]) {
    const t = tapeProcessor(FS);
    t.send({ type: 'state', state: Object.assign({}, FACE, change) });
    const x = tone(8192, 0.3, 431);
    const [l] = t.render(x, x);
    for (let i = 0; i < 8192; i++) {
      assert.strictEqual(l[i], i < 135 ? 0 : x[i - 135], `${JSON.stringify(change)} sample ${i}`);
    }
  }
});

test('the frame passes the input through when the engine throws, and reports only three faults', () => {
  const B = frameKit(FS);
  class Broken extends B.Frame {
    constructor() { super({ gain: { min: 0, max: 1, def: 1 } }); this.resets = 0; }
    reset() { this.resets++; }
    run(L) { if (L[0] !== 0) throw new Error('boom'); }
  }
  const p = new Broken();
  p.port.onmessage({ data: { type: 'state', state: { gain: 0.5 } } });
  const resetsBefore = p.resets;
  const x = tone(128, 0.2, 997);
  x[0] = 100; // cleaned to 64 on the way in
  for (let k = 0; k < 5; k++) {
    const oL = new Float32Array(128);
    const oR = new Float32Array(128);
    p.process([[x, x]], [[oL, oR]]);
    assert.strictEqual(oL[0], 64);
    for (let i = 1; i < 128; i++) assert.strictEqual(oL[i], x[i]);
  }
  assert.strictEqual(p.resets - resetsBefore, 5);
  assert.deepStrictEqual(p.port.sent.filter((m) => m.type === 'fault').map((m) => m.message), ['boom', 'boom', 'boom']);
});

test('an output beyond the bound is silenced and counts as a fault', () => {
  const B = frameKit(FS);
  class Wild extends B.Frame {
    run(L, R, n) { for (let i = 0; i < n; i++) { L[i] = 2e9; R[i] = 0; } }
  }
  const p = new Wild({});
  p.port.onmessage({ data: { type: 'state', state: {} } });
  const oL = new Float32Array(128).fill(1);
  const oR = new Float32Array(128).fill(1);
  const x = tone(128);
  p.process([[x, x]], [[oL, oR]]);
  assert.ok(oL.every((v) => v === 0) && oR.every((v) => v === 0));
  assert.strictEqual(p.faults, 1);
});

test('host messages: tempo, transport and position taken only when valid', () => {
  const B = frameKit(FS);
  const p = new (class extends B.Frame { run() {} })({});
  const send = (data) => p.port.onmessage({ data });
  send({ type: 'host', playing: true, ppq: 0 });
  send({ type: 'host', bpm: 3000 });
  assert.deepStrictEqual([p.host.playing, p.host.hasPosition, p.host.bpm, p.host.hasBpm], [true, true, 120, false]);
  send({ type: 'host', bpm: 90, playing: 'yes', ppq: Infinity });
  assert.deepStrictEqual([p.host.playing, p.host.ppq, p.host.bpm, p.host.hasBpm], [true, 0, 90, true]);
  const x = tone(128);
  p.process([[x, x]], [[new Float32Array(128), new Float32Array(128)]]);
  assert.ok(Math.abs(p.host.ppq - ((128 / FS) * 90) / 60) < 1e-15, 'the song moves on after each block');
  send({ type: 'host', playing: false, ppq: null, bpm: null });
  assert.deepStrictEqual([p.host.playing, p.host.hasPosition, p.host.hasBpm], [false, false, false]);
});

// The wait counts whole chunks already run at silence: at a latency of 135 the machine rebuilds
// once 192 samples of silence (three chunks, at least 135 + 32) have gone in.
test('a machine change fades down, waits at silence in whole chunks, and comes back', () => {
  const t = tapeProcessor(FS);
  t.send({ type: 'state', state: Object.assign({}, FACE, { wow: 0, flutter: 0, xtalk: -70 }) });
  const half = 128 * 188;
  const x = tone(2 * half, 0.1, 500);
  const [a] = t.render(x.subarray(0, half), x.subarray(0, half));
  t.send({ type: 'state', state: Object.assign({}, FACE, { wow: 0, flutter: 0, xtalk: -70, machine: 'master' }) });
  const [b] = t.render(x.subarray(half), x.subarray(half));
  assert.ok(Math.abs(a[half - 1]) + Math.abs(a[half - 2]) > 0, 'sounding before');
  // 5 ms down in chunks of 64, then the wait (counted in whole chunks), then 5 ms up
  let firstSilent = -1;
  let lastSilent = -1;
  for (let i = 0; i < 4000; i++) if (b[i] === 0) { if (firstSilent < 0) firstSilent = i; lastSilent = i; }
  assert.ok(firstSilent >= 192 && firstSilent <= 256 + 64, `silence from ${firstSilent}`);
  const wait = lastSilent - firstSilent + 1;
  assert.strictEqual(wait, 3 * 64 + 1, 'three silent chunks after the last faded sample');
  assert.ok(b.subarray(8000).some((v) => Math.abs(v) > 0.05), 'back afterwards');
});

test('tape stop: down in STOP TIME, silent while standing, back up in half of it', () => {
  const t = tapeProcessor(FS);
  const block = 128 * 50;
  const x = tone(block, 0.2, 300);
  const feed = (blocks) => {
    let out = [];
    for (let b = 0; b < blocks; b++) out = out.concat(Array.from(t.render(x, x)[0]));
    return out;
  };
  t.send({ type: 'state', state: FACE });
  feed(4);
  t.sent.length = 0;
  t.send({ type: 'state', state: Object.assign({}, FACE, { stop: true }) });
  const stopping = feed(8); // 51200 samples
  const sp = t.sent.map((m) => m.sp);
  const stoppedAt = (sp.indexOf(0) + 1) * 512;
  assert.ok(Math.abs(stoppedAt - 38400) <= 512, `standing after ${stoppedAt} samples`);
  let e = 0;
  for (let i = 46000; i < stopping.length; i++) e += stopping[i] * stopping[i];
  assert.ok(Math.sqrt(e / (stopping.length - 46000)) < 1e-6,
    'silent while standing (once the head filters have rung out)');
  t.sent.length = 0;
  t.send({ type: 'state', state: Object.assign({}, FACE, { stop: false }) });
  feed(4);
  const up = t.sent.map((m) => m.sp);
  const runningAt = (up.indexOf(1) + 1) * 512;
  assert.ok(Math.abs(runningAt - 19200) <= 512, `running again after ${runningAt} samples`);
});

test('DROPOUTS 100: about four a second, each 7.7 to 16 dB deep at its deepest', () => {
  const t = tapeProcessor(FS);
  t.send({ type: 'state', state: Object.assign({}, FACE, { drop: 100 }) });
  const x = tone(128 * 375, 0.1, 400); // one second
  for (let s = 0; s < 20; s++) t.render(x, x);
  // each dropout shows as a run of reports with drop above 0; its deepest report is at most its depth
  const runs = [];
  let cur = 0;
  for (const m of t.sent) {
    if (m.drop > 0) cur = Math.max(cur, m.drop);
    else if (cur > 0) { runs.push(cur); cur = 0; }
  }
  const perSecond = runs.length / 20;
  assert.ok(perSecond > 2.5 && perSecond < 5.5, `${perSecond} a second`);
  assert.ok(Math.max(...runs) <= 16 + 1e-9, `deepest ${Math.max(...runs)}`);
  assert.ok(runs.filter((d) => d > 7.7).length > runs.length / 2, 'most reach 70 % of the deepest near their middle');
});
