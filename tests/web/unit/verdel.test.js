'use strict';
// The controls kit: number parsing and formatting, knob position/value, the SVG arcs, and the
// knob's set / step / edit rules.
const test = require('node:test');
const assert = require('node:assert/strict');
const { dom } = require('../lib/dom');

const win = dom({ scripts: ['Shared/web/verdel.js'] });
const V = win.Verdel;

test('parseNum reads sign, digits, one point and an optional k', () => {
  const cases = [['2.4k', 2400], ['250 hz', 250], ['-3.5 dB', -3.5], ['3.5 kHz', 3500], ['1e3', 1],
    ['.5', 0.5], ['5.', 5], ['  +12 K ', 12000], ['k5', NaN], ['', NaN], ['abc', NaN], ['-.25k', -250]];
  for (const [s, want] of cases) assert.deepEqual(V.parseNum(s), want, s);
});

test('fmtHz and fmtDb follow their decimal rules', () => {
  const hz = [[2400, '2.40 kHz'], [12000, '12.0 kHz'], [250, '250 Hz'], [50, '50.0 Hz'], [999.6, '1000 Hz'],
    [99.94, '99.9 Hz'], [1000, '1.00 kHz'], [9999, '10.00 kHz']];
  for (const [f, want] of hz) assert.equal(V.fmtHz(f), want, String(f));
  assert.equal(V.fmtDb(3), '+3.0 dB');
  assert.equal(V.fmtDb(-3.5), '-3.5 dB');
  assert.equal(V.fmtDb(0), '+0.0 dB');
  assert.equal(V.fmtDb(-1.234, 2), '-1.23 dB');
});

test('clamp and el', () => {
  assert.equal(V.clamp(5, 0, 1), 1);
  assert.equal(V.clamp(-5, 0, 1), 0);
  assert.equal(V.el('div', 'a', 0).textContent, '0');
  assert.equal(V.el('div', '', '').className, '');
  assert.equal(V.el('span', 'x', null).textContent, '');
});

function makeKnob(o) {
  const calls = [];
  const k = V.knob(Object.assign(
    { label: 'Gain', min: -12, max: 24, value: 0, format: V.fmtDb, onInput: (v) => calls.push(v) }, o));
  const paths = k.el.querySelectorAll('path');
  return { k, calls, ticks: paths[0], track: paths[1], arc: paths[2], ctl: k.el.querySelector('.knob'),
    marker: k.el.querySelector('.marker'), value: k.el.querySelector('.value') };
}

test('the full track runs from (27.54, 98.16) to (94.46, 98.16) with the large-arc flag', () => {
  const { track, ticks } = makeKnob({});
  assert.equal(track.getAttribute('d'), 'M27.54 98.16A50 50 0 1 1 94.46 98.16');
  assert.equal(track.getAttribute('stroke'), '#d6b66d30');
  // 21 ticks: even ones from radius 54, odd from 56; the top tick stands straight up.
  const moves = ticks.getAttribute('d').match(/M/g).length;
  assert.equal(moves, 21);
  assert.match(ticks.getAttribute('d'), /M61\.00 7\.00L61\.00 1\.00/);
  assert.match(ticks.getAttribute('d'), /^M24\.87 101\.13L20\.85 105\.59M14\.68 92\.48L11\.38 94\.73/);
});

test('the value arc grows from the origin, either way, with the large-arc rule', () => {
  // origin at the middle (0 on -12..12): below it the arc runs from the value up to the top.
  const { k, arc } = makeKnob({ min: -12, max: 12, value: 0, origin: 0 });
  assert.equal(arc.getAttribute('d'), '');
  k.set(-12);
  assert.equal(arc.getAttribute('d'), 'M27.54 98.16A50 50 0 0 1 61.00 11.00');
  k.set(12);
  assert.equal(arc.getAttribute('d'), 'M61.00 11.00A50 50 0 0 1 94.46 98.16');
  const full = makeKnob({ min: 0, max: 1, value: 1 });
  assert.equal(full.arc.getAttribute('d'), 'M27.54 98.16A50 50 0 1 1 94.46 98.16');
  // 180 degrees of span is not more than 180: small arc.
  const half = makeKnob({ min: 0, max: 276, value: 180 });
  assert.match(half.arc.getAttribute('d'), /A50 50 0 0 1 /);
});

