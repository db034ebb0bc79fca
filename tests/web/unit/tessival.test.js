'use strict';
// The scene's pure logic: its smoothing targets and rates, its history, the hills' seed and the
// spaced capitals of its readings.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const T = require(path.join(__dirname, '../../../Shared/web/tessival.js'));

const near = (a, b, tol, msg) => assert.ok(Math.abs(a - b) <= tol, `${msg || ''} ${a} vs ${b}`);

test('scene smoothing targets and rates', () => {
  const cur = { vuL: -9, vuR: -30, sq: 2, sp: 0.5, wf: 0.2, hiss: -74 };
  const on = T.sceneTargets(cur, true, true, 200);
  assert.deepEqual(on, { level: [0.5, 8], sq: [0.25, 5], sp: [0.5, 3], hiss: [0.5, 4], wf: [0.2, 12], age: [0.5, 4] });
  const bypassed = T.sceneTargets(cur, true, false, 200);
  assert.deepEqual([bypassed.sq[0], bypassed.hiss[0], bypassed.age[0], bypassed.level[0]], [0, 0, 0, 0.5]);
  const idle = T.sceneTargets(cur, false, true, 400);
  assert.deepEqual(idle, { level: [0, 2], sq: [0, 5], sp: [0, 3], hiss: [0, 4], wf: [0, 12], age: [1, 4] });
  const ends = [[{ vuL: -24, vuR: -40, hiss: -96, sq: 0, sp: 2 }, 0, 0, 1],
    [{ vuL: 6, vuR: 9, hiss: -52, sq: 8, sp: -1 }, 1, 1, 0],
    [{ vuL: -60, vuR: -60, hiss: -120, sq: 20, sp: 1 }, 0, 0, 1]];
  for (const [c, level, hiss, sp] of ends) {
    const g = T.sceneTargets(Object.assign({ wf: 0 }, c), true, true, 0);
    assert.deepEqual([g.level[0], g.hiss[0], g.sp[0]], [level, hiss, sp], JSON.stringify(c));
  }
  near(T.sceneTargets({ vuL: 0, vuR: 0, sq: 0, sp: 0, wf: 0, hiss: -85 }, true, true, 0).hiss[0],
    0.25 * 0.25 * (3 - 0.5), 1e-12);
});

test('advance moves each value by min(1, dt x rate) and the history with the tape', () => {
  const S = T.makeSceneState();
  assert.deepEqual([S.age, S.angL, S.angR, S.hist.length], [0.25, 0, 0.7, 140]);
  const cur = { vuL: 6, vuR: 6, sq: 8, sp: 1, wf: 0.5, hiss: -52 };
  T.advance(S, cur, true, true, 400, 0.05);
  near(S.level, 0.4, 1e-12);
  near(S.sq, 0.25, 1e-12);
  near(S.sp, 0.15, 1e-12);
  near(S.age, 0.25 + 0.75 * 0.2, 1e-12);
  near(S.wf, 0.5 * 0.6, 1e-12);
  near(S.t, 0.05, 1e-12);
  // dt x 60 x 0.15 = 0.45 of a step: nothing moved yet.
  assert.equal(S.hist[0], 0);
  T.advance(S, cur, true, true, 400, 0.1); // wf's rate of 12 lands it on its target in 0.1 s
  near(S.level, 0.88, 1e-12);
  assert.equal(S.wf, 0.5);
  near(S.sp, 0.405, 1e-12);
  near(S.histStep, 0.45 + 6 * 0.405 - 2, 1e-9); // two places moved, each taking the smoothed wf
  assert.deepEqual([S.hist[0], S.hist[1], S.hist[2]], [0.5, 0.5, 0]);
  // A standing tape still moves the history at 0.05 of full speed: one place per 1/3 s.
  const R = T.makeSceneState();
  const still = { vuL: -60, vuR: -60, sq: 0, sp: 0, wf: 0.3, hiss: -120 };
  for (let i = 0; i < 3; i++) T.advance(R, still, true, true, 0, 0.1);
  assert.equal(R.hist[0], 0);
  T.advance(R, still, true, true, 0, 0.1);
  near(R.hist[0], 0.3, 1e-6);
  // 140 places at full speed carry a bend all the way to the take-up reel.
  const F = T.makeSceneState();
  F.sp = 1;
  F.wf = 0.5;
  for (let i = 0; i < 140; i++) T.advance(F, cur, true, true, 0, 1 / 60 + 1e-9);
  assert.equal(F.hist[139], 0.5);
  assert.equal(F.histStep < 1, true);
});

test('the hills: Park-Miller from 5150, the same every time', () => {
  const h = T.makeHills();
  assert.deepEqual(h.map((l) => l.length), [51, 51, 51]);
  let s = 5150n;
  const draws = [];
  for (let i = 0; i < 153; i++) { s = (s * 16807n) % 2147483647n; draws.push(Number(s) / 2147483647); }
  assert.deepEqual(h.flat(), draws);
  near(h[0][0], 86556050 / 2147483647, 0);
  assert.deepEqual(T.makeHills(), h);
});

test('readings spell their captions in capitals with hair spaces', () => {
  assert.equal(T.spaced('Wow & f'), 'W\u200aO\u200aW\u200a \u200a&\u200a \u200aF');
});
