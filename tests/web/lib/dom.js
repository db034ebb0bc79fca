'use strict';
// Runs page scripts in a jsdom window, the way the page's classic scripts run: one after another
// in one global scope. Time is in the test's hands through win.__now.
const fs = require('node:fs');
const path = require('node:path');
const { need } = require('./need');
const { ROOT } = require('./page');

function dom(opts = {}) {
  const { JSDOM } = need('jsdom');
  const html = opts.html || '<!doctype html><html><head></head><body></body></html>';
  const jsdom = new JSDOM(html, { runScripts: 'outside-only', url: 'https://page.invalid/index.html' });
  const win = jsdom.window;
  win.__now = 0;
  Object.defineProperty(win.performance, 'now', { configurable: true, value: () => win.__now });
  if (opts.width) Object.defineProperty(win, 'innerWidth', { configurable: true, value: opts.width });
  if (opts.height) Object.defineProperty(win, 'innerHeight', { configurable: true, value: opts.height });
  if (opts.backend) {
    win.__sent = [];
    const listeners = [];
    win.__JUCE__ = {
      backend: {
        emitEvent: (id, m) => win.__sent.push(JSON.parse(JSON.stringify(m))),
        addEventListener: (id, fn) => { if (id === 'zuState') listeners.push(fn); }
      }
    };
    win.__push = (d) => listeners.forEach((fn) => fn(d));
  }
  for (const f of opts.scripts || []) win.eval(fs.readFileSync(path.join(ROOT, f), 'utf8'));
  return win;
}

// The page's own skeleton, for scripts that fill it.
function skeleton() {
  const html = fs.readFileSync(path.join(ROOT, 'tape/index.html'), 'utf8');
  return html.replace(/<script[^>]*><\/script>\s*/g, '');
}

module.exports = { dom, skeleton };
