'use strict';
// Verdel Tape's face in Debian's chromium, opened from disk as a user opens the preview: a control
// for every engine setting (the list as dozu-render --help prints it), each knob dragged and keyed
// to its ends, the preset menu setting every control, and the hosted mode against a recording
// stand-in for JUCE's bridge.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const { layOut, launch, fakeBackend, shot } = require('../lib/page');
const F = require('../../../tape/full/tape-full.js');

let browser, url;

// The engine's settings from the renderer's help: id, then "min .. max", "0=a, 1=b" or "0 or 1".
function engineSettings() {
  const exe = process.env.DOZU_RENDER;
  assert.ok(exe, 'DOZU_RENDER names the renderer');
  const help = execFileSync(exe, ['--help'], { encoding: 'utf8' });
  const out = [];
  for (const line of help.split('\n')) {
    let m = /^ {2}--(\w+) +(-?[\d.]+) \.\. (-?[\d.]+)/.exec(line);
    if (m) { out.push({ id: m[1], min: Number(m[2]), max: Number(m[3]) }); continue; }
    m = /^ {2}--(\w+) +(0=.*?) {2}\(default/.exec(line);
    if (m) { out.push({ id: m[1], choices: m[2].split(/, (?=\d+=)/).map((c) => c.replace(/^\d+=/, '')) }); continue; }
    m = /^ {2}--(\w+) +0 or 1 /.exec(line);
    if (m) out.push({ id: m[1], bool: true });
  }
  return out.filter((s) => s.id !== 'block');
}

test.before(async () => {
  url = 'file://' + layOut('tape') + '/index.html';
  browser = await launch();
});
test.after(async () => { if (browser) await browser.close(); });

async function open(opts = {}) {
  const page = await browser.newPage({ viewport: { width: 1250, height: 800 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('requestfailed', (r) => errors.push('failed ' + r.url()));
  if (opts.hosted) await page.addInitScript(fakeBackend);
  await page.goto(url);
  await page.evaluate(() => document.fonts.ready);
  await page.waitForFunction(() => performance.now() > 300); // past the echo rule's 250 ms
  return { page, errors };
}
const control = (page, id) => page.locator(`[data-id="${id}"]`);
const valueText = (page, id) => control(page, id).getAttribute('aria-valuetext');
// What the page sent, but its one request for quiet states (checked on its own).
const sent = (page) => page.evaluate(() => window.__sent.map((s) => s.m).filter((m) => m.t !== 'quiet'));

test('every engine setting has its control, with the same range or choices', async () => {
  const { page, errors } = await open();
  const settings = engineSettings();
  assert.ok(settings.length >= 24, 'the renderer lists the engine settings');
  for (const s of settings) {
    if (s.id === 'bypass') {
      assert.equal(await page.locator('#litePower').count(), 1);
      continue;
    }
    const c = control(page, s.id);
    assert.equal(await c.count(), 1, s.id);
    if (s.choices) assert.deepEqual(await c.locator('[role=radio]').allTextContents(), s.choices, s.id);
    else if (s.bool) assert.equal(await c.locator('button[aria-pressed]').count(), 1, s.id);
    else {
      assert.equal(Number(await c.getAttribute('aria-valuemin')), s.min, s.id);
      assert.equal(Number(await c.getAttribute('aria-valuemax')), s.max, s.id);
      assert.equal(await c.getAttribute('role'), 'slider', s.id);
      assert.notEqual(await c.getAttribute('aria-valuenow'), null, s.id);
    }
  }
  const m = await page.evaluate(() => {
    const r = document.getElementById('app').getBoundingClientRect();
    return { slab: [r.width, r.height], title: document.title, bar: !!document.querySelector('.litePrev') };
  });
  assert.deepEqual(m, { slab: [1180, 720], title: 'Verdel Tape \u2014 Zu Sonvel', bar: true });
  await page.screenshot({ path: shot('tape-full-browser.png') });
  assert.deepEqual(errors, []);
});

test('every knob reaches its ends by dragging and by Home and End', async () => {
  const { page } = await open();
  for (const p of F.PARAMS.filter((x) => x.min !== undefined)) {
    const knob = control(page, p.id);
    const box = await knob.locator('svg').boundingBox();
    const x = box.x + box.width / 2, y = box.y + box.height / 2;
    // 180 face pixels cover the whole travel; go well past either end.
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y + 400, { steps: 4 });
    await page.mouse.up();
    assert.equal(Number(await knob.getAttribute('aria-valuenow')), p.min, p.id + ' dragged down');
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y - 400, { steps: 4 });
    await page.mouse.up();
    assert.equal(Number(await knob.getAttribute('aria-valuenow')), p.max, p.id + ' dragged up');
    await knob.focus();
    await page.keyboard.press('Home');
    assert.equal(Number(await knob.getAttribute('aria-valuenow')), p.min, p.id + ' Home');
    await page.keyboard.press('End');
    assert.equal(Number(await knob.getAttribute('aria-valuenow')), p.max, p.id + ' End');
    assert.equal(await valueText(page, p.id), p.fmt(p.max), p.id);
  }
});

test('the preset menu sets every control and is marked modified once one moves', async () => {
  const { page } = await open();
  // The factory group sorted by name, as people sort names.
  const names = F.PRESETS.map((p) => p.name);
  assert.deepEqual(await page.locator('#preset option').allTextContents(),
    [...names].sort((a, b) => a.localeCompare(b, undefined, { numeric: true, sensitivity: 'base' })));
  for (let i = names.length - 1; i >= 0; i--) {
    await page.selectOption('#preset', String(i));
    const want = F.presetValues(i);
    const v = await page.evaluate(() => {
      const out = {};
      document.querySelectorAll('[data-id]').forEach((c) => {
        const id = c.dataset.id;
        if (c.getAttribute('role') === 'slider') out[id] = Number(c.getAttribute('aria-valuenow'));
        else if (c.querySelector('[role=radio]')) {
          out[id] = [...c.querySelectorAll('[role=radio]')].findIndex((b) => b.getAttribute('aria-checked') === 'true');
        }
        else out[id] = c.querySelector('button').getAttribute('aria-pressed') === 'true' ? 1 : 0;
      });
      return out;
    });
    for (const id of Object.keys(want)) {
      assert.ok(Math.abs(v[id] - want[id]) < 1e-9, `${names[i]}: ${id} ${v[id]} vs ${want[id]}`);
    }
    assert.equal(await page.locator('#presetMod').isHidden(), true, names[i]);
  }
  await control(page, 'sat').focus();
  await page.keyboard.press('ArrowUp');
  assert.equal(await page.locator('#presetMod').isVisible(), true);
  // Choosing the preset again restores it.
  await page.selectOption('#preset', '1');
  await page.selectOption('#preset', '0');
  assert.equal(await page.locator('#presetMod').isHidden(), true);
});

test('the quality control says the preview plays Live, and says nothing when hosted', async () => {
  const { page, errors } = await open();
  const note = page.locator('[data-id=quality] .fullNote');
  assert.equal(await note.textContent(), 'Preview plays Live');
  assert.equal(await page.locator('[data-id=quality] [role=radiogroup]').getAttribute('aria-describedby'),
    'qualityNote');
  assert.equal(await note.isVisible(), true);
  const hosted = await open({ hosted: true });
  assert.equal(await hosted.page.locator('[data-id=quality] .fullNote').count(), 0);
  assert.equal(await hosted.page.locator('[data-id=quality] [role=radio]').count(), 3);
  assert.deepEqual(errors.concat(hosted.errors), []);
});

test('hosted: what the page sends is what the bridge expects', async () => {
  const { page, errors } = await open({ hosted: true });
  assert.equal(await page.locator('.litePrev').count(), 0, 'no preview bar when hosted');
  let m = await sent(page);
  assert.deepEqual(m, [{ t: 'ready' }]);
  // Nothing is sent before the first state; then the processor's values show.
  const p = {};
  F.PARAMS.forEach((x) => { p[x.id] = x.toggle || x.power ? !!x.def : x.def; });
  p.machine = 3;
  await page.evaluate((d) => window.__push(d), { p, x: { type: 'meter', live: false }, prog: 2, sr: 48000 });
  assert.equal(await page.locator('[data-id=machine] [aria-checked=true]').textContent(), 'Cassette');
  assert.equal(await page.locator('#preset').inputValue(), '2');
  assert.equal(await page.locator('#presetMod').isVisible(), true, 'the values are not Valve Deck Driven');
  await page.evaluate(() => { window.__sent = []; });

  // A knob: grab, set in its unit, release. A segmented choice: its index. A switch: a boolean.
  const knob = control(page, 'bias');
  const box = await knob.locator('svg').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 - 400, { steps: 2 });
  await page.mouse.up();
  await page.locator('[data-id=speed] [role=radio]').nth(2).click();
  await page.locator('[data-id=stop] button').click();
  await page.locator('#litePower').click();
  await page.selectOption('#preset', '4');
  m = await sent(page);
  assert.deepEqual(m.filter((x) => x.t === 'grab'),
    [{ t: 'grab', id: 'bias', v: true }, { t: 'grab', id: 'bias', v: false }]);
  assert.deepEqual(m.filter((x) => x.t === 'set').slice(-4),
    [{ t: 'set', id: 'bias', v: 200 }, { t: 'set', id: 'speed', v: 2 },
      { t: 'set', id: 'stop', v: true }, { t: 'set', id: 'bypass', v: 1 }]);
  assert.deepEqual(m[m.length - 1], { t: 'program', v: 4 });
  assert.deepEqual(errors, []);
});

test('hosted: states pushed again and again leave the preset menu alone until what it shows changes', async () => {
  const { page, errors } = await open({ hosted: true });
  const p = {};
  F.PARAMS.forEach((x) => { p[x.id] = x.toggle || x.power ? !!x.def : x.def; });
  const state = { p, x: { type: 'meter', live: false }, prog: 0, sr: 48000 };
  await page.evaluate((d) => window.__push(d), state);
  // Every write to the menu and its mark, attributes and the selected value alike.
  await page.evaluate(() => {
    window.__menuWrites = 0;
    const menu = document.getElementById('preset');
    const mark = document.getElementById('presetMod');
    const observer = new MutationObserver((records) => { window.__menuWrites += records.length; });
    observer.observe(menu, { attributes: true });
    observer.observe(mark, { attributes: true });
    const value = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value');
    Object.defineProperty(menu, 'value', {
      get() { return value.get.call(this); },
      set(v) { window.__menuWrites++; value.set.call(this, v); }
    });
  });
  for (let i = 0; i < 10; i++) await page.evaluate((d) => window.__push(d), state);
  await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
  assert.equal(await page.evaluate(() => window.__menuWrites), 0);
  // Another preset from the processor, then values that are not the preset's: both show.
  await page.evaluate((d) => window.__push(d), Object.assign({}, state, { prog: 3 }));
  assert.equal(await page.locator('#preset').inputValue(), '3');
  assert.equal(await page.locator('#presetMod').isVisible(), true, 'the defaults are not preset 3');
  await page.evaluate((d) => window.__push(d), state);
  assert.equal(await page.locator('#preset').inputValue(), '0');
  assert.equal(await page.locator('#presetMod').isVisible(), false);
  assert.deepEqual(errors, []);
});

test('the browser preview plays through the full settings, and a preset reaches its engine', async () => {
  const { need } = require('../lib/need');
  const { chromium } = need('playwright-core');
  const args = ['--autoplay-policy=no-user-gesture-required', '--disable-gpu', '--no-first-run'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const audible = await chromium.launch({
    executablePath: process.env.ZU_CHROMIUM || '/usr/bin/chromium', headless: true, args
  });
  try {
    const page = await audible.newPage({ viewport: { width: 1250, height: 800 } });
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    // Every message the page hands the worklet, and every report the worklet sends back.
    await page.addInitScript(() => {
      window.__posted = [];
      window.__reports = 0;
      const Node = window.AudioWorkletNode;
      window.AudioWorkletNode = class extends Node {
        constructor(...a) {
          super(...a);
          this.port.addEventListener('message', (e) => { if (e.data && e.data.type === 'meter') window.__reports++; });
          const post = this.port.postMessage.bind(this.port);
          this.port.postMessage = (m, t) => { window.__posted.push(JSON.parse(JSON.stringify(m))); post(m, t); };
        }
      };
    });
    await page.goto(url + '?autoplay');
    await page.waitForFunction(() => document.getElementById('liteStatus').textContent.includes('kHz'),
      null, { timeout: 20000 });
    await page.waitForFunction(() => window.__reports > 5, null, { timeout: 20000 });

    const cassette = F.PRESETS.findIndex((p) => p.name === 'Cassette 1\u215e ips Worn');
    await page.selectOption('#preset', String(cassette));
    const last = await page.evaluate(() => window.__posted.filter((m) => m.type === 'state').pop().state);
    assert.deepEqual(Object.keys(last).sort(), F.PARAMS.map((p) => p.id).sort());
    assert.equal(last.machine, 'cassette');
    assert.equal(last.speed, 'ips7.5');
    assert.equal(last.eq, 'iec');
    assert.equal(last.wow, 250);
    assert.equal(last.bypass, false);
    assert.deepEqual(errors, []);
  } finally {
    await audible.close();
  }
});

// The processor's answer to a preset request, as the bridge hands it in a state.
async function answer(page, presets, extra = {}) {
  const p = {};
  F.PARAMS.forEach((x) => { p[x.id] = x.toggle || x.power ? !!x.def : x.def; });
  await page.evaluate((d) => window.__push(d), Object.assign({ p, x: {}, prog: 0, user: '', ab: 'A', presets }, extra));
}
const byName = (a, b) => a.localeCompare(b, undefined, { numeric: true, sensitivity: 'base' });
const index = (name) => F.PRESETS.findIndex((p) => p.name === name);
const presetRequests = (page) => page.evaluate(() => window.__sent.map((s) => s.m).filter((m) => m.t === 'preset'));
async function action(page, name) {
  await page.click('#presetMore');
  await page.getByRole('menuitem', { name, exact: true }).click();
}

test('hosted: saving asks before it replaces, renaming and deleting go through the processor, the list stays sorted',
  async () => {
    const { page, errors } = await open({ hosted: true });
    await answer(page, { op: 'list', names: ['beta', 'Alpha 10', 'Alpha 9'], user: '' });
    const options = () => page.locator('#preset option').allTextContents();
    const factory = F.PRESETS.map((p) => p.name).sort(byName);
    assert.deepEqual(await options(), factory.concat(['Alpha 9', 'Alpha 10', 'beta']));
    assert.deepEqual(await page.locator('#preset optgroup').evaluateAll((g) => g.map((x) => x.label)),
      ['Factory', 'Yours']);
    // A factory preset active: Rename and Delete are not offered, Save asks for a name.
    await page.click('#presetMore');
    assert.deepEqual(await page.locator('#presetActions [role=menuitem]').evaluateAll((b) => b.map((x) => x.disabled)),
      [false, false, true, true, false]);
    await page.keyboard.press('Escape');
    await action(page, 'Save');
    await page.fill('#presetName', 'beta');
    await page.keyboard.press('Enter');
    assert.deepEqual((await presetRequests(page)).pop().v, { op: 'save', name: 'beta', replace: false });
    const names = ['beta', 'Alpha 10', 'Alpha 9'];
    await answer(page, { op: 'save', ask: 'replace', name: 'beta', names, user: '' });
    assert.equal(await page.locator('#presetAsk').textContent(),
      'A preset called \u201cbeta\u201d exists. Replace it?');
    await page.getByRole('button', { name: 'Replace' }).click();
    assert.deepEqual((await presetRequests(page)).pop().v, { op: 'save', name: 'beta', replace: true });
    await answer(page, { op: 'save', done: true, names: ['beta', 'Alpha 10', 'Alpha 9'], user: 'beta',
      values: { sat: 50 } }, { user: 'beta' });
    assert.equal(await page.locator('#presetDialog').isHidden(), true);
    assert.equal(await page.locator('#preset').inputValue(), 'u:beta');

    // A name the processor refuses: its reason shows, the name stays to be mended.
    await action(page, 'Rename\u2026');
    await page.fill('#presetName', 'a/b');
    await page.keyboard.press('Enter');
    assert.deepEqual((await presetRequests(page)).pop().v, { op: 'rename', name: 'beta', to: 'a/b', replace: false });
    const refusal = 'A preset\u2019s name cannot contain / \\ : * ? " < > or |.';
    await answer(page, { op: 'rename', error: refusal, names: ['beta'], user: 'beta' }, { user: 'beta' });
    assert.equal(await page.locator('#presetSay').textContent(), refusal);
    assert.equal(await page.locator('#presetName').inputValue(), 'a/b');
    await page.fill('#presetName', 'Gamma');
    await page.keyboard.press('Enter');
    assert.deepEqual((await presetRequests(page)).pop().v, { op: 'rename', name: 'beta', to: 'Gamma', replace: false });
    await answer(page, { op: 'rename', done: true, names: ['Gamma', 'Alpha 10', 'Alpha 9'], user: 'Gamma' },
      { user: 'Gamma' });
    assert.deepEqual(await options(), factory.concat(['Alpha 9', 'Alpha 10', 'Gamma']));

    await action(page, 'Delete\u2026');
    assert.equal(await page.locator('#presetAsk').textContent(), 'Delete the preset \u201cGamma\u201d? Its file goes.');
    await page.getByRole('button', { name: 'Delete' }).click();
    assert.deepEqual((await presetRequests(page)).pop().v, { op: 'delete', name: 'Gamma' });

    // The arrows walk the menu in its order, round from the last to the first.
    await answer(page, { op: 'delete', done: true, names: ['Alpha 10', 'Alpha 9'], user: '' }, { prog: 0 });
    await page.selectOption('#preset', String(index(factory[factory.length - 1])));
    await page.click('#presetNext');
    assert.deepEqual((await presetRequests(page)).pop().v, { op: 'load', name: 'Alpha 9' });
    await page.click('#presetPrev');
    await page.click('#presetPrev');
    const sent = await page.evaluate(() => window.__sent.map((s) => s.m).filter((m) => m.t === 'program'));
    assert.deepEqual(sent.slice(-1), [{ t: 'program', v: index(factory[factory.length - 2]) }]);
    assert.deepEqual(errors, []);
  });

test('A and B: the browser keeps both and copies one onto the other; hosted, the processor does', async () => {
  const { page, errors } = await open();
  const sat = () => control(page, 'sat').getAttribute('aria-valuenow');
  const pressed = async () => [await page.locator('#abA').getAttribute('aria-pressed'),
    await page.locator('#abB').getAttribute('aria-pressed')];
  await control(page, 'sat').focus();
  await page.keyboard.press('PageUp'); // 50 to 60
  assert.deepEqual(await pressed(), ['true', 'false']);
  await page.click('#abB'); // B starts as A
  assert.equal(await sat(), '60');
  assert.deepEqual(await pressed(), ['false', 'true']);
  await control(page, 'sat').focus();
  await page.keyboard.press('Home');
  await page.locator('[data-id=machine] [role=radio]').nth(3).click();
  await page.click('#abA');
  assert.equal(await sat(), '60');
  assert.equal(await page.locator('[data-id=machine] [aria-checked=true]').textContent(), 'Studio');
  await page.click('#abB');
  assert.equal(await sat(), '0');
  await page.click('#abBtoA'); // B shows: A takes B's settings
  await page.click('#abA');
  assert.equal(await sat(), '0');
  assert.equal(await page.locator('[data-id=machine] [aria-checked=true]').textContent(), 'Cassette');

  const hosted = await open({ hosted: true });
  await answer(hosted.page, { op: 'list', names: [], user: '' });
  for (const id of ['abB', 'abAtoB', 'abBtoA', 'abA']) await hosted.page.click('#' + id);
  const ab = await hosted.page.evaluate(() => window.__sent.map((s) => s.m).filter((m) => m.t === 'ab'));
  assert.deepEqual(ab.map((m) => m.v), ['B', 'AtoB', 'BtoA', 'A']);
  await answer(hosted.page, undefined, { ab: 'B' });
  assert.equal(await hosted.page.locator('#abB').getAttribute('aria-pressed'), 'true');
  assert.deepEqual(errors.concat(hosted.errors), []);
});

test('every knob takes a typed value: units optional, out of range held at the end with a note, Escape cancels',
  async () => {
    const { page, errors } = await open({ hosted: true });
    await answer(page, { op: 'list', names: [], user: '' });
    for (const p of F.PARAMS.filter((x) => x.min !== undefined)) {
      const knob = control(page, p.id);
      // Enter opens the entry; a value past the top is held there and the note says so.
      await knob.focus();
      await page.keyboard.press('Enter');
      const entry = knob.locator('input');
      assert.equal(await entry.count(), 1, p.id);
      await entry.fill(String(p.max + (p.max - p.min) + 1));
      await page.keyboard.press('Enter');
      assert.equal(Number(await knob.getAttribute('aria-valuenow')), p.max, p.id);
      assert.match(await knob.locator('.liteNote').textContent(), /goes from .* set to /, p.id);
      assert.equal(await page.evaluate(() => document.activeElement.dataset.id), p.id, 'the knob has the focus again');
      // A click on the reading opens it too; Escape leaves the value as it was.
      await knob.locator('b').click();
      await knob.locator('input').fill(String(p.min));
      await page.keyboard.press('Escape');
      assert.equal(Number(await knob.getAttribute('aria-valuenow')), p.max, p.id + ' after Escape');
    }
    // Units, the minus sign and a comma are all taken; a value is sent with a gesture round it.
    const cases = [['input', '\u22123 dB', -3], ['input', '-4.5', -4.5], ['out', '+2,5dB', 2.5],
      ['stoptime', '1.2 s', 1.2], ['stoptime', '300 ms', 0.3], ['wow', '75 %', 75], ['hum', 'off', -100]];
    for (const [id, text, want] of cases) {
      await control(page, id).focus();
      await page.keyboard.press('Enter');
      await control(page, id).locator('input').fill(text);
      await page.keyboard.press('Enter');
      assert.equal(Number(await control(page, id).getAttribute('aria-valuenow')), want, text);
    }
    const m = await sent(page);
    assert.deepEqual(m.slice(-3), [{ t: 'grab', id: 'hum', v: true }, { t: 'set', id: 'hum', v: -100 },
      { t: 'grab', id: 'hum', v: false }]);
    await control(page, 'sat').focus();
    await page.keyboard.press('Enter');
    await control(page, 'sat').locator('input').fill('loud');
    await page.keyboard.press('Enter');
    assert.match(await control(page, 'sat').locator('.liteNote').textContent(), /^Not a value/);
    assert.deepEqual(errors, []);
  });

test('keys step to round values and a screen reader hears them so; switches by name, choice groups by Home and End',
  async () => {
    const { page, errors } = await open();
    // From the default: up one step, up one fine step (Shift), down one.
    const cases = [['input', '3.5', '3.6', '3.5'], ['sat', '51', '52', '51'], ['hiss', '0.5', '0.6', '0.5'],
      ['wow', '105', '106', '105'], ['stoptime', '0.85', '0.86', '0.85'], ['hum', '-99', '-98.9', '-99']];
    for (const [id, up, fine, down] of cases) {
      const knob = control(page, id);
      await knob.focus();
      await page.keyboard.press('ArrowUp');
      assert.equal(await knob.getAttribute('aria-valuenow'), up, id);
      await page.keyboard.press('Shift+ArrowUp');
      assert.equal(await knob.getAttribute('aria-valuenow'), fine, id);
      await page.keyboard.press('ArrowDown');
      assert.equal(await knob.getAttribute('aria-valuenow'), down, id);
    }
    // A dragged value is heard rounded too.
    const box = await control(page, 'input').locator('svg').boundingBox();
    await page.mouse.move(box.x + 30, box.y + 30);
    await page.mouse.down();
    await page.mouse.move(box.x + 30, box.y + 23, { steps: 2 });
    await page.mouse.up();
    assert.match(await control(page, 'input').getAttribute('aria-valuenow'), /^-?\d+(\.\d)?$/);

    for (const name of ['Auto gain', 'Noise']) {
      const b = page.getByRole('button', { name, exact: true });
      assert.equal(await b.getAttribute('aria-pressed'), 'true', name);
      await b.click();
      assert.equal(await b.getAttribute('aria-pressed'), 'false', name);
    }
    assert.equal(await page.getByRole('button', { name: 'Tape stop' }).count(), 1);

    for (const id of ['machine', 'speed', 'eq', 'quality']) {
      const radios = control(page, id).locator('[role=radio]');
      await radios.first().focus();
      await page.keyboard.press('End');
      assert.equal(await radios.last().getAttribute('aria-checked'), 'true', id + ' End');
      assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-checked')), 'true');
      await page.keyboard.press('Home');
      assert.equal(await radios.first().getAttribute('aria-checked'), 'true', id + ' Home');
    }
    // The cassette runs at a quarter of the reel speeds, and its buttons say so.
    await control(page, 'machine').locator('[role=radio]').nth(3).click();
    assert.deepEqual(await control(page, 'speed').locator('[role=radio]').allTextContents(),
      ['1\u215e ips', '3\u00be ips', '7\u00bd ips']);
    await control(page, 'machine').locator('[role=radio]').nth(0).click();
    assert.deepEqual(await control(page, 'speed').locator('[role=radio]').allTextContents(),
      ['7.5 ips', '15 ips', '30 ips']);
    assert.equal(await page.locator('#monitor').getAttribute('aria-valuetext'), '\u221210 dB');
    assert.deepEqual(errors, []);
  });
