/* Verdel controls kit: small utilities and the shared SVG knob and segmented switch.
   Leaves one object on window; the preview sound attaches itself to it later. */
(function () {
  'use strict';
  var SVG = 'http://www.w3.org/2000/svg';

  function clamp(v, a, b) { return Math.max(a, Math.min(b, v)); }

  function el(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== null && text !== undefined) e.textContent = text;
    return e;
  }

  function fmtHz(f) {
    if (f >= 1000) return (f / 1000).toFixed(f < 10000 ? 2 : 1) + ' kHz';
    return (f < 100 ? f.toFixed(1) : String(Math.round(f))) + ' Hz';
  }

  function fmtDb(v, d) {
    if (d === undefined) d = 1;
    return (v >= 0 ? '+' : '') + v.toFixed(d) + ' dB';
  }

  // A sign, digits with an optional point (".5" and "5." both read), then an optional "k".
  var NUM = /^([+-]?\d*\.?\d+)\s*(k?)/;
  function parseNum(s) {
    var m = NUM.exec(String(s).trim().toLowerCase());
    if (!m) return NaN;
    return parseFloat(m[1]) * (m[2] ? 1000 : 1);
  }

  // Knob geometry: view box 122, centre 61, travel -138..+138 degrees clockwise from the top.
  function pt(p, r) {
    var a = (-138 + 276 * p) * Math.PI / 180;
    return (61 + r * Math.sin(a)).toFixed(2) + ' ' + (61 - r * Math.cos(a)).toFixed(2);
  }
  function arc(p0, p1) {
    var a = Math.min(p0, p1), b = Math.max(p0, p1);
    if (b - a < 0.0001) return '';
    return 'M' + pt(a, 50) + 'A50 50 0 ' + ((b - a) * 276 > 180 ? 1 : 0) + ' 1 ' + pt(b, 50);
  }
  function ticks() {
    var d = '';
    for (var i = 0; i <= 20; i++) d += 'M' + pt(i / 20, i % 2 ? 56 : 54) + 'L' + pt(i / 20, 60);
    return d;
  }
  function svgEl(tag, attrs) {
    var e = document.createElementNS(SVG, tag);
    for (var k in attrs) e.setAttribute(k, attrs[k]);
    return e;
  }
  function stroke(d, colour, width, extra) {
    var a = { d: d, fill: 'none', stroke: colour, 'stroke-width': width };
    for (var k in extra) a[k] = extra[k];
    return svgEl('path', a);
  }

  function knob(o) {
    var min = o.min, max = o.max, log = o.skew === 'log';
    var fmt = o.format || String;
    function pos(v) { return log ? Math.log(v / min) / Math.log(max / min) : (v - min) / (max - min); }
    function val(p) { return log ? min * Math.pow(max / min, p) : min + p * (max - min); }
    var value = clamp(o.value, min, max);
    var def = o.def !== undefined ? o.def : value;
    var originPos = o.origin !== undefined ? pos(o.origin) : 0;
    var editing = false;

    var box = el('div', 'knobBox'), wrap = el('div', 'knobWrap');
    var svg = svgEl('svg', { viewBox: '0 0 122 122' });
    svg.appendChild(stroke(ticks(), '#8e9499', 1, { opacity: 0.75 }));
    svg.appendChild(stroke(arc(0, 1), '#d6b66d30', 1.5, { 'stroke-linecap': 'round' }));
    var valueArc = stroke('', '#d6b66d', 2.5, { 'stroke-linecap': 'round' });
    svg.appendChild(valueArc);
    var ctl = el('div', 'knob'), marker = el('div', 'marker');
    ctl.tabIndex = 0;
    ctl.setAttribute('role', 'slider');
    ctl.setAttribute('aria-label', o.label);
    ctl.appendChild(marker);
    wrap.appendChild(svg);
    wrap.appendChild(ctl);
    var valEl = el('div', 'value'), lab = el('div', 'label', o.label);
    box.appendChild(wrap);
    box.appendChild(valEl);
    box.appendChild(lab);

    function paint() {
      var p = pos(value);
      marker.style.transform = 'translateX(-50%) rotate(' + (-138 + 276 * p) + 'deg)';
      valueArc.setAttribute('d', arc(originPos, p));
      if (!editing) valEl.textContent = fmt(value);
      ctl.setAttribute('aria-valuetext', fmt(value));
    }
    function set(nv, fire) {
      if (typeof nv !== 'number' || isNaN(nv)) return;
      nv = clamp(nv, min, max);
      if (nv === value && fire !== true) { paint(); return; }
      value = nv;
      paint();
      if (fire === true && o.onInput) o.onInput(value);
    }
    function step(d) { set(val(clamp(pos(value) + d, 0, 1)), true); }

    var lastY = null;
    ctl.addEventListener('pointerdown', function (e) {
      ctl.setPointerCapture(e.pointerId);
      lastY = e.clientY;
    });
    ctl.addEventListener('pointermove', function (e) {
      if (lastY === null || !ctl.hasPointerCapture(e.pointerId)) return;
      var d = (lastY - e.clientY) / 190 * (e.shiftKey ? 0.15 : 1);
      lastY = e.clientY;
      step(d);
    });
    function release() { lastY = null; }
    ctl.addEventListener('pointerup', release);
    ctl.addEventListener('pointercancel', release);
    ctl.addEventListener('wheel', function (e) {
      e.preventDefault();
      var s = e.shiftKey ? 0.002 : 0.012;
      step(e.deltaY < 0 ? s : -s);
    }, { passive: false });
    ctl.addEventListener('keydown', function (e) {
      var s = e.shiftKey ? 0.001 : 0.01;
      if (e.key === 'ArrowUp' || e.key === 'ArrowRight') step(s);
      else if (e.key === 'ArrowDown' || e.key === 'ArrowLeft') step(-s);
      else return;
      e.preventDefault();
    });
    ctl.addEventListener('dblclick', function () { set(def, true); });

    valEl.addEventListener('click', function () {
      if (editing) return;
      editing = true;
      var input = el('input');
      input.value = fmt(value);
      valEl.textContent = '';
      valEl.appendChild(input);
      input.focus();
      input.select();
      var ended = false;
      function end(take) {
        if (ended) return;
        ended = true;
        var n = parseNum(input.value);
        editing = false;
        input.remove();
        if (take && isFinite(n)) set(n, true); else paint();
      }
      input.addEventListener('keydown', function (e) {
        e.stopPropagation();
        if (e.key === 'Enter') end(true);
        else if (e.key === 'Escape') end(false);
      });
      input.addEventListener('keyup', function (e) { e.stopPropagation(); });
      input.addEventListener('keypress', function (e) { e.stopPropagation(); });
      input.addEventListener('blur', function () { end(true); });
    });

    paint();
    return {
      el: box, set: set,
      get: function () { return value; },
      setEnabled: function (on) { box.classList.toggle('disabled', !on); }
    };
  }

  function seg(o) {
    var value = o.value;
    var box = el('div', 'segBox');
    if (o.label) box.appendChild(el('span', 'cap', o.label));
    var row = el('div', 'seg'), buttons = [];
    o.options.forEach(function (opt) {
      var v = Array.isArray(opt) ? opt[0] : opt.value;
      var b = el('button', null, Array.isArray(opt) ? opt[1] : opt.text);
      b.type = 'button';
      b.addEventListener('click', function () {
        if (v === value) return;
        mark(v);
        if (o.onChange) o.onChange(value);
      });
      buttons.push([v, b]);
      row.appendChild(b);
    });
    box.appendChild(row);
    function mark(v) {
      value = v;
      buttons.forEach(function (p) { p[1].classList.toggle('on', p[0] === v); });
    }
    mark(value);
    return {
      el: box, set: mark,
      get: function () { return value; },
      setEnabled: function (on) { box.classList.toggle('disabled', !on); }
    };
  }

  window.Verdel = { clamp: clamp, el: el, fmtHz: fmtHz, fmtDb: fmtDb, parseNum: parseNum, knob: knob, seg: seg };
})();
