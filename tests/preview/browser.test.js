'use strict';
// The preview in Debian's chromium, opened from disk as a user opens it: autoplay at a chosen
// rate, meter messages reaching the face, switching sources while playing, a refused rate, a
// chosen file that plays or cannot be read, a cancelled chooser, Stop and a long status. Audio
// may start without a gesture (a browser switch).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { need } = require('../web/lib/need');
const { layOut } = require('../web/lib/page');
const { writeWav } = require('./wav.js');

const CHROMIUM = process.env.ZU_CHROMIUM || '/usr/bin/chromium';
let browser, url, fixtures;

test.before(async () => {
  const { chromium } = need('playwright-core');
  const args = ['--autoplay-policy=no-user-gesture-required', '--disable-gpu', '--no-first-run',
    '--disable-background-networking',
    '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args });
  url = 'file://' + layOut() + '/index.html';
  fixtures = fs.mkdtempSync(path.join(os.tmpdir(), 'verdel-preview-'));
  const n = 22050; // half a second of 440 Hz at 44.1 kHz
  const tone = new Float32Array(n).map((_, i) => 0.25 * Math.sin((2 * Math.PI * 440 * i) / 44100));
  writeWav(path.join(fixtures, 'tone.wav'), 44100, [tone, tone]);
  writeWav(path.join(fixtures, 'tone48.wav'), 48000, [tone, tone]);
  fs.writeFileSync(path.join(fixtures, 'notes.txt'), 'not audio at all\n');
});
test.after(async () => {
  if (browser) await browser.close();
  if (fixtures) fs.rmSync(fixtures, { recursive: true, force: true });
});

// Records every message the worklet posts (next to the preview's own handler) and every message
// the page hands it.
function recordMessages() {
  window.__msgs = [];
  window.__posted = [];
  const createGain = BaseAudioContext.prototype.createGain;
  BaseAudioContext.prototype.createGain = function () {
    window.__gain = createGain.call(this);
    return window.__gain;
  };
  const Node = window.AudioWorkletNode;
  window.AudioWorkletNode = class extends Node {
    constructor(...a) {
      super(...a);
      window.__node = this;
      this.port.addEventListener('message', (e) => window.__msgs.push(e.data));
      const post = this.port.postMessage.bind(this.port);
      this.port.postMessage = (m, t) => {
        window.__posted.push(JSON.parse(JSON.stringify(m)));
        post(m, t);
      };
    }
  };
}

async function open(query) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  await page.addInitScript(recordMessages);
  await page.goto(url + query);
  return { page, errors };
}
const statusText = (page) => page.locator('#liteStatus').textContent();
const meters = (page) => page.evaluate(() => window.__msgs.filter((m) => m.type === 'meter'));

test('autoplay at 44.1 kHz: the drum loop plays, reports arrive, meters and scene move', async () => {
  const { page, errors } = await open('?autoplay&rate=44100');
  await page.waitForFunction(() => document.getElementById('liteStatus').textContent.includes('kHz'),
    null, { timeout: 20000 });
  assert.equal(await statusText(page), 'Drum loop \u00b7 44.1 kHz');
  assert.equal(await page.locator('#play').textContent(), 'Stop');
  assert.ok(await page.locator('#play').evaluate((b) => b.classList.contains('on')));
  const node = await page.evaluate(() => ({
    rate: window.__node.context.sampleRate, count: window.__node.channelCount, mode: window.__node.channelCountMode
  }));
  assert.deepEqual(node, { rate: 44100, count: 2, mode: 'explicit' });
  await page.waitForFunction(() => window.__msgs.filter((m) => m.type === 'meter').length > 120,
    null, { timeout: 20000 });
  const m = await meters(page);
  const last = m[m.length - 1];
  assert.equal(last.latency, 133, 'the studio machine at 44.1 kHz');
  assert.ok(m.some((x) => x.inPk > 0.3) && m.some((x) => x.outPk > 0.1), 'the loop goes in and comes out');
  assert.ok(last.sp === 1 && last.hiss > -84 && last.hiss < -82, `tape members ${JSON.stringify(last)}`);
  assert.ok(m.every((x) => x.span >= 512 && !('live' in x) && !('sr' in x)));
  console.log(`# worklet load ${last.load.toFixed(3)}, overruns ${last.overruns}`);
  // the face takes the reports: the meters fill and the scene's pixels change from frame to frame
  await page.evaluate(() => {
    window.__look = () => {
      const c = document.getElementById('scene');
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let h = 0;
      for (let i = 0; i < d.length; i += 97) h = (h * 31 + d[i]) >>> 0;
      const meter = (id) => document.getElementById(id).outerHTML;
      return { mIn: meter('mIn'), mOut: meter('mOut'), scene: h };
    };
  });
  const look = () => page.evaluate(() => window.__look());
  const a = await look();
  await page.waitForFunction((x) => {
    const y = window.__look();
    return y.scene !== x.scene && (y.mIn !== x.mIn || y.mOut !== x.mOut);
  }, a, { timeout: 10000 }).catch(() => {});
  const b = await look();
  assert.notEqual(a.scene, b.scene, 'the scene moves');
  assert.ok(a.mIn !== b.mIn || a.mOut !== b.mOut, 'the meters move');
  assert.deepEqual(errors, []);
  await page.close();
});

