/* The processing frame for the page's audio worklet.
 *
 * verdelWorkletBase is never called in the page: the face turns it into text and runs it inside the
 * worklet's scope, so it uses nothing but its own body and the worklet globals (sampleRate,
 * AudioWorkletProcessor). It returns the kit an engine is built from: the frame class, the cleaning
 * and flushing helpers, the half-band design, the 8x tape stage and the oversamplers' delays.
 *
 * Frame contract (what an engine subclass supplies, all optional but run):
 *   start()           make the state for sampleRate (called once, from the constructor, before reset)
 *   reset()           clear the signal path (after a delay change and after a fault)
 *   latencyFor()      the engine's delay in samples for the current settings (this.v)
 *   settingsChanged() after every "state" message
 *   run(L, R, n)      process n samples in place (Float64Arrays); dryL, dryR, sideL, sideR, hasSide
 *                     and this.latency (the applied delay) may be read
 *   report(msg)       add the engine's members to a "meter" message
 *   message(msg)      any message other than "state" and "host"
 * Everything is allocated before audio runs except the block arrays, which grow once if the
 * browser ever hands a render quantum longer than 128.
 */
function verdelWorkletBase() {
  'use strict';
  const LINE = 131072; // dry delay-line length (a power of two)
  const MASK = LINE - 1;
  const MAX_DELAY = LINE - 4096;
  const LIMIT = 64; // cleaning clamp
  const TINY = 1e-20;
  const GLIDE_S = 0.02;
  const GATE_S = 0.010;
  const BOUND = 1e9; // an output beyond this is a fault
  const SNAP = 1e-5;
  const REPORT_SPAN = 512;
  const FAULT_MESSAGES = 3;

  const quiet = (v) => v > -TINY && v < TINY;

  // NaN and the infinities are not audio: silence, as in the plug-in's frame.
  function clean(v) {
    if (!Number.isFinite(v) || (v > -TINY && v < TINY)) return 0;
    return v > LIMIT ? LIMIT : v < -LIMIT ? -LIMIT : v;
  }

  /** Sets the entries lo..hi-1 of a to 0 where they are quiet, so a silent tail never runs subnormal. */
  function flush(a, lo, hi) {
    for (let i = lo; i < hi; i++) if (quiet(a[i])) a[i] = 0;
  }

  /** Half-band low-pass by the Kaiser window: the (n+1)/2 odd-distance taps, summing to 0.25. */
  function halfband(n, beta) {
    const besselI0 = (x) => {
      let term = 1;
      let sum = 1;
      for (let j = 1; j <= 39; j++) {
        const r = x / (2 * j);
        term *= r * r;
        sum += term;
      }
      return sum;
    };
    const d = (n + 1) / 2;
    const c = new Float64Array(d);
    let total = 0;
    for (let i = 0; i < d; i++) {
      const k = 2 * i + 1;
      const r = k / (n + 1);
      c[i] = (Math.sin((Math.PI * k) / 2) / (Math.PI * k)) * besselI0(beta * Math.sqrt(1 - r * r)) / besselI0(beta);
      total += c[i];
    }
    for (let i = 0; i < d; i++) c[i] *= 0.25 / total;
    return c;
  }

  const HB3 = halfband(11, 12);

  /** The 8x stage around a tape step: feed() makes the two 8x inputs in a0, a1; take() hands the two
   *  tape outputs on (one 8x sample late, through the held h8) and returns the 4x result. */
  class Stage8 {
    constructor() {
      this.x8 = new Float64Array(32);
      this.w8 = new Float64Array(64);
      this.s = 0;
      this.h8 = 0;
      this.a0 = 0;
      this.a1 = 0;
    }
    clear() {
      this.x8.fill(0);
      this.w8.fill(0);
      this.s = 0;
      this.h8 = 0;
    }
    feed(v) {
      const x8 = this.x8;
      const s = this.s;
      x8[s & 31] = v;
      let a = 0;
      for (let t = 0; t < 6; t++) a += HB3[t] * (x8[(s - 6 - t) & 31] + x8[(s - 5 + t) & 31]);
      this.a0 = x8[(s - 6) & 31];
      this.a1 = 2 * a;
    }
    take(o0, o1) {
      const w8 = this.w8;
      const s = this.s;
      w8[(2 * s) & 63] = this.h8;
      w8[(2 * s + 1) & 63] = o0;
      this.h8 = o1;
      const c = 2 * (s - 6);
      let y = 0.5 * w8[c & 63];
      for (let t = 0; t < 6; t++) y += HB3[t] * (w8[(c - 2 * t - 1) & 63] + w8[(c + 2 * t + 1) & 63]);
      this.s = (s + 1) & 0xffff;
      return y;
    }
  }

  const clock = () => Date.now();

  class Frame extends AudioWorkletProcessor {
    /** list: the engine's settings, id -> { min, max, def } | { options, def } | { bool: true, def }. */
    constructor(list) {
      super();
      const defs = Object.assign({}, list || {});
      if (!defs.mix) defs.mix = { min: 0, max: 100, def: 100 };
      if (!defs.out) defs.out = { min: -48, max: 48, def: 0 };
      if (!defs.bypass) defs.bypass = { bool: true, def: false };
      this.defs = defs;
      this.ids = Object.keys(defs);
      this.v = {};
      for (const id of this.ids) this.v[id] = defs[id].def;
      this.sr = sampleRate;
      this.host = {
        bpm: 120, hasBpm: false, playing: false, hasPosition: false, ppq: 0, timeSigNumerator: 4, timeSigDenominator: 4
      };
      this.size = 0;
      this.grow(128);
      this.hasSide = false;
      this.dryLineL = new Float32Array(LINE);
      this.dryLineR = new Float32Array(LINE);
      this.dryPos = 0;
      this.latency = 0;
      this.ready = false;
      this.started = false;
      this.mix = 1;
      this.gain = 1;
      this.byp = 0;
      this.gate = 1;
      this.wait = 0;
      this.frameRamp = { m0: 1, m1: 1, g0: 1, g1: 1, b0: 0, b1: 0, gate0: 1, gate1: 1 }; // block's ramps, at both ends
      this.inPk = 0;
      this.outPk = 0;
      this.span = 0;
      this.load = 0;
      this.busyMs = 0;
      this.budgetMs = 0;
      this.overruns = 0;
      this.faults = 0;
      this.start();
      this.reset();
      this.port.onmessage = (e) => this.receive(e.data);
    }

    start() {}
    reset() {}
    latencyFor() { return 0; }
    settingsChanged() {}
    report() {}

    grow(n) {
      if (n <= this.size) return;
      this.size = n;
      this.L = new Float64Array(n);
      this.R = new Float64Array(n);
      this.dryL = new Float64Array(n);
      this.dryR = new Float64Array(n);
      this.sideL = new Float64Array(n);
      this.sideR = new Float64Array(n);
    }

    receive(msg) {
      try {
        if (!msg || typeof msg !== 'object') return;
        if (msg.type === 'state') this.takeState(msg.state);
        else if (msg.type === 'host') this.takeHost(msg);
        else if (typeof this.message === 'function') this.message(msg);
      } catch (e) {
        this.fault(e);
      }
    }

    takeState(state) {
      if (!state || typeof state !== 'object') return;
      for (const id of this.ids) {
        const d = this.defs[id];
        const x = state[id];
        if (d.bool) this.v[id] = x === true;
        else if (d.options) {
          if (d.options.indexOf(x) >= 0) this.v[id] = x;
        } else if (typeof x === 'number' && x === x) {
          this.v[id] = x < d.min ? d.min : x > d.max ? d.max : x;
        }
      }
      if (!this.ready) {
        this.mix = this.mixTarget();
        this.gain = this.gainTarget();
        this.byp = this.bypTarget();
        this.ready = true;
      }
      this.settingsChanged();
    }

    takeHost(msg) {
      const h = this.host;
      if (typeof msg.bpm === 'number' && msg.bpm > 1 && msg.bpm < 2000) {
        h.bpm = msg.bpm;
        h.hasBpm = true;
      } else if (msg.bpm === null) h.hasBpm = false;
      if (typeof msg.playing === 'boolean') h.playing = msg.playing;
      if (typeof msg.ppq === 'number' && Number.isFinite(msg.ppq)) {
        h.ppq = msg.ppq;
        h.hasPosition = true;
      } else if (msg.ppq === null) h.hasPosition = false;
    }

    mixTarget() { return this.v.mix / 100; }
    gainTarget() { return Math.pow(10, this.v.out / 20); }
    bypTarget() { return this.v.bypass ? 1 : 0; }

    clearDry() {
      this.dryLineL.fill(0);
      this.dryLineR.fill(0);
    }

    fault(e) {
      this.faults++;
      try {
        this.reset();
      } catch (ignored) {
        // the engine is already in trouble; the cleared dry lines and the next block carry on
      }
      this.clearDry();
      if (!Number.isFinite(this.mix)) this.mix = 1;
      if (!Number.isFinite(this.gain)) this.gain = 1;
      if (!Number.isFinite(this.byp)) this.byp = 0;
      if (this.faults <= FAULT_MESSAGES) {
        this.port.postMessage({ type: 'fault', message: String(e && e.message !== undefined ? e.message : e) });
      }
    }

    process(inputs, outputs) {
      const out = outputs[0];
      if (!out || !out[0]) return true;
      const n = out[0].length;
      if (n === 0) return true;
      const t0 = clock();
      this.grow(n);
      const inp = inputs[0];
      const inL = inp && inp[0] && inp[0].length === n ? inp[0] : null;
      const inR = inL && inp[1] && inp[1].length === n ? inp[1] : inL;
      const side = inputs[1];
      const sL = side && side[0] && side[0].length === n ? side[0] : null;
      const sR = sL && side[1] && side[1].length === n ? side[1] : sL;
      const oL = out[0];
      const oR = out[1] || null;
      const L = this.L;
      const R = this.R;

      let pk = 0;
      for (let i = 0; i < n; i++) {
        const l = inL ? clean(inL[i]) : 0;
        const r = inR ? clean(inR[i]) : 0;
        L[i] = l;
        R[i] = r;
        const a = Math.max(Math.abs(l), Math.abs(r));
        if (a > pk) pk = a;
      }
      this.hasSide = sL !== null;
      for (let i = 0; i < n; i++) {
        this.sideL[i] = sL ? clean(sL[i]) : 0;
        this.sideR[i] = sL ? clean(sR[i]) : 0;
      }

      let outPk = 0;
      try {
        outPk = this.block(n, oL, oR);
      } catch (e) {
        // the block's output is the cleaned input, passed through
        for (let i = 0; i < n; i++) {
          oL[i] = inL ? clean(inL[i]) : 0;
          if (oR) oR[i] = inR ? clean(inR[i]) : 0;
        }
        outPk = pk;
        this.fault(e);
      }
      if (pk > this.inPk) this.inPk = pk;
      if (outPk > this.outPk) this.outPk = outPk;

      const h = this.host;
      if (h.playing && h.hasPosition) h.ppq += (n / this.sr) * h.bpm / 60;

      const spent = clock() - t0;
      const budget = (n / this.sr) * 1000;
      this.busyMs += spent;
      this.budgetMs += budget;
      if (spent >= Math.ceil(budget) + 1) this.overruns++;
      if (this.budgetMs >= 1000) {
        this.load = this.busyMs / this.budgetMs;
        this.busyMs = 0;
        this.budgetMs = 0;
      }

      this.span += n;
      if (this.span >= REPORT_SPAN) {
        if (this.ready) {
          const msg = {
            type: 'meter', inPk: this.inPk, outPk: this.outPk, latency: this.latency, load: this.load,
            overruns: this.overruns, span: this.span
          };
          this.report(msg);
          this.port.postMessage(msg);
        }
        this.inPk = 0;
        this.outPk = 0;
        this.span = 0;
      }
      return true;
    }

    /** The frame's chunk step over the whole quantum; returns the output peak. */
    block(n, oL, oR) {
      const r = this.frameRamp;
      r.gate0 = this.gate;
      r.gate1 = this.moveGate(n);
      this.gate = r.gate1;
      this.started = true;
      this.alignDry(n);
      this.run(this.L, this.R, n);
      this.glideTargets(n, r);
      return this.mixOut(n, oL, oR, r);
    }

    /** The latency gate: a new delay is taken over only while the output is silent (or before
     *  anything was heard), then the gate waits for it to fill before opening again. Returns the
     *  gate at the quantum's end. */
    moveGate(n) {
      let want = Math.round(this.latencyFor());
      want = want > MAX_DELAY ? MAX_DELAY : want >= 0 ? want : 0;
      const step = n / (this.sr * GATE_S);
      if (this.wait > 0) this.wait -= n;
      if (want === this.latency && this.wait <= 0) return Math.min(this.gate + step, 1);
      let gate1 = Math.max(this.gate - step, 0);
      if (want !== this.latency && (this.gate === 0 || !this.started)) {
        this.latency = want;
        this.wait = this.started ? want : 0;
        this.reset();
        this.clearDry();
        gate1 = this.started ? 0 : 1;
      }
      return gate1;
    }

    /** The cleaned input into the dry lines; the copy as late as the engine's output. */
    alignDry(n) {
      const L = this.L;
      const R = this.R;
      const dl = this.dryLineL;
      const dr = this.dryLineR;
      const dryL = this.dryL;
      const dryR = this.dryR;
      const pos = this.dryPos;
      const lat = this.latency;
      for (let i = 0; i < n; i++) {
        dl[(pos + i) & MASK] = L[i];
        dr[(pos + i) & MASK] = R[i];
        dryL[i] = dl[(pos + i - lat) & MASK];
        dryR[i] = dr[(pos + i - lat) & MASK];
      }
      this.dryPos = (pos + n) & MASK;
    }

    /** Mix, output gain and bypass glide towards their targets; r receives each ramp's ends. */
    glideTargets(n, r) {
      const k = 1 - Math.exp(-n / (this.sr * GLIDE_S));
      const glide = (old, target) => {
        const v = old + (target - old) * k;
        return Math.abs(target - v) < SNAP ? target : v;
      };
      r.m0 = this.mix;
      r.g0 = this.gain;
      r.b0 = this.byp;
      this.mix = r.m1 = glide(r.m0, this.mixTarget());
      this.gain = r.g1 = glide(r.g0, this.gainTarget());
      this.byp = r.b1 = glide(r.b0, this.bypTarget());
    }

    /** Mix, gain, bypass and the gate's S-shaped fade into the output; an output beyond the bound
     *  is silenced and counts as a fault. Returns the output peak. */
    mixOut(n, oL, oR, ramp) {
      const L = this.L;
      const R = this.R;
      const dryL = this.dryL;
      const dryR = this.dryR;
      const { m0, m1, g0, g1, b0, b1, gate0, gate1 } = ramp;
      let faulty = false;
      let pk = 0;
      for (let i = 0; i < n; i++) {
        const t = (i + 1) / n;
        const byp = b0 + (b1 - b0) * t;
        const wet = (m0 + (m1 - m0) * t) * (1 - byp);
        const gain = g0 + (g1 - g0) * t;
        const g = gain + byp * (1 - gain);
        const s = gate0 + (gate1 - gate0) * t;
        const fade = s * s * (3 - 2 * s);
        let l = (dryL[i] + wet * (L[i] - dryL[i])) * g * fade;
        let r = (dryR[i] + wet * (R[i] - dryR[i])) * g * fade;
        if (!(l > -BOUND && l < BOUND && r > -BOUND && r < BOUND)) {
          l = 0;
          r = 0;
          faulty = true;
        }
        oL[i] = l;
        if (oR) oR[i] = r;
        const a = Math.max(Math.abs(l), Math.abs(r));
        if (a > pk) pk = a;
      }
      if (faulty) this.fault(new Error('output out of range'));
      return pk;
    }
  }

  return { Frame, quiet, clean, flush, halfband, Stage8, DELAY8: 3, DELAY4: 80, TINY };
}
