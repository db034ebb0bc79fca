/* The page's side of the bridge to the processor. Inside the editor's web view (JUCE's backend
   present) it sends `zu` messages and hands every `zuState` to the face; in a browser it is inert
   with the same members, so a face can call it unconditionally. */
(function () {
  'use strict';
  var backend = window.__JUCE__ && window.__JUCE__.backend;
  var ECHO_MS = 250, UI_MAX = 8000;
  var CSS = 'body.hosted{background:#050506}' +
    'body.hosted.win{display:block!important;position:fixed;left:0;top:0;overflow:hidden;min-height:0;margin:0}' +
    'html:has(body.hosted){overflow:hidden;background:#050506}' +
    'body.hosted::-webkit-scrollbar,html:has(body.hosted)::-webkit-scrollbar{display:none}' +
    '[data-zuhost]{zoom:1!important;justify-self:start!important;margin:0!important}' +
    'body.hosted .std{display:none}' +
    '.zuHostHide{visibility:hidden!important}' +
    'body.hosted #app{border-radius:0!important}' +
    'body.hosted #source,body.hosted #play,body.hosted .mon{display:none!important}';
  // A plug-in format named in a status line; the standalone says so instead.
  var FORMAT = /VST3(?:\s*\u00b7\s*(?:Audio Unit|AU))?|Audio Unit\s*\u00b7\s*VST3/g;

  var H = {
    active: !!backend, clip: 1, touched: {}, sr: 0, started: false, shown: true,
    set: set, grab: grab, saveUi: saveUi, msg: msg, fresh: fresh, attach: attach, oneKnob: oneKnob,
    program: program, preset: preset, ab: ab, quiet: quiet
  };

  // The Linux web view counts a message's length in characters, not bytes: one character beyond
  // ASCII breaks the channel for good. So the message goes out as the bridge's own JSON envelope
  // with everything else escaped; a bridge without postMessage gets the plain event.
  function escapeChar(c) { return '\\u' + ('000' + c.charCodeAt(0).toString(16)).slice(-4); }
  function send(m) {
    var J = window.__JUCE__;
    try {
      if (typeof J.postMessage === 'function')
        J.postMessage(JSON.stringify({ eventId: 'zu', payload: m }).replace(/[\u007f-\uffff]/g, escapeChar));
      else
        J.backend.emitEvent('zu', m);
    } catch (e) { /* no bridge: nothing to tell */ }
  }
  function set(id, v) {
    if (!H.started) return;
    H.touched[id] = performance.now();
    send({ t: 'set', id: id, v: v });
  }
  function grab(id, on) { send({ t: 'grab', id: id, v: !!on }); }
  // A factory preset by its index: the processor sets the parameters, so the host records it.
  function program(i) {
    if (!H.started) return;
    send({ t: 'program', v: i });
  }
  // A request on the user presets ({op, name, to, replace, open}); the answer comes with a state.
  function preset(req) {
    if (!H.started) return;
    send({ t: 'preset', v: req });
  }
  // "A" or "B" shows that setting, "AtoB" or "BtoA" copies one onto the other: the processor sets
  // the parameters, as for a preset.
  function ab(what) {
    if (!H.started) return;
    send({ t: 'ab', v: what });
  }
  // The face shows nothing of live data whose peaks stay at or under peak: such states may wait
  // up to ms while nothing else changes.
  function quiet(peak, ms) { send({ t: 'quiet', v: { peak: peak, ms: ms } }); }
  function saveUi(text) {
    if (!H.started) return;
    send({ t: 'ui', v: String(text).slice(0, UI_MAX) });
  }
  function msg(v) {
    var o = {};
    for (var k in v) {
      var x = v[k];
      if (ArrayBuffer.isView(x)) {
        x = Array.from(x instanceof DataView ? new Uint8Array(x.buffer, x.byteOffset, x.byteLength) : x);
      }
      o[k] = x;
    }
    send({ t: 'msg', v: o });
  }
  function fresh(id) { return performance.now() - (H.touched[id] || 0) > ECHO_MS; }

  function relabel(node) {
    if (node.nodeType === 3) {
      if (node.nodeValue.indexOf('VST3') >= 0) node.nodeValue = node.nodeValue.replace(FORMAT, 'Standalone');
      return;
    }
    var walk = document.createTreeWalker(node, NodeFilter.SHOW_TEXT), t;
    while ((t = walk.nextNode())) relabel(t);
  }
  function startRelabelling() {
    relabel(document.body);
    new MutationObserver(function (list) {
      list.forEach(function (m) {
        if (m.type === 'characterData') relabel(m.target);
        else m.addedNodes.forEach(relabel);
      });
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  }

  function attach(o) {
    if (!H.active) return;
    var app = o.app, dw = o.width, dh = o.height, scale = 1, asked = null;

    var st = document.createElement('style');
    st.textContent = CSS;
    document.head.appendChild(st);
    document.body.classList.add('hosted');
    // The page never scrolls in the editor, whether or not the web view knows :has().
    document.documentElement.style.overflow = 'hidden';
    (o.hide || []).forEach(function (s) {
      document.querySelectorAll(s).forEach(function (e) { e.classList.add('zuHostHide'); });
    });

    // The face is scaled by a transform; whatever zoom it sets for itself is ignored, and
    // reading its zoom gives the real scale so its pointer and canvas arithmetic stays right.
    app.style.removeProperty('zoom');
    app.setAttribute('data-zuhost', '');
    try {
      Object.defineProperty(app.style, 'zoom', {
        configurable: true, get: function () { return String(scale); }, set: function () {}
      });
    } catch (e) { /* keep the browser's own property */ }
    var realStyle = window.getComputedStyle;
    window.getComputedStyle = function (e, pseudo) {
      var cs = realStyle.call(window, e, pseudo);
      if (e !== app) return cs;
      return new Proxy(cs, {
        get: function (t, k) {
          if (k === 'zoom') return String(scale);
          var v = t[k];
          return typeof v === 'function' ? v.bind(t) : v;
        }
      });
    };

    // The face scaled whole into the view and centred there: a window of another shape than the
    // face's (a window manager's resize) letterboxes it, never cuts it.
    function fit() {
      var vw = innerWidth * H.clip, vh = innerHeight * H.clip;
      var s = Math.min(vw / dw, vh / dh);
      document.body.style.width = vw + 'px';
      document.body.style.height = vh + 'px';
      if (s > 0.05 && isFinite(s)) {
        scale = s;
        app.style.transformOrigin = '0 0';
        app.style.transform = 'translate(' + (vw - dw * s) / 2 + 'px,' + (vh - dh * s) / 2 + 'px) scale(' + s + ')';
        showScale(s / H.clip);
      }
    }

    // Only a size the user picks asks the editor for another window: the menu as the window
    // script first fills it is the baseline, so the host's restored size is never overwritten.
    var menu = document.getElementById('winSize'), own = null;
    function menuScale() {
      if (!menu || menu.value === 'fit') return 1;
      return Number(menu.value) || 1;
    }
    // The menu names the scale the face really shows at (after a drag on the window's border, a
    // reset, a stored size the screen cannot hold): a size of its own when no entry is that one.
    function showScale(real) {
      if (!menu || !menu.options.length) return;
      var pick = null;
      for (var i = 0; i < menu.options.length; i++) {
        var o = menu.options[i];
        if (o !== own && Math.abs(Number(o.value) - real) < 0.005) pick = o.value;
      }
      if (pick === null) {
        if (!own) {
          own = document.createElement('option');
          menu.insertBefore(own, menu.options[0]);
        }
        own.value = String(Math.round(real * 1000) / 1000);
        own.textContent = Math.round(real * 100) + ' %';
        pick = own.value;
      } else if (own) {
        own.remove();
        own = null;
      }
      if (menu.value !== pick) menu.value = pick;
      asked = menuScale();
    }
    if (menu && menu.options.length) asked = menuScale();
    window.addEventListener('zuwindow', function () {
      var s = menuScale();
      if (asked !== null && s !== asked) { asked = s; send({ t: 'zoom', v: s }); }
      if (asked === null) asked = s;
      fit();
    });
    window.addEventListener('resize', fit);
    if (window.ResizeObserver) new ResizeObserver(fit).observe(document.documentElement);

    backend.addEventListener('zuState', function (d) {
      if (!d || typeof d !== 'object') return;
      if (typeof d.clip === 'number' && d.clip > 0.2 && d.clip <= 1 && Math.abs(d.clip - H.clip) > 0.004) {
        H.clip = d.clip;
        fit();
      }
      if (d.sr) H.sr = d.sr;
      if (d.standalone === true && !H.standalone) {
        H.standalone = true;
        startRelabelling();
      }
      try {
        if (typeof d.ui === 'string' && o.onUi) o.onUi(d.ui);
        if (o.onState) o.onState(d);
      } catch (e) { /* a faulty face must not stop the stream */ }
      H.started = true;
    });

    // The editor says when its page stops or starts showing (a hidden or minimised window); the
    // page's own visibility cannot see that inside a plug-in window. Faces hear it as `zuview`.
    backend.addEventListener('zuView', function (d) {
      if (!d || typeof d.shown !== 'boolean' || d.shown === H.shown) return;
      H.shown = d.shown;
      window.dispatchEvent(new Event('zuview'));
    });

    fit();
    send({ t: 'ready' });
  }

  // For a face with one knob, a character choice and two slots A and B kept in the UI text.
  function oneKnob(o) {
    var S = o.S, last = {};
    function cl(v, a, b) { return Math.max(a, Math.min(b, v)); }
    function slot() { return S.slots[S.slot]; }
    function values() {
      var v = { amount: slot().amt, character: slot().preset, bypass: S.bypass };
      var m = o.more ? o.more() : null;
      for (var k in m) v[k] = m[k];
      return v;
    }
    function push() {
      var v = values();
      for (var k in v) if (last[k] !== v[k]) { last[k] = v[k]; set(k, v[k]); }
    }
    function save() {
      var u = { slot: S.slot, slots: S.slots }, x = o.extra ? o.extra() : null;
      for (var k in x) u[k] = x[k];
      saveUi(JSON.stringify(u));
    }
    function onUi(text) {
      var u;
      try { u = JSON.parse(text); } catch (e) { return; }
      if (!u || typeof u !== 'object') return;
      ['A', 'B'].forEach(function (n) {
        var src = u.slots && u.slots[n], dst = S.slots[n];
        if (!src || !dst) return;
        if (isFinite(src.amt) && typeof src.amt === 'number') dst.amt = cl(src.amt, 0, 1);
        if (isFinite(src.preset) && typeof src.preset === 'number') {
          dst.preset = cl(Math.round(src.preset), 0, o.count - 1);
        }
      });
      if (u.slot === 'A' || u.slot === 'B') S.slot = u.slot;
      if (o.restore) o.restore(u);
    }
    function onState(d) {
      var p = (d && d.p) || {}, ch = false, s = slot();
      if (typeof p.amount === 'number' && isFinite(p.amount) && fresh('amount')
          && Math.abs(p.amount - s.amt) > 0.0001) {
        s.amt = cl(p.amount, 0, 1); ch = true;
      }
      if (typeof p.character === 'number' && fresh('character') && Math.round(p.character) !== s.preset) {
        s.preset = cl(Math.round(p.character), 0, o.count - 1); ch = true;
      }
      if (typeof p.bypass === 'boolean' && fresh('bypass') && p.bypass !== S.bypass) { S.bypass = p.bypass; ch = true; }
      if (o.take && o.take(p, d)) ch = true;
      if (d && d.ui !== undefined) ch = true;
      if (ch) { last = values(); o.paint(); }
    }
    return { push: push, save: save, onUi: onUi, onState: onState };
  }

  window.ZuHost = H;
})();