test('switching to pink noise while playing restarts with it; Play again stops', async () => {
  const { page, errors } = await open('?autoplay&rate=48000');
  await page.waitForFunction(() => document.getElementById('liteStatus').textContent.includes('kHz'),
    null, { timeout: 20000 });
  await page.selectOption('#source', 'pink');
  await page.waitForFunction(() => document.getElementById('liteStatus').textContent.startsWith('Pink'),
    null, { timeout: 10000 });
  assert.equal(await statusText(page), 'Pink noise \u00b7 48.0 kHz');
  assert.equal(await page.locator('#play').textContent(), 'Stop');
  await page.evaluate(() => { window.__msgs.length = 0; });
  await page.waitForFunction(() => window.__msgs.filter((m) => m.type === 'meter').length > 20,
    null, { timeout: 10000 });
  // pink noise at -18 dBFS RMS peaks well above -18 dBFS but stays below full scale
  const pk = Math.max(...(await meters(page)).map((x) => x.inPk));
  assert.ok(pk > 0.3 && pk < 1, `pink noise peak ${pk}`);
  await page.click('#play');
  assert.equal(await statusText(page), 'Audio idle');
  assert.equal(await page.locator('#play').textContent(), 'Play');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a rate outside 8000..192000 is ignored', async () => {
  const { page, errors } = await open('?autoplay&rate=4000');
  await page.waitForFunction(() => document.getElementById('liteStatus').textContent.includes('kHz'),
    null, { timeout: 20000 });
  const own = await page.evaluate(async () => {
    const c = new AudioContext();
    const r = c.sampleRate;
    await c.close();
    return r;
  });
  assert.equal(await statusText(page), `Drum loop \u00b7 ${(own / 1000).toFixed(1)} kHz`);
  assert.equal(await page.evaluate(() => window.__node.context.sampleRate), own);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a chosen file plays; a file that is not audio is refused while the sound goes on', async () => {
  const { page, errors } = await open('?autoplay&rate=44100');
  await page.waitForFunction(() => document.getElementById('liteStatus').textContent.includes('kHz'),
    null, { timeout: 20000 });
  await page.setInputFiles('#audioFile', path.join(fixtures, 'tone.wav'));
  await page.waitForFunction(() => document.getElementById('liteStatus').textContent.startsWith('tone.wav'),
    null, { timeout: 10000 });
  assert.equal(await statusText(page), 'tone.wav \u00b7 44.1 kHz');
  assert.equal(await page.locator('#source').inputValue(), 'file');
  assert.equal(await page.locator('#audioFile').inputValue(), '', 'emptied, so the same file can be chosen again');
  await page.setInputFiles('#audioFile', path.join(fixtures, 'notes.txt'));
  await page.waitForFunction(() => document.getElementById('liteStatus').textContent.startsWith('That'),
    null, { timeout: 10000 });
  assert.equal(await statusText(page), 'That file could not be read as audio');
  assert.equal(await page.locator('#play').textContent(), 'Stop', 'the sound goes on');
  await page.evaluate(() => { window.__msgs.length = 0; });
  await page.waitForFunction(() => window.__msgs.filter((m) => m.type === 'meter').length > 10,
    null, { timeout: 10000 });
  const pk = Math.max(...(await meters(page)).map((x) => x.inPk));
  assert.ok(Math.abs(pk - 0.25) < 0.01, `the tone still plays: peak ${pk}`);
  assert.deepEqual(errors.filter((e) => !/decod|Unable to decode/i.test(e)), []);
  await page.close();
});

