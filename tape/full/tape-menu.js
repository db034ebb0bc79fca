/* Verdel Tape's preset bar: the menu (factory presets, then the user's, each group sorted), the
   previous and next arrows, the modified mark, the actions on the user's presets (save, save as,
   rename, delete, show the file) and A/B with its two copies, plus the small dialog in place that
   asks for a name or for leave to replace, and says what went wrong. The face hands it what it
   needs (build's options) and tells it what the processor answers (take); the files themselves are
   the processor's. Leaves one object on window; under node only its pure parts. */
(function () {
  'use strict';

  // Names as people sort them: case aside, numbers by value ("gamma 9" before "gamma 10").
  function byName(a, b) { return a.localeCompare(b, undefined, { numeric: true, sensitivity: 'base' }); }

  // The menu's entries in order: the factory presets sorted by name (keeping their index), then
  // the user's sorted. Values: a factory preset's index as text (the host's program number), "u:NAME".
  function entries(factory, user) {
    var f = factory.map(function (p, i) { return { value: String(i), name: p.name, index: i }; });
    f.sort(function (a, b) { return byName(a.name, b.name); });
    var u = (user || []).slice().sort(byName).map(function (n) { return { value: 'u:' + n, name: n, user: true }; });
    return f.concat(u);
  }

  // The entry step places from value, wrapping round.
  function stepFrom(list, value, step) {
    var i = -1;
    for (var k = 0; k < list.length; k++) if (list[k].value === value) i = k;
    if (!list.length) return null;
    if (i < 0) return list[step > 0 ? 0 : list.length - 1];
    return list[(i + step + list.length) % list.length];
  }

  var pure = { entries: entries, stepFrom: stepFrom, byName: byName };
  if (typeof module === 'object' && module.exports) { module.exports = pure; return; }

  var HOLD_MS = 400;

  function make(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // o: factory (the presets), hosted, choose(entry), request(req) to the processor, ab(what),
  // modified() whether the controls differ from the active entry.
  function build(o) {
    var menu = document.getElementById('preset'), mark = document.getElementById('presetMod');
    var bar = menu.parentNode;
    var users = [], list = entries(o.factory, users), active = '0', abShown = 'A', pending = null, holdUntil = 0;

    function button(label, title, id) {
      var b = make('button', 'liteBtn fullTiny', label);
      b.type = 'button';
      b.title = title;
      b.setAttribute('aria-label', title);
      if (id) b.id = id;
      return b;
    }
    var prev = button('\u2039', 'Previous preset', 'presetPrev');
    var next = button('\u203a', 'Next preset', 'presetNext');
    bar.insertBefore(prev, menu);
    bar.insertBefore(next, mark);
    var more = button('\u22ef', 'Preset actions', 'presetMore');
    more.setAttribute('aria-haspopup', 'menu');
    more.setAttribute('aria-expanded', 'false');
    bar.appendChild(more);

    var actions = make('div', 'fullActions');
    actions.id = 'presetActions';
    actions.setAttribute('role', 'menu');
    actions.setAttribute('aria-label', 'Preset actions');
    actions.hidden = true;
    var items = {};
    [['save', 'Save'], ['saveAs', 'Save as\u2026'], ['rename', 'Rename\u2026'], ['delete', 'Delete\u2026'],
      ['reveal', 'Show the file']].forEach(function (a) {
      var b = make('button', null, a[1]);
      b.type = 'button';
      b.setAttribute('role', 'menuitem');
      b.dataset.action = a[0];
      b.tabIndex = -1;
      items[a[0]] = b;
      actions.appendChild(b);
    });
    if (!o.hosted) {
      var note = make('p', 'fullActionsNote',
        'Presets of your own are kept by the plug-in and the standalone program.');
      actions.appendChild(note);
    }
    bar.appendChild(actions);

    // A and B: which shows, and the copies.
    var ab = make('div', 'fullAB');
    ab.setAttribute('role', 'group');
    ab.setAttribute('aria-label', 'A and B settings');
    var showA = button('A', 'Show setting A', 'abA'), showB = button('B', 'Show setting B', 'abB');
    var aToB = button('A\u2192B', 'Copy A to B', 'abAtoB'), bToA = button('B\u2192A', 'Copy B to A', 'abBtoA');
    [showA, showB, aToB, bToA].forEach(function (b) { ab.appendChild(b); });
    // Beside the maker's mark, where the header has room for it.
    var left = document.querySelector('.liteMark');
    if (left) left.appendChild(ab); else bar.parentNode.insertBefore(ab, bar.nextSibling);
    showA.addEventListener('click', function () { o.ab('A'); });
    showB.addEventListener('click', function () { o.ab('B'); });
    aToB.addEventListener('click', function () { o.ab('AtoB'); });
    bToA.addEventListener('click', function () { o.ab('BtoA'); });

    // The dialog in place: a question, a name field when one is asked for, what went wrong.
    var dialog = make('div', 'fullDialog');
    dialog.id = 'presetDialog';
    dialog.setAttribute('role', 'dialog');
    dialog.setAttribute('aria-labelledby', 'presetAsk');
    dialog.hidden = true;
    var ask = make('p');
    ask.id = 'presetAsk';
    var field = make('input');
    field.id = 'presetName';
    field.type = 'text';
    field.maxLength = 80;
    field.setAttribute('aria-label', 'Preset name');
    field.autocomplete = 'off';
    field.spellcheck = false;
    var say = make('p', 'fullSay');
    say.id = 'presetSay';
    say.setAttribute('role', 'alert');
    var ok = make('button', 'liteBtn', 'OK'), cancel = make('button', 'liteBtn', 'Cancel');
    ok.type = cancel.type = 'button';
    ok.id = 'presetOk';
    cancel.id = 'presetCancel';
    var row = make('div', 'fullDialogRow');
    row.appendChild(cancel);
    row.appendChild(ok);
    [ask, field, say, row].forEach(function (e) { dialog.appendChild(e); });
    bar.parentNode.appendChild(dialog);

    var onOk = null, returnTo = null;
    function open(question, o2) {
      returnTo = document.activeElement;
      ask.textContent = question;
      field.hidden = !o2.name;
      if (o2.name) field.value = o2.value || '';
      say.textContent = o2.say || '';
      ok.textContent = o2.ok || 'OK';
      cancel.hidden = !!o2.only;
      onOk = o2.then || null;
      dialog.hidden = false;
      if (o2.name) { field.focus(); field.select(); } else ok.focus();
    }
    function close() {
      dialog.hidden = true;
      onOk = null;
      pending = null;
      if (returnTo && returnTo.focus && document.contains(returnTo)) returnTo.focus();
    }
    ok.addEventListener('click', function () {
      if (onOk) onOk(field.value.trim()); else close();
    });
    cancel.addEventListener('click', close);
    dialog.addEventListener('keydown', function (e) {
      e.stopPropagation();
      if (e.key === 'Escape') { e.preventDefault(); close(); }
      else if (e.key === 'Enter') { e.preventDefault(); ok.click(); }
    });

    function activeEntry() {
      for (var k = 0; k < list.length; k++) if (list[k].value === active) return list[k];
      return null;
    }
    function userActive() { return active.indexOf('u:') === 0 ? active.slice(2) : null; }

    function send(req) {
      pending = req;
      o.request(req);
    }
    function askName(question, value, then) {
      open(question, { name: true, value: value, ok: 'Save', then: then });
    }
    var act = {
      save: function () {
        var u = userActive();
        if (u) send({ op: 'save', name: u, replace: true });
        else act.saveAs();
      },
      saveAs: function () {
        askName('Save the settings as a preset called:', userActive() || '', function (name) {
          send({ op: 'save', name: name, replace: false });
        });
      },
      rename: function () {
        var u = userActive();
        if (!u) return;
        open('Rename \u201c' + u + '\u201d to:', { name: true, value: u, ok: 'Rename', then: function (to) {
          send({ op: 'rename', name: u, to: to, replace: false });
        } });
      },
      delete: function () {
        var u = userActive();
        if (!u) return;
        open('Delete the preset \u201c' + u + '\u201d? Its file goes.', { ok: 'Delete', then: function () {
          send({ op: 'delete', name: u });
        } });
      },
      reveal: function () { send({ op: 'reveal', name: userActive() || '', open: true }); }
    };

    function showActions(on) {
      actions.hidden = !on;
      more.setAttribute('aria-expanded', on ? 'true' : 'false');
      if (!on) return;
      var u = !!userActive();
      items.save.disabled = items.saveAs.disabled = items.reveal.disabled = !o.hosted;
      items.rename.disabled = items['delete'].disabled = !o.hosted || !u;
      var first = actions.querySelector('[role=menuitem]:not(:disabled)');
      if (first) first.focus();
    }
    more.addEventListener('click', function () { showActions(actions.hidden); });
    actions.addEventListener('click', function (e) {
      var a = e.target && e.target.dataset && e.target.dataset.action;
      if (!a || e.target.disabled) return;
      showActions(false);
      act[a]();
    });
    actions.addEventListener('keydown', function (e) {
      var all = [].slice.call(actions.querySelectorAll('[role=menuitem]:not(:disabled)'));
      var i = all.indexOf(document.activeElement);
      if (e.key === 'Escape') { showActions(false); more.focus(); }
      else if (e.key === 'ArrowDown') all[(i + 1) % all.length].focus();
      else if (e.key === 'ArrowUp') all[(i - 1 + all.length) % all.length].focus();
      else if (e.key === 'Home') all[0].focus();
      else if (e.key === 'End') all[all.length - 1].focus();
      else return;
      e.preventDefault();
    });
    document.addEventListener('pointerdown', function (e) {
      if (!actions.hidden && !actions.contains(e.target) && e.target !== more) showActions(false);
    });

    function fill() {
      while (menu.firstChild) menu.removeChild(menu.firstChild);
      var groups = [['Factory', list.filter(function (e) { return !e.user; })],
        ['Yours', list.filter(function (e) { return e.user; })]];
      groups.forEach(function (g) {
        if (!g[1].length) return;
        var og = make('optgroup');
        og.label = g[0];
        g[1].forEach(function (e) {
          var op = make('option', null, e.name);
          op.value = e.value;
          og.appendChild(op);
        });
        menu.appendChild(og);
      });
    }
    fill();

    function pick(entry) {
      if (!entry) return;
      if (entry.user) {
        if (o.hosted) send({ op: 'load', name: entry.name });
      } else {
        o.choose(entry.index);
      }
      active = entry.value;
      // States already on their way still name the old entry: they do not undo the choice.
      holdUntil = performance.now() + HOLD_MS;
      paint();
    }
    menu.addEventListener('change', function () {
      for (var k = 0; k < list.length; k++) if (list[k].value === menu.value) pick(list[k]);
    });
    prev.addEventListener('click', function () { pick(stepFrom(list, active, -1)); });
    next.addEventListener('click', function () { pick(stepFrom(list, active, 1)); });

    var shown = null;
    // Touched only when what it shows changes: an equal write still makes the web view repaint.
    function paint() {
      var e = activeEntry(), changed = !!e && o.modified(e);
      if (document.activeElement !== menu && menu.value !== active) menu.value = active;
      var key = active + '|' + changed + '|' + abShown;
      if (shown === key) return;
      shown = key;
      mark.hidden = !changed;
      var name = e ? e.name : '';
      menu.title = name + (changed ? ' (modified)' : '');
      menu.setAttribute('aria-description', changed ? 'modified' : '');
      showA.setAttribute('aria-pressed', abShown === 'A' ? 'true' : 'false');
      showB.setAttribute('aria-pressed', abShown === 'B' ? 'true' : 'false');
    }

    // The processor's answer to a request, or the list as a page starts.
    function takeReply(r) {
      if (!r || typeof r !== 'object') return;
      if (Array.isArray(r.names)) {
        users = r.names.filter(function (n) { return typeof n === 'string'; });
        list = entries(o.factory, users);
        fill();
        shown = null;
      }
      if (typeof r.user === 'string' && r.user) active = 'u:' + r.user;
      if (r.values && typeof r.values === 'object') o.userValues(r.values);
      var req = pending;
      if (r.ask === 'replace' && req) {
        var name = req.op === 'rename' ? req.to : req.name;
        open('A preset called \u201c' + name + '\u201d exists. Replace it?', { ok: 'Replace', then: function () {
          req.replace = true;
          send(req);
        } });
      } else if (typeof r.error === 'string' && r.error) {
        if (req && (req.op === 'save' || req.op === 'rename') && !dialog.hidden && !field.hidden) {
          say.textContent = r.error; // the name is still there to mend
          pending = req;
        } else {
          open(r.error, { only: true });
        }
      } else if (r.done && req && r.op === req.op) {
        if (r.op === 'reveal' && typeof r.path === 'string') {
          open('The preset\u2019s file (copy it to share the preset):', { only: true, say: r.path });
        } else if (!dialog.hidden) {
          close();
        }
        pending = null;
      }
      paint();
    }

    // A state: the active entry as the processor has it, which of A and B shows.
    function take(d) {
      var named = typeof d.user === 'string' && d.user ? 'u:' + d.user
        : typeof d.prog === 'number' && o.factory[d.prog] ? String(d.prog) : null;
      if (named !== null && (named === active || performance.now() > holdUntil)) {
        active = named;
        holdUntil = 0;
      }
      if (d.ab === 'A' || d.ab === 'B') abShown = d.ab;
      if (d.presets) takeReply(d.presets);
      paint();
    }

    return {
      paint: paint, take: take, takeReply: takeReply,
      setAB: function (x) { abShown = x; paint(); },
      setActive: function (value) { active = value; paint(); },
      active: function () { return active; }
    };
  }

  window.VerdelTapeMenu = { build: build };
})();
