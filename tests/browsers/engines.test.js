'use strict';
// Both pages, laid out as served and opened from disk, in the engines beside Chromium (whose suite
// in tests/web and tests/preview is the full one): what differs between engines. ZU_ENGINES
// (firefox, webkit or both, the default) chooses.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { layOut } = require('../web/lib/page');
const engines = require('./engines');

const VIEW = { width: 1300, height: 800 };
const PAGES = { rare: layOut('rare'), tape: layOut('tape') };
const KNOBS = { rare: 4, tape: 16 };
const wanted = (process.env.ZU_ENGINES || 'firefox,webkit').split(',');

// In the page: uncaught errors aside, what the face shows once its fonts are in.
async function looks() {
  await document.fonts.ready;
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const knobs = [...document.querySelectorAll('.liteKnob')].map((k) => {
    const r = k.querySelector('svg').getBoundingClientRect();
    return r.width >= 60 && r.height >= 60 && k.querySelector('path.t').getAttribute('d').length > 10 &&
      k.querySelector('b').textContent.length > 0;
  });
  // The scene's pixels: the moon bright against a dark sky, the reels' silver coils lit.
  const c = document.getElementById('scene'), k = c.width / c.clientWidth;
  const g = c.getContext('2d');
  const lum = (x, y) => {
    const d = g.getImageData(Math.round(x * k), Math.round(y * k), 1, 1).data;
    return Math.round((d[0] + d[1] + d[2]) / 3);
  };
  const W = c.clientWidth, H = c.clientHeight;
  const scene = { moon: lum(0.5 * W, 0.25 * H) > 180, sky: lum(0.5 * W, 4) < 40,
    coils: lum(0.165 * W - 35, 0.4 * H) > 120 && lum(0.835 * W + 35, 0.4 * H) > 120 };
  // Each menu's box against its longest choice, measured in its own font and letter spacing.
  const menus = [...document.querySelectorAll('#app select')].map((s) => {
    const cs = getComputedStyle(s), probe = document.createElement('span');
    probe.style.cssText = 'position:absolute;visibility:hidden;white-space:pre;font:' + cs.font +
      ';letter-spacing:' + cs.letterSpacing + ';text-transform:' + cs.textTransform;
    document.body.appendChild(probe);
    const text = Math.max(...[...s.options].map((o) => {
      probe.textContent = o.text;
      return probe.getBoundingClientRect().width;
    }));
    probe.remove();
    const px = (p) => parseFloat(cs[p]) || 0;
    const room = s.getBoundingClientRect().width - px('paddingLeft') - px('paddingRight') -
      px('borderLeftWidth') - px('borderRightWidth');
    return { id: s.id, fits: room >= text - 0.5, room: Math.round(room * 10) / 10, text: Math.round(text * 10) / 10 };
  });
  const fonts = [...document.fonts].filter((f) => f.status !== 'loaded').map((f) => f.family + ' ' + f.status);
  return { knobs, scene, menus, fonts, status: (document.getElementById('liteStatus') || {}).textContent };
}

// In the page: the keyboard's way through the face, and every control it should reach.
function stop() {
  const e = document.activeElement;
  return e && e !== document.body ? e.id || e.getAttribute('aria-label') || e.textContent.trim() : null;
}
function controls() {
  return [...document.querySelectorAll('#app button, #app select, #app input, #app [tabindex]')]
    .filter((e) => e.tabIndex >= 0 && !e.disabled && !e.hidden && e.getClientRects().length > 0)
    .map((e) => e.id || e.getAttribute('aria-label') || e.textContent.trim());
}

