'use strict';
// The page's bridge: both modes, the held-back sending, the echo rule, the fit to the visible
// area, the zoom take-over, the size-request baseline, the relabelling and the one-knob helper.
const test = require('node:test');
const assert = require('node:assert/strict');
const { dom } = require('../lib/dom');

const HOST = 'Shared/web/zu-host.js';
const WINDOW = 'Shared/web/zu-window.js';
const APP = '<!doctype html><html><head></head><body><div id="app" class="app"></div>' +
  '<select id="winSize"></select></body></html>';

function hosted(opts = {}) {
  const win = dom(Object.assign({ backend: true, html: APP, scripts: [HOST] }, opts));
  return { win, H: win.ZuHost, app: win.document.getElementById('app') };
}
function attach(win, o = {}) {
  win.ZuHost.attach(Object.assign({ app: win.document.getElementById('app'), width: 900, height: 560 }, o));
}
const types = (win) => win.__sent.map((m) => m.t);

test('in a browser ZuHost is inert', () => {
  const win = dom({ html: APP, scripts: [HOST] });
  const H = win.ZuHost;
  assert.equal(H.active, false);
  H.set('input', 3);
  H.grab('input', true);
  attach(win);
  assert.equal(win.document.body.classList.contains('hosted'), false);
  assert.equal(win.document.head.querySelector('style'), null);
  assert.equal(H.started, false);
});

test('attach sends ready once; set and saveUi wait for the first zuState, grab and msg do not', () => {
  const { win, H } = hosted();
  H.set('input', 1);
  attach(win);
  assert.deepEqual(win.__sent, [{ t: 'ready' }]);
  H.set('input', 2);
  H.saveUi('x');
  H.grab('input', 1);
  H.msg({ a: new Float32Array([1, 2]), b: 'c' });
  assert.deepEqual(win.__sent.slice(1), [{ t: 'grab', id: 'input', v: true }, { t: 'msg', v: { a: [1, 2], b: 'c' } }]);
  win.__push({ p: { input: 5 } });
  assert.equal(H.started, true);
  H.set('input', 4);
  H.saveUi('y'.repeat(9000));
  const last = win.__sent.slice(-2);
  assert.deepEqual(last[0], { t: 'set', id: 'input', v: 4 });
  assert.equal(last[1].t, 'ui');
  assert.equal(last[1].v.length, 8000);
});

test('during the first zuState the face\'s own sends are still held back', () => {
  const { win, H } = hosted();
  attach(win, { onState: () => H.set('input', 9), onUi: () => H.saveUi('u') });
  win.__push({ p: {}, ui: '{}' });
  assert.deepEqual(types(win), ['ready']);
  win.__push({ p: {} });
  assert.deepEqual(types(win), ['ready', 'set']);
});

test('a throwing face does not stop the stream; started is still set', () => {
  const { win, H } = hosted();
  let n = 0;
  attach(win, { onState: () => { n++; throw new Error('face'); } });
  win.__push({ p: {} });
  win.__push({ p: {} });
  win.__push('not an object');
  assert.equal(n, 2);
  assert.equal(H.started, true);
});

test('fresh: an echo within 250 ms of the page\'s own set is not fresh', () => {
  const { win, H } = hosted();
  attach(win);
  win.__push({});
  win.__now = 0;
  assert.equal(H.fresh('input'), false); // the page's time origin counts as touched
  win.__now = 251;
  assert.equal(H.fresh('input'), true);
  win.__now = 1000;
  H.set('input', 1);
  win.__now = 1100;
  assert.equal(H.fresh('input'), false);
  win.__now = 1250;
  assert.equal(H.fresh('input'), false);
  win.__now = 1300;
  assert.equal(H.fresh('input'), true);
  assert.equal(H.fresh('sat'), true);
});

