'use strict';
// The Ravu chassis kit on the page's own skeleton: chassis text, knob arcs and arithmetic, the
// set rule, what is sent when hosted, and what is taken from the processor.
const test = require('node:test');
const assert = require('node:assert/strict');
const { dom, skeleton } = require('../lib/dom');

const PARAMS = () => [
  { id: 'gain', label: 'Gain', min: -12, max: 24, def: 3, unit: 'dB' },
  { id: 'tone', label: 'Tone', min: -24, max: 24, def: 0, bipolar: true },
  { id: 'freq', label: 'Freq', min: 20, max: 20000, def: 632.4555320336759, log: true, step: 1 },
  { id: 'lock', label: 'Lock', toggle: true, on: 'Hold' },
  { id: 'mode', label: 'Mode', choices: ['One', 'Two', 'Three'], def: 1 }
];

function face(opts = {}) {
  const win = dom({
    backend: opts.hosted, html: skeleton(), scripts: ['Shared/web/zu-host.js', 'Shared/web/zu-lite.js']
  });
  const changes = [], states = [];
  const f = win.ZuLite.init({ id: 't', name: 'Tape', full: 'Say "full"', params: PARAMS(),
    onChange: (id, v) => changes.push([id, v]), onState: (d) => states.push(d) });
  const knobs = [...win.document.querySelectorAll('.liteKnob')];
  const setUp = ['ready', 'quiet'];
  return { win, f, changes, states, knobs, sent: () => (win.__sent || []).filter((m) => !setUp.includes(m.t)) };
}
const arcOf = (k) => k.querySelector('path.a').getAttribute('d');
const key = (win, el, k, shiftKey) =>
  el.dispatchEvent(new win.KeyboardEvent('keydown', { key: k, shiftKey, bubbles: true, cancelable: true }));

test('chassis text, seal, footer and one control per parameter', () => {
  const { win, knobs } = face();
  const d = win.document;
  assert.equal(d.querySelector('.liteName').innerHTML, '<b>Tape</b><span>Ravu</span>');
  assert.equal(d.querySelector('.liteSeal').textContent, 'Ravu \u00b7 Free');
  const [status, get] = d.querySelector('.liteFoot').children;
  assert.equal(status.id, 'liteStatus');
  assert.equal(status.textContent, 'Preview: a sound to hear it with, in the browser');
  assert.equal(get.className, 'liteGet');
  assert.equal(get.title, 'Say "full"');
  assert.equal(knobs.length, 3);
  assert.equal(d.querySelectorAll('.liteControls .liteSwitch').length, 2);
  assert.equal(d.querySelector('.liteSwitch button').textContent, 'Hold');
  assert.equal(d.querySelector('.liteSwitch select').value, '1');
});

test('knob drawing: layers, track, the gradient id, the pointer angle and the shown text', () => {
  const { knobs } = face();
  const k = knobs[0];
  assert.equal(k.querySelector('svg').getAttribute('viewBox'), '-40 -40 80 80');
  assert.equal(k.querySelector('path.t').getAttribute('d'), 'M-21.13 21.29A30 30 0 1 1 21.13 21.29');
  assert.equal(k.querySelector('radialGradient').id, 'lk_gain');
  assert.deepEqual([...k.querySelectorAll('circle')].map((c) => c.getAttribute('r')), ['35', '23', '18']);
  // 3 dB on -12..24 is position 15/36.
  const a = -2.36 + (15 / 36) * 4.72;
  assert.equal(k.querySelector('line.n').getAttribute('transform'), `rotate(${a * 180 / Math.PI})`);
  assert.equal(k.querySelector('b').textContent, '3 dB');
  assert.equal(k.getAttribute('aria-valuetext'), '3 dB');
  assert.equal(k.getAttribute('role'), 'slider');
});

