'use strict';
// The page's engine against the plug-in's: the same input through the JavaScript engine (as the
// worklet runs it, in quanta of 128) and through dozu-render (--block 128, so the C++ frame runs
// the same 128-sample chunks), at a table of settings, compared sample by sample.
//
// Aligned for the page's own differences: INPUT is sent explicitly (the page's default is 0), the
// settings go out before the first block (the page primes only once they arrive), every value is
// rounded to a 32-bit float first (the C++ settings array is 32-bit), and no input is quiet for
// two seconds, so the plug-in's quiet gate never acts. Live data does not touch the audio.
//
// Tolerance: both engines run in double precision around a 32-bit tape, and both write 32-bit
// output. Their only legitimate differences are the last bits of the library functions (exp, sin,
// cos, tan, pow, log). Such a bit can make a tape or output sample round to the neighbouring
// 32-bit float: one step of 6e-8 at full scale, carried at most about unity gain to the output. A
// few such steps together stay far below 1e-6 (-120 dBFS); a real departure from the description
// (a wrong coefficient, order or index) shows at 1e-4 and above.
//
// DOZU_RENDER names the renderer, SETTINGS_SCRIPT the program that runs the C++ engine with
// changing settings. PARITY_KEEP=folder keeps the audio files there.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { tapeProcessor, settingsFor, drumLoop, sweep } = require('./harness.js');
const { writeWav, readWav } = require('./wav.js');

const TOL = 1e-6;
const FS = 48000;
const QUANTUM = 128;
const renderer = process.env.DOZU_RENDER;

// The table both inputs run through, at 48 kHz.
const CASES = [
  ['defaults', {}],
  ['SATURATION 100', { sat: 100 }],
  ['Age 400', { wow: 400, flutter: 400 }],
  ['cassette 7.5 ips IEC', { machine: 3, speed: 0, eq: 1 }],
  ['tape stop', { stop: 1 }],
  ['dropouts 50', { drop: 50 }],
  ['hum -40', { hum: -40 }],
  ['crosstalk -20', { xtalk: -20 }],
  ['print -30', { print: -30 }],
];

// Further corners, on the sweep only: other rates (96 kHz runs the tape at 4x), the other
// machines and speeds, the bias and head extremes, wide wobble with loud hiss, a hot input with
// auto gain off, and the frame's mix and output gain.
const EXTRA = [
  ['44.1 kHz', {}, 44100],
  ['96 kHz', {}, 96000],
  ['master 30 ips', { machine: 1, speed: 2 }],
  ['tube 7.5 ips NAB', { machine: 2, speed: 0 }],
  ['BIAS 0', { bias: 0 }],
  ['BIAS 200, HF LOSS 300, HEAD BUMP 200', { bias: 200, high: 300, bump: 200 }],
  ['WOBBLE WIDTH 100, HISS +30', { width: 100, hiss: 30 }],
  ['INPUT +24, auto gain off', { input: 24, auto: 0 }],
  ['MIX 50, OUTPUT -6', { mix: 50, out: -6 }],
];


function renderJs(input, state, rate) {
  const t = tapeProcessor(rate);
  t.send({ type: 'state', state });
  return t.render(input[0], input[1], QUANTUM);
}

const dir = process.env.PARITY_KEEP || fs.mkdtempSync(path.join(os.tmpdir(), 'verdel-parity-'));
fs.mkdirSync(dir, { recursive: true });
const results = [];
const inputs = new Map();

function inputFile(kind, rate) {
  const key = `${kind}-${rate}`;
  if (!inputs.has(key)) {
    const audio = kind === 'drum loop' ? drumLoop(rate) : sweep(rate);
    const file = path.join(dir, `${kind.replace(/ /g, '-')}-${rate}.wav`);
    writeWav(file, rate, audio);
    inputs.set(key, { audio, file });
  }
  return inputs.get(key);
}

function maxDiff(a, b, n, shift = 0) {
  let worst = 0;
  let at = -1;
  for (let c = 0; c < 2; c++) {
    for (let i = 0; i < n; i++) {
      const d = Math.abs(a[c][i] - b[c][i + shift]);
      if (d > worst) {
        worst = d;
        at = c * n + i;
      }
    }
  }
  return { worst, where: at < 0 ? '' : ` at ${at >= n ? 'right' : 'left'} sample ${at % n}` };
}

function compare(kind, name, change, rate) {
  test(`${kind}, ${name}`, { skip: renderer ? false : 'DOZU_RENDER not given' }, () => {
    const input = inputFile(kind, rate);
    const { args, state } = settingsFor(change);
    const outFile = path.join(dir, `${kind}-${name}`.replace(/[^A-Za-z0-9+-]+/g, '-') + '.wav');
    execFileSync(renderer, [...args, '--block', String(QUANTUM), input.file, '-o', outFile], { stdio: 'pipe' });
    const cpp = readWav(outFile).channels;
    const js = renderJs(input.audio, state, rate);
    const n = Math.floor(input.audio[0].length / QUANTUM) * QUANTUM; // the worklet runs whole quanta
    let level = 0;
    for (const ch of cpp) for (let i = 0; i < n; i++) level = Math.max(level, Math.abs(ch[i]));
    const { worst, where } = maxDiff(js, cpp, n);
    results.push([kind, name, worst, level]);
    if (!process.env.PARITY_KEEP) fs.unlinkSync(outFile);
    assert.ok(worst <= TOL, `max |js - c++| = ${worst.toExponential(2)}${where} (output peak ${level.toFixed(3)})`);
  });
}

