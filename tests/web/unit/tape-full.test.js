'use strict';
// Verdel Tape's face, its pure parts: the settings in the list's order with their groups, the
// preview settings, what a preset sets, when the face counts as modified, and the scene's caption.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const F = require(path.join(__dirname, '../../../tape/full/tape-full.js'));

test('every setting once, each in one group (bypass is the power button)', () => {
  const ids = F.PARAMS.map((p) => p.id);
  assert.equal(new Set(ids).size, ids.length);
  const grouped = F.GROUPS.flatMap((g) => g.ids);
  assert.deepEqual([...grouped].sort(), ids.filter((id) => id !== 'bypass').sort());
  assert.deepEqual(F.GROUPS.map((g) => g.id), ['deck', 'tape', 'head', 'transport', 'noise']);
  assert.deepEqual([F.W, F.H], [1180, 720]);
});

test('the preview settings name options by their keys and switches as booleans', () => {
  const v = {};
  F.PARAMS.forEach((p) => { v[p.id] = p.def; });
  Object.assign(v, { machine: 3, speed: 0, eq: 1, stop: 1, bypass: 1, hiss: 6 });
  const s = F.previewSettings(v);
  assert.deepEqual(Object.keys(s).sort(), F.PARAMS.map((p) => p.id).sort());
  assert.equal(s.machine, 'cassette');
  assert.equal(s.speed, 'ips7.5');
  assert.equal(s.eq, 'iec');
  assert.equal(s.stop, true);
  assert.equal(s.bypass, true);
  assert.equal(s.auto, true);
  assert.equal(s.hiss, 6);
  assert.equal(s.quality, 0);
});

test('a preset sets all it names and the defaults elsewhere, never bypass or quality', () => {
  const i = F.PRESETS.findIndex((p) => p.name === 'Mastering 30 ips IEC');
  const want = F.presetValues(i);
  assert.equal(want.machine, 1);
  assert.equal(want.speed, 2);
  assert.equal(want.hum, -100);
  assert.equal('bypass' in want, false);
  assert.equal('quality' in want, false);
  assert.equal(F.modifiedFrom(i, Object.assign({ bypass: 1 }, want)), false, 'bypass is no change');
  assert.equal(F.modifiedFrom(i, Object.assign({ quality: 1 }, want)), false, 'quality is no change');
  // Values back from the processor carry float rounding: not a change. A real move is.
  assert.equal(F.modifiedFrom(i, Object.assign({}, want, { stoptime: 0.800000011920929 })), false);
  assert.equal(F.modifiedFrom(i, Object.assign({}, want, { sat: 36 })), true);
  assert.equal(F.modifiedFrom(i, Object.assign({}, want, { eq: 0 })), true);
});

test('the caption names the machine, the speed the tape runs at and the standard, and a stopped tape', () => {
  const v = { machine: 3, speed: 0, eq: 1, stop: 0 };
  const caption = F.captionText(v);
  // The cassette runs at a quarter of the reel speeds.
  assert.equal(caption({ sq: 0 }, true, true), 'CASSETTE \u00b7 1\u215e IPS \u00b7 IEC');
  v.stop = 1;
  assert.equal(caption({ sq: 0 }, true, true), 'CASSETTE \u00b7 1\u215e IPS \u00b7 IEC \u00b7 STOPPED');
  Object.assign(v, { machine: 0, speed: 2, stop: 0 });
  assert.equal(caption({ sq: 0 }, true, true), 'STUDIO \u00b7 30 IPS \u00b7 IEC');
  assert.deepEqual(F.speedNames({ machine: 3 }), ['1\u215e ips', '3\u00be ips', '7\u00bd ips']);
  assert.equal(caption({ sq: 0 }, true, false), 'BYPASSED \u00b7 THE RIVER RESTS');
});