test('value arcs: none for a bipolar knob at its centre or a unipolar one at its minimum', () => {
  const { f, knobs } = face();
  assert.equal(arcOf(knobs[1]), '');
  f.set('tone', 24);
  assert.equal(arcOf(knobs[1]), 'M0.00 -30.00A30 30 0 0 1 21.13 21.29');
  f.set('tone', -24);
  assert.equal(arcOf(knobs[1]), 'M-21.13 21.29A30 30 0 0 1 0.00 -30.00');
  f.set('gain', -12);
  assert.equal(arcOf(knobs[0]), '');
  f.set('gain', 24);
  assert.equal(arcOf(knobs[0]), 'M-21.13 21.29A30 30 0 1 1 21.13 21.29');
  // The log knob's default is the geometric middle: the top.
  assert.match(arcOf(knobs[2]), /A30 30 0 0 1 0\.00 -30\.00$/);
});

test('set clamps knobs, does nothing for an equal value, and calls onChange otherwise', () => {
  const { f, changes } = face();
  f.set('gain', 3);
  assert.deepEqual(changes, []);
  f.set('gain', 99);
  assert.equal(f.v.gain, 24);
  f.set('mode', 7); // choices are not clamped
  assert.equal(f.v.mode, 7);
  assert.deepEqual(changes, [['gain', 24], ['mode', 7]]);
});

test('keys and wheel move the position; the wheel has no fine mode; step rounds', () => {
  const { win, f, knobs } = face();
  const cases = [
    [() => key(win, knobs[0], 'ArrowUp'), 3 + 0.02 * 36], [() => key(win, knobs[0], 'ArrowLeft', true), 3 + 0.015 * 36],
    [() => knobs[0].dispatchEvent(new win.WheelEvent('wheel', { deltaY: -3, shiftKey: true, cancelable: true })),
      3 + 0.025 * 36],
    [() => knobs[0].dispatchEvent(new win.WheelEvent('wheel', { deltaX: 3, cancelable: true })), 3 + 0.015 * 36]
  ];
  for (const [act, want] of cases) {
    act();
    assert.ok(Math.abs(f.v.gain - want) < 1e-9, `${want} got ${f.v.gain}`);
  }
  knobs[0].dispatchEvent(new win.MouseEvent('dblclick'));
  assert.equal(f.v.gain, 3);
  key(win, knobs[2], 'ArrowUp');
  assert.equal(f.v.freq, Math.round(20 * Math.pow(1000, 0.52)));
});

test('toggle, choice and power button', () => {
  const { win, f } = face();
  const d = win.document;
  const btn = d.querySelector('.liteSwitch button'), power = d.getElementById('litePower');
  btn.click();
  assert.equal(f.v.lock, 1);
  assert.equal(btn.getAttribute('aria-pressed'), 'true');
  const sel = d.querySelector('.liteSwitch select');
  sel.value = '2';
  sel.dispatchEvent(new win.Event('change'));
  assert.equal(f.v.mode, 2);
  // The power button's name says the bypass state; being no pressed toggle, it has no aria-pressed.
  const look = () => [f.v.bypass, power.getAttribute('aria-label'), power.hasAttribute('aria-pressed'),
    power.textContent, power.classList.contains('lit')];
  assert.deepEqual(look(), [0, 'Bypass: off', false, 'On', true]);
  power.click();
  assert.deepEqual(look(), [1, 'Bypass: on', false, 'Off', false]);
  power.click();
  assert.deepEqual(look(), [0, 'Bypass: off', false, 'On', true]);
});

test('knobs tell their value and range; Home, End, PageUp and PageDown', () => {
  const { win, f, knobs } = face();
  const aria = (k) =>
    ['aria-valuemin', 'aria-valuemax', 'aria-valuenow', 'aria-valuetext'].map((a) => k.getAttribute(a));
  assert.deepEqual(aria(knobs[0]), ['-12', '24', '3', '3 dB']);
  assert.deepEqual(aria(knobs[2]).slice(0, 2), ['20', '20000']);
  const cases = [
    ['End', 24], ['PageUp', 24], ['PageDown', 24 - 3.6], ['Home', -12], ['PageDown', -12], ['PageUp', -12 + 3.6]
  ];
  for (const [k, want] of cases) {
    assert.equal(key(win, knobs[0], k), false, k + ' is taken');
    assert.ok(Math.abs(f.v.gain - want) < 1e-9, `${k}: ${want} got ${f.v.gain}`);
    assert.equal(Number(knobs[0].getAttribute('aria-valuenow')), f.v.gain);
  }
  key(win, knobs[2], 'End');
  assert.equal(knobs[2].getAttribute('aria-valuenow'), '20000');
  assert.equal(key(win, knobs[0], 'a'), true, 'other keys are left alone');
});

