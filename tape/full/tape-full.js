/* Verdel Tape face: every tape setting on the chassis kit (zu-lite.js), grouped the way an engineer
   thinks of a machine: the deck's choices as segmented switches, then tape, head, transport and
   noise; the factory presets (tape-presets.js) in a menu that marks the active one modified once a
   control moves; the two meters, the power button, the Tessival scene (tessival.js) and, in a
   browser, the preview bar (zu-preview.js). Runs at once in its own scope and leaves nothing on
   window; under node it only exports its pure parts. */
(function () {
  'use strict';
  var node = typeof module === 'object' && module.exports;
  var Z = node ? require('../../Shared/web/zu-lite.js') : window.ZuLite;
  var PRESETS = node ? require('./tape-presets.js') : window.VerdelTapePresets;
  var Tessival = node ? require('../../Shared/web/tessival.js') : window.Tessival;
  var W = 1180, H = 720; // the face's design size, as the plug-in's definition has it
  var MINUS = '\u2212';
  var signedDb = Z.signedDb;

  function whole(v) { return String(Math.round(v)); }
  function percent(v) { return whole(v) + ' %'; }
  // A level that switches its effect off at the bottom of its range shows "Off" there.
  function dbOrOff(off) { return function (v) { return v <= off ? 'Off' : signedDb(v); }; }

  // The settings list in its order, with the group each control sits in. Options show their names.
  var PARAMS = [
    { id: 'input', label: 'Input', min: -12, max: 24, def: 3, keyStep: 0.5, fine: 0.1, fmt: signedDb, group: 'tape' },
    { id: 'bias', label: 'Bias', min: 0, max: 200, def: 100, keyStep: 1, fine: 1, fmt: percent, group: 'tape' },
    { id: 'sat', label: 'Saturation', min: 0, max: 100, def: 50, keyStep: 1, fine: 1, fmt: whole, group: 'tape' },
    { id: 'wow', label: 'Wow', min: 0, max: 400, def: 100, keyStep: 5, fine: 1, fmt: percent, group: 'transport' },
    { id: 'flutter', label: 'Flutter', min: 0, max: 400, def: 100, keyStep: 5, fine: 1,
      fmt: percent, group: 'transport' },
    { id: 'hiss', label: 'Hiss', min: -40, max: 30, def: 0, keyStep: 0.5, fine: 0.1,
      fmt: dbOrOff(-39.5), group: 'noise' },
    { id: 'mix', label: 'Mix', min: 0, max: 100, def: 100, keyStep: 1, fine: 1, fmt: percent, group: 'tape' },
    { id: 'out', label: 'Output', min: -24, max: 24, def: 0, keyStep: 0.5, fine: 0.1,
      fmt: signedDb, bipolar: true, group: 'tape' },
    { id: 'bump', label: 'Head bump', min: 0, max: 200, def: 100, keyStep: 1, fine: 1, fmt: percent, group: 'head' },
    { id: 'high', label: 'HF loss', min: 0, max: 300, def: 100, keyStep: 5, fine: 1, fmt: percent, group: 'head' },
    { id: 'hum', label: 'Hum', min: -100, max: -40, def: -100, keyStep: 1, fine: 0.1,
      fmt: dbOrOff(-99.5), group: 'noise' },
    { id: 'xtalk', label: 'Crosstalk', min: -70, max: -20, def: -50, keyStep: 1, fine: 0.1,
      fmt: dbOrOff(-69.5), group: 'noise' },
    { id: 'width', label: 'Width', min: 0, max: 100, def: 20, keyStep: 1, fine: 1, fmt: percent, group: 'transport' },
    { id: 'drop', label: 'Dropouts', min: 0, max: 100, def: 0, keyStep: 1, fine: 1, fmt: percent, group: 'noise' },
    { id: 'print', label: 'Print-through', min: -70, max: -30, def: -70, keyStep: 1, fine: 0.1,
      fmt: dbOrOff(-69.5), group: 'noise' },
    { id: 'stoptime', label: 'Stop time', min: 0.1, max: 2, def: 0.8, keyStep: 0.05, fine: 0.01, log: true,
      fmt: function (v) { return v.toFixed(2) + ' s'; }, group: 'transport' },
    { id: 'speed', label: 'Speed', choices: ['7.5 ips', '15 ips', '30 ips'], def: 1, seg: true, group: 'deck',
      labels: function (v) { return speedNames(v); } },
    { id: 'machine', label: 'Machine', choices: ['Studio', 'Master', 'Tube', 'Cassette'], def: 0, seg: true,
      group: 'deck' },
    { id: 'eq', label: 'Standard', choices: ['NAB', 'IEC'], def: 0, seg: true, group: 'deck' },
    { id: 'auto', label: 'Auto gain', toggle: true, def: 1, group: 'tape' },
    { id: 'noise', label: 'Noise', toggle: true, def: 1, group: 'noise' },
    { id: 'stop', label: 'Tape stop', toggle: true, on: 'Stop', def: 0, group: 'transport' },
    { id: 'bypass', power: true, def: 0 },
    {
      id: 'quality', label: 'Quality', choices: ['Live', 'High', 'Live, High when rendering'], def: 0, seg: true,
      group: 'deck', kept: true
    }
  ];
  // Each group's controls in the order an engineer reaches for them (ids of PARAMS).
  var GROUPS = [
    { id: 'deck', label: 'Deck', ids: ['machine', 'speed', 'eq', 'quality'] },
    { id: 'tape', label: 'Tape', ids: ['input', 'bias', 'sat', 'out', 'mix', 'auto'] },
    { id: 'head', label: 'Head', ids: ['bump', 'high'] },
    { id: 'transport', label: 'Transport', ids: ['wow', 'flutter', 'width', 'stop', 'stoptime'] },
    { id: 'noise', label: 'Noise', ids: ['noise', 'hiss', 'hum', 'xtalk', 'drop', 'print'] }
  ];
  var KEYS = {
    speed: ['ips7.5', 'ips15', 'ips30'], machine: ['studio', 'master', 'tube', 'cassette'], eq: ['nab', 'iec']
  };

  function byId(id) {
    for (var i = 0; i < PARAMS.length; i++) if (PARAMS[i].id === id) return PARAMS[i];
    return null;
  }

  // The complete settings for the browser preview's engine: options by their keys, switches as booleans.
  function previewSettings(v) {
    var s = {};
    PARAMS.forEach(function (p) {
      var x = v[p.id] !== undefined ? v[p.id] : p.def;
      if (KEYS[p.id]) s[p.id] = KEYS[p.id][Math.round(x)];
      else if (p.toggle || p.power) s[p.id] = !!x;
      else if (p.choices) s[p.id] = Math.round(x);
      else s[p.id] = x;
    });
    return s;
  }

  // What preset i sets: its own values, every other setting at its default (bypass and quality are
  // not a preset's: the plug-in keeps them too).
  function presetValues(i) {
    var out = {}, own = (PRESETS[i] || { values: {} }).values;
    PARAMS.forEach(function (p) {
      if (!p.power && !p.kept) out[p.id] = own[p.id] !== undefined ? own[p.id] : p.def;
    });
    return out;
  }

  // Whether the values v differ from the settings want (by id): a control moved by more than its
  // float rounding.
  function differs(want, v) {
    return Object.keys(want).some(function (id) {
      var p = byId(id);
      if (!p || p.power || p.kept) return false;
      var span = p.choices || p.toggle ? 1 : p.max - p.min;
      return Math.abs(Number(v[id]) - Number(want[id])) > 1e-4 * span;
    });
  }
  function modifiedFrom(i, v) { return differs(presetValues(i), v); }

  // The speeds as the tape really runs: the cassette at a quarter of the reel speeds.
  var CASSETTE_SPEEDS = ['1\u215e ips', '3\u00be ips', '7\u00bd ips'];
  function speedNames(v) { return Math.round(v.machine) === 3 ? CASSETTE_SPEEDS : byId('speed').choices; }

  function captionText(v) {
    return function (cur, running, on) {
      if (!on) return 'BYPASSED \u00b7 THE RIVER RESTS';
      var t = [byId('machine').choices[v.machine], speedNames(v)[v.speed], byId('eq').choices[v.eq]]
        .join(' \u00b7 ').toUpperCase();
      if (v.stop) t += ' \u00b7 STOPPED';
      else if (running && cur.sq > 0.05) t += ' \u00b7 SQUEEZE ' + cur.sq.toFixed(1) + ' dB';
      return t;
    };
  }

  function readingsText(heldIn, heldOut, on) {
    function level(x) {
      var db = x > 0 ? Math.round(20 * Math.log10(x)) : -Infinity;
      if (db < Z.METER_FLOOR_DB) return 'below ' + MINUS + -Z.METER_FLOOR_DB + ' dB';
      return (db < 0 ? MINUS : '') + Math.abs(db) + ' dB';
    }
    var t = 'Input peak ' + level(heldIn) + ', output peak ' + level(heldOut);
    return on ? t : 'Bypassed. ' + t;
  }

  var pure = {
    W: W, H: H, PARAMS: PARAMS, GROUPS: GROUPS, PRESETS: PRESETS, previewSettings: previewSettings,
    presetValues: presetValues, modifiedFrom: modifiedFrom, differs: differs, captionText: captionText,
    speedNames: speedNames
  };
  if (node) { module.exports = pure; return; }

  // ---- the face ----

  var app = document.getElementById('app');
  var boxes = {};
  GROUPS.forEach(function (g) {
    boxes[g.id] = app.querySelector('.fullGroup[data-group="' + g.id + '"] .fullControls');
  });
  // The controls in their groups' order; the kit keeps the values by id whatever the order.
  var placed = [];
  GROUPS.forEach(function (g) {
    g.ids.forEach(function (id) {
      var p = Object.assign({}, byId(id));
      p.into = boxes[g.id];
      placed.push(p);
    });
  });
  // A setting a later list adds lands in the deck row until it has a place of its own.
  PARAMS.forEach(function (p) {
    var known = p.power || GROUPS.some(function (g) { return g.ids.indexOf(p.id) >= 0; });
    if (!known) placed.push(Object.assign({ into: boxes.deck }, p));
  });

  var live = Z.makeLive();
  var preview = null, handing = true, bar = null;
  // Frames: at the moving pace while anything moves with the live data, ten a second once settled.
  var MOVING_FRAME_MS = Tessival.MOVING_FRAME_MS, SETTLED_FRAME_MS = Tessival.SETTLED_FRAME_MS;
  var loop = null; // the drawing loop, once the scene is made
  function wake() { if (loop) loop.wake(MOVING_FRAME_MS); }
  var face = Z.init({
    id: 'verdel-tape', name: 'Verdel Tape', tagline: 'Tape machine \u00b7 Full edition', seal: 'Full edition',
    full: false, width: W, height: H, params: placed,
    onChange: function () { if (handing) handSettings(); if (bar) bar.paint(); wake(); },
    onState: function (d) {
      if (live.takeState(d)) wake();
      if (d && bar) bar.take(d);
    }
  });

  // Settings set in the page alone (the browser preview): one hand-over to the engine for all.
  function setAll(want) {
    handing = false;
    Object.keys(want).forEach(function (id) { face.set(id, want[id]); });
    handing = true;
    handSettings();
  }
  // The settings a preset or A/B carries: all but bypass and quality.
  function current() {
    var out = {};
    PARAMS.forEach(function (p) { if (!p.power && !p.kept) out[p.id] = face.v[p.id]; });
    return out;
  }
  // A and B in the browser preview: the page keeps the one not shown (hosted, the processor does).
  var other = null, abShown = 'A';
  function localAB(what) {
    if (other === null) other = current();
    if ((what === 'A' || what === 'B') && what !== abShown) {
      var next = other;
      other = current();
      abShown = what;
      setAll(next);
    } else if (what === (abShown === 'A' ? 'AtoB' : 'BtoA')) {
      other = current();
    } else if (what === 'AtoB' || what === 'BtoA') {
      setAll(other);
    }
    bar.setAB(abShown);
  }

  // The preset bar (tape-menu.js): factory presets by the processor's program change when hosted,
  // the user's through the processor, whose answers come with the states.
  var userValues = null;
  bar = window.VerdelTapeMenu.build({
    factory: PRESETS, hosted: face.HOST,
    choose: function (i) {
      if (face.HOST) window.ZuHost.program(i); // the host records and undoes the change
      else setAll(presetValues(i));
    },
    request: function (req) { window.ZuHost.preset(req); },
    ab: function (what) { if (face.HOST) window.ZuHost.ab(what); else localAB(what); },
    modified: function (e) {
      if (!e.user) return modifiedFrom(e.index, face.v);
      return !userValues || differs(userValues, face.v);
    },
    userValues: function (v) { userValues = v; }
  });
  bar.paint();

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
  // The preview's engine plays Live quality only (High is the plug-in's and dozu-render's): the
  // quality control says so.
  var quality = face.HOST ? null : app.querySelector('[data-id="quality"]');
  if (quality) {
    var note = document.createElement('small');
    note.className = 'fullNote';
    note.id = 'qualityNote';
    note.textContent = 'Preview plays Live';
    quality.appendChild(note);
    quality.querySelector('[role=radiogroup]').setAttribute('aria-describedby', 'qualityNote');
  }

  var canvas = document.getElementById('scene');
  var mIn = document.getElementById('mIn'), mOut = document.getElementById('mOut');
  var scene = Tessival.make(canvas, app, captionText(face.v));
  var heldIn = 0, heldOut = 0, prev = performance.now();
  scene.size();
  window.addEventListener('resize', scene.size);
  window.addEventListener('zuwindow', scene.size);

  function frame(now) {
    var dt = Math.max(0, Math.min(0.1, (now - prev) / 1000));
    prev = now;
    live.settle(now);
    var c = live.current, on = !face.v.bypass, age = (face.v.wow + face.v.flutter) / 2;
    heldIn = Z.fallMeter(heldIn, c.inPk, dt);
    heldOut = Z.fallMeter(heldOut, c.outPk, dt);
    var shareIn = Z.meterShare(heldIn), shareOut = Z.meterShare(heldOut);
    // Playing silence (a host's stopped transport) is drawn as rest.
    var running = playing() && live.audible(now, shareIn > 0 || shareOut > 0);
    face.meter(mIn, shareIn);
    face.meter(mOut, shareOut);
    scene.draw(dt, c, running, on, age);
    face.read(readingsText(heldIn, heldOut, on), now);
    var still = !running && shareIn <= 0 && shareOut <= 0 && scene.settled(on, age);
    return still ? SETTLED_FRAME_MS : MOVING_FRAME_MS;
  }
  loop = Tessival.loop(frame);
})();
