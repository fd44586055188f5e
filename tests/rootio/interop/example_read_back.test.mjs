// example_read_back.test.mjs - reads the file of examples/root_api_example.cpp with JSROOT: node example_read_back.test.mjs FILE
import test from 'node:test';
import assert from 'node:assert/strict';

import { readRootFile, readTree } from '../../jsroot/read_root.mjs';

const path = process.argv[2];

test('example.root as JSROOT reads it', async () => {
   const info = await readRootFile(path);
   assert.deepEqual(info.keys.filter(k => k.className === 'TTree').map(k => [k.name, k.title, k.cycle]),
                    [['T', 'an example tree', 1]]);
   const tree = await readTree(path, 'T');
   assert.deepEqual(tree.warnings, []);
   assert.equal(tree.entries, 1000);
   assert.deepEqual(tree.branches.map(b => [b.name, b.title, b.leaves[0].typeName]),
                    [['x', 'x/I', 'TLeafI'], ['y', 'y/F', 'TLeafF'], ['s', 's/C', 'TLeafC']]);
   const f32 = new Float32Array(1);
   for (let i = 0; i < 1000; ++i) {
      f32[0] = Math.fround(Math.sqrt(i)) * 0.5;
      assert.equal(tree.values.x[i], i * i - 500);
      assert.equal(tree.values.y[i], f32[0], `y[${i}]`);
      assert.equal(tree.values.s[i], `entry ${i}`);
   }
});
