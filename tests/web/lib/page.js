'use strict';
// Lays the page files side by side in a temporary folder, as scripts/demo does for a user, and
// drives Debian's chromium on them through playwright-core.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { need } = require('./need');

const ROOT = path.resolve(__dirname, '../../..');
const ARTIFACTS = path.join(ROOT, 'test-artifacts');
// The files an editor serves, read from the lists the build compiles in (set(NAME ...) in the
// page kit's, the tape's and the full edition's CMakeLists, ${NAME} expanded): Verdel Dozu Rare's
// seventeen or Verdel Tape's nineteen.
function pageLists() {
  const lists = {};
  for (const folder of ['Shared/web', 'tape', 'tape/full']) {
    const text = fs.readFileSync(path.join(ROOT, folder, 'CMakeLists.txt'), 'utf8');
    for (const [, name, body] of text.matchAll(/set\((\w+)\s([^)]*)\)/g)) {
      const items = body.split(/\s+/).filter(Boolean);
      if (items.includes('PARENT_SCOPE')) continue;
      lists[name] = items.flatMap((item) => {
        const ref = /^\$\{(\w+)\}$/.exec(item);
        if (ref) return lists[ref[1]] || [];
        return [item.replace('${CMAKE_SOURCE_DIR}/', '').replace('${CMAKE_CURRENT_SOURCE_DIR}/', folder + '/')];
      }).filter((f) => /\.(?:html|js|css|woff2)$/.test(f));
    }
  }
  return lists;
}
function pageFiles(list) {
  return pageLists()[list];
}
const PAGES = { rare: { list: 'ZU_PAGE_FILES', count: 17 }, tape: { list: 'VERDEL_TAPE_PAGE_FILES', count: 19 } };
const PAGE_FILES = pageFiles(PAGES.rare.list);
const CHROMIUM = process.env.ZU_CHROMIUM || '/usr/bin/chromium';

function layOut(product = 'rare') {
  const files = pageFiles(PAGES[product].list), count = PAGES[product].count;
  const names = new Set(files.map((f) => path.basename(f)));
  if (files.length !== count || names.size !== count) {
    throw new Error(`the page is ${count} files with distinct names: ` + files);
  }
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zu-page-'));
  for (const f of files) fs.copyFileSync(path.join(ROOT, f), path.join(dir, path.basename(f)));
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
// zuState messages (or any other event). Installed before any page script runs, as JUCE's own
// start-up script is.
function fakeBackend() {
  window.__sent = [];
  const listeners = {};
  window.__JUCE__ = {
    backend: {
      emitEvent(id, m) { window.__sent.push({ id, m: JSON.parse(JSON.stringify(m)) }); },
      addEventListener(id, fn) { (listeners[id] = listeners[id] || []).push(fn); return [id, fn]; }
    }
  };
  window.__emit = (id, d) => (listeners[id] || []).forEach((fn) => fn(d));
  window.__push = (d) => window.__emit('zuState', d);
}

function shot(name) {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  return path.join(ARTIFACTS, name);
}

module.exports = { ROOT, PAGE_FILES, layOut, launch, fakeBackend, shot };