test('the first Play makes the engine, sends the settings once, then starts the loop; ' +
  'a knob move sends them all again', async () => {
  const { page, errors } = await open('?rate=48000');
  assert.equal(await page.evaluate(() => window.__node === undefined), true, 'no audio before Play');
  await page.click('#play');
  await page.waitForFunction(() => document.getElementById('liteStatus').textContent.includes('kHz'),
    null, { timeout: 20000 });
  assert.equal(await statusText(page), 'Drum loop \u00b7 48.0 kHz');
  const posted = await page.evaluate(() => window.__posted);
  assert.deepEqual(posted.map((m) => m.type), ['state', 'host', 'host']);
  assert.deepEqual(posted.slice(1), [{ type: 'host', playing: false }, { type: 'host', playing: true, ppq: 0 }]);
  const face = {
    speed: 'ips15', machine: 'studio', eq: 'nab', input: 3, bias: 100, sat: 50, wow: 100, flutter: 100, width: 20,
    hiss: 0, hum: -100, noise: true, bump: 100, high: 100, xtalk: -50, drop: 0, print: -70, stop: false,
    stoptime: 0.8, auto: true, mix: 100, out: 0, bypass: false
  };
  assert.deepEqual(posted[0].state, face);
  await page.click('#litePower');
  const last = await page.evaluate(() => window.__posted[window.__posted.length - 1]);
  assert.deepEqual(last, { type: 'state', state: Object.assign({}, face, { bypass: true }) });
  assert.deepEqual(errors, []);
  await page.close();
});

test('live input mutes the monitor before asking for the microphone; ' +
  'raising the level afterwards is heard', async () => {
  const { page, errors } = await open('?autoplay&rate=48000');
  await page.waitForFunction(() => document.getElementById('liteStatus').textContent.includes('kHz'),
    null, { timeout: 20000 });
  await page.evaluate(() => {
    const ask = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
    navigator.mediaDevices.getUserMedia = (c) => {
      window.__askedWith = { constraints: c, monitor: document.getElementById('monitor').value };
      return ask(c);
    };
  });
  await page.selectOption('#source', 'input');
  await page.waitForFunction(() => document.getElementById('liteStatus').textContent.startsWith('Live'),
    null, { timeout: 10000 });
  assert.equal(await statusText(page), 'Live input \u00b7 monitor muted \u00b7 48.0 kHz');
  assert.deepEqual(await page.evaluate(() => window.__askedWith), {
    constraints: { audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false } }, monitor: '-60'
  });
  await page.evaluate(() => { window.__msgs.length = 0; });
  // the fake microphone beeps once a second
  await page.waitForFunction(() => window.__msgs.filter((m) => m.type === 'meter').length > 250,
    null, { timeout: 10000 });
  const mic = (await meters(page)).map((x) => x.inPk);
  assert.ok(Math.max(...mic) > 0.01, 'the fake microphone reaches the engine');
  assert.equal(await page.evaluate(() => window.__gain.gain.value), 0, 'muted');
  await page.locator('#monitor').fill('-20');
  // the gain glides with a time constant of 20 ms
  await page.waitForFunction(() => Math.abs(window.__gain.gain.value - 0.1) < 1e-3, null, { timeout: 5000 })
    .catch(() => {});
  const g = await page.evaluate(() => window.__gain.gain.value);
  assert.ok(Math.abs(g - 0.1) < 1e-3, `monitor gain ${g} at -20 dB`);
  assert.deepEqual(errors, []);
  await page.close();
});

const waitStatus = (page, start) =>
  page.waitForFunction((t) => document.getElementById('liteStatus').textContent.startsWith(t),
    start, { timeout: 20000 });

test('a file names its own rate, and the context\'s where that differs', async () => {
  const { page, errors } = await open('?autoplay&rate=44100');
  await waitStatus(page, 'Drum');
  await page.setInputFiles('#audioFile', path.join(fixtures, 'tone48.wav'));
  await waitStatus(page, 'tone48');
  assert.equal(await statusText(page), 'tone48.wav \u00b7 48.0 kHz, played at 44.1 kHz');
  await page.close();
  const at48 = await open('?autoplay&rate=48000');
  await waitStatus(at48.page, 'Drum');
  await at48.page.setInputFiles('#audioFile', path.join(fixtures, 'tone48.wav'));
  await waitStatus(at48.page, 'tone48');
  assert.equal(await statusText(at48.page), 'tone48.wav \u00b7 48.0 kHz');
  assert.deepEqual(errors.concat(at48.errors), []);
  await at48.page.close();
});

