'use strict';
// Lays the page files side by side in a temporary folder, as scripts/demo does for a user, and
// drives Debian's chromium on them through playwright-core.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { need } = require('./need');

const ROOT = path.resolve(__dirname, '../../..');
const ARTIFACTS = path.join(ROOT, 'test-artifacts');
const PAGE_FILES = [
  'tape/Italiana-n400.woff2', 'tape/Montserrat-n400.woff2', 'tape/Montserrat-n500.woff2',
  'tape/Montserrat-n600.woff2', 'tape/index.html', 'Shared/web/verdel-audio.js',
  'Shared/web/verdel-worklet.js', 'Shared/web/verdel.js', 'Shared/web/zu-host.js',
  'Shared/web/zu-lite.css', 'Shared/web/zu-lite.js', 'Shared/web/zu-window.js', 'tape/tape-dsp.js',
  'tape/tape-lite.css', 'tape/tape-lite.js'
];
const CHROMIUM = process.env.ZU_CHROMIUM || '/usr/bin/chromium';

function layOut() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zu-page-'));
  for (const f of PAGE_FILES) fs.copyFileSync(path.join(ROOT, f), path.join(dir, path.basename(f)));
  return dir;
}

async function launch() {
  const { chromium } = need('playwright-core');
  if (!fs.existsSync(CHROMIUM)) throw new Error(CHROMIUM + ' is missing: scripts/setup installs Debian\'s chromium');
  const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args });
}

// A stand-in for JUCE's native bridge that records what the page sends and lets a test push
// zuState messages. Installed before any page script runs, as JUCE's own start-up script is.
function fakeBackend() {
  window.__sent = [];
  const listeners = {};
  window.__JUCE__ = {
    backend: {
      emitEvent(id, m) { window.__sent.push({ id, m: JSON.parse(JSON.stringify(m)) }); },
      addEventListener(id, fn) { (listeners[id] = listeners[id] || []).push(fn); return [id, fn]; }
    }
  };
  window.__push = (d) => (listeners.zuState || []).forEach((fn) => fn(d));
}

function shot(name) {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  return path.join(ARTIFACTS, name);
}

module.exports = { ROOT, PAGE_FILES, layOut, launch, fakeBackend, shot };
