'use strict';
// Golden renders of the page's engine: the cases of tests/golden/cases.json (as the C++ engine
// renders them in tests/render/GoldenRenderTest.cpp) in quanta of 128, each output hashed and
// held to tests/golden/page.json, so that a change to the sound cannot pass unseen even when made
// alike in both engines. ZU_GOLDEN_UPDATE=1 takes new hashes on purpose (rewrites page.json).
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const { root, tapeProcessor, tapeMath, settingsFor, drumLoop, sweep } = require('./harness.js');

const FS = 48000;
const QUANTUM = 128;
const folder = path.join(root, 'tests/golden');
const updating = process.env.ZU_GOLDEN_UPDATE === '1';

/** FNV-1a (64 bits), one 32-bit word at a time. */
const FNV_START = 0xcbf29ce484222325n;
const fnvMix = (h, w) => ((h ^ BigInt(w)) * 0x100000001b3n) & ((1n << 64n) - 1n);
const hexOf = (h) => h.toString(16).padStart(16, '0');

/** FNV-1a (64 bits) over the 32-bit words of the interleaved samples, as 16 hex digits. */
function hashOf(left, right) {
  const bitsL = new Uint32Array(left.buffer, left.byteOffset, left.length);
  const bitsR = new Uint32Array(right.buffer, right.byteOffset, right.length);
  let h = FNV_START;
  for (let i = 0; i < bitsL.length; i++) h = fnvMix(fnvMix(h, bitsL[i]), bitsR[i]);
  return hexOf(h);
}

function render(c) {
  const n = Math.ceil(c.seconds * FS);
  const input = c.input === 'sweep' ? sweep(FS, c.seconds) : drumLoop(FS).map((x) => x.subarray(0, n));
  const t = tapeProcessor(FS);
  let current = Object.assign({}, c.settings);
  t.send({ type: 'state', state: settingsFor(current).state });
  const changes = c.changes || [];
  const at = (s) => Math.ceil((s * FS) / QUANTUM) * QUANTUM;
  const whole = Math.floor(n / QUANTUM) * QUANTUM;
  const out = [new Float32Array(whole), new Float32Array(whole)];
  let next = 0;
  for (let o = 0; o < whole; o += QUANTUM) {
    while (next < changes.length && at(changes[next][0]) <= o) {
      current = Object.assign({}, current, changes[next++][1]);
      t.send({ type: 'state', state: settingsFor(current).state });
    }
    const [l, r] = t.render(input[0].subarray(o, o + QUANTUM), input[1].subarray(o, o + QUANTUM), QUANTUM);
    out[0].set(l, o);
    out[1].set(r, o);
  }
  return out;
}

const { cases } = JSON.parse(fs.readFileSync(path.join(folder, 'cases.json'), 'utf8'));
const file = path.join(folder, 'page.json');
const stored = fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8')) : {};
const fresh = {};

for (const c of cases.filter((k) => !k.engineOnly)) {
  test(c.name, () => {
    const h = hashOf(...render(c));
    fresh[c.name] = h;
    if (!updating) {
      assert.strictEqual(h, stored[c.name],
        `${c.name}: the sound changed (ZU_GOLDEN_UPDATE=1 takes new hashes, when meant)`);
    }
  });
}

// The tape step alone, as tests/render/GoldenRenderTest.cpp steps it: the same hash as the
// plug-in's (tape-step.json), so both steps are one algorithm to the last bit.
test('the tape step gives the plug-in\'s bits', () => {
  const M = tapeMath();
  const S = M.TapeState;
  const word = new Float64Array(1);
  const halves = new Uint32Array(word.buffer);
  let h = FNV_START;
  const mix = (v) => {
    word[0] = v; // the double's low word, then its high word
    h = fnvMix(fnvMix(h, halves[0]), halves[1]);
  };
  for (let mi = 0; mi < 4; mi++) {
    for (const biasScale of [1, 0, 2]) {
      const s = new Float64Array(S.size);
      M.setTape(s, mi);
      s[S.bias] = biasScale * M.MACHINES[mi].acal;
      M.clearTape(s, M.TABLES[mi]);
      let x = 12345;
      let v = 0;
      for (let n = 0; n < 12000; n++) {
        x = (Math.imul(x, 1103515245) + 12345) >>> 0;
        const r = (x >>> 8) / 16777216 - 0.5;
        v = 0.97 * v + r * ((n >> 10) & 3) * ((n >> 12) % 2 === 0 ? 0.4 : 2.5);
        s[S.in] = v;
        M.tape(s, M.TABLES[mi]);
        mix(s[S.out]);
      }
      mix(s[S.mirr]);
      mix(s[S.m]);
    }
  }
  if (updating) return; // the C++ test takes the new hash
  const stored = JSON.parse(fs.readFileSync(path.join(folder, 'tape-step.json'), 'utf8'));
  const hash = hexOf(h);
  assert.strictEqual(hash, stored['tape steps'], 'the tape step\'s bits differ from the plug-in\'s');
});

test.after(() => {
  if (updating) fs.writeFileSync(file, JSON.stringify(fresh, null, 2) + '\n');
});