test('clip 0.5 in a 1000 x 600 window fits the 900 x 560 face at 0.5357...', () => {
  const { win, H, app } = hosted({ width: 1000, height: 600 });
  attach(win);
  const body = win.document.body;
  assert.equal(body.style.width, '1000px');
  win.__push({ clip: 0.5 });
  assert.equal(H.clip, 0.5);
  assert.equal(body.style.width, '500px');
  assert.equal(body.style.height, '300px');
  const s = Math.min(500 / 900, 300 / 560);
  assert.ok(Math.abs(s - 0.5357) < 0.0001);
  // centred
  assert.equal(app.style.transform, `translate(${(500 - 900 * s) / 2}px,${(300 - 560 * s) / 2}px) scale(${s})`);
  assert.equal(app.style.transformOrigin, '0 0');
  // Ignored: 0.2 exactly, above 1, within 0.004, not a number.
  for (const c of [0.2, 1.2, 0.503, '0.7']) {
    win.__push({ clip: c });
    assert.equal(H.clip, 0.5, String(c));
  }
  win.__push({ clip: 0.8, sr: 48000 });
  assert.equal(H.clip, 0.8);
  assert.equal(H.sr, 48000);
  win.__push({ sr: 0 });
  assert.equal(H.sr, 48000);
});

