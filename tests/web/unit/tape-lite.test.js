'use strict';
// The face's pure logic: signed decibels, the preview settings, taking and settling reports, the
// 300 ms rest rule, the meters' fall, the scene's caption and the readings in words.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const T = require(path.join(__dirname, '../../../tape/tape-lite.js'));

const M = '\u2212';
const near = (a, b, tol, msg) => assert.ok(Math.abs(a - b) <= tol, `${msg || ''} ${a} vs ${b}`);

test('signed decibels use U+2212 and a dead band of 0.05', () => {
  const cases = [[3, '+3.0 dB'], [-6, M + '6.0 dB'], [0.04, '0.0 dB'], [-0.04, '0.0 dB'], [0, '0.0 dB'],
    [0.06, '+0.1 dB'], [-0.06, M + '0.1 dB'], [24, '+24.0 dB'], [-11.96, M + '12.0 dB']];
  for (const [v, want] of cases) assert.equal(T.signedDb(v), want, String(v));
});

test('the four knobs and how they show', () => {
  const byId = Object.fromEntries(T.PARAMS.map((p) => [p.id, p]));
  assert.deepEqual(T.PARAMS.map((p) => [p.id, p.label, p.min, p.max, p.def, !!p.bipolar]), [
    ['input', 'Input', -12, 24, 3, false], ['sat', 'Saturation', 0, 100, 50, false],
    ['age', 'Age', 0, 400, 100, false], ['out', 'Output', -24, 24, 0, true]]);
  assert.equal(byId.sat.fmt(49.6), '50');
  assert.equal(byId.age.fmt(100.4), '100 %');
  assert.equal(byId.input.fmt(3), '+3.0 dB');
  assert.ok(T.PARAMS.every((p) => !p.log && !p.step));
});

test('the preview settings are complete, with the fixed values', () => {
  const s = T.previewSettings({ input: 6, sat: 20, age: 250, out: -3, bypass: 1 });
  assert.deepEqual(s, {
    speed: 'ips15', machine: 'studio', eq: 'nab', input: 6, bias: 100, sat: 20, wow: 250, flutter: 250,
    width: 20, hiss: 0, hum: -100, noise: true, bump: 100, high: 100, xtalk: -50, drop: 0, print: -70,
    stop: false, stoptime: 0.8, auto: true, mix: 100, out: -3, bypass: true
  });
  assert.equal(T.previewSettings({ bypass: 0 }).bypass, false);
});

test('three reports between frames: mean wf, largest peaks, members kept until replaced', () => {
  const L = T.makeLive();
  L.take({ wf: 0.1, inPk: 0.2, outPk: 0.1, vuL: -10, vuR: -12, hiss: -80 });
  L.take({ wf: 0.2, inPk: 0.7, outPk: 0.3, vuR: null, sq: Infinity });
  L.take({ wf: 0.3, inPk: 0.4, sp: 'x', hiss: -70 });
  L.settle(1000);
  const c = L.current;
  near(c.wf, 0.2, 1e-12);
  assert.deepEqual([c.inPk, c.outPk, c.vuL, c.vuR, c.sq, c.sp, c.hiss], [0.7, 0.3, -10, -12, 0, 0, -70]);
  L.take({ vuR: -3 }); // no vuL: the previous one stays; a missing wf counts as 0
  L.settle(1016);
  assert.deepEqual([c.vuL, c.vuR, c.wf, c.inPk], [-10, -3, 0, 0]);
});

test('no report for 300 ms brings the rest values; one report restores live ones', () => {
  const L = T.makeLive();
  L.take({ vuL: -5, vuR: -6, sq: 2, sp: 1, wf: 0.1, hiss: -60, inPk: 0.5, outPk: 0.5 });
  L.settle(1000);
  L.settle(1300);
  assert.equal(L.current.vuL, -5);
  assert.equal(L.current.inPk, 0.5); // the peaks hold between reports too
  L.settle(1301);
  assert.deepEqual(L.current, { vuL: -60, vuR: -60, sq: 0, sp: 0, wf: 0, hiss: -120, inPk: 0, outPk: 0 });
  L.take({ vuL: -4 });
  L.settle(5000);
  assert.equal(L.current.vuL, -4);
  assert.equal(L.current.vuR, -6); // the newest value of each member is kept
});

