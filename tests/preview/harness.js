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
  const f = new Function(text + '\nreturn { base: verdelWorkletBase, math: verdelTapeMath, tape: verdelTapeWorklet };')();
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
  new Function('sampleRate', 'AudioWorkletProcessor', 'registerProcessor', moduleText())(rate, AudioWorkletProcessor, registerProcessor);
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

module.exports = { root, pageFiles, pageFunctions, moduleText, loadModule, tapeMath, frameKit, tapeProcessor };
