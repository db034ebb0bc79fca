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
    if (m) { out.push({ id: m[1], choices: m[2].split(', ').map((c) => c.replace(/^\d+=/, '')) }); continue; }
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
const sent = (page) => page.evaluate(() => window.__sent.map((s) => s.m));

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
  assert.equal(await hosted.page.locator('[data-id=quality] [role=radio]').count(), 2);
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
