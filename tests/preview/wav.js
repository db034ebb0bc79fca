'use strict';
// 32-bit float WAV files, just enough to hand audio to the renderer and read its result.
const fs = require('fs');

/** Writes channels (Float32Arrays of one length) as a 32-bit float WAV. */
function writeWav(file, rate, channels) {
  const n = channels[0].length;
  const c = channels.length;
  const data = n * c * 4;
  const b = Buffer.alloc(44 + data);
  b.write('RIFF', 0);
  b.writeUInt32LE(36 + data, 4);
  b.write('WAVEfmt ', 8);
  b.writeUInt32LE(16, 16);
  b.writeUInt16LE(3, 20); // IEEE float
  b.writeUInt16LE(c, 22);
  b.writeUInt32LE(rate, 24);
  b.writeUInt32LE(rate * c * 4, 28);
  b.writeUInt16LE(c * 4, 32);
  b.writeUInt16LE(32, 34);
  b.write('data', 36);
  b.writeUInt32LE(data, 40);
  for (let i = 0; i < n; i++) for (let k = 0; k < c; k++) b.writeFloatLE(channels[k][i], 44 + (i * c + k) * 4);
  fs.writeFileSync(file, b);
}

/** Reads a 32-bit float WAV (plain or extensible format); returns { rate, channels }. */
function readWav(file) {
  const b = fs.readFileSync(file);
  if (b.toString('latin1', 0, 4) !== 'RIFF' || b.toString('latin1', 8, 12) !== 'WAVE') {
    throw new Error(file + ' is not a WAV file');
  }
  let at = 12;
  let fmt = null;
  while (at + 8 <= b.length) {
    const id = b.toString('latin1', at, at + 4);
    const size = b.readUInt32LE(at + 4);
    const body = at + 8;
    if (id === 'fmt ') {
      fmt = {
        tag: b.readUInt16LE(body), channels: b.readUInt16LE(body + 2), rate: b.readUInt32LE(body + 4),
        bits: b.readUInt16LE(body + 14)
      };
      if (fmt.tag === 0xfffe) fmt.tag = b.readUInt16LE(body + 24);
    } else if (id === 'data') {
      if (!fmt || fmt.tag !== 3 || fmt.bits !== 32) throw new Error(file + ' is not 32-bit float');
      const n = Math.floor(size / (4 * fmt.channels));
      const channels = Array.from({ length: fmt.channels }, () => new Float32Array(n));
      for (let i = 0; i < n; i++) {
        for (let k = 0; k < fmt.channels; k++) channels[k][i] = b.readFloatLE(body + (i * fmt.channels + k) * 4);
      }
      return { rate: fmt.rate, channels };
    }
    at = body + size + (size & 1);
  }
  throw new Error(file + ' has no data');
}

module.exports = { writeWav, readWav };
