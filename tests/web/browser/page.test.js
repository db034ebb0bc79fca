'use strict';
// The page in Debian's chromium, opened from disk with all its files in one folder, as a user
// opens the preview: browser mode, knob handling at two zooms, the size menu, accessibility, the
// hosted mode against a recording stand-in for JUCE's bridge, and screenshots of the scene.
const test = require('node:test');
const assert = require('node:assert/strict');
const { layOut, launch, fakeBackend, shot } = require('../lib/page');

const STATE = { input: 3, sat: 50, age: 100, out: 0, bypass: false };
let browser, url;

test.before(async () => {
  url = 'file://' + layOut() + '/index.html';
  browser = await launch();
});
test.after(async () => { if (browser) await browser.close(); });

async function open(opts = {}) {
  const page = await browser.newPage({ viewport: opts.viewport || { width: 1000, height: 700 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('requestfailed', (r) => errors.push('failed ' + r.url()));
  if (opts.hosted) await page.addInitScript(fakeBackend);
  if (opts.hook) await page.addInitScript(() => { window.__zuTest = {}; });
  if (opts.stored) await page.addInitScript((v) => localStorage.setItem('zuwin2.zu-tape-lite', v), opts.stored);
  await page.goto(url + (opts.query || ''));
  await page.evaluate(() => document.fonts.ready);
  // Values from the processor count only 250 ms after the page's time origin (the echo rule).
  await page.waitForFunction(() => performance.now() > 300);
  return { page, errors };
}
// What the page sent, but its one request for quiet states (checked on its own).
const sent = (page) => page.evaluate(() => window.__sent.map((s) => s.m).filter((m) => m.t !== 'quiet'));
const knobText = (page, i) => page.locator('.liteKnob b').nth(i).textContent();
// Knob i's text once it reads `text`, or as it reads after 10 s, for the assertion to show.
async function knobSettles(page, i, text) {
  await page.waitForFunction(([k, t]) => document.querySelectorAll('.liteKnob b')[k].textContent === t, [i, text],
    { timeout: 10000 }).catch(() => {});
  return knobText(page, i);
}

// Presses a knob's drawing and moves the pointer up by face pixels times the page's scale.
async function drag(page, i, facePx, scale, opts = {}) {
  const box = await page.locator('.liteKnob svg').nth(i).boundingBox();
  const x = box.x + box.width / 2, y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  if (opts.shift) await page.keyboard.down('Shift');
  const seen = [];
  for (const f of [].concat(facePx)) {
    await page.mouse.move(x, y - f * scale, { steps: 4 });
    seen.push(await knobText(page, i));
  }
  if (opts.shift) await page.keyboard.up('Shift');
  await page.mouse.up();
  return seen;
}
async function toMinimum(page, i) { await drag(page, i, -400, 1); }

test('browser mode in full: no bridge, the 900 x 560 slab, the 860 x 302 scene, fonts loaded', async () => {
  const { page, errors } = await open();
  const m = await page.evaluate(() => {
    const r = document.getElementById('app').getBoundingClientRect();
    const c = document.getElementById('scene');
    return {
      active: ZuHost.active, host: ZuLite.HOST, hosted: document.body.classList.contains('hosted'),
      slab: [r.width, r.height], scene: [c.clientWidth, c.clientHeight], pixels: [c.width, c.height],
      zoom: document.getElementById('app').style.zoom, knobs: document.querySelectorAll('.liteKnob').length,
      status: getComputedStyle(document.getElementById('liteStatus')).visibility,
      foot: [...document.querySelector('.liteFoot').children].map((e) => e.className),
      bar: [...document.querySelector('.litePrev').children].map((e) => e.id || e.className),
      title: document.title, lang: document.documentElement.lang,
      fonts: [...document.fonts].map((f) => `${f.family} ${f.weight} ${f.status}`).sort(),
      globals: ['Verdel', 'ZuWindow', 'ZuHost', 'ZuLite', 'Tessival'].map((g) => typeof window[g])
    };
  });
  assert.deepEqual(m, {
    active: false, host: false, hosted: false, slab: [900, 560], scene: [860, 302], pixels: [860, 302],
    zoom: '1', knobs: 4, status: 'visible', foot: ['litePrev', 'liteGet'],
    bar: ['source', 'play', 'mon', 'audioFile', 'liteStatus'], title: 'Verdel Dozu Rare \u2014 Zu Sonvel', lang: 'en',
    fonts: ['Italiana 400 loaded', 'Montserrat 400 loaded', 'Montserrat 500 loaded', 'Montserrat 600 loaded'],
    globals: ['object', 'object', 'object', 'object', 'object']
  });
  assert.deepEqual(await page.locator('.liteKnob i').allTextContents(), ['Input', 'Saturation', 'Age', 'Output']);
  assert.deepEqual(await page.locator('.liteKnob b').allTextContents(), ['+3.0 dB', '50', '100 %', '0.0 dB']);
  // A bridge appearing later is never used: the mode is fixed at load.
  await page.evaluate(() => {
    window.__sent = [];
    window.__JUCE__ = { backend: { emitEvent: (id, m) => window.__sent.push({ id, m }), addEventListener() {} } };
  });
  await drag(page, 0, 30, 1);
  await page.locator('#litePower').click();
  assert.deepEqual(await sent(page), []);
  assert.equal(await page.locator('#litePower').textContent(), 'Off');
  assert.deepEqual(errors, []);
  await page.close();
});

for (const zoom of [1, 1.25]) {
  test(`a knob dragged 180 face pixels from its minimum reaches its maximum at zoom ${zoom}`, async () => {
    const { page } = await open({ viewport: { width: 1300, height: 860 } });
    if (zoom !== 1) await page.selectOption('#winSize', String(zoom));
    assert.equal(await page.evaluate(() => document.getElementById('app').style.zoom), String(zoom));
    await toMinimum(page, 0);
    assert.equal(await knobText(page, 0), '\u221212.0 dB');
    assert.deepEqual(await drag(page, 0, [90, 180, 260], zoom), ['+6.0 dB', '+24.0 dB', '+24.0 dB']);
    // With Shift held the whole range takes 700 face pixels.
    await toMinimum(page, 3);
    assert.deepEqual(await drag(page, 3, [175, 350], zoom, { shift: true }), ['\u221212.0 dB', '0.0 dB']);
    await page.close();
  });
}

test('wheel, keys and double-click', async () => {
  const { page } = await open();
  const k = page.locator('.liteKnob').nth(0);
  await k.hover();
  await page.mouse.wheel(0, -100);
  assert.equal(await knobSettles(page, 0, '+3.4 dB'), '+3.4 dB');
  await page.mouse.wheel(0, 100);
  await page.mouse.wheel(0, 100);
  assert.equal(await knobSettles(page, 0, '+2.6 dB'), '+2.6 dB');
  await k.focus();
  // The keys land on round values: the next half decibel up from 2.64, then a tenth down.
  await page.keyboard.press('ArrowUp');
  assert.equal(await knobText(page, 0), '+3.0 dB');
  await page.keyboard.press('Shift+ArrowLeft');
  assert.equal(await knobText(page, 0), '+2.9 dB');
  assert.equal(await k.getAttribute('aria-valuenow'), '2.9');
  await k.dblclick();
  assert.equal(await knobText(page, 0), '+3.0 dB');
  assert.equal(await page.evaluate(() => window.scrollY), 0);
  await page.close();
});

test('the size menu stores its choice and the scene is sized again', async () => {
  const { page } = await open({ viewport: { width: 1100, height: 700 } });
  assert.deepEqual(await page.locator('#winSize option').allTextContents(),
    ['75 %', '90 %', '100 %', '110 %', '125 %', '150 %', 'Fit']);
  assert.equal(await page.locator('#winSize').getAttribute('title'), 'Window size \u2014 designed at 900 \u00d7 560');
  await page.selectOption('#winSize', '1.1');
  assert.equal(await page.evaluate(() => localStorage.getItem('zuwin2.zu-tape-lite')), '1.1');
  await page.reload();
  const after = await page.evaluate(() => {
    const c = document.getElementById('scene');
    return [document.getElementById('winSize').value, document.getElementById('app').style.zoom,
      c.clientWidth, c.width, c.height];
  });
  assert.deepEqual(after, ['1.1', '1.1', 860, 946, 332]);
  // At "100 %" a window smaller than the design zooms the face down, 80 ms after the last resize.
  await page.selectOption('#winSize', '1');
  await page.setViewportSize({ width: 700, height: 500 });
  const z = Math.min(700 / 916, 500 / 576);
  await page.waitForFunction((k) => Math.abs(Number(document.getElementById('app').style.zoom) - k) < 1e-6, z,
    { timeout: 10000 }).catch(() => {});
  const small = await page.evaluate(() =>
    [Number(document.getElementById('app').style.zoom), document.getElementById('scene').width]);
  assert.ok(Math.abs(small[0] - z) < 1e-6, String(small[0])); // the zoom reads back with 6 digits
  assert.equal(small[1], Math.round(860 * z));
  await page.close();
});

// WCAG's relative luminance and contrast ratio of two CSS rgb() colours.
function contrast(a, b) {
  const lum = (c) => {
    const [r, g, bl] = c.match(/[\d.]+/g).slice(0, 3).map((v) => {
      const x = Number(v) / 255;
      return x <= 0.04045 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

test('accessibility: knob values and keys, the focus ring, the power button\'s name, the readings', async () => {
  const { page, errors } = await open({ hosted: true, viewport: { width: 900, height: 560 } });
  await page.evaluate((p) => window.__push({ p, x: {}, clip: 1 }), STATE);
  const input = page.getByRole('slider', { name: 'Input' });
  assert.deepEqual(
    await input.evaluate((k) => ['min', 'max', 'now', 'text'].map((a) => k.getAttribute('aria-value' + a))),
    ['-12', '24', '3', '+3.0 dB']);
  // Tab from the size menu reaches the first knob from the keyboard, so the ring shows; it is drawn
  // against the plate's lightest point (the plate colour under the 5 % white of its gradient).
  await page.locator('#winSize').focus();
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Input');
  const ring = await input.evaluate((k) => {
    const c = getComputedStyle(k), probe = document.createElement('i');
    probe.style.color = getComputedStyle(document.documentElement).getPropertyValue('--lite-plate');
    document.body.appendChild(probe);
    const plate = getComputedStyle(probe).color;
    probe.remove();
    return { style: c.outlineStyle, width: parseFloat(c.outlineWidth), colour: c.outlineColor, plate };
  });
  const [r, g, b] = ring.plate.match(/\d+/g).map(Number).map((v) => Math.round(v + (255 - v) * 0.05));
  const ratio = contrast(ring.colour, `rgb(${r}, ${g}, ${b})`);
  assert.ok(ring.style === 'solid' && ring.width >= 2, JSON.stringify(ring));
  assert.ok(ratio >= 3, `focus ring ${ring.colour} on ${r},${g},${b}: ${ratio.toFixed(2)}:1`);
  // PageUp and PageDown: ten of the knob's half-decibel steps, landing on multiples of 5 dB.
  const keys = [['End', '+24.0 dB'], ['PageDown', '+20.0 dB'], ['Home', '\u221212.0 dB'], ['PageUp', '\u221210.0 dB']];
  for (const [k, want] of keys) {
    await page.keyboard.press(k);
    assert.equal(await knobText(page, 0), want, k);
    assert.equal(await input.getAttribute('aria-valuetext'), want);
  }
  assert.equal(await page.evaluate(() => window.scrollY), 0, 'the keys do not scroll the page');
  await page.getByRole('button', { name: 'Bypass: off' }).click();
  await page.getByRole('button', { name: 'Bypass: on' }).click();
  // readings from the processor's reports reach the live region in words (within its second)
  const live = page.locator('.liteReadings');
  assert.equal(await live.getAttribute('aria-live'), 'polite');
  await page.evaluate((p) => setInterval(() => window.__push({ p, clip: 1,
    x: { type: 'meter', live: true, inPk: 0.5, outPk: 0.7, sq: 2.34, sp: 1 } }), 20), STATE);
  const want = 'Input peak \u22126 dB, output peak \u22123 dB, tape squeeze 2.3 dB';
  await page.waitForFunction((t) => document.querySelector('.liteReadings').textContent === t, want, { timeout: 5000 });
  assert.deepEqual(errors, []);
  await page.close();
});

test('hosted: ready once, nothing before the first zuState, grab / set / grab around a drag', async () => {
  const { page, errors } = await open({ hosted: true, viewport: { width: 900, height: 560 } });
  const first = await page.evaluate(() => ({
    active: ZuHost.active, hosted: document.body.classList.contains('hosted'),
    status: getComputedStyle(document.getElementById('liteStatus')).visibility,
    preview: document.querySelectorAll('.litePrev, #play, #source').length
  }));
  assert.deepEqual(first, { active: true, hosted: true, status: 'hidden', preview: 0 });
  await page.locator('.liteKnob').nth(1).focus();
  await page.keyboard.press('ArrowUp');
  await page.locator('#litePower').click();
  assert.deepEqual(await sent(page), [{ t: 'ready' }]);
  // Under the meters' floor (-48 dB) the face shows nothing: such states may wait 250 ms.
  const quiet = await page.evaluate(() => window.__sent.map((s) => s.m).filter((m) => m.t === 'quiet'));
  assert.equal(quiet.length, 1);
  assert.ok(Math.abs(quiet[0].v.peak - Math.pow(10, -48 / 20)) < 1e-12 && quiet[0].v.ms === 250, JSON.stringify(quiet));
  await page.evaluate((p) => window.__push({ p, x: {}, clip: 1, ui: '', sr: 48000, standalone: false }),
    Object.assign({}, STATE, { input: 6, bypass: true }));
  assert.equal(await knobText(page, 0), '+6.0 dB');
  assert.equal(await page.locator('#litePower').textContent(), 'Off');
  assert.deepEqual(await sent(page), [{ t: 'ready' }]);
  await drag(page, 0, [18, 36], 1);
  const msgs = (await sent(page)).slice(1);
  assert.deepEqual(msgs[0], { t: 'grab', id: 'input', v: true });
  assert.deepEqual(msgs[msgs.length - 1], { t: 'grab', id: 'input', v: false });
  const sets = msgs.slice(1, -1);
  assert.ok(sets.length >= 2 && sets.every((m) => m.t === 'set' && m.id === 'input'));
  assert.ok(Math.abs(sets[sets.length - 1].v - 13.2) < 1e-9, String(sets[sets.length - 1].v));
  await page.locator('#litePower').click();
  assert.deepEqual((await sent(page)).pop(), { t: 'set', id: 'bypass', v: 0 });
  assert.deepEqual(errors, []);
  await page.close();
});

test('hosted: clip 0.5 in a 1000 x 600 window scales the face by 0.5357..., and drags count face pixels', async () => {
  const { page } = await open({ hosted: true, viewport: { width: 1000, height: 600 } });
  await page.evaluate((p) => window.__push({ p, x: {}, clip: 0.5 }), Object.assign({}, STATE, { input: -12 }));
  const s = Math.min(500 / 900, 300 / 560);
  const m = await page.evaluate(() => {
    const app = document.getElementById('app');
    const r = app.getBoundingClientRect();
    return { body: [document.body.style.width, document.body.style.height], zoom: getComputedStyle(app).zoom,
      styleZoom: app.style.zoom, rect: [r.left, r.top, r.width, r.height] };
  });
  assert.deepEqual(m.body, ['500px', '300px']);
  assert.ok(Math.abs(Number(m.zoom) - 0.5357142857) < 1e-9 && m.styleZoom === m.zoom, m.zoom);
  assert.ok(Math.abs(m.rect[0] - (500 - 900 * s) / 2) < 0.01 && m.rect[1] === 0, String(m.rect)); // centred
  assert.ok(Math.abs(m.rect[2] - 900 * s) < 0.01 && Math.abs(m.rect[3] - 300) < 0.01, String(m.rect));
  assert.deepEqual(await drag(page, 0, [90, 180], s), ['+6.0 dB', '+24.0 dB']);
  await page.close();
});

test('hosted: the stored menu choice asks for nothing and the menu names the real size; ' +
  'a new choice asks for its size', async () => {
  const { page } = await open({ hosted: true, stored: '1.25', viewport: { width: 900, height: 560 } });
  assert.equal(await page.locator('#winSize').inputValue(), '1',
    'the editor opened at 100 %, whatever the page stored');
  await page.evaluate(() => window.__push({ p: {}, x: {} }));
  assert.deepEqual(await sent(page), [{ t: 'ready' }]);
  await page.selectOption('#winSize', '1.1');
  assert.deepEqual((await sent(page)).slice(1), [{ t: 'zoom', v: 1.1 }]);
  await page.setViewportSize({ width: 990, height: 616 }); // the editor's answer
  await page.waitForFunction(() => document.getElementById('winSize').value === '1.1');
  assert.deepEqual((await sent(page)).slice(1), [{ t: 'zoom', v: 1.1 }], 'nothing more asked');
  await page.close();
});

// A drag on the window's border, a window manager's resize: the menu follows the real scale,
// with an entry of its own for a size it does not list, and asks for nothing.
test('hosted: the menu names the real scale after the window changed size', async () => {
  const { page } = await open({ hosted: true, viewport: { width: 900, height: 560 } });
  const menu = () => page.evaluate(() => {
    const m = document.getElementById('winSize');
    return [m.value, m.options[m.selectedIndex].textContent, m.options.length];
  });
  assert.deepEqual(await menu(), ['1', '100 %', 7]);
  const cases = [
    [{ width: 1098, height: 683 }, ['1.22', '122 %', 8]],
    [{ width: 1125, height: 700 }, ['1.25', '125 %', 7]],
    [{ width: 1200, height: 444 }, ['0.793', '79 %', 8]], // letterboxed: the height decides
    [{ width: 675, height: 420 }, ['0.75', '75 %', 7]]
  ];
  for (const [view, want] of cases) {
    await page.setViewportSize(view);
    await page.waitForFunction((v) => document.getElementById('winSize').value === v, want[0]);
    assert.deepEqual(await menu(), want, JSON.stringify(view));
  }
  assert.deepEqual(await sent(page), [{ t: 'ready' }]);
  await page.close();
});

test('hosted: a window of another shape letterboxes the face, centred; the page never scrolls', async () => {
  const { page } = await open({ hosted: true, viewport: { width: 1200, height: 444 } });
  await page.evaluate((p) => window.__push({ p, x: {}, clip: 1 }), STATE);
  const m = await page.evaluate(() => {
    const r = document.getElementById('app').getBoundingClientRect(), e = document.scrollingElement;
    return { rect: [r.left, r.top, r.width, r.height], overflow: [getComputedStyle(document.documentElement).overflow,
      getComputedStyle(document.body).overflow], scroll: [e.scrollWidth <= innerWidth, e.scrollHeight <= innerHeight] };
  });
  const s = 444 / 560;
  assert.ok(Math.abs(m.rect[0] - (1200 - 900 * s) / 2) < 0.01 && m.rect[1] === 0, String(m.rect));
  assert.ok(Math.abs(m.rect[2] - 900 * s) < 0.01 && Math.abs(m.rect[3] - 444) < 0.01, String(m.rect));
  assert.deepEqual(m.overflow, ['hidden', 'hidden']);
  assert.deepEqual(m.scroll, [true, true]);
  await page.mouse.wheel(0, 400);
  assert.deepEqual(await page.evaluate(() => [scrollX, scrollY]), [0, 0]);
  await page.close();
});

test('hosted: the standalone relabels plug-in formats in the page', async () => {
  const { page } = await open({ hosted: true, viewport: { width: 900, height: 560 } });
  const texts = await page.evaluate(async () => {
    const a = document.getElementById('liteStatus');
    a.textContent = 'VST3 \u00b7 Audio Unit \u00b7 48.0 kHz';
    window.__push({ p: {}, x: {}, standalone: true });
    const b = document.createElement('span');
    b.textContent = 'VST3 \u00b7 AU';
    document.querySelector('.liteFoot').appendChild(b);
    await new Promise((r) => setTimeout(r, 0));
    return [a.textContent, b.textContent, ZuHost.standalone];
  });
  assert.deepEqual(texts, ['Standalone \u00b7 48.0 kHz', 'Standalone', true]);
  await page.close();
});

// The page's drawing loop and scene as the face hands them to tests.
const loopState = (page) => page.evaluate(() => {
  const { loop, scene } = window.__zuTest;
  return { running: loop.running, ticks: loop.ticks, wait: loop.wait, counts: Object.assign({}, scene.counts) };
});
async function nextTicks(page, n) {
  const from = (await loopState(page)).ticks;
  await page.waitForFunction((t) => window.__zuTest.loop.ticks >= t, from + n);
  return loopState(page);
}

test('the drawing loop rests while the document or the editor\'s page is hidden, and goes on when shown', async () => {
  const { page, errors } = await open({ hosted: true, hook: true, viewport: { width: 900, height: 560 } });
  await page.evaluate((p) => window.__push({ p, x: { type: 'meter', live: false }, clip: 1 }), STATE);
  assert.equal((await nextTicks(page, 2)).running, true);
  const setHidden = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  const ways = [
    ['the document', () => setHidden(true), () => setHidden(false)],
    ['the editor', () => page.evaluate(() => window.__emit('zuView', { shown: false })),
      () => page.evaluate(() => window.__emit('zuView', { shown: true }))]
  ];
  for (const [who, hide, show] of ways) {
    await hide();
    const hidden = await loopState(page);
    assert.equal(hidden.running, false, who);
    await page.evaluate(() => new Promise((r) => setTimeout(r, 400)));
    assert.deepEqual(await loopState(page), hidden, who + ': no frame while hidden');
    await show();
    const back = await nextTicks(page, 2);
    assert.equal(back.running, true, who);
    assert.ok(back.counts.frames > hidden.counts.frames && back.counts.painted > hidden.counts.painted, who);
  }
  // Hidden from both sides: shown again only when both show it.
  await setHidden(true);
  await page.evaluate(() => window.__emit('zuView', { shown: false }));
  await setHidden(false);
  assert.equal((await loopState(page)).running, false);
  await page.evaluate(() => window.__emit('zuView', { shown: true }));
  assert.equal((await loopState(page)).running, true);
  assert.deepEqual(errors, []);
  await page.close();
});

test('at rest only the river is painted again, at the settled pace; live data brings the moving pace', async () => {
  const { page } = await open({ hosted: true, hook: true, viewport: { width: 900, height: 560 } });
  await page.evaluate((p) => window.__push({ p, x: { type: 'meter', live: false }, clip: 1 }), STATE);
  // Settled: no sound, the smoothing at rest, the meters empty.
  await page.waitForFunction(() => window.__zuTest.loop.wait === 140);
  const bars = await page.evaluate(() => {
    window.__barWrites = 0;
    new MutationObserver((l) => { window.__barWrites += l.length; })
      .observe(document.querySelector('.litePlate'), { subtree: true, attributes: true, childList: true });
    return document.querySelectorAll('.liteMeter > i').length;
  });
  assert.equal(bars, 2);
  const a = await loopState(page);
  const b = await nextTicks(page, 5);
  assert.equal(b.wait, 140);
  assert.equal(b.counts.back, 1, 'the still parts are drawn once');
  assert.equal(b.counts.words, a.counts.words, 'readings unchanged: not painted again');
  assert.equal(b.counts.painted - a.counts.painted, b.counts.frames - a.counts.frames, 'the drifting river');
  assert.equal(await page.evaluate(() => window.__barWrites), 0, 'meters and knobs untouched');
  // Live data: the moving pace, readings and meters follow.
  await page.evaluate((p) => window.__push({ p, clip: 1, x: { type: 'meter', live: true, inPk: 0.5, outPk: 0.7,
    vuL: -6, vuR: -8, sq: 2, sp: 1, wf: 0.1, hiss: -60 } }), STATE);
  const c = await nextTicks(page, 2);
  assert.ok(Math.abs(c.wait - 1000 / 20) < 1e-9, String(c.wait));
  assert.ok(c.counts.words > b.counts.words);
  assert.ok(await page.evaluate(() => window.__barWrites) > 0);
  await page.close();
});

test('an engine running on silence (a host\'s stopped transport) settles as at rest; sound wakes it', async () => {
  const { page, errors } = await open({ hosted: true, hook: true, viewport: { width: 900, height: 560 } });
  // Thirty reports a second, as hosted: the engine live, its hiss and wobble moving, the peaks
  // under the meters' floor.
  await page.evaluate((p) => {
    window.__quiet = setInterval(() => window.__push({ p, clip: 1, x: { type: 'meter', live: true, inPk: 0,
      outPk: 0.002 + 0.001 * Math.random(), vuL: -70, vuR: -71, sq: 0.01, sp: 1, wf: 0.05 * Math.random(),
      hiss: -70 - Math.random() } }), 33);
  }, STATE);
  await page.waitForFunction(() => window.__zuTest.loop.wait === 140, null, { timeout: 15000 });
  const a = await loopState(page);
  await page.waitForTimeout(1000);
  const b = await loopState(page);
  assert.equal(b.wait, 140);
  assert.ok(b.ticks - a.ticks <= 12, 'the settled pace while the reports go on: ' + (b.ticks - a.ticks));
  assert.equal(b.counts.words, a.counts.words, 'readings unchanged');
  // The scene shows rest: no readings, no spray.
  assert.deepEqual(await page.evaluate(() => window.__zuTest.scene.state.spray.length), 0);
  // Sound the meters show: at once the moving pace.
  await page.evaluate((p) => {
    clearInterval(window.__quiet);
    setInterval(() => window.__push({ p, clip: 1, x: { type: 'meter', live: true, inPk: 0.3, outPk: 0.4,
      vuL: -12, vuR: -12, sq: 1, sp: 1, wf: 0.05, hiss: -70 } }), 33);
  }, STATE);
  const c = await nextTicks(page, 2);
  assert.ok(Math.abs(c.wait - 1000 / 20) < 1e-9, String(c.wait));
  assert.deepEqual(errors, []);
  await page.close();
});

test('the scene paints nothing when nothing changed, and only the words when only they changed', async () => {
  const { page } = await open();
  const counts = await page.evaluate(() => {
    const app = document.getElementById('app'), canvas = document.createElement('canvas');
    canvas.style.cssText = 'position:absolute;left:0;top:0;width:860px;height:302px';
    document.body.appendChild(canvas);
    let words = 'A';
    const scene = Tessival.make(canvas, app, () => words);
    scene.size();
    const rest = { vuL: -60, vuR: -60, sq: 0, sp: 0, wf: 0, hiss: -120 };
    const seen = [];
    const note = () => seen.push([scene.counts.frames, scene.counts.painted, scene.counts.back, scene.counts.words]);
    scene.draw(0.05, rest, false, true, 100); note(); // the whole canvas
    scene.draw(0, rest, false, true, 100); note(); // no time, no change
    words = 'B';
    scene.draw(0, rest, false, true, 100); note(); // the caption alone
    scene.draw(0.05, rest, false, true, 100); note(); // the river drifts
    return seen;
  });
  assert.deepEqual(counts, [[1, 1, 1, 1], [2, 1, 1, 1], [3, 2, 1, 2], [4, 3, 1, 2]]);
  await page.close();
});

test('readings: a number changes at most five times a second, a dash or a word at once', async () => {
  const { page } = await open();
  const seen = await page.evaluate(() => {
    const app = document.getElementById('app'), canvas = document.createElement('canvas');
    canvas.style.cssText = 'position:absolute;left:0;top:0;width:860px;height:302px';
    document.body.appendChild(canvas);
    const scene = Tessival.make(canvas, app, (cur, running, on) => (on ? 'ON' : 'BYPASSED'));
    scene.size();
    const words = () => scene.counts.words;
    scene.draw(0.05, { vuL: -60, vuR: -60, sq: 0, sp: 1, wf: 0.01, hiss: -70 }, true, true, 100);
    const start = words();
    // Two seconds at twenty frames a second, the pitch reading new in every frame.
    for (let i = 0; i < 40; i++) {
      scene.draw(0.05, { vuL: -60, vuR: -60, sq: 0, sp: 1, wf: 0.01 + 0.001 * i, hiss: -70 }, true, true, 100);
    }
    const numbers = words() - start;
    const before = words();
    scene.draw(0.05, { vuL: -60, vuR: -60, sq: 0, sp: 1, wf: 0.05, hiss: -70 }, true, false, 100); // bypassed
    return { numbers, bypass: words() - before };
  });
  assert.ok(seen.numbers >= 9 && seen.numbers <= 11, 'readings painted ' + seen.numbers + ' times in two seconds');
  assert.equal(seen.bypass, 1, 'the dashes and the caption at once');
  await page.close();
});

// The scene's parts painted frame after frame add up to what one whole frame of the same state
// paints: exactly the same pixels (no tolerance).
test('frame after frame, the page shows what a whole frame of the same scene shows', async () => {
  const { page } = await open();
  const at = await page.evaluate(() => {
    let seed = 7;
    Math.random = () => { seed = (seed * 16807) % 2147483647; return seed / 2147483647; };
    const app = document.getElementById('app'), box = document.createElement('section');
    box.style.cssText = 'position:absolute;left:0;top:0;width:860px;height:302px;z-index:9';
    const canvas = box.appendChild(document.createElement('canvas'));
    canvas.style.cssText = 'display:block;width:100%;height:100%';
    document.body.appendChild(box);
    const scene = Tessival.make(canvas, app, () => 'STUDIO');
    scene.size();
    // Two seconds with sound (reels, river, spray and readings moving), one settling, a few at rest.
    for (let i = 0; i < 70; i++) {
      scene.draw(i < 60 ? 0.05 : 0.14, { vuL: 3 * Math.sin(i / 6), vuR: -2, sq: 2.3, sp: i < 40 ? 1 : 0,
        wf: 0.2 * Math.sin(i / 5), hiss: -58 }, i < 40, true, 200);
    }
    window.__scene = scene;
    return box.getBoundingClientRect().toJSON();
  });
  const clip = { x: at.x, y: at.y, width: at.width, height: at.height };
  const parts = await page.screenshot({ clip });
  // The same state drawn whole: sized again, no time passing.
  await page.evaluate(() => {
    window.__scene.size();
    window.__scene.draw(0, { vuL: -2, vuR: -2, sq: 2.3, sp: 0, wf: 0, hiss: -58 }, false, true, 200);
  });
  const whole = await page.screenshot({ clip });
  assert.ok(parts.equals(whole), 'the same pixels');
  await page.close();
});

// Reads a few of the scene's pixels (in CSS pixels) as [r, g, b].
function pixels(page, points) {
  return page.evaluate((pts) => {
    const c = document.getElementById('scene'), ctx = c.getContext('2d'), k = c.width / c.clientWidth;
    return pts.map(([x, y]) =>
      Array.from(ctx.getImageData(Math.round(x * k), Math.round(y * k), 1, 1).data.slice(0, 3)));
  }, points);
}

test('screenshots of the scene at rest and fed live data', async () => {
  const { page } = await open({ hosted: true, hook: true, viewport: { width: 900, height: 560 } });
  await page.evaluate((p) => window.__push({ p, x: { type: 'meter', live: false }, clip: 1 }), STATE);
  // the scene painted with the state, then settled at the resting pace
  await page.waitForFunction(() => window.__zuTest.scene.counts.painted > 0 &&
    window.__zuTest.loop.wait === Tessival.SETTLED_FRAME_MS, null, { timeout: 20000 }).catch(() => {});
  await page.screenshot({ path: shot('page-rest.png') });
  // Moon, left and right hubs, and the dark sky beside the moon.
  const rest = await pixels(page, [[430, 75], [136.9, 115.8], [713.1, 115.8], [300, 20]]);
  assert.ok(rest[0].every((v) => v > 200), 'moon ' + rest[0]);
  assert.ok(rest[1].every((v) => v > 120) && rest[2].every((v) => v > 120), 'hubs ' + rest[1] + ' ' + rest[2]);
  assert.ok(rest[3].every((v) => v < 40), 'sky ' + rest[3]);
  await page.evaluate(async (p) => {
    for (let i = 0; i < 90; i++) {
      window.__push({ p, clip: 1, x: { type: 'meter', live: true, inPk: 0.5 + 0.3 * Math.sin(i / 4), outPk: 0.7,
        vuL: 3 * Math.sin(i / 6), vuR: -2, sq: 2.34, sp: 1, wf: 0.25 * Math.sin(i / 5), hiss: -58 } });
      await new Promise((r) => setTimeout(r, 33));
    }
  }, Object.assign({}, STATE, { age: 300 }));
  await page.screenshot({ path: shot('page-live.png') });
  const meters = await page.evaluate(() =>
    ['mIn', 'mOut'].map((id) => parseFloat(document.querySelector('#' + id + ' > i').style.height)));
  assert.ok(Math.abs(meters[1] - 100 * (20 * Math.log10(0.7) + 48) / 48) < 1, String(meters));
  await page.close();
});

test('a typed value on every knob: Enter or a click on its reading, held in range with a note, Escape cancels',
  async () => {
  const { page, errors } = await open();
  const cases = [[0, '30 dB', '+24.0 dB', true], [1, '75', '75', false], [2, '150 %', '150 %', false],
    [3, '\u22126', '\u22126.0 dB', false]];
  for (const [i, text, want, held] of cases) {
    const k = page.locator('.liteKnob').nth(i);
    await k.focus();
    await page.keyboard.press('Enter');
    await k.locator('input').fill(text);
    await page.keyboard.press('Enter');
    assert.equal(await knobText(page, i), want, text);
    assert.equal(await k.locator('.liteNote').count() > 0 && (await k.locator('.liteNote').textContent()) !== '', held);
    await k.locator('b').click();
    await k.locator('input').fill('1');
    await page.keyboard.press('Escape');
    assert.equal(await knobText(page, i), want, text + ' after Escape');
    assert.equal(await k.locator('input').count(), 0, 'at rest the reading is plain text again');
  }
  assert.deepEqual(errors, []);
  await page.close();
});
