// read_back.test.mjs - the files of write_rntuple_cases: JSROOT reads each RNTuple with the values of
// the tree beside it, entry by entry; clusters and pages as the sizes ask; every checksum right.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import { readTree } from '../jsroot/read_root.mjs';
import { readNtuple, readNtupleDescriptor } from '../jsroot/read_rntuple.mjs';
import { checkRntupleFile } from './check_file.mjs';

const dir = process.argv[2];
const cases = [
   { name: 'empty', entries: 0, compression: 505 },
   { name: 'one_entry', entries: 1, compression: 505 },
   { name: 'clusters_and_pages', entries: 20000, compression: 505, many: true },
   { name: 'clusters_and_pages_zlib', entries: 20000, compression: 101, many: true },
   { name: 'clusters_and_pages_3_threads', entries: 20000, compression: 505, many: true },
   { name: 'uncompressed', entries: 300, compression: 0 },
];

for (const c of cases) {
   test(c.name, async () => {
      const ntFile = path.join(dir, `${c.name}.ntuple.root`);
      const checked = checkRntupleFile(ntFile).ntuples[0];
      assert.equal(checked.entries, c.entries);
      if (c.entries === 0) {
         // JSROOT's rntupleProcess refuses an RNTuple without entries; its descriptor still reads.
         const d = await readNtupleDescriptor(ntFile, 't');
         assert.equal(d.entries, 0);
         assert.deepEqual(d.fields.map(f => f.name), ['x', 's', 'y']);
         assert.deepEqual(d.clusters, []);
         return;
      }
      const tree = await readTree(path.join(dir, `${c.name}.tree.root`), 't');
      const nt = await readNtuple(ntFile, 't');
      assert.deepEqual(nt.warnings, []);
      assert.equal(nt.entries, c.entries);
      assert.equal(nt.description, 'the same values');
      assert.deepEqual(Array.from(nt.bits.x), Array.from(tree.bits.x));
      assert.deepEqual(Array.from(nt.bits.y), Array.from(tree.bits.y));
      assert.deepEqual(nt.values.s, tree.values.s);
      assert.ok(nt.values.s.some(s => s.length === 0) || c.entries < 7, 'empty texts among them');
      assert.equal(Math.max(...nt.values.s.map(s => s.length)), Math.min(300, c.entries - 1));
      for (const cl of nt.clusters)
         for (const col of cl.columns)
            assert.equal(col.compression, c.compression);
      if (c.many) {
         assert.ok(nt.clusters.length > 3, `${nt.clusters.length} clusters`);
         assert.equal(nt.clusters.reduce((n, cl) => n + cl.entries, 0), c.entries);
         for (let col = 0; col < nt.columns.length; ++col)
            assert.ok(nt.clusters.some(cl => cl.columns[col].pages.length > 1), `several pages of column ${col} in a cluster`);
      }
   });
}

// On 3 threads the same clusters and pages, of the same sizes and checksums (the files' names, and so
// their offsets, differ).
test('threads_write_the_pages_of_one', () => {
   const layout = name => checkRntupleFile(path.join(dir, `${name}.ntuple.root`)).ntuples[0].clusters.map(cl => ({
      ...cl, columns: cl.columns.map(col => ({ ...col, pages: col.pages.map(({ offset, ...p }) => p) }))
   }));
   assert.deepEqual(layout('clusters_and_pages_3_threads'), layout('clusters_and_pages'));
});
