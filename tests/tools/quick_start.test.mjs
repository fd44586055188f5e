// quick_start.test.mjs - tools/quick-start.sh in a build folder that was configured before with another
// compiled-in log path (and the whole suite required): it builds the program alone, converts the
// example log it names, and its last line says where the tree is.
//
// node quick_start.test.mjs  with LOG2TREE_SOURCE_DIR (the checkout), LOG2TREE_SCRATCH_BUILD_DIR (a
// folder of its own for the build, emptied first), CMAKE_EXECUTABLE and CMAKE_GENERATOR set by ctest.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { readTree } from '../jsroot/read_root.mjs';
import { makeFolder } from '../log2tree/blackbox/run_log2tree.mjs';

const source = process.env.LOG2TREE_SOURCE_DIR;
const build = process.env.LOG2TREE_SCRATCH_BUILD_DIR;
const OTHER_LOG_PATH = 'D:/data/run42.txt';

test('the Quick start after a configure with another default log path', async () => {
   fs.rmSync(build, { recursive: true, force: true });
   const configure = spawnSync(process.env.CMAKE_EXECUTABLE,
      ['-S', source, '-B', build, '-G', process.env.CMAKE_GENERATOR, '-DCMAKE_BUILD_TYPE=Release',
       `-DLOG2TREE_INPUT_LOG_PATH=${OTHER_LOG_PATH}`, '-DLOG2TREE_REQUIRE_ALL_TESTS=ON'], { encoding: 'utf8' });
   assert.equal(configure.status, 0, configure.stderr);

   const quick = spawnSync('bash', [path.join(source, 'tools/quick-start.sh')], {
      encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], timeout: 540000,
      env: { ...process.env, LOG2TREE_BUILD_DIR: build, LOG2TREE_INSTALL_PACKAGES: '0', CMAKE_BUILD_PARALLEL_LEVEL: '4' } });
   assert.equal(quick.status, 0, quick.stdout.slice(-3000) + quick.stderr);
   const last = quick.stdout.trimEnd().split('\n').pop();
   const where = last.match(/^== done: the tree of examples\/TE1AES007\.txt is in (\S+\/tree\.root) \(\d+ bytes\)$/);
   assert.ok(where, `last line: ${last}`);
   const tree = await readTree(where[1], 'tree1');
   assert.equal(tree.entries, 2800);
   assert.deepEqual(tree.warnings, []);
   // The dialogue of the run is there: the header line's echo and the end of the data.
   assert.match(quick.stdout, /^End of File$/m);
   fs.rmSync(path.dirname(where[1]), { recursive: true, force: true });

   // Only the program was built: no unit tests, no benchmark tools.
   assert.ok(fs.existsSync(path.join(build, 'log2tree')));
   for (const other of ['tests/log2tree/log2tree_unit_tests', 'tests/rootio/unit/rootio_unit_tests', 'bench/make_log'])
      assert.ok(!fs.existsSync(path.join(build, other)), `${other} was built`);

   // The other default path stayed compiled in: without a LOG the program looks there and finds none.
   const empty = makeFolder();
   const bare = spawnSync(path.join(build, 'log2tree'), ['--no-pause'], { cwd: empty, encoding: 'latin1' });
   fs.rmSync(empty, { recursive: true, force: true });
   assert.equal(bare.status, 8, bare.stderr);
   fs.rmSync(build, { recursive: true, force: true });
});
