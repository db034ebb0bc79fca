'use strict';
// The preview's built-in sounds, made with a stand-in audio context.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const { pageFiles } = require('./harness.js');

function sounds() {
  const window = { Verdel: {} };
  new Function('window', fs.readFileSync(pageFiles.audio, 'utf8'))(window);
  return window.Verdel.sounds;
}

const context = (sampleRate) => ({
  sampleRate,
  createBuffer(chans, length, rate) {
    const data = Array.from({ length: chans }, () => new Float32Array(length));
    return { numberOfChannels: chans, length, sampleRate: rate, getChannelData: (c) => data[c] };
  },
});

test('the drum loop: two bars at 104 bpm, the same every time, peak 0.7', () => {
  const S = sounds();
  const a = S.drumLoop(context(48000));
  const b = S.drumLoop(context(48000));
  assert.strictEqual(a.length, 221538);
  assert.strictEqual(a.numberOfChannels, 2);
  for (let c = 0; c < 2; c++) assert.deepStrictEqual(a.getChannelData(c), b.getChannelData(c), `channel ${c} identical`);
  let pk = 0;
  for (let c = 0; c < 2; c++) for (const v of a.getChannelData(c)) pk = Math.max(pk, Math.abs(v));
  assert.ok(Math.abs(pk - 0.7) < 1e-7, `peak ${pk}`);
  assert.notDeepStrictEqual(a.getChannelData(0), a.getChannelData(1), 'hats and snares are panned');
  assert.strictEqual(S.drumLoop(context(44100)).length, Math.round((8 * 60 * 44100) / 104));
});

test('pink noise: eight seconds at -18 dBFS RMS per channel, new every time', () => {
  const S = sounds();
  const a = S.pinkNoise(context(48000));
  const b = S.pinkNoise(context(48000));
  assert.strictEqual(a.length, 8 * 48000);
  for (let c = 0; c < 2; c++) {
    const d = a.getChannelData(c);
    let e = 0;
    for (const v of d) e += v * v;
    const level = 10 * Math.log10(e / d.length);
    // the samples are stored as 32-bit floats, which moves the level by far less than 1e-4 dB
    assert.ok(Math.abs(level + 18) < 1e-4, `channel ${c}: ${level} dBFS`);
  }
  assert.notDeepStrictEqual(a.getChannelData(0), b.getChannelData(0));
  assert.notDeepStrictEqual(a.getChannelData(0), a.getChannelData(1));
  // pink: each octave carries the same power. 256 Goertzel bins per octave over two seconds make
  // the estimate's spread about 0.4 dB, so 2 dB apart would be a wrong filter, not bad luck.
  const d = a.getChannelData(0).subarray(0, 2 * 48000);
  const band = (f0) => {
    let p = 0;
    for (let b = 0; b < 256; b++) {
      const f = f0 * (1 + (b + 0.5) / 256);
      const k = 2 * Math.cos((2 * Math.PI * f) / 48000);
      let s1 = 0;
      let s2 = 0;
      for (let i = 0; i < d.length; i++) {
        const s0 = d[i] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
      }
      p += (s1 * s1 + s2 * s2 - k * s1 * s2) * f0;
    }
    return 10 * Math.log10(p);
  };
  const tilt = band(250) - band(2000);
  assert.ok(Math.abs(tilt) < 2, `octaves ${tilt.toFixed(2)} dB apart`);
});
