/* Dozu Rare face: four knobs on the Ravu chassis, the engine's live data settled once per frame,
   the two meters, the Tessival scene (tessival.js) with this face's caption and, in a browser,
   the preview bar (zu-preview.js). Runs at once in its own scope and leaves nothing on window;
   under node it only exports its pure parts. */
(function () {
  'use strict';
  // The live data, the meters' fall and the signed decibels come with the chassis kit.
  var node = typeof module === 'object' && module.exports;
  var Z = node ? require('../Shared/web/zu-lite.js') : window.ZuLite;
  var Tessival = node ? require('../Shared/web/tessival.js') : window.Tessival;
  var MINUS = '\u2212';
  var METER_FLOOR_DB = Z.METER_FLOOR_DB;
  var makeLive = Z.makeLive, fallMeter = Z.fallMeter, meterShare = Z.meterShare, signedDb = Z.signedDb;
  // Frames: at the moving pace while anything moves with the live data, ten a second once the
  // picture has settled (only the river's slow drift is left).
  var MOVING_FRAME_MS = Tessival.MOVING_FRAME_MS, SETTLED_FRAME_MS = Tessival.SETTLED_FRAME_MS;

  function clamp(v, a, b) { return Math.max(a, Math.min(b, v)); }

  function whole(v) { return String(Math.round(v)); }

  var PARAMS = [
    { id: 'input', label: 'Input', min: -12, max: 24, def: 3, keyStep: 0.5, fine: 0.1, fmt: signedDb },
    { id: 'sat', label: 'Saturation', min: 0, max: 100, def: 50, keyStep: 1, fine: 1, fmt: whole },
    { id: 'age', label: 'Age', min: 0, max: 400, def: 100, keyStep: 5, fine: 1,
      fmt: function (v) { return whole(v) + ' %'; } },
    { id: 'out', label: 'Output', min: -24, max: 24, def: 0, keyStep: 0.5, fine: 0.1, fmt: signedDb, bipolar: true }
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
      return db < METER_FLOOR_DB ? 'below ' + MINUS + -METER_FLOOR_DB + ' dB'
        : (db < 0 ? MINUS : '') + Math.abs(db) + ' dB';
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
  var loop = null; // the drawing loop, once the scene is made
  // Live data or a turned knob after a rest: the next frame comes at the moving pace.
  function wake() { if (loop) loop.wake(MOVING_FRAME_MS); }
  var face = window.ZuLite.init({
    id: 'tape-lite', name: 'Tape', tagline: 'Tape machine \u00b7 Ravu',
    full: 'Verdel Tape: four machines, three speeds, NAB / IEC, bias, hum, dropouts, tape stop',
    params: PARAMS,
    onChange: function () { handSettings(); wake(); },
    onState: function (d) { if (live.takeState(d)) wake(); }
  });

  function handSettings() {
    if (preview) preview.post({ type: 'state', state: previewSettings(face.v) });
  }
  function takePreviewMessage(m) { if (m && m.type === 'meter' && live.take(m)) wake(); }
  function playing() { return face.HOST ? live.playing : !!(preview && preview.playing); }

  // Browser half: the preview bar (zu-preview.js) on the page's tape engine (tape-dsp.js), with
  // handSettings as its ready callback.
  if (!face.HOST) {
    preview = window.ZuPreview.build({ math: window.verdelTapeMath, processor: window.verdelTapeWorklet,
      name: 'verdel-tape', onReady: handSettings, onMessage: takePreviewMessage });
  }

  var app = document.getElementById('app'), canvas = document.getElementById('scene');
  var mIn = document.getElementById('mIn'), mOut = document.getElementById('mOut');
  var scene = Tessival.make(canvas, app, captionText);
  var heldIn = 0, heldOut = 0, prev = performance.now();
  scene.size();
  window.addEventListener('resize', scene.size);
  window.addEventListener('zuwindow', scene.size);

  function frame(now) {
    var dt = clamp((now - prev) / 1000, 0, 0.1);
    prev = now;
    live.settle(now);
    var c = live.current, on = !face.v.bypass;
    heldIn = fallMeter(heldIn, c.inPk, dt);
    heldOut = fallMeter(heldOut, c.outPk, dt);
    var shareIn = meterShare(heldIn), shareOut = meterShare(heldOut);
    // Playing silence (a host's stopped transport) is drawn as rest.
    var running = playing() && live.audible(now, shareIn > 0 || shareOut > 0);
    face.meter(mIn, shareIn);
    face.meter(mOut, shareOut);
    scene.draw(dt, c, running, on, face.v.age);
    face.read(readingsText(heldIn, heldOut, c, running, on), now);
    var still = !running && shareIn <= 0 && shareOut <= 0 && scene.settled(on, face.v.age);
    return still ? SETTLED_FRAME_MS : MOVING_FRAME_MS;
  }
  loop = Tessival.loop(frame);
  // Only tests ask for these, by making window.__zuTest before the page loads.
  if (window.__zuTest && typeof window.__zuTest === 'object') {
    window.__zuTest.scene = scene;
    window.__zuTest.loop = loop;
  }
})();