test('marker turns with the position; log knob has its geometric middle at the top', () => {
  const { k, marker } = makeKnob({ min: 20, max: 20000, value: 20, skew: 'log', format: String });
  assert.equal(marker.style.transform, 'translateX(-50%) rotate(-138deg)');
  k.set(Math.sqrt(20 * 20000));
  assert.equal(marker.style.transform, 'translateX(-50%) rotate(0deg)');
  // A step from the top lands on the log scale: position 0.5 + 0.01.
  const kb = makeKnob({ min: 20, max: 20000, value: Math.sqrt(20 * 20000), skew: 'log', format: String });
  kb.ctl.dispatchEvent(new win.KeyboardEvent('keydown', { key: 'ArrowUp', bubbles: true }));
  assert.ok(Math.abs(kb.calls[0] - 20 * Math.pow(1000, 0.51)) < 1e-9);
  assert.ok(Math.abs(Math.sqrt(20 * 20000) - 632.5) < 0.05);
});

test('set: NaN ignored, clamped, silent without fire, fires even when unchanged with fire', () => {
  const { k, calls, value } = makeKnob({});
  k.set(NaN, true);
  k.set('3', true);
  assert.deepEqual(calls, []);
  k.set(99);
  assert.equal(k.get(), 24);
  assert.equal(value.textContent, '+24.0 dB');
  assert.deepEqual(calls, []);
  k.set(24, true);
  assert.deepEqual(calls, [24]);
});

test('keys, wheel and double-click step the position and fire', () => {
  const { k, calls, ctl } = makeKnob({ min: 0, max: 100, value: 50, format: String });
  const key = (key, shiftKey) => {
    const e = new win.KeyboardEvent('keydown', { key, shiftKey, bubbles: true, cancelable: true });
    ctl.dispatchEvent(e);
    return e.defaultPrevented;
  };
  const wheel = (deltaY, deltaX, shiftKey) => {
    const e = new win.WheelEvent('wheel', { deltaY, deltaX, shiftKey, bubbles: true, cancelable: true });
    ctl.dispatchEvent(e);
    return e.defaultPrevented;
  };
  const steps = [
    [() => key('ArrowUp'), 51], [() => key('ArrowRight', true), 51.1], [() => key('ArrowDown'), 50.1],
    [() => key('ArrowLeft', true), 50], [() => wheel(-1), 51.2], [() => wheel(1, 0, true), 51],
    [() => wheel(0, 5), 49.8]
  ];
  for (const [act, want] of steps) {
    assert.equal(act(), true);
    assert.ok(Math.abs(k.get() - want) < 1e-9, `${want} got ${k.get()}`);
  }
  assert.equal(key('a'), false);
  ctl.dispatchEvent(new win.MouseEvent('dblclick', { bubbles: true }));
  assert.equal(k.get(), 50);
  assert.equal(calls.length, 8);
});

test('double-click returns to def when given', () => {
  const { k, ctl } = makeKnob({ value: 10, def: 3 });
  ctl.dispatchEvent(new win.MouseEvent('dblclick', { bubbles: true }));
  assert.equal(k.get(), 3);
});

test('the edit box: Enter takes once, Escape drops, a bad text restores the display', () => {
  const { k, calls, value } = makeKnob({});
  win.document.body.appendChild(k.el);
  const open = () => {
    value.dispatchEvent(new win.MouseEvent('click', { bubbles: true }));
    return value.querySelector('input');
  };
  let box = open();
  assert.equal(box.value, '+0.0 dB');
  box.value = '7.5 dB';
  let seenByPage = 0;
  win.document.addEventListener('keydown', () => seenByPage++);
  box.dispatchEvent(new win.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  assert.deepEqual(calls, [7.5]);
  assert.equal(value.querySelector('input'), null);
  assert.equal(value.textContent, '+7.5 dB');
  assert.equal(seenByPage, 0);
  box = open();
  box.value = '1';
  box.dispatchEvent(new win.KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  assert.equal(k.get(), 7.5);
  box = open();
  box.value = 'loud';
  box.dispatchEvent(new win.FocusEvent('blur'));
  assert.equal(value.textContent, '+7.5 dB');
  assert.deepEqual(calls, [7.5]);
});

test('seg marks the chosen button and calls onChange only for a new value', () => {
  const got = [];
  const s = V.seg({ label: 'Mode', options: [['a', 'A'], ['b', 'B']], value: 'a', onChange: (v) => got.push(v) });
  const [a, b] = s.el.querySelectorAll('button');
  assert.equal(s.el.querySelector('.cap').textContent, 'Mode');
  a.click();
  b.click();
  assert.deepEqual(got, ['b']);
  assert.ok(b.classList.contains('on') && !a.classList.contains('on'));
  s.set('a');
  assert.deepEqual(got, ['b']);
  s.setEnabled(false);
  assert.ok(s.el.classList.contains('disabled'));
});
