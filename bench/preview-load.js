'use strict';
// The page's tape engine under node, as the worklet runs it (quanta of 128): prints how many times
// faster than real time it runs at each rate, for the drum loop at the face's settings.
// Run: node bench/preview-load.js
const { tapeProcessor } = require('../tests/preview/harness.js');

const FACE = {
  speed: 'ips15', machine: 'studio', eq: 'nab', input: 3, bias: 100, sat: 50, wow: 100, flutter: 100, width: 20,
  hiss: 0, hum: -100, noise: true, bump: 100, high: 100, xtalk: -50, drop: 0, print: -70, stop: false,
  stoptime: 0.8, auto: true, mix: 100, out: 0, bypass: false,
};

for (const rate of [44100, 48000, 96000]) {
  const seconds = 10;
  const n = Math.floor((seconds * rate) / 128) * 128;
  const x = new Float32Array(n)
    .map((_, i) => 0.3 * Math.sin((2 * Math.PI * 220 * i) / rate) * (1 + Math.sin(i / 5000)));
  const t = tapeProcessor(rate);
  t.send({ type: 'state', state: FACE });
  t.render(x.subarray(0, 128 * 200), x.subarray(0, 128 * 200)); // warm the compiler up
  const t0 = process.hrtime.bigint();
  t.render(x, x);
  const busy = Number(process.hrtime.bigint() - t0) / 1e9;
  console.log(`${rate} Hz: ${(n / rate / busy).toFixed(1)}x real time (load ${((busy * rate) / n).toFixed(3)})`);
}