test('silence: peaks the meters cannot show wake no frame, and a second of empty meters is unheard', () => {
  const L = T.makeLive();
  const floor = Math.pow(10, -48 / 20);
  const wakes = [[{ inPk: 0.001, outPk: 0.003 }, false], [{}, false], [{ inPk: floor }, false],
    [{ inPk: 0.005 }, true], [{ outPk: 0.0041 }, true], [{ inPk: 'x', outPk: 0.5 }, true]];
  for (const [r, want] of wakes) assert.equal(L.take(r), want, JSON.stringify(r));
  assert.equal(L.takeState({ x: { type: 'meter', live: true, inPk: 0.2 } }), true);
  assert.equal(L.takeState({ x: { type: 'meter', live: false, inPk: 0.2 } }), false);
  assert.equal(L.takeState({ x: 3 }), false);
  // never shown: unheard; then heard while a meter shows and for a second after
  const heard = [[0, false, false], [10, true, true], [1009, false, true], [1010, false, false],
    [1500, true, true], [2000, false, true], [2500, false, false]];
  for (const [now, shown, want] of heard) assert.equal(L.audible(now, shown), want, String(now));
});

test('meters: a 0.35 s fall, -48..0 dBFS linear in dB, full to empty in about two seconds', () => {
  assert.equal(T.meterShare(1), 1);
  near(T.meterShare(0.0039811), 0, 1e-5);
  assert.equal(T.meterShare(0.5), (20 * Math.log10(0.5) + 48) / 48);
  assert.equal(T.meterShare(0.000001), -72 / 48); // floor at -120 dB, clamped by the meter
  near(T.fallMeter(1, 0, 0.35), Math.exp(-1), 1e-12);
  assert.equal(T.fallMeter(0.1, 0.6, 0.016), 0.6);
  // -24.8 dB a second
  near(20 * Math.log10(T.fallMeter(1, 0, 1)), -24.8, 0.05);
  let held = 1, t = 0;
  while (T.meterShare(held) > 0) { held = T.fallMeter(held, 0, 1 / 60); t += 1 / 60; }
  near(t, 1.94, 0.02);
});

test('the caption names the machine, or the bypass', () => {
  const cur = (sq) => ({ sq });
  assert.equal(T.captionText(cur(0.05), true, true), 'STUDIO \u00b7 15 IPS \u00b7 NAB');
  assert.equal(T.captionText(cur(2.34), true, true), 'STUDIO \u00b7 15 IPS \u00b7 NAB \u00b7 SQUEEZE 2.3 dB');
  assert.equal(T.captionText(cur(2.34), false, true), 'STUDIO \u00b7 15 IPS \u00b7 NAB');
  assert.equal(T.captionText(cur(2.34), true, false), 'BYPASSED \u00b7 THE RIVER RESTS');
});

test('the readings in words: whole decibels, the floor, squeeze only while running, the bypass', () => {
  const cur = { sq: 1.26 };
  const cases = [
    [[0.5, 0.7, cur, true, true], `Input peak ${M}6 dB, output peak ${M}3 dB, tape squeeze 1.3 dB`],
    [[1, 1.2, { sq: 0.04 }, true, true], 'Input peak 0 dB, output peak 2 dB'],
    [[0.5, 0.7, cur, false, true], `Input peak ${M}6 dB, output peak ${M}3 dB`],
    [[0, 0.004, cur, false, true], `Input peak below ${M}48 dB, output peak ${M}48 dB`],
    [[0.5, 0.5, cur, true, false], `Bypassed. Input peak ${M}6 dB, output peak ${M}6 dB`]
  ];
  for (const [args, want] of cases) assert.equal(T.readingsText(...args), want);
});
