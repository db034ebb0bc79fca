/* The Ravu chassis kit: chassis text, one control per parameter, the power button and the meters,
   linked to the processor through ZuHost when hosted. A face of another size (the full edition's)
   gives its design size and places each control in a box of its own (a parameter's `into`). */
(function () {
  'use strict';
  var LIVE_KEYS = ['vuL', 'vuR', 'sq', 'sp', 'wf', 'hiss'];
  var REST = { vuL: -60, vuR: -60, sq: 0, sp: 0, wf: 0, hiss: -120, inPk: 0, outPk: 0 };
  var REST_MS = 300, METER_TAU = 0.35, METER_FLOOR_DB = -48, METER_LAG_MS = 8;
  // The meters' bars change at most this often: every other frame while the scene moves, as
  // each change is a picture of its own for the web view.
  var BARS_MS = 90;
  // Sound that the meters cannot show, in and out, for this long is silence to the face: the
  // engine of a host whose transport stands still runs on, its hiss under the floor, and the face
  // then shows and costs what it does at rest.
  var QUIET_MS = 1000, FLOOR_PEAK = Math.pow(10, METER_FLOOR_DB / 20);
  // Hosted, states whose sound stays under the meters' floor come this often (the rest of them
  // would show nothing), within REST_MS, so the live record never lapses to rest meanwhile.
  var QUIET_STATE_MS = 250;

  // Reports arrive at their own pace; meters and scene read one settled record per frame.
  function makeLive() {
    var L = {
      incoming: {}, wfSum: 0, wfN: 0, inPk: 0, outPk: 0, fresh: false, lastFresh: 0, playing: false,
      litAt: -Infinity, current: Object.assign({}, REST)
    };
    // Takes a report; true when its peaks reach the meters (what is worth an early frame).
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
      var inPk = Number(r.inPk) || 0, outPk = Number(r.outPk) || 0;
      L.inPk = Math.max(L.inPk, inPk);
      L.outPk = Math.max(L.outPk, outPk);
      L.fresh = true;
      return Math.max(inPk, outPk) > FLOOR_PEAK;
    };
    // A state message from the processor: its engine data, taken only while the engine is live.
    L.takeState = function (d) {
      var x = d && d.x;
      if (x && typeof x === 'object') {
        L.playing = x.live === true;
        if (x.type === 'meter' && x.live === true) return L.take(x);
      } else {
        L.playing = false;
      }
      return false;
    };
    // Whether the sound is heard, given whether a meter shows it this frame: false once neither
    // has for QUIET_MS.
    L.audible = function (now, shown) {
      if (shown) L.litAt = now;
      return now - L.litAt < QUIET_MS;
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

  // "+" above 0.05, the minus sign U+2212 below -0.05, nothing in between; one decimal.
  function signedDb(v) {
    return (v > 0.05 ? '+' : v < -0.05 ? '\u2212' : '') + Math.abs(v).toFixed(1) + ' dB';
  }

  var live = {
    makeLive: makeLive, fallMeter: fallMeter, meterShare: meterShare, signedDb: signedDb, METER_FLOOR_DB: METER_FLOOR_DB
  };
  // Under node (the unit tests) only the live data and the meters.
  if (typeof module === 'object' && module.exports) { module.exports = live; return; }

  var HOST = !!(window.ZuHost && window.ZuHost.active);
  var SVG = 'http://www.w3.org/2000/svg';
  var TRAVEL = 2.36; // radians either side of the top
  var PAGE_STEP = 0.1; // of the travel, for PageUp and PageDown on a control without a keyStep
  var PAGE_STEPS = 10; // keyboard steps in one PageUp or PageDown on a control with one
  var NOTE_MS = 4000; // how long a typed value's note stays
  var READINGS_MS = 1000; // a screen reader hears the readings at most this often
  var W = 900, H = 560; // the Ravu chassis's design size

  function clamp(v, a, b) { return Math.max(a, Math.min(b, v)); }
  function make(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function svgEl(tag, attrs) {
    var e = document.createElementNS(SVG, tag);
    for (var k in attrs) e.setAttribute(k, attrs[k]);
    return e;
  }
  function pt(a, r) { return (r * Math.sin(a)).toFixed(2) + ' ' + (-r * Math.cos(a)).toFixed(2); }
  function arc(a0, a1, r) {
    return 'M' + pt(a0, r) + 'A' + r + ' ' + r + ' 0 ' + (a1 - a0 > Math.PI ? 1 : 0) + ' 1 ' + pt(a1, r);
  }
  function pos(s, x) {
    return s.log ? Math.log(x / s.min) / Math.log(s.max / s.min) : (x - s.min) / (s.max - s.min);
  }
  function val(s, t) {
    t = clamp(t, 0, 1);
    var x = s.log ? s.min * Math.pow(s.max / s.min, t) : s.min + (s.max - s.min) * t;
    return s.step ? Math.round(x / s.step) * s.step : x;
  }
  function shown(s, x) {
    if (s.fmt) return s.fmt(x);
    return String(Math.round(x * 10) / 10) + (s.unit ? ' ' + s.unit : '');
  }
  // A control with a keyStep steps by it from the keyboard, landing on its multiples, and by its
  // fine step with Shift (which also sets how many decimals its number has); one without steps by
  // shares of its travel.
  function fineStep(s) { return s.fine || s.keyStep / 5; }
  function decimals(step) {
    var t = String(step), i = t.indexOf('.');
    return i < 0 ? 0 : t.length - i - 1;
  }
  function rounded(s, x) { return s.keyStep ? Number(x.toFixed(decimals(fineStep(s)))) : Number(x.toPrecision(6)); }
  function stepped(s, x, d) {
    var st = Math.abs(d), k = x / st;
    var n = d > 0 ? Math.floor(k + 1e-6) + 1 : Math.ceil(k - 1e-6) - 1;
    return clamp(Number((n * st).toFixed(decimals(st))), s.min, s.max);
  }
  // A typed value: a number with its sign (the minus sign too) and a decimal point or comma, a unit
  // after it or none; "off" for a control whose bottom reads Off. NaN when it is none of these.
  function typed(s, text) {
    var t = String(text).trim().toLowerCase().replace(/\u2212/g, '-').replace(',', '.');
    if (t === 'off' && s.fmt && s.fmt(s.min) === 'Off') return s.min;
    var m = /^([+-]?(?:\d+\.?\d*|\.\d+))\s*([a-z%]*)$/.exec(t);
    if (!m) return NaN;
    var x = parseFloat(m[1]), unit = m[2];
    if (unit === 'ms' && /\ss$/.test(s.fmt ? s.fmt(s.min) : '')) return x / 1000;
    return x;
  }
  function esc(t) {
    return String(t).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/"/g, '&quot;');
  }
  function zoomOf(app) {
    var z = parseFloat(window.getComputedStyle(app).zoom);
    return z > 0 ? z : 1;
  }

  // Each menu at least as wide as its longest choice in its own font, letter spacing and case,
  // with its padding and border (up to its largest width): Firefox leaves the letter spacing out
  // of a menu's own width and cuts the shown choice short. Measured again when fonts arrive and
  // whenever a menu's choices change.
  var measure = null;
  function fitMenu(sel) {
    if (measure === null) measure = document.createElement('canvas').getContext('2d') || false;
    if (!measure) return; // no canvas to measure with: the engine's own width stands
    var cs = window.getComputedStyle(sel), widest = 0;
    measure.font = cs.fontStyle + ' ' + cs.fontWeight + ' ' + cs.fontSize + ' ' + cs.fontFamily;
    var spacing = parseFloat(cs.letterSpacing) || 0, upper = cs.textTransform === 'uppercase';
    for (var i = 0; i < sel.options.length; i++) {
      var t = sel.options[i].text;
      if (upper) t = t.toUpperCase();
      widest = Math.max(widest, measure.measureText(t).width + spacing * Array.from(t).length);
    }
    var px = Math.ceil(widest);
    if (cs.boxSizing === 'border-box') {
      px += ['paddingLeft', 'paddingRight', 'borderLeftWidth', 'borderRightWidth']
        .reduce(function (a, k) { return a + (parseFloat(cs[k]) || 0); }, 0);
    }
    if (parseFloat(cs.maxWidth) >= 0) px = Math.min(px, parseFloat(cs.maxWidth));
    if (sel.style.minWidth !== px + 'px') sel.style.minWidth = px + 'px';
  }
  function fitMenus(app) {
    function all() { Array.prototype.forEach.call(app.querySelectorAll('select'), fitMenu); }
    function inMenu(n) {
      for (; n && n !== app; n = n.parentNode) if (n.tagName === 'SELECT') return true;
      return false;
    }
    function touches(r) {
      return inMenu(r.target) || Array.prototype.some.call(r.addedNodes, function (n) {
        return n.nodeType === 1 && (n.tagName === 'SELECT' || !!n.querySelector('select'));
      });
    }
    new MutationObserver(function (records) { if (records.some(touches)) all(); })
      .observe(app, { childList: true, subtree: true, characterData: true });
    if (document.fonts) {
      document.fonts.ready.then(all);
      document.fonts.addEventListener('loadingdone', all);
    }
    all();
  }

  // The chassis's words: the name and tagline, the footer's status and offer, the seal.
  function writeChassis(app, o) {
    var q = function (sel) { return app.querySelector(sel); };
    var name = q('.liteName');
    if (name) name.innerHTML = '<b>' + esc(o.name) + '</b><span>' + esc(o.tagline || 'Ravu') + '</span>';
    var foot = q('.liteFoot');
    if (foot) {
      var status = make('span', null, o.preview || 'Preview: a sound to hear it with, in the browser');
      status.id = 'liteStatus';
      foot.textContent = '';
      foot.appendChild(status);
      if (o.full !== false) {
        var get = make('span', 'liteGet', 'Get the full version');
        if (o.full) get.title = o.full;
        foot.appendChild(get);
      }
    }
    var seal = q('.liteSeal');
    if (seal) seal.textContent = o.seal || 'Ravu \u00b7 Free';
  }

  // What every control of a face shares: the values and specs by id, the paints that show them,
  // and set, the one way a value changes (held in range, told to the processor, shown, told to
  // the face).
  function makeKit(app, o) {
    var k = { app: app, v: { bypass: 0 }, specs: {}, paints: [] };
    k.paintAll = function () { k.paints.forEach(function (p) { p(); }); };
    k.set = function (id, x) {
      var s = k.specs[id];
      if (s && !s.toggle && !s.choices) x = clamp(x, s.min, s.max);
      if (x === k.v[id]) return;
      k.v[id] = x;
      if (HOST) window.ZuHost.set(id, s && s.toggle ? !!x : x);
      k.paintAll();
      if (o.onChange) o.onChange(id, x);
    };
    return k;
  }

  // A knob's picture: the track, the value's arc, the cap and its needle, the caption and the
  // reading under it.
  function knobFace(s) {
    var box = make('div', 'liteKnob');
    box.tabIndex = 0;
    box.setAttribute('role', 'slider');
    box.setAttribute('aria-label', s.label);
    box.setAttribute('aria-valuemin', String(s.min));
    box.setAttribute('aria-valuemax', String(s.max));
    var svg = svgEl('svg', { viewBox: '-40 -40 80 80', width: 74, height: 74 });
    var grad = svgEl('radialGradient', { id: 'lk_' + s.id, cx: '35%', cy: '28%', r: '85%' });
    [['0', 'var(--lite-metal2)'], ['0.5', 'var(--lite-metal)'], ['1', '#3b2a12']].forEach(function (st) {
      grad.appendChild(svgEl('stop', { offset: st[0], style: 'stop-color:' + st[1] }));
    });
    var defs = svgEl('defs', {});
    defs.appendChild(grad);
    svg.appendChild(defs);
    svg.appendChild(svgEl('circle', { r: 35, fill: 'rgba(0,0,0,.55)', style: 'stroke:var(--lite-line)' }));
    svg.appendChild(svgEl('path', { 'class': 't', d: arc(-TRAVEL, TRAVEL, 30), fill: 'none',
      style: 'stroke:var(--lite-line)', 'stroke-width': 3.5, 'stroke-linecap': 'round' }));
    var va = svgEl('path', { 'class': 'a', d: '', fill: 'none', style: 'stroke:var(--lite-accent)',
      'stroke-width': 3.5, 'stroke-linecap': 'round' });
    svg.appendChild(va);
    svg.appendChild(svgEl('circle', { r: 23, fill: 'url(#lk_' + s.id + ')', stroke: '#140f07' }));
    svg.appendChild(svgEl('circle', { r: 18, fill: 'none', stroke: 'rgba(255,255,255,.12)' }));
    var needle = svgEl('line', { 'class': 'n', x1: 0, y1: -8, x2: 0, y2: -20, stroke: '#140f07',
      'stroke-width': 3, 'stroke-linecap': 'round' });
    svg.appendChild(needle);
    var cap = make('i', null, s.label), txt = make('b');
    box.appendChild(svg);
    box.appendChild(cap);
    box.appendChild(txt);
    return { box: box, arc: va, needle: needle, txt: txt };
  }

  // The typed value: Enter on the knob or a click on its reading opens an entry in its place;
  // Enter or leaving it takes the value (held in range, saying so), Escape leaves all as it was.
  function typedEntry(k, s, box, txt) {
    var entry = null, note = null, noteTimer = 0;
    function tell(text) {
      if (!note) {
        note = make('span', 'liteNote');
        note.setAttribute('role', 'status');
        box.appendChild(note);
      }
      note.textContent = text;
      clearTimeout(noteTimer);
      noteTimer = setTimeout(function () { note.textContent = ''; }, NOTE_MS);
    }
    function openEntry() {
      if (entry) return;
      entry = make('input', 'liteEntry');
      entry.type = 'text';
      entry.value = shown(s, k.v[s.id]).replace(/\u2212/g, '-');
      entry.setAttribute('aria-label', s.label + ', type a value');
      entry.spellcheck = false;
      txt.textContent = '';
      txt.appendChild(entry);
      entry.focus();
      entry.select();
      var done = false;
      function end(take) {
        if (done) return;
        done = true;
        var x = typed(s, entry.value);
        entry = null;
        txt.textContent = '';
        if (take && !isFinite(x)) tell('Not a value: ' + s.label + ' stays ' + shown(s, k.v[s.id]));
        else if (take) {
          var y = clamp(x, s.min, s.max);
          if (HOST) window.ZuHost.grab(s.id, true);
          k.set(s.id, y);
          if (HOST) window.ZuHost.grab(s.id, false);
          if (y !== x) {
            tell(s.label + ' goes from ' + shown(s, s.min) + ' to ' + shown(s, s.max) + ': set to ' + shown(s, y));
          }
        }
        k.paintAll();
        box.focus();
      }
      entry.addEventListener('keydown', function (e) {
        e.stopPropagation();
        if (e.key === 'Enter') { e.preventDefault(); end(true); }
        else if (e.key === 'Escape') { e.preventDefault(); end(false); }
      });
      entry.addEventListener('blur', function () { end(true); });
      entry.addEventListener('pointerdown', function (e) { e.stopPropagation(); });
    }
    return { open: openEntry, typing: function () { return entry !== null; } };
  }

  function moveKnob(k, s, t) { k.set(s.id, val(s, t)); }

  // Dragging up or down (finer with Shift), a double click for the default, the wheel.
  function wirePointer(k, s, box) {
    var press = null;
    box.addEventListener('pointerdown', function (e) {
      box.setPointerCapture(e.pointerId);
      press = { y: e.clientY, t: pos(s, k.v[s.id]), id: e.pointerId };
      if (HOST) window.ZuHost.grab(s.id, true);
      box.focus();
      e.preventDefault();
    });
    box.addEventListener('pointermove', function (e) {
      if (!press || e.pointerId !== press.id) return;
      moveKnob(k, s, press.t + (press.y - e.clientY) / zoomOf(k.app) / (e.shiftKey ? 700 : 180));
    });
    function release(e) {
      if (!press || e.pointerId !== press.id) return;
      press = null;
      if (box.hasPointerCapture(e.pointerId)) box.releasePointerCapture(e.pointerId);
      if (HOST) window.ZuHost.grab(s.id, false);
    }
    box.addEventListener('pointerup', release);
    box.addEventListener('pointercancel', release);
    box.addEventListener('lostpointercapture', release);
    box.addEventListener('dblclick', function () { k.set(s.id, s.def); });
    box.addEventListener('wheel', function (e) {
      e.preventDefault();
      moveKnob(k, s, pos(s, k.v[s.id]) + (e.deltaY < 0 ? 0.01 : -0.01));
    }, { passive: false });
  }

  // The arrows, PageUp and PageDown, Home and End; Enter opens the typed value.
  function wireKeys(k, s, box, openEntry) {
    // By value (keyStep) or by travel: d for the arrows, the page step for PageUp and PageDown.
    function nudge(d, page, fine) {
      if (!s.keyStep) moveKnob(k, s, pos(s, k.v[s.id]) + d * (page ? PAGE_STEP : fine ? 0.005 : 0.02));
      else k.set(s.id, stepped(s, k.v[s.id], d * (page ? s.keyStep * PAGE_STEPS : fine ? fineStep(s) : s.keyStep)));
    }
    box.addEventListener('keydown', function (e) {
      if (e.target !== box) return;
      if (e.key === 'ArrowUp' || e.key === 'ArrowRight') nudge(1, false, e.shiftKey);
      else if (e.key === 'ArrowDown' || e.key === 'ArrowLeft') nudge(-1, false, e.shiftKey);
      else if (e.key === 'PageUp') nudge(1, true);
      else if (e.key === 'PageDown') nudge(-1, true);
      else if (e.key === 'Enter') openEntry();
      else if (e.key === 'Home') k.set(s.id, s.min);
      else if (e.key === 'End') k.set(s.id, s.max);
      else return;
      e.preventDefault();
    });
  }

  function buildKnob(k, s) {
    var f = knobFace(s), box = f.box, txt = f.txt, entry = typedEntry(k, s, box, txt);
    k.paints.push(function () {
      var t = clamp(pos(s, k.v[s.id]), 0, 1), a = -TRAVEL + t * 2 * TRAVEL;
      var a0 = s.bipolar ? 0 : -TRAVEL, lo = Math.min(a0, a), hi = Math.max(a0, a);
      f.arc.setAttribute('d', hi - lo < 0.01 ? '' : arc(lo, hi, 30));
      f.needle.setAttribute('transform', 'rotate(' + (a * 180 / Math.PI) + ')');
      var reading = shown(s, k.v[s.id]);
      if (!entry.typing()) txt.textContent = reading;
      box.setAttribute('aria-valuenow', String(rounded(s, k.v[s.id])));
      box.setAttribute('aria-valuetext', reading);
    });
    txt.addEventListener('click', entry.open);
    txt.addEventListener('pointerdown', function (e) { e.stopPropagation(); });
    wirePointer(k, s, box);
    wireKeys(k, s, box, entry.open);
    return box;
  }

  function buildToggle(k, s) {
    var box = make('div', 'liteSwitch'), b = make('button', 'liteBtn', s.on || 'On');
    b.type = 'button';
    // Heard as its name and state ("Auto gain, toggle button, pressed"), not as its caption "On".
    b.setAttribute('aria-label', s.label);
    b.addEventListener('click', function () { k.set(s.id, k.v[s.id] ? 0 : 1); });
    box.appendChild(b);
    box.appendChild(make('i', null, s.label));
    k.paints.push(function () { b.setAttribute('aria-pressed', k.v[s.id] ? 'true' : 'false'); });
    return box;
  }

  function buildChoice(k, s) {
    var box = make('div', 'liteSwitch'), sel = make('select', 'liteBtn');
    sel.setAttribute('aria-label', s.label);
    s.choices.forEach(function (c, i) {
      var op = make('option', null, c);
      op.value = String(i);
      sel.appendChild(op);
    });
    sel.addEventListener('change', function () { k.set(s.id, Number(sel.value)); });
    box.appendChild(sel);
    box.appendChild(make('i', null, s.label));
    k.paints.push(function () { if (document.activeElement !== sel) sel.value = String(k.v[s.id]); });
    return box;
  }

  // A segmented choice: one button per choice in a radio group, arrow keys move the choice.
  function buildSeg(k, s) {
    var box = make('div', 'liteSwitch liteSegBox'), seg = make('div', 'liteSeg'), buttons = [];
    seg.setAttribute('role', 'radiogroup');
    seg.setAttribute('aria-label', s.label);
    s.choices.forEach(function (c, i) {
      var b = make('button', 'liteBtn', c);
      b.type = 'button';
      b.setAttribute('role', 'radio');
      b.addEventListener('click', function () { k.set(s.id, i); });
      b.addEventListener('keydown', function (e) {
        var last = s.choices.length - 1;
        var n = e.key === 'ArrowRight' || e.key === 'ArrowDown' ? i + 1
          : e.key === 'ArrowLeft' || e.key === 'ArrowUp' ? i - 1
            : e.key === 'Home' ? 0 : e.key === 'End' ? last : null;
        if (n === null) return;
        n = clamp(n, 0, last);
        k.set(s.id, n);
        buttons[n].focus();
        e.preventDefault();
      });
      buttons.push(b);
      seg.appendChild(b);
    });
    box.appendChild(seg);
    box.appendChild(make('i', null, s.label));
    k.paints.push(function () {
      var names = s.labels ? s.labels(k.v) : s.choices;
      buttons.forEach(function (b, i) {
        if (b.textContent !== names[i]) b.textContent = names[i];
        var on = i === Math.round(k.v[s.id]);
        b.setAttribute('aria-checked', on ? 'true' : 'false');
        b.tabIndex = on ? 0 : -1;
      });
    });
    return box;
  }

  // One control per parameter, in the plate's row or in the box the parameter names.
  function placeControls(k, params) {
    var plate = k.app.querySelector('.litePlate'), row = (plate && plate.querySelector('.liteControls')) || plate;
    params.forEach(function (s) {
      k.specs[s.id] = s;
      k.v[s.id] = s.def !== undefined ? s.def : 0;
      if (s.def === undefined) s.def = 0;
      var build = s.toggle ? buildToggle : s.seg ? buildSeg : s.choices ? buildChoice : buildKnob;
      var c = build(k, s);
      c.setAttribute('data-id', s.id);
      var box = s.into || row;
      if (box) box.appendChild(c);
    });
  }

  // The power button's name says the bypass state, so it is no pressed/unpressed toggle; its
  // lit look follows the class.
  function wirePower(k) {
    var power = document.getElementById('litePower');
    if (!power) return;
    power.removeAttribute('aria-pressed');
    power.addEventListener('click', function () { k.set('bypass', k.v.bypass ? 0 : 1); });
    k.paints.push(function () {
      power.classList.toggle('lit', !k.v.bypass);
      power.setAttribute('aria-label', k.v.bypass ? 'Bypass: on' : 'Bypass: off');
      power.textContent = k.v.bypass ? 'Off' : 'On';
    });
  }

  // The meters' and the scene's readings, as words for a screen reader: a polite live region,
  // written at most once a second and only when the words change. Answers the writer.
  function makeReadings(app) {
    var readings = make('div', 'liteReadings');
    readings.setAttribute('aria-live', 'polite');
    readings.setAttribute('aria-atomic', 'true');
    app.appendChild(readings);
    var readAt = -Infinity;
    return function read(text, now) {
      if (text === readings.textContent || now - readAt < READINGS_MS) return;
      readings.textContent = text;
      readAt = now;
    };
  }

  // The processor's states: its values, where the page has not just set them itself, then the
  // whole state for the face.
  function takeHostState(k, o) {
    return function (d) {
      var p = d && d.p;
      if (p && typeof p === 'object') {
        var changed = false;
        Object.keys(k.v).forEach(function (id) {
          var x = p[id];
          if (typeof x !== 'number' && typeof x !== 'boolean') return;
          x = Number(x);
          if (x === k.v[id] || !window.ZuHost.fresh(id)) return;
          k.v[id] = x;
          changed = true;
          if (o.onChange) o.onChange(id, x);
        });
        if (changed) k.paintAll();
      }
      if (o.onState) o.onState(d);
    };
  }

  // A meter's bar is touched only when its height changes, at most every BARS_MS (a height asked
  // in between waits for a later frame), and METER_LAG_MS after the scene's
  // frame (half a display frame), once the web view has painted that: it repaints the box around
  // all that changed in one update of its picture, and bars changed with the scene would bring
  // the whole knob plate between them into it (at the next display frame, or 16-25 ms later,
  // they still meet the scene's update or the next one's). Answers meter (element, share).
  function makeMeters() {
    var bars = [], barFrame = 0, barsAt = -Infinity;
    function setBars() {
      barFrame = 0;
      barsAt = performance.now();
      bars.splice(0).forEach(function (bar) { bar.style.height = bar.zuHeight; });
    }
    return function meter(e, t) {
      var bar = e.querySelector(':scope > i');
      if (!bar) bar = e.appendChild(make('i'));
      var h = clamp(t, 0, 1) * 100 + '%';
      if (bar.zuHeight !== h) {
        bar.zuHeight = h;
        if (bars.indexOf(bar) < 0) bars.push(bar);
      }
      if (bars.length && !barFrame && performance.now() - barsAt >= BARS_MS) {
        barFrame = setTimeout(setBars, METER_LAG_MS);
      }
    };
  }

  function init(o) {
    var app = document.getElementById('app') || document.querySelector('.lite');
    var width = o.width || W, height = o.height || H;
    fitMenus(app);
    writeChassis(app, o);
    var k = makeKit(app, o);
    placeControls(k, o.params || []);
    wirePower(k);
    var read = makeReadings(app);
    if (HOST) {
      window.ZuHost.attach({ app: app, width: width, height: height, onState: takeHostState(k, o) });
      window.ZuHost.quiet(FLOOR_PEAK, QUIET_STATE_MS);
    }
    if (window.ZuWindow) window.ZuWindow.init(app, width, height, 'zu-' + o.id);
    k.paintAll();
    return {
      v: k.v, set: k.set, HOST: HOST, specs: k.specs, read: read,
      meter: makeMeters()
    };
  }

  window.ZuLite = Object.assign({ init: init, HOST: HOST }, live);
})();
