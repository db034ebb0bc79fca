'use strict';
// The data the two engines share, both sides read: the C++ side as preview_engine_facts prints it
// (EngineFacts.cpp), the page's from its files as they are served. Every entry is compared: the
// settings list in each of its page copies (the worklet's, Verdel Tape's face, Verdel Dozu Rare's
// face and its fixed settings, this folder's harness), the machines and every configuration they
// give, the tape's constants, the exponential's table, the curve tables and gains, the presets.
// Numbers copied from one side to the other must be the same double (a float where the C++ side
// holds a float); each miss is named.
const test = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const { tapeMath, tapeProcessor, LIST } = require('./harness.js');
const full = require('../../tape/full/tape-full.js');
const lite = require('../../tape/tape-lite.js');
const PRESETS = require('../../tape/full/tape-presets.js');

const exe = process.env.ENGINE_FACTS;
const C = JSON.parse(execFileSync(exe, { encoding: 'utf8', maxBuffer: 64 << 20 }));
const M = tapeMath();
const worklet = tapeProcessor(48000).proc.defs;

/** Collects the entries that differ; `same` compares doubles to the bit. */
function misses() {
  const list = [];
  return {
    list,
    same(what, cpp, page) {
      if (!Object.is(cpp, page)) list.push(`${what}: C++ ${cpp}, page ${page}`);
    },
    float(what, cpp, page) {
      if (!Object.is(cpp, Math.fround(page))) list.push(`${what}: C++ ${cpp}, page ${page}`);
    },
  };
}
const ids = (a) => a.map((p) => p.id);
const byId = (a) => Object.fromEntries(a.map((p) => [p.id, p]));
// The worklet plays Live only: it has every setting but the quality.
const workletIds = ids(C.settings).filter((id) => id !== 'quality');

test('every page copy of the settings list has the C++ list\'s ids in its order', () => {
  assert.deepStrictEqual(ids(full.PARAMS), ids(C.settings), 'Verdel Tape\'s face');
  assert.deepStrictEqual(Object.keys(worklet), workletIds, 'the worklet\'s list');
  assert.deepStrictEqual(LIST.map((e) => e[0]), workletIds, 'the parity harness');
  assert.deepStrictEqual(ids(C.rareHost), ['input', 'sat', 'age', 'out', 'bypass']);
  assert.deepStrictEqual(ids(lite.PARAMS), ['input', 'sat', 'age', 'out'], 'Verdel Dozu Rare\'s face');
});

test('ranges, defaults, choices and names agree with the C++ settings list', () => {
  const m = misses();
  const face = byId(full.PARAMS);
  for (const s of C.settings) {
    const f = face[s.id];
    const w = worklet[s.id];
    const h = LIST.find((e) => e[0] === s.id);
    if (s.kind === 'number') {
      m.float(`${s.id} min (face)`, s.min, f.min);
      m.float(`${s.id} max (face)`, s.max, f.max);
      m.float(`${s.id} default (face)`, s.def, f.def);
      m.same(`${s.id} logarithmic travel (face)`, s.scale === 'time' || s.scale === 'log', !!f.log);
      // The face may shorten a name from the front ("Width" for WOBBLE WIDTH), never change it.
      if (!s.label.toUpperCase().endsWith(f.label.toUpperCase())) m.same(`${s.id} name (face)`, s.label, f.label);
      if (w) {
        m.float(`${s.id} min (worklet)`, s.min, w.min);
        m.float(`${s.id} max (worklet)`, s.max, w.max);
        // INPUT starts at 0 in the worklet until the face sends its own value (tape-dsp.js's head)
        m.float(`${s.id} default (worklet)`, s.id === 'input' ? 0 : s.def, w.def);
      }
    } else if (s.kind === 'options') {
      m.same(`${s.id} choices (face)`, s.choices.join('|'), f.choices.join('|'));
      m.same(`${s.id} default (face)`, s.def, f.def);
      m.same(`${s.id} name (face)`, s.label, f.label);
      if (w) {
        m.same(`${s.id} number of choices (worklet)`, s.choices.length, w.options.length);
        m.same(`${s.id} default (worklet)`, s.def, w.options.indexOf(w.def));
      }
    } else {
      m.same(`${s.id} default (face)`, s.def, f.def);
      if (!f.power) m.same(`${s.id} name (face)`, s.label, f.label);
      if (w) m.same(`${s.id} default (worklet)`, s.def === 1, w.def);
    }
    if (h) m.float(`${s.id} default (harness)`, s.def, h[1]);
  }
  // Options the worklet knows by key: the machines' and the standards' keys are the C++ tables'.
  m.same('machine keys (worklet)', C.machines.map((x) => x.key).join('|'), worklet.machine.options.join('|'));
  m.same('standard keys (worklet)', C.standards.map((x) => x.key).join('|'), worklet.eq.options.join('|'));
  // A level at its off threshold shows Off on the face, half a decibel above it a level.
  for (const [id, off] of Object.entries(C.offDb)) {
    m.same(`${id} shows Off at ${off}`, 'Off', face[id].fmt(off));
    if (face[id].fmt(off + 0.5) === 'Off') m.same(`${id} shows a level above ${off}`, 'a level', 'Off');
  }
  // Verdel Dozu Rare: its knobs are its host parameters.
  const rare = byId(C.rareHost);
  for (const p of lite.PARAMS) {
    for (const k of ['min', 'max', 'def']) m.float(`Rare ${p.id} ${k}`, rare[p.id][k], p[k]);
    m.same(`Rare ${p.id} name`, rare[p.id].label, p.label);
  }
  assert.deepStrictEqual(m.list, []);
});

