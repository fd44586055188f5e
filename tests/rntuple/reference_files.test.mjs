// reference_files.test.mjs - the harness on RNTuples that ROOT wrote (../shared/reference/rntuple):
// rntuple_check.py parses them and finds every checksum right, and JSROOT reads their values.
// Exit status 77 (skipped) where the folder is not there.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { readNtuple } from '../jsroot/read_rntuple.mjs';
import { checkRntupleFile } from './check_file.mjs';

const dir = process.argv[2];
if (!dir || !fs.existsSync(dir)) {
   console.log(`reference folder ${dir} not found: skipped`);
   process.exit(77);
}

test('staff', async () => {
   const file = path.join(dir, 'ntpl001_staff_rntuple_v1-0-1-0.root');
   const checked = checkRntupleFile(file).ntuples[0];
   assert.equal(checked.entries, 3354);
   assert.deepEqual(checked.fields.map(f => f.type).slice(-2), ['std::string', 'std::string']);
   // ROOT's default columns: split (zigzag) 32-bit integers, split 64-bit offsets and chars for strings.
   const split = { 'std::int32_t': [0x13], 'std::uint32_t': [0x14], 'std::string': [0x1B, 0x02] };
   assert.deepEqual(checked.columns.map(c => c.type), checked.fields.flatMap(f => split[f.type]));
   assert.equal(checked.anchor.max_key_size, 0x40000000);
   const nt = await readNtuple(file, 'Staff');
   assert.equal(nt.entries, 3354);
   assert.deepEqual([nt.values.Category[0], nt.values.Flag[0], nt.values.Age[0], nt.values.Division[0],
                     nt.values.Nation[0]], [202, 15, 58, 'PS', 'DE']);
});

test('int_float', async () => {
   const file = path.join(dir, 'test_int_float_rntuple_v1-0-0-0.root');
   assert.equal(checkRntupleFile(file).ntuples[0].entries, 10);
   const nt = await readNtuple(file, 'ntuple');
   assert.equal(nt.values.one_integers.length, 10);
   assert.equal(nt.values.two_floats.length, 10);
});

test('multicluster_parses', () => {
   const checked = checkRntupleFile(path.join(dir, 'test_int_multicluster_rntuple_v1-0-0-0.root')).ntuples[0];
   assert.equal(checked.entries, 100000000);
});
