/* The face's fixed design size and the window-size menu. The face is only ever zoomed as a whole;
   inside the editor ZuHost turns the zoom into a transform fitted to the visible area. */
(function () {
  'use strict';
  var SIZES = [['0.75', '75 %'], ['0.9', '90 %'], ['1', '100 %'], ['1.1', '110 %'],
    ['1.25', '125 %'], ['1.5', '150 %'], ['fit', 'Fit']];
  var CSS = 'html:has(body.win),body.win{height:100%}' +
    'body.win{margin:0!important;padding:0!important;overflow:hidden;display:grid;place-items:center}' +
    '.app.win{width:var(--w)!important;height:var(--h)!important;max-width:none!important;flex:none;' +
    'overflow:hidden!important;margin:0!important}' +
    '.zuWinSize{font:inherit;font-size:11px}';
  var PREFIX = 'zuwin2.';

  function known(v) {
    for (var i = 0; i < SIZES.length; i++) if (SIZES[i][0] === v) return true;
    return false;
  }
  function stored(key) {
    try { var v = window.localStorage.getItem(PREFIX + key); return v === null ? '1' : v; }
    catch (e) { return '1'; }
  }

  function init(app, w, h, key, sel) {
    if (!document.getElementById('zuWinCss')) {
      var st = document.createElement('style');
      st.id = 'zuWinCss';
      st.textContent = CSS;
      document.head.appendChild(st);
    }
    document.body.classList.add('win');
    app.classList.add('win');
    app.style.setProperty('--w', w + 'px');
    app.style.setProperty('--h', h + 'px');

    var mode = stored(key);
    if (!known(mode)) mode = '1';
    var own = false, timer = 0;

    function apply() {
      var fit = Math.min(2, Math.max(0.5, Math.min(innerWidth / (w + 16), innerHeight / (h + 16))));
      var z = mode === 'fit' ? fit : mode === '1' ? Math.min(1, fit) : Number(mode);
      app.style.zoom = String(z);
      own = true;
      try {
        window.dispatchEvent(new Event('zuwindow'));
        window.dispatchEvent(new Event('resize'));
      } finally { own = false; }
    }

    var menu = sel || document.getElementById('winSize');
    if (menu) {
      menu.textContent = '';
      menu.classList.add('zuWinSize');
      SIZES.forEach(function (s) {
        var op = document.createElement('option');
        op.value = s[0];
        op.textContent = s[1];
        menu.appendChild(op);
      });
      menu.value = mode;
      menu.title = 'Window size \u2014 designed at ' + w + ' \u00d7 ' + h;
      menu.addEventListener('change', function () {
        mode = menu.value;
        try { window.localStorage.setItem(PREFIX + key, mode); } catch (e) { /* not remembered */ }
        apply();
      });
    }

    window.addEventListener('resize', function () {
      if (own || (mode !== 'fit' && mode !== '1')) return;
      clearTimeout(timer);
      timer = setTimeout(apply, 80);
    });
    apply();
  }

  function auto(key, w, h, palette) {
    function go() {
      var app = document.getElementById('app');
      if (!app || app.classList.contains('win')) return;
      if (palette && window.ZuFinish) window.ZuFinish.init(key, palette, document.getElementById('finish'));
      init(app, w, h, key);
    }
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', go);
    else go();
  }

  window.ZuWindow = { init: init, auto: auto, SIZES: SIZES };

  var me = document.currentScript;
  if (me && me.hasAttribute('data-auto')) {
    auto(me.getAttribute('data-auto'), Number(me.getAttribute('data-w')) || 1180,
      Number(me.getAttribute('data-h')) || 760, me.getAttribute('data-palette'));
  }
})();