for (const which of ['firefox', 'webkit']) {
  const skip = wanted.includes(which) ? false : 'ZU_ENGINES leaves ' + which + ' out';
  let engine;
  test.describe(which, { skip }, () => {
    test.before(async () => { engine = await engines[which](); });
    test.after(async () => { if (engine) await engine.close(); });

    for (const product of ['rare', 'tape']) {
      test(`${product}: opens from file:// with no error, knobs and scene drawn, menus fit their text`, async () => {
        const page = await engine.open('file://' + PAGES[product] + '/index.html', VIEW);
        const seen = await page.evaluate(looks);
        assert.equal(seen.knobs.length, KNOBS[product]);
        assert.ok(seen.knobs.every(Boolean), 'every knob drawn: ' + seen.knobs);
        assert.deepEqual(seen.scene, { moon: true, sky: true, coils: true });
        assert.ok(seen.menus.length >= 2 && seen.menus.every((m) => m.fits), JSON.stringify(seen.menus));
        assert.deepEqual(seen.fonts, []);
        assert.match(seen.status, /^Preview/);
        assert.deepEqual(await page.errors(), []);
        await page.close();
      });

      test(`${product}: Tab reaches every control in order, Shift+Tab goes back`, async () => {
        const page = await engine.open('file://' + PAGES[product] + '/index.html', VIEW);
        const want = await page.evaluate(controls);
        assert.ok(want.length >= KNOBS[product] + 4, String(want));
        const forth = [];
        for (let i = 0; i < want.length; i++) {
          await page.press('Tab');
          forth.push(await page.evaluate(stop));
        }
        assert.deepEqual(forth, want);
        const back = [];
        for (let i = 1; i < want.length; i++) {
          await page.press('Tab', true);
          back.push(await page.evaluate(stop));
        }
        assert.deepEqual(back, want.slice(0, -1).reverse());
        assert.deepEqual(await page.errors(), []);
        await page.close();
      });
    }
  });
}

// The preview's sound in Firefox: through a null sink of the test's own, and with no sound server
// at all, where Play must say so and stay ready for another try.
test.describe('firefox preview', { skip: wanted.includes('firefox') ? false : 'ZU_ENGINES leaves firefox out' }, () => {
  const text = (page) => page.evaluate(() => [document.getElementById('liteStatus').textContent,
    document.getElementById('play').textContent]);
  async function waitFor(page, want, ms) {
    const end = Date.now() + ms;
    let last;
    while (Date.now() < end) {
      last = await text(page);
      if (want.test(last.join(' | '))) return last;
      await new Promise((r) => setTimeout(r, 100));
    }
    assert.fail('status and Play ' + JSON.stringify(last) + ' never matched ' + want);
  }

  for (const product of ['rare', 'tape']) {
    test(`${product}: Play starts the sound through PulseAudio, the output meter moves, Stop ends it`, async () => {
      const server = await engines.pulse();
      const ff = await engines.firefox({ pulse: server.socket });
      try {
        const page = await ff.open('file://' + PAGES[product] + '/index.html', VIEW);
        await page.click('#play');
        await waitFor(page, /^Drum loop \u00b7 \d+\.\d kHz \| Stop$/, 20000);
        // The worklet's reports reach the face: the output meter lights.
        const end = Date.now() + 20000;
        let meter = 0;
        while (!(meter > 0) && Date.now() < end) {
          await new Promise((r) => setTimeout(r, 100));
          meter = await page.evaluate(() => {
            const bar = document.querySelector('#mOut > i');
            return bar ? parseFloat(bar.style.height) : 0;
          });
        }
        assert.ok(meter > 0, 'the output meter never moved');
        await page.click('#play');
        await waitFor(page, /^Audio idle \| Play$/, 10000);
        assert.deepEqual(await page.errors(), []);
        await page.close();
      } finally {
        await ff.close();
        await server.stop();
      }
    });
  }

  test('no sound server: Play says "no audio output device" within its deadline and can be tried again', async () => {
    const ff = await engines.firefox({ pulse: null });
    try {
      const page = await ff.open('file://' + PAGES.rare + '/index.html', VIEW);
      for (let round = 0; round < 2; round++) {
        await page.evaluate(() => { document.getElementById('liteStatus').textContent = ''; });
        await page.click('#play');
        await waitFor(page, /^Audio could not start: no audio output device \| Play$/, 15000);
      }
      assert.deepEqual(await page.errors(), []);
      await page.close();
    } finally {
      await ff.close();
    }
  });
});
