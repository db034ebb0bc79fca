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
  for (let c = 0; c < 2; c++) {
    assert.deepStrictEqual(a.getChannelData(c), b.getChannelData(c), `channel ${c} identical`);
  }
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

// A chosen file's own rate, from its header: the label must not show the context's instead.
test('the rate in a sound file header, or 0', () => {
  const window = { Verdel: {} };
  new Function('window', fs.readFileSync(pageFiles.audio, 'utf8'))(window);
  const rateOf = (b) => window.Verdel.fileRate(new Uint8Array(b).buffer);
  const ascii = (t) => [...Buffer.from(t, 'latin1')];
  const le = (v, n) => [...Array(n)].map((_, i) => Math.floor(v / 256 ** i) % 256);
  const be = (v, n) => le(v, n).reverse();
  const chunk = (id, body, num = le) =>
    [...ascii(id), ...num(body.length, 4), ...body, ...(body.length & 1 ? [0] : [])];
  const fmt = (rate) => [...le(1, 2), ...le(2, 2), ...le(rate, 4), ...le(rate * 4, 4), ...le(4, 2), ...le(16, 2)];
  const wav = (head, rate, before = []) =>
    [...ascii(head), ...le(0, 4), ...ascii('WAVE'), ...before, ...chunk('fmt ', fmt(rate))];
  // 80-bit extended floats: 44100 = 0x400E AC44..., 48000 = 0x400E BB80..., 96000 = 0x400F BB80...
  const ext = (e, m) => [...be(e, 2), ...be(m, 2), 0, 0, 0, 0, 0, 0];
  const comm = (rate) => chunk('COMM', [...be(2, 2), ...be(1000, 4), ...be(16, 2), ...rate], be);
  const aiff = (kind, rate) =>
    [...ascii('FORM'), ...be(0, 4), ...ascii(kind), ...chunk('FVER', [0, 0, 0, 1], be), ...comm(rate)];
  const flac = (rate) =>
    [...ascii('fLaC'), 0, 0, 0, 34, 16, 0, 16, 0, 0, 0, 0, 0, 0, 0,
      rate >> 12, (rate >> 4) & 255, ((rate & 15) << 4) | 2, 0];
  const ogg = (packet) => [...ascii('OggS'), ...Array(22).fill(0), 1, packet.length, ...packet];
  const vorbis = (rate) => ogg([1, ...ascii('vorbis'), 0, 0, 0, 0, 2, ...le(rate, 4), 0, 0, 0, 0]);
  const opus = ogg([...ascii('OpusHead'), 1, 2, 0, 0, ...le(44100, 4), 0, 0, 0]);
  const id3 = [...ascii('ID3'), 4, 0, 0, 0, 0, 1, 0, ...Array(128).fill(0)]; // a 128-byte tag (syncsafe 0x100)
  const cases = [
    ['WAV at 48 kHz', wav('RIFF', 48000), 48000],
    ['WAV with a chunk of odd length before fmt', wav('RIFF', 88200, chunk('LIST', [1, 2, 3])), 88200],
    ['RF64 at 96 kHz', wav('RF64', 96000), 96000],
    ['AIFF at 44.1 kHz', aiff('AIFF', ext(0x400e, 0xac44)), 44100],
    ['AIFF-C at 48 kHz', aiff('AIFC', ext(0x400e, 0xbb80)), 48000],
    ['AIFF at 96 kHz', aiff('AIFF', ext(0x400f, 0xbb80)), 96000],
    ['FLAC at 48 kHz', flac(48000), 48000],
    ['FLAC at 44.1 kHz', flac(44100), 44100],
    ['Ogg Vorbis at 22.05 kHz', vorbis(22050), 22050],
    ['Opus decodes at 48 kHz', opus, 48000],
    ['MPEG-1 layer III at 44.1 kHz', [0xff, 0xfb, 0x90, 0x64, 0, 0], 44100],
    ['MPEG-1 layer III at 48 kHz after an ID3 tag', [...id3, 0xff, 0xfb, 0x94, 0x64, 0, 0], 48000],
    ['MPEG-2 layer III at 24 kHz', [0xff, 0xf3, 0x84, 0x64, 0, 0], 24000],
    ['MPEG-2.5 at 8 kHz', [0xff, 0xe3, 0x88, 0x64, 0, 0], 8000],
    ['text', ascii('not audio at all\n'), 0],
    ['a WAV cut before its fmt chunk', wav('RIFF', 48000).slice(0, 20), 0],
    ['nothing', [], 0]
  ];
  for (const [what, bytes, rate] of cases) assert.strictEqual(rateOf(bytes), rate, what);
});
