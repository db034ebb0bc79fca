'use strict';
// The page in the other engines Linux users have: Debian's firefox-esr through puppeteer-core over
// WebDriver BiDi (the system browser, nothing downloaded), and a bare WebKitGTK 4.1 view through
// our own driver (webkit-driver.py, under xvfb-run). Both answer the same few calls, so that one
// test runs on either: open, evaluate (a function of one JSON argument, run in the page), press
// (a key), click (a selector, with the pointer), close. Also a PulseAudio server of a test's own,
// with a null sink, for the preview's sound.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { spawn } = require('node:child_process');
const { need } = require('../web/lib/need');

const FIREFOX = process.env.ZU_FIREFOX || '/usr/bin/firefox-esr';
const PYTHON = '/usr/bin/python3'; // Debian's, which has python3-gi
const DRIVER = process.env.ZU_DRIVER || path.join(__dirname, 'webkit-driver.py');

function until(what, ok, ms) {
  const end = Date.now() + ms;
  return new Promise((resolve, reject) => {
    (function poll() {
      if (ok()) return resolve();
      if (Date.now() > end) return reject(new Error(what + ' within ' + ms + ' ms'));
      setTimeout(poll, 50);
    })();
  });
}

// pulse: a server's socket path, or null for none (a socket that does not exist, no autospawn).
async function firefox(opts = {}) {
  const puppeteer = need('puppeteer-core', __dirname);
  if (!fs.existsSync(FIREFOX)) throw new Error(FIREFOX + ' is missing: scripts/setup installs Debian\'s firefox-esr');
  const conf = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'zu-ff-')), 'client.conf');
  fs.writeFileSync(conf, 'autospawn = no\n');
  const server = opts.pulse || path.join(path.dirname(conf), 'no-server');
  const browser = await puppeteer.launch({
    browser: 'firefox', executablePath: FIREFOX, headless: true, protocolTimeout: 60000,
    env: Object.assign({}, process.env, { PULSE_SERVER: 'unix:' + server, PULSE_CLIENTCONFIG: conf }),
    // PulseAudio is the only way out for sound, so that a machine's sound card never stands in.
    extraPrefsFirefox: { 'media.cubeb.backend': 'pulse' }
  });
  return {
    name: 'firefox',
    async open(url, viewport) {
      const page = await browser.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(String(e.message || e)));
      await page.setViewport(viewport);
      await page.goto(url);
      return {
        errors: async () => errors.slice(),
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        async press(key, shift) {
          if (shift) await page.keyboard.down('Shift');
          await page.keyboard.press(key);
          if (shift) await page.keyboard.up('Shift');
        },
        click: (selector) => page.click(selector),
        close: () => page.close()
      };
    },
    close: () => browser.close()
  };
}

async function webkit() {
  if (!fs.existsSync(PYTHON)) throw new Error(PYTHON + ' is missing');
  const child = spawn('xvfb-run', ['-a', '-s', '-screen 0 1600x1000x24', PYTHON, DRIVER],
    { stdio: ['pipe', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const waiting = [];
  let gone = null;
  child.on('exit', (code) => {
    gone = new Error('the WebKitGTK driver ended (' + code + '): ' + stderr.slice(-2000));
    waiting.splice(0).forEach((w) => w.reject(gone));
  });
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    const w = waiting.shift();
    if (w) w.resolve(JSON.parse(line));
  });
  function send(command) {
    if (gone) return Promise.reject(gone);
    return new Promise((resolve, reject) => {
      waiting.push({ resolve, reject });
      child.stdin.write(JSON.stringify(command) + '\n');
    }).then((a) => {
      if (a.error) throw new Error('WebKitGTK: ' + a.error);
      return a.value;
    });
  }
  return {
    name: 'webkit',
    async open(url, viewport) {
      await send({ open: url, width: viewport.width, height: viewport.height });
      return {
        errors: () => send({ call: 'return window.__zuErrors;' }),
        evaluate: (fn, arg) => send({ call: 'return await (' + String(fn) + ')(arg);',
          args: { arg: arg === undefined ? null : arg } }),
        press: (key, shift) => send({ key: key === 'Tab' ? 'Tab' : key, shift: !!shift }),
        click: () => { throw new Error('the WebKitGTK driver has no pointer'); },
        close: async () => {}
      };
    },
    async close() {
      if (!gone) {
        child.stdin.end(JSON.stringify({ quit: true }) + '\n');
        await until('the WebKitGTK driver ends', () => gone, 10000).catch(() => child.kill());
      }
    }
  };
}

// A PulseAudio server of the caller's own: its own runtime folder, one null sink, a socket; none
// of the user's configuration read. Ends with stop().
async function pulse(socket) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zu-pulse-'));
  socket = socket || path.join(dir, 'native');
  const env = Object.assign({}, process.env, { HOME: dir, XDG_RUNTIME_DIR: dir, XDG_CONFIG_HOME: dir });
  const child = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no',
    '--disable-shm=yes', '-L', 'module-null-sink sink_name=zu_null',
    '-L', 'module-native-protocol-unix auth-anonymous=1 socket=' + socket],
  { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '', ended = false;
  child.stderr.on('data', (d) => { log += d; });
  child.on('exit', () => { ended = true; });
  child.on('error', (e) => { ended = true; log += String(e); });
  await until('PulseAudio listens (' + log + ')', () => ended || fs.existsSync(socket), 20000);
  if (ended) throw new Error('PulseAudio did not start (scripts/setup installs Debian\'s pulseaudio): ' + log);
  return {
    socket,
    async stop() {
      if (!ended) child.kill('SIGTERM');
      await until('PulseAudio ends', () => ended, 10000).catch(() => child.kill('SIGKILL'));
    }
  };
}

module.exports = { firefox, webkit, pulse, until };