// The menu goes back to what plays when its "Audio file..." brings no sound.
test('the menu names what plays after an unreadable file or a cancelled chooser', async () => {
  const { page, errors } = await open('?autoplay&rate=48000');
  await waitStatus(page, 'Drum');
  const choose = async () => {
    const chooser = page.waitForEvent('filechooser');
    await page.selectOption('#source', 'file');
    return chooser;
  };
  (await choose()).setFiles(path.join(fixtures, 'notes.txt'));
  await waitStatus(page, 'That');
  assert.equal(await page.locator('#source').inputValue(), 'loop', 'the loop plays on');
  assert.equal(await page.locator('#play').textContent(), 'Stop');

  await page.selectOption('#source', 'pink');
  await waitStatus(page, 'Pink');
  await choose();
  await page.locator('#audioFile').dispatchEvent('cancel');
  assert.equal(await page.locator('#source').inputValue(), 'pink');
  assert.equal(await statusText(page), 'Pink noise \u00b7 48.0 kHz');

  // idle, a choice without playing is kept; a cancelled chooser returns to it
  await page.click('#play');
  await page.selectOption('#source', 'loop');
  await choose();
  await page.locator('#audioFile').dispatchEvent('cancel');
  assert.equal(await page.locator('#source').inputValue(), 'loop');
  assert.deepEqual(errors.filter((e) => !/decod|Unable to decode/i.test(e)), []);
  await page.close();
});

test('Stop suspends the audio, so the engine\'s hiss is not heard; Play resumes it', async () => {
  const { page, errors } = await open('?autoplay&rate=48000');
  await waitStatus(page, 'Drum');
  await page.waitForFunction(() => window.__msgs.length > 10, null, { timeout: 10000 });
  await page.click('#play');
  await page.waitForFunction(() => window.__node.context.state === 'suspended', null, { timeout: 5000 });
  // Suspended, the audio clock stands still while the page paints frame after frame, and the
  // reports' spans (the samples the worklet rendered) never run past it: reports still on their way
  // when the suspension came hold only samples rendered before it.
  const stopped = await page.evaluate(() => new Promise((resolve, reject) => {
    const context = window.__node.context;
    const at = context.currentTime;
    const deadline = setTimeout(() => reject(new Error('no frames painted')), 10000);
    let frames = 30;
    const frame = () => {
      if (--frames > 0) return requestAnimationFrame(frame);
      clearTimeout(deadline);
      const rendered = window.__msgs.filter((m) => m.type === 'meter').reduce((n, m) => n + m.span, 0);
      resolve({ at, now: context.currentTime, clock: Math.round(context.currentTime * context.sampleRate),
        rendered, count: window.__msgs.length });
    };
    requestAnimationFrame(frame);
  }));
  assert.equal(stopped.now, stopped.at, 'the audio clock moved while stopped');
  assert.ok(stopped.rendered > 0 && stopped.rendered <= stopped.clock,
    'the worklet rendered ' + stopped.rendered + ' samples, the clock stopped at ' + stopped.clock);
  const count = stopped.count;
  await page.click('#play');
  await waitStatus(page, 'Drum');
  assert.equal(await page.evaluate(() => window.__node.context.state), 'running');
  await page.waitForFunction((n) => window.__msgs.length > n + 10, count, { timeout: 10000 });
  assert.deepEqual(errors, []);
  await page.close();
});

test('a long status wraps in its own place, with the whole text as its tooltip; nothing else moves', async () => {
  const { page, errors } = await open('?rate=48000');
  const boxes = () => page.evaluate(() => ['#source', '#play', '#monitor', '.liteGet', '.liteFoot', '.litePlate']
    .map((q) => {
      const r = document.querySelector(q).getBoundingClientRect();
      return [q, r.x, r.y, r.width, r.height];
    }));
  const before = await boxes();
  const why = 'Requested device not found: no microphone is connected, or this browser was not allowed to use one';
  await page.evaluate((m) => { navigator.mediaDevices.getUserMedia = () => Promise.reject(new Error(m)); }, why);
  await page.selectOption('#source', 'input');
  await page.click('#play');
  await waitStatus(page, 'Audio could not');
  const s = await page.evaluate(() => {
    const e = document.getElementById('liteStatus');
    return { text: e.textContent, title: e.title, lines: Math.round(e.getBoundingClientRect().height / 12),
      cut: e.scrollHeight > e.clientHeight + 1 };
  });
  assert.equal(s.text, 'Audio could not start: ' + why);
  assert.equal(s.title, s.text);
  assert.equal(s.lines, 2, 'wrapped into two lines');
  assert.deepEqual(await boxes(), before);
  assert.deepEqual(errors, []);
  await page.close();
});