test('the zoom take-over: inline zoom removed, writes ignored, reads give the fitted scale', () => {
  const { win, app } = hosted({ width: 1000, height: 600 });
  app.style.zoom = '2';
  attach(win);
  assert.equal(app.hasAttribute('data-zuhost'), true);
  const s = String(Math.min(1000 / 900, 600 / 560));
  assert.equal(app.style.zoom, s);
  app.style.zoom = '3';
  assert.equal(app.style.zoom, s);
  assert.equal(win.getComputedStyle(app).zoom, s);
  assert.equal(typeof win.getComputedStyle(app).getPropertyValue, 'function');
  assert.equal(win.getComputedStyle(app).getPropertyValue('display'), 'block');
  assert.notEqual(win.getComputedStyle(win.document.body).zoom, s);
  assert.match(win.document.head.textContent, /\[data-zuhost\]\{zoom:1!important/);
});

test('the size menu: filling it sends nothing and it names the real scale; a later choice asks for its size', () => {
  const win = dom({ backend: true, html: APP, scripts: [WINDOW, HOST], width: 1400, height: 900 });
  win.localStorage.setItem('zuwin2.zu-tape-lite', '1.25');
  const app = win.document.getElementById('app');
  attach(win);
  win.ZuWindow.init(app, 900, 560, 'zu-tape-lite');
  const menu = win.document.getElementById('winSize');
  // 1400 x 900 shows the face at 1.556, not at the stored 125 %: an entry of its own says so
  assert.deepEqual([menu.value, menu.options[menu.selectedIndex].textContent, menu.options.length],
    ['1.556', '156 %', 8]);
  assert.deepEqual(types(win), ['ready']);
  menu.value = '1.1';
  menu.dispatchEvent(new win.Event('change'));
  assert.deepEqual(win.__sent.slice(1), [{ t: 'zoom', v: 1.1 }]);
  menu.value = 'fit';
  menu.dispatchEvent(new win.Event('change'));
  assert.deepEqual(win.__sent.slice(2), [{ t: 'zoom', v: 1 }]);
  win.dispatchEvent(new win.Event('resize'));
  assert.equal(win.__sent.length, 3);
});

test('a menu filled before attach is the baseline at once', () => {
  const win = dom({ backend: true, html: APP, scripts: [WINDOW, HOST], width: 1400, height: 900 });
  const app = win.document.getElementById('app');
  win.ZuWindow.init(app, 900, 560, 'k');
  attach(win);
  const menu = win.document.getElementById('winSize');
  menu.value = '1.5';
  menu.dispatchEvent(new win.Event('change'));
  assert.deepEqual(win.__sent, [{ t: 'ready' }, { t: 'zoom', v: 1.5 }]);
});

test('hosted style and hidden selectors', () => {
  const { win } = hosted();
  attach(win, { hide: ['#winSize'] });
  assert.ok(win.document.body.classList.contains('hosted'));
  assert.ok(win.document.getElementById('winSize').classList.contains('zuHostHide'));
});

test('the standalone relabels every plug-in format, now and later', async () => {
  const { win, H } = hosted();
  const d = win.document;
  const cases = [['VST3 \u00b7 AU', 'Standalone'], ['VST3 \u00b7 48 kHz', 'Standalone \u00b7 48 kHz'],
    ['VST3\u00b7Audio Unit \u00b7 44.1 kHz', 'Standalone \u00b7 44.1 kHz'], ['Audio Unit \u00b7 VST3', 'Standalone'],
    ['Audio Unit only', 'Audio Unit only'], ['VST3 and VST3 \u00b7 AU', 'Standalone and Standalone']];
  const nodes = cases.map(([t]) => d.body.appendChild(d.createElement('p')).appendChild(d.createTextNode(t)));
  attach(win);
  win.__push({ standalone: false });
  assert.equal(nodes[0].nodeValue, 'VST3 \u00b7 AU');
  win.__push({ standalone: true });
  assert.equal(H.standalone, true);
  cases.forEach(([, want], i) => assert.equal(nodes[i].nodeValue, want));
  const later = d.createElement('div');
  later.innerHTML = '<span>VST3 \u00b7 Audio Unit \u00b7 96.0 kHz</span>';
  d.body.appendChild(later);
  nodes[0].nodeValue = 'VST3 \u00b7 AU again';
  await new Promise((r) => setTimeout(r, 0));
  assert.equal(later.textContent, 'Standalone \u00b7 96.0 kHz');
  assert.equal(nodes[0].nodeValue, 'Standalone again');
});

test('oneKnob: push sends changes only, onUi clamps, onState takes fresh values and never echoes', () => {
  const { win, H } = hosted();
  const S = { slot: 'A', slots: { A: { amt: 0.5, preset: 1 }, B: { amt: 0.2, preset: 0 } }, bypass: false };
  let painted = 0;
  const k = H.oneKnob({ S, count: 4, paint: () => painted++ });
  attach(win, { onUi: k.onUi, onState: k.onState });
  win.__push({ p: {} });
  win.__now = 10000;
  k.push();
  assert.deepEqual(win.__sent.slice(1).map((m) => [m.id, m.v]), [['amount', 0.5], ['character', 1], ['bypass', false]]);
  k.push();
  assert.equal(win.__sent.length, 4);
  k.onUi('{"slot":"B","slots":{"A":{"amt":7,"preset":9.6},"B":{"amt":-1,"preset":1.4}}}');
  assert.deepEqual(S.slots, { A: { amt: 1, preset: 3 }, B: { amt: 0, preset: 1 } });
  assert.equal(S.slot, 'B');
  k.onUi('not json');
  k.onUi('3');
  assert.equal(S.slot, 'B');
  win.__now = 10100; // within 250 ms of the pushes: the processor's echo is ignored
  k.onState({ p: { amount: 0.9 } });
  assert.equal(S.slots.B.amt, 0);
  win.__now = 20000;
  k.onState({ p: { amount: 0.9, character: 2.2, bypass: true } });
  assert.deepEqual([S.slots.B.amt, S.slots.B.preset, S.bypass], [0.9, 2, true]);
  assert.equal(painted, 1);
  k.push();
  assert.equal(win.__sent.length, 4); // taken values are not sent back
  k.save();
  assert.deepEqual(JSON.parse(win.__sent[4].v), { slot: 'B', slots: S.slots });
});

test('what goes to the bridge is ASCII and reads back as sent', () => {
  const { win, H } = hosted();
  const posted = [];
  win.__JUCE__.postMessage = (text) => posted.push(text);
  attach(win);
  win.__push({ p: {} });
  const text = 'é µ → · \' \\ " \u{1F3B5}';
  H.saveUi(text);
  assert.equal(posted.length, 2);
  for (const p of posted) assert.match(p, /^[\x00-\x7e]*$/);
  const last = JSON.parse(posted[1]);
  assert.equal(last.eventId, 'zu');
  assert.deepEqual(last.payload, { t: 'ui', v: text });
});
