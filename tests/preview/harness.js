'use strict';
// Runs the page's worklet module under node: the three worklet functions are read from the page
// files, joined exactly as the face joins them, and run with what an audio worklet's scope offers
// (sampleRate, registerProcessor, AudioWorkletProcessor with a message port) handed in as
// parameters. (A vm context would do too, but its global look-ups make the engine several times
// slower than in a browser.)
const fs = require('fs');
const path = require('path');

const root = path.resolve(__dirname, '../..');
const pageFiles = {
  frame: path.join(root, 'Shared/web/verdel-worklet.js'),
  tape: path.join(root, 'tape/tape-dsp.js'),
  audio: path.join(root, 'Shared/web/verdel-audio.js'),
};

/** The three global functions as the page's classic scripts leave them. */
function pageFunctions() {
  const text = fs.readFileSync(pageFiles.frame, 'utf8') + '\n' + fs.readFileSync(pageFiles.tape, 'utf8');
  const f = new Function(text +
    '\nreturn { base: verdelWorkletBase, math: verdelTapeMath, tape: verdelTapeWorklet };')();
  return f;
}

/** The worklet module text, joined as the face joins it. */
function moduleText() {
  const f = pageFunctions();
  return 'const B=(' + f.base + ')();const M=(' + f.math + ')();(' + f.tape + ')(B,M);';
}

/** Evaluates the module text at a sample rate; returns the registered processors and the messages. */
function loadModule(rate) {
  const registered = {};
  class Port {
    constructor() {
      this.onmessage = null;
      this.sent = [];
    }
    postMessage(m) {
      this.sent.push(m);
    }
  }
  class AudioWorkletProcessor {
    constructor() {
      this.port = new Port();
    }
  }
  const registerProcessor = (name, cls) => {
    registered[name] = cls;
  };
  new Function('sampleRate', 'AudioWorkletProcessor', 'registerProcessor', moduleText())(
    rate, AudioWorkletProcessor, registerProcessor);
  return registered;
}

/** The tape maths on its own (the M of the module). */
function tapeMath() {
  return pageFunctions().math();
}

/** The frame kit on its own (the B of the module), with a stand-in processor base. */
function frameKit(rate) {
  const Base = class {
    constructor() {
      this.port = { sent: [], postMessage(m) { this.sent.push(m); } };
    }
  };
  return new Function('sampleRate', 'AudioWorkletProcessor', 'return (' + pageFunctions().base + ')();')(rate, Base);
}

/** A processor of the tape module at a rate, with a send(message) and a render of two channels. */
function tapeProcessor(rate) {
  const Cls = loadModule(rate)['verdel-tape'];
  const p = new Cls();
  return {
    proc: p,
    sent: p.port.sent,
    send: (data) => p.port.onmessage({ data }),
    /** Processes left/right Float32Arrays in quanta of `quantum`; returns the two output arrays. */
    render(left, right, quantum = 128) {
      const n = left.length;
      const outL = new Float32Array(n);
      const outR = new Float32Array(n);
      for (let o = 0; o + quantum <= n; o += quantum) {
        const inL = left.subarray(o, o + quantum);
        const inR = right.subarray(o, o + quantum);
        const oL = new Float32Array(quantum);
        const oR = new Float32Array(quantum);
        p.process([[inL, inR]], [[oL, oR]]);
        outL.set(oL, o);
        outR.set(oR, o);
      }
      return [outL, outR];
    },
  };
}

// The engine's settings in list order: id, default, and for options the page's names.
const LIST = [
  ['input', 3], ['bias', 100], ['sat', 50], ['wow', 100], ['flutter', 100], ['hiss', 0], ['mix', 100], ['out', 0],
  ['bump', 100], ['high', 100], ['hum', -100], ['xtalk', -50], ['width', 20], ['drop', 0], ['print', -70],
  ['stoptime', 0.8], ['speed', 1, ['ips7.5', 'ips15', 'ips30']],
  ['machine', 0, ['studio', 'master', 'tube', 'cassette']],
  ['eq', 0, ['nab', 'iec']], ['auto', 1, 'bool'], ['noise', 1, 'bool'], ['stop', 0, 'bool'], ['bypass', 0, 'bool'],
];

/** The renderer's arguments and the page's state for settings changed from the defaults (by id,
 *  options by index): every value rounded to a 32-bit float, as the C++ settings array holds it. */
function settingsFor(change) {
  const args = [];
  const state = {};
  for (const [id, def, kind] of LIST) {
    const v = id in change ? change[id] : def;
    args.push('--' + id, String(v));
    if (kind === 'bool') state[id] = v === 1;
    else if (Array.isArray(kind)) state[id] = kind[v];
    else state[id] = Math.fround(v);
  }
  return { args, state };
}

/** The page preview's drum loop at a rate, both channels. */
function drumLoop(rate) {
  const window = { Verdel: {} };
  new Function('window', fs.readFileSync(pageFiles.audio, 'utf8'))(window);
  const ctx = {
    sampleRate: rate,
    createBuffer: (c, n) => {
      const d = [new Float32Array(n), new Float32Array(n)];
      return { getChannelData: (k) => d[k] };
    },
  };
  const b = window.Verdel.sounds.drumLoop(ctx);
  return [b.getChannelData(0), b.getChannelData(1)];
}

/** Left sweeps up from 20 Hz to 20 kHz at -6 dBFS, right sweeps down at -12 dBFS (three seconds). */
function sweep(rate, seconds = 3) {
  const n = Math.ceil(seconds * rate);
  const L = new Float32Array(n);
  const R = new Float32Array(n);
  const k = Math.log(1000) / n;
  for (let i = 0; i < n; i++) {
    const up = ((2 * Math.PI * 20) / rate) * (Math.exp(k * i) - 1) / k;
    const down = ((2 * Math.PI * 20000) / rate) * (1 - Math.exp(-k * i)) / k;
    L[i] = 0.5 * Math.sin(up);
    R[i] = 0.25 * Math.sin(down);
  }
  return [L, R];
}

module.exports = {
  root, pageFiles, pageFunctions, moduleText, loadModule, tapeMath, frameKit, tapeProcessor, LIST, settingsFor,
  drumLoop,
  sweep,
};