test('readings: a polite live region, written at most once a second and only when they change', () => {
  const { win, f } = face();
  const r = win.document.querySelector('.liteReadings');
  assert.deepEqual([r.getAttribute('aria-live'), r.getAttribute('aria-atomic'), r.textContent], ['polite', 'true', '']);
  const steps = [[0, 'a', 'a'], [400, 'b', 'a'], [999, 'c', 'a'], [1000, 'c', 'c'], [1500, 'c', 'c'], [2100, 'c', 'c'],
    [2200, 'd', 'd'], [2300, 'e', 'd'], [3300, 'e', 'e']];
  for (const [now, text, heard] of steps) {
    f.read(text, now);
    assert.equal(r.textContent, heard, `at ${now} ms`);
  }
});

test('meter sets its bar height, clamped, apart from the frame that asked, at most every 90 ms', async () => {
  const { win, f } = face();
  const m = win.document.getElementById('mIn');
  const later = () => new Promise((r) => win.setTimeout(r, 60));
  f.meter(m, 0.5);
  assert.equal(m.querySelector('i').style.height, '', 'not in the same frame as the scene');
  await later();
  assert.equal(m.querySelector('i').style.height, '50%');
  win.__now += 100;
  f.meter(m, 3);
  f.meter(m, 0.7);
  await later();
  assert.equal(m.querySelectorAll('i').length, 1);
  assert.equal(m.querySelector('i').style.height, '70%', 'the last height asked');
  // A frame 50 ms later asks in vain; the next frame, 100 ms on, writes what was asked last,
  // even when it asks for the same height again.
  win.__now += 50;
  f.meter(m, 3);
  await later();
  assert.equal(m.querySelector('i').style.height, '70%');
  win.__now += 50;
  f.meter(m, 3);
  await later();
  assert.equal(m.querySelector('i').style.height, '100%');
  win.__now += 100;
  f.meter(m, -1);
  await later();
  assert.equal(m.querySelector('i').style.height, '0%');
});

test('hosted: moves are sent (toggles as booleans, bypass as a number), processor values are not', () => {
  const { win, f, sent, changes, states } = face({ hosted: true });
  assert.equal(f.HOST, true);
  // Quiet states may wait a quarter of a second: under the meters' floor (-48 dB) nothing shows.
  const quiet = win.__sent.filter((m) => m.t === 'quiet');
  assert.equal(quiet.length, 1);
  assert.ok(Math.abs(quiet[0].v.peak - Math.pow(10, -48 / 20)) < 1e-12);
  assert.equal(quiet[0].v.ms, 250);
  assert.equal(win.document.body.classList.contains('hosted'), true);
  f.set('gain', 4);
  assert.deepEqual(sent(), []); // before the first zuState
  win.__now = 1000;
  win.__push({ p: { gain: 30, tone: 'x', lock: true, bypass: true, other: 1 } });
  assert.deepEqual([f.v.gain, f.v.lock, f.v.bypass], [30, 1, 1]); // taken without clamping
  assert.deepEqual(sent(), []);
  assert.equal(states.length, 1);
  assert.equal(win.document.querySelector('.liteKnob b').textContent, '30 dB');
  win.document.querySelector('.liteSwitch button').click();
  win.document.getElementById('litePower').click();
  f.set('gain', 5);
  assert.deepEqual(sent(),
    [{ t: 'set', id: 'lock', v: false }, { t: 'set', id: 'bypass', v: 0 }, { t: 'set', id: 'gain', v: 5 }]);
  // The echo of an older value inside 250 ms does not pull the knob back; later it does.
  win.__now = 1100;
  win.__push({ p: { gain: 30 } });
  assert.equal(f.v.gain, 5);
  win.__now = 1300;
  win.__push({ p: { gain: 30 } });
  assert.equal(f.v.gain, 30);
  win.__push({ x: 1 });
  assert.equal(states.length, 4);
  assert.deepEqual(changes.slice(-1), [['gain', 30]]);
});
