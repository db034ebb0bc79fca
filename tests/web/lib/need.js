'use strict';
// The page tests' tools come from tests/web/node_modules; without them the tests fail, never skip.
function need(name) {
  try {
    return require(name);
  } catch (e) {
    if (e.code !== 'MODULE_NOT_FOUND') throw e;
    throw new Error(name + ' is not installed: run "npm ci --prefix tests/web" (scripts/setup does)');
  }
}
module.exports = { need };
