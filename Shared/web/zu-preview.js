/* The browser preview bar of the Ravu faces: the sound menu, Play, the monitor level, a hidden
   file chooser and the status, first in the footer, driving the preview engine of verdel-audio.js.
   Leaves one object on window. */
(function () {
  'use strict';
  var SOURCES = [['loop', 'Drum loop'], ['pink', 'Pink noise'], ['file', 'Audio file\u2026'], ['input', 'Live input']];

  // The worklet module: the frame kit B, the product's maths M = o.math(), then its processor on
  // both, o.processor(B, M). Each function goes in as its text, so it uses only its own body and
  // the worklet's globals.
  function workletModule(o) {
    return 'const B=(' + String(window.verdelWorkletBase) + ')();const M=(' + String(o.math) +
      ')();(' + String(o.processor) + ')(B,M);';
  }

  /** Builds the bar and its engine, on the worklet module of o.math and o.processor (or the text
      o.code), whose processor registers itself as o.name; o.onReady(engine) when the engine is
      made, o.onMessage(m) for each report of the worklet. */
  function build(o) {
    var V = window.Verdel, foot = document.querySelector('.liteFoot');
    var bar = V.el('div', 'litePrev');
    var source = V.el('select');
    source.id = 'source';
    source.setAttribute('aria-label', 'Sound to play');
    SOURCES.forEach(function (c) {
      var opt = V.el('option', null, c[1]);
      opt.value = c[0];
      source.appendChild(opt);
    });
    source.value = 'loop';
    var play = V.el('button', 'liteBtn', 'Play');
    play.id = 'play';
    play.type = 'button';
    var mon = V.el('label', 'mon', 'Monitor');
    var level = V.el('input');
    level.type = 'range';
    level.id = 'monitor';
    level.min = '-60';
    level.max = '0';
    level.step = '1';
    level.value = '-10';
    level.setAttribute('aria-label', 'Monitor level');
    // Its reading in decibels, for a screen reader (the slider's own number has no unit).
    function sayLevel() {
      var db = Number(level.value);
      level.setAttribute('aria-valuetext', (db < 0 ? '\u2212' + -db : String(db)) + ' dB');
    }
    level.addEventListener('input', sayLevel);
    sayLevel();
    mon.appendChild(level);
    var file = V.el('input');
    file.type = 'file';
    file.id = 'audioFile';
    file.accept = 'audio/*';
    file.hidden = true;
    var status = document.getElementById('liteStatus') || V.el('span');
    status.id = 'liteStatus';
    status.title = status.textContent;
    status.setAttribute('role', 'status');
    [source, play, mon, file, status].forEach(function (e) { bar.appendChild(e); });
    if (foot) foot.insertBefore(bar, foot.firstChild);
    var engine = V.preview({
      code: o.code || workletModule(o), name: o.name,
      els: { source: source, play: play, monitor: level, status: status, file: file },
      onReady: o.onReady, onMessage: o.onMessage
    });
    if (engine && /[?&]autoplay\b/.test(location.search)) engine.start();
    return engine;
  }

  window.ZuPreview = { build: build };
})();