test('Verdel Dozu Rare\'s preview settings are its plug-in\'s map of the same five values', () => {
  const [input, sat, age, out, bypass] = C.ravuHost;
  const v = lite.previewSettings({ input, sat, age, out, bypass: bypass > 0.5 });
  const m = misses();
  for (const id of workletIds) {
    const w = worklet[id];
    const page = w.options ? w.options.indexOf(v[id]) : w.bool ? (v[id] ? 1 : 0) : v[id];
    m.float(id, C.ravuSettings[id], page);
  }
  assert.deepStrictEqual(m.list, []);
});

test('the machines, and the configuration of every speed, machine and standard', () => {
  const m = misses();
  C.machines.forEach((cm, i) => {
    for (const [k, v] of Object.entries(cm)) m.same(`${cm.key}.${k}`, v, M.MACHINES[i][k]);
  });
  m.same('machines', C.machines.length, M.MACHINES.length);
  C.speedIps.forEach((v, i) => m.same(`speed ${i} ips`, v, M.SPEED_IPS[i]));
  for (const c of C.configs) {
    const page = M.fill(c.si, c.mi, c.eqi);
    for (const [k, v] of Object.entries(c)) m.same(`fill(${c.si}, ${c.mi}, ${c.eqi}).${k}`, v, page[k]);
  }
  assert.deepStrictEqual(m.list, []);
});

test('the tape\'s constants, the exponential\'s table, the curve tables and the gains G0', () => {
  const m = misses();
  m.same('REF', C.REF, M.REF);
  m.same('TN', C.TN, M.TN);
  m.same('TSC', C.TSC, M.TSC);
  m.same('tail field', C.tailField, M.TAIL_FROM);
  m.same('settling swings', C.settleSwings, M.SETTLE);
  m.same('exp shifter', C.exp.shifter, M.EXP_SHIFTER);
  m.same('exp 128 / ln 2', C.exp.toK, M.EXP_TO_K);
  m.same('exp ln 2 high', C.exp.ln2Hi, M.EXP_LN2_HI);
  m.same('exp ln 2 low', C.exp.ln2Lo, M.EXP_LN2_LO);
  m.same('exp table length', C.exp.table.length, M.EXP_TABLE.length);
  C.exp.table.forEach((v, i) => m.same(`exp table [${i}]`, v, M.EXP_TABLE[i]));
  C.curveTables.forEach((t, mi) => {
    m.same(`curve table ${mi} length`, t.length, M.TABLES[mi].length);
    t.forEach((v, i) => m.same(`curve table ${mi} [${i}]`, v, M.TABLES[mi][i]));
  });
  C.G0.forEach((v, mi) => m.same(`G0 ${mi}`, v, M.G0[mi]));
  assert.deepStrictEqual(m.list.slice(0, 20), []); // the first 20 misses of some 33,000 entries
});

test('the factory presets, name by name and value by value', () => {
  assert.deepStrictEqual(PRESETS.map((p) => p.name), C.presets.map((p) => p.name));
  const m = misses();
  C.presets.forEach((cp, i) => {
    const page = PRESETS[i].values;
    m.same(`${cp.name}: settings named`, Object.keys(cp.values).sort().join(' '), Object.keys(page).sort().join(' '));
    for (const [id, v] of Object.entries(cp.values)) m.float(`${cp.name}: ${id}`, v, page[id]);
  });
  assert.deepStrictEqual(m.list, []);
});
