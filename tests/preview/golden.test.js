'use strict';
// Golden renders of the page's engine: the cases of tests/golden/cases.json (as the C++ engine
// renders them in tests/render/GoldenRenderTest.cpp) in quanta of 128, each output hashed and
// held to tests/golden/page.json, so that a change to the sound cannot pass unseen even when made
// alike in both engines. ZU_GOLDEN_UPDATE=1 takes new hashes on purpose (rewrites page.json).
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const { root, tapeProcessor, settingsFor, drumLoop, sweep } = require('./harness.js');

const FS = 48000;
const QUANTUM = 128;
const folder = path.join(root, 'tests/golden');
const updating = process.env.ZU_GOLDEN_UPDATE === '1';

/** FNV-1a (64 bits) over the 32-bit words of the interleaved samples, as 16 hex digits. */
function hashOf(left, right) {
  const mask = (1n << 64n) - 1n;
  const bitsL = new Uint32Array(left.buffer, left.byteOffset, left.length);
  const bitsR = new Uint32Array(right.buffer, right.byteOffset, right.length);
  let h = 0xcbf29ce484222325n;
  for (let i = 0; i < bitsL.length; i++) {
    h = ((h ^ BigInt(bitsL[i])) * 0x100000001b3n) & mask;
    h = ((h ^ BigInt(bitsR[i])) * 0x100000001b3n) & mask;
  }
  return h.toString(16).padStart(16, '0');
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

test.after(() => {
  if (updating) fs.writeFileSync(file, JSON.stringify(fresh, null, 2) + '\n');
});