for (const kind of ['drum loop', 'sine sweep']) for (const [name, change] of CASES) compare(kind, name, change, FS);
for (const [name, change, rate] of EXTRA) compare('sine sweep', name, change, rate || FS);

// Settings that change on the way (at a time in seconds), run through the C++ engine by
// preview_settings_script (SETTINGS_SCRIPT) and through the page's engine by "state" messages.
const CHANGES = [
  ['tape stop and start', [[0.5, { stop: 1 }], [1.6, { stop: 0 }]]],
  ['Tape stop let go while slowing', [[0.5, { stop: 1, stoptime: 2 }], [1.0, { stop: 0 }]]],
  ['machine rebuilt twice', [[1.0, { machine: 3, speed: 0 }], [2.5, { machine: 0, speed: 1, eq: 1 }]]],
  ['head knobs and BIAS move', [[1.0, { bump: 200, high: 300, bias: 40 }], [2.0, { bias: 180 }]]],
  ['Age across a latency tier', [[1.0, { wow: 400, flutter: 400 }], [3.0, { wow: 50, flutter: 50 }]]],
  ['INPUT and SATURATION move, auto gain off', [[1.0, { input: 18, sat: 90 }], [2.0, { auto: 0 }]]],
  ['bypass, mix and output', [[1.0, { bypass: 1 }], [2.0, { bypass: 0, mix: 30, out: -12 }]]],
];
const script = process.env.SETTINGS_SCRIPT;

for (const [name, steps] of CHANGES) {
  test(`drum loop, ${name}`, { skip: script ? false : 'SETTINGS_SCRIPT not given' }, () => {
    const input = inputFile('drum loop', FS).audio;
    const n = Math.floor(input[0].length / QUANTUM) * QUANTUM;
    const raw = new Float32Array(2 * n);
    for (let i = 0; i < n; i++) {
      raw[2 * i] = input[0][i];
      raw[2 * i + 1] = input[1][i];
    }
    const inRaw = path.join(dir, 'changes-in.f32');
    const outRaw = path.join(dir, 'changes-out.f32');
    fs.writeFileSync(inRaw, Buffer.from(raw.buffer));
    const { args: full } = settingsFor({});
    const args = [String(FS), String(QUANTUM), inRaw, outRaw];
    for (let a = 0; a < full.length; a += 2) args.push('0', full[a].slice(2), full[a + 1]);
    const at = (t) => Math.ceil((t * FS) / QUANTUM) * QUANTUM;
    for (const [t, change] of steps) for (const id in change) args.push(String(at(t)), id, String(change[id]));
    execFileSync(script, args, { stdio: 'pipe' });
    const back = new Float32Array(fs.readFileSync(outRaw).buffer.slice(0));
    const cpp = [new Float32Array(n), new Float32Array(n)];
    for (let i = 0; i < n; i++) {
      cpp[0][i] = back[2 * i];
      cpp[1][i] = back[2 * i + 1];
    }
    // the page: the same settings, handed over before the quantum each change starts with
    const t = tapeProcessor(FS);
    let current = {};
    t.send({ type: 'state', state: settingsFor(current).state });
    const js = [new Float32Array(n), new Float32Array(n)];
    let step = 0;
    for (let o = 0; o < n; o += QUANTUM) {
      while (step < steps.length && at(steps[step][0]) <= o) {
        current = Object.assign({}, current, steps[step][1]);
        t.send({ type: 'state', state: settingsFor(current).state });
        step++;
      }
      const [l, r] = t.render(input[0].subarray(o, o + QUANTUM), input[1].subarray(o, o + QUANTUM), QUANTUM);
      js[0].set(l, o);
      js[1].set(r, o);
    }
    let level = 0;
    for (const ch of cpp) for (let i = 0; i < n; i++) level = Math.max(level, Math.abs(ch[i]));
    const { worst, where } = maxDiff(js, cpp, n);
    results.push(['changes', name, worst, level]);
    assert.ok(worst <= TOL, `max |js - c++| = ${worst.toExponential(2)}${where} (output peak ${level.toFixed(3)})`);
  });
}

test('the renderer\'s own drum loop is the page\'s', { skip: renderer ? false : 'DOZU_RENDER not given' }, () => {
  const outFile = path.join(dir, 'renderer-loop.wav');
  const { args } = settingsFor({ bypass: 1 }); // bypassed: the loop delayed by the latency, at unity
  execFileSync(renderer, [...args, '--block', String(QUANTUM), '-o', outFile], { stdio: 'pipe' });
  const cpp = readWav(outFile).channels;
  const js = inputFile('drum loop', FS).audio;
  const LATENCY = 135;
  assert.strictEqual(cpp[0].length, js[0].length);
  const { worst, where } = maxDiff(js, cpp, js[0].length - LATENCY, LATENCY);
  results.push(['renderer', 'drum loop, bypassed', worst, 0.7]);
  assert.ok(worst <= TOL, `max |js - c++| = ${worst.toExponential(2)}${where}`);
});

test.after(() => {
  for (const [i, n, w, l] of results) {
    console.log(`# ${i.padEnd(10)} ${n.padEnd(40)} max diff ${w.toExponential(2)}  peak ${l.toFixed(3)}`);
  }
  if (!process.env.PARITY_KEEP) fs.rmSync(dir, { recursive: true, force: true });
});
