'use strict';
// The page tests' tools come from their folder's node_modules (tests/web's, or `from`'s); without
// them the tests fail, never skip.
const path = require('node:path');

function need(name, from) {
  try {
    return from ? require(require.resolve(name, { paths: [from] })) : require(name);
  } catch (e) {
    if (e.code !== 'MODULE_NOT_FOUND') throw e;
    const folder = path.relative(path.resolve(__dirname, '../../..'), from || path.resolve(__dirname, '..'));
    throw new Error(name + ' is not installed: run "npm ci --prefix ' + folder + '" (scripts/setup does)');
  }
}
module.exports = { need };
