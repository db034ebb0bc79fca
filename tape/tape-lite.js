/* Dozu Rare face: four knobs on the Ravu chassis, the engine's live data settled once per frame,
   the two meters, the Tessival scene (tessival.js) with this face's caption and, in a browser,
   the preview bar (zu-preview.js). Runs at once in its own scope and leaves nothing on window;
   under node it only exports its pure parts. */
(function () {
  'use strict';
  var MINUS = '\u2212';
  var LIVE_KEYS = ['vuL', 'vuR', 'sq', 'sp', 'wf', 'hiss'];
  var REST = { vuL: -60, vuR: -60, sq: 0, sp: 0, wf: 0, hiss: -120, inPk: 0, outPk: 0 };
  var REST_MS = 300, METER_TAU = 0.35, METER_FLOOR_DB = -48;

  function clamp(v, a, b) { return Math.max(a, Math.min(b, v)); }

  function signedDb(v) {
    return (v > 0.05 ? '+' : v < -0.05 ? MINUS : '') + Math.abs(v).toFixed(1) + ' dB';
  }
  function whole(v) { return String(Math.round(v)); }

  var PARAMS = [
    { id: 'input', label: 'Input', min: -12, max: 24, def: 3, fmt: signedDb },
    { id: 'sat', label: 'Saturation', min: 0, max: 100, def: 50, fmt: whole },
    { id: 'age', label: 'Age', min: 0, max: 400, def: 100, fmt: function (v) { return whole(v) + ' %'; } },
    { id: 'out', label: 'Output', min: -24, max: 24, def: 0, fmt: signedDb, bipolar: true }
  ];

  // The complete engine settings for the browser preview: four knobs, the power button, the rest fixed.
  function previewSettings(v) {
    return {
      speed: 'ips15', machine: 'studio', eq: 'nab', input: v.input, bias: 100, sat: v.sat,
      wow: v.age, flutter: v.age, width: 20, hiss: 0, hum: -100, noise: true, bump: 100, high: 100,
      xtalk: -50, drop: 0, print: -70, stop: false, stoptime: 0.8, auto: true, mix: 100, out: v.out,
      bypass: !!v.bypass
    };
  }

  // Reports arrive at their own pace; meters and scene read one settled record per frame.
  function makeLive() {
    var L = {
      incoming: {}, wfSum: 0, wfN: 0, inPk: 0, outPk: 0, fresh: false, lastFresh: 0, playing: false,
      current: Object.assign({}, REST)
    };
    L.take = function (r) {
      LIVE_KEYS.forEach(function (k) {
        var x = r[k];
        if (x === undefined || x === null || x === Infinity || x === -Infinity) return;
        var n = Number(x);
        L.incoming[k] = isNaN(n) ? 0 : n;
      });
      var wf = Number(r.wf);
      L.wfSum += isFinite(wf) ? wf : 0;
      L.wfN++;
      L.inPk = Math.max(L.inPk, Number(r.inPk) || 0);
      L.outPk = Math.max(L.outPk, Number(r.outPk) || 0);
      L.fresh = true;
    };
    L.settle = function (now) {
      var c = L.current;
      if (L.fresh) {
        for (var k in L.incoming) c[k] = L.incoming[k];
        if (L.wfN > 0) c.wf = L.wfSum / L.wfN;
        c.inPk = L.inPk;
        c.outPk = L.outPk;
        L.wfSum = L.wfN = L.inPk = L.outPk = 0;
        L.lastFresh = now;
        L.fresh = false;
      } else if (now - L.lastFresh > REST_MS) {
        Object.assign(c, REST);
      }
    };
    return L;
  }

  // A held peak falls with a 0.35 s time constant; the meter spans -48..0 dBFS, linear in dB.
  function fallMeter(held, peak, dt) { return Math.max(peak, held * Math.exp(-dt / METER_TAU)); }
  function meterShare(held) {
    var db = held > 0.000001 ? 20 * Math.log10(held) : -120;
    return (db - METER_FLOOR_DB) / -METER_FLOOR_DB;
  }

  function captionText(cur, running, on) {
    if (!on) return 'BYPASSED \u00b7 THE RIVER RESTS';
    var t = 'STUDIO \u00b7 15 IPS \u00b7 NAB';
    if (running && cur.sq > 0.05) t += ' \u00b7 SQUEEZE ' + cur.sq.toFixed(1) + ' dB';
    return t;
  }

  // The meters and the scene's caption in words, for the live region: whole decibels, so that
  // a steady sound reads the same from one second to the next.
  function readingsText(heldIn, heldOut, cur, running, on) {
    function level(x) {
      var db = x > 0 ? Math.round(20 * Math.log10(x)) : -Infinity;
      return db < METER_FLOOR_DB ? 'below ' + MINUS + -METER_FLOOR_DB + ' dB' : (db < 0 ? MINUS : '') + Math.abs(db) + ' dB';
    }
    var t = 'Input peak ' + level(heldIn) + ', output peak ' + level(heldOut);
    if (!on) return 'Bypassed. ' + t;
    if (running && cur.sq > 0.05) t += ', tape squeeze ' + cur.sq.toFixed(1) + ' dB';
    return t;
  }

  var pure = {
    signedDb: signedDb, PARAMS: PARAMS, previewSettings: previewSettings, makeLive: makeLive,
    fallMeter: fallMeter, meterShare: meterShare, captionText: captionText, readingsText: readingsText
  };
  if (typeof module === 'object' && module.exports) { module.exports = pure; return; }

  // ---- the face ----

  var live = makeLive();
  var preview = null; // the browser preview engine, once made
  var face = window.ZuLite.init({
    id: 'tape-lite', name: 'Tape', tagline: 'Tape machine \u00b7 Ravu',
    full: 'Verdel Tape: four machines, three speeds, NAB / IEC, bias, hum, dropouts, tape stop',
    params: PARAMS,
    onChange: function () { handSettings(); },
    onState: function (d) {
      var x = d && d.x;
      if (x && typeof x === 'object') {
        live.playing = x.live === true;
        if (x.type === 'meter' && x.live === true) live.take(x);
      } else {
        live.playing = false;
      }
    }
  });

  function handSettings() {
    if (preview) preview.post({ type: 'state', state: previewSettings(face.v) });
  }
  function takePreviewMessage(m) { if (m && m.type === 'meter') live.take(m); }
  function playing() { return face.HOST ? live.playing : !!(preview && preview.playing); }

  // Browser half: the preview bar (zu-preview.js), with handSettings as its ready callback.
  if (!face.HOST) preview = window.ZuPreview.build({ onReady: handSettings, onMessage: takePreviewMessage });

  var app = document.getElementById('app'), canvas = document.getElementById('scene');
  var mIn = document.getElementById('mIn'), mOut = document.getElementById('mOut');
  var scene = window.Tessival.make(canvas, app, captionText);
  var heldIn = 0, heldOut = 0, prev = performance.now();
  scene.size();
  window.addEventListener('resize', scene.size);
  window.addEventListener('zuwindow', scene.size);

  function frame(now) {
    var dt = clamp((now - prev) / 1000, 0, 0.1);
    prev = now;
    live.settle(now);
    var c = live.current;
    heldIn = fallMeter(heldIn, c.inPk, dt);
    heldOut = fallMeter(heldOut, c.outPk, dt);
    face.meter(mIn, meterShare(heldIn));
    face.meter(mOut, meterShare(heldOut));
    scene.draw(dt, c, playing(), !face.v.bypass, face.v.age);
    face.read(readingsText(heldIn, heldOut, c, playing(), !face.v.bypass), now);
    requestAnimationFrame(frame);
  }
  requestAnimationFrame(frame);
})();
