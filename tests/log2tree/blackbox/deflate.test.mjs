// The deflate library that writes the file, as --help names it: the build's usual one (isa-l where
// the build has it) without SOURCE_DATE_EPOCH, the one whose bytes are the same on every machine
// (libdeflate) with it. Both are ordinary zlib streams that JSROOT reads to the same values, and
// with SOURCE_DATE_EPOCH the file is libdeflate's bytes, whatever the machine, the platform or the
// number of threads.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';

import { readTree } from '../../jsroot/read_root.mjs';
import { readNtuple } from '../../jsroot/read_rntuple.mjs';
import { makeFolder, runLog2tree, writeLog } from './run_log2tree.mjs';

const EPOCH = { SOURCE_DATE_EPOCH: '1412690712' };

// 400 rows of 69 columns in CR LF lines: some kilobytes of each branch to deflate.
function token(k, c) {
   if (c === 1)
      return `10/${1 + (k % 28)}/2014`;
   if (c === 2)
      return `${1 + (k % 12)}:${String(k % 60).padStart(2, '0')}:17`;
   if (c === 3)
      return k % 2 ? 'PM' : 'AM';
   return c % 3 ? (Math.cos(k / 7 + c) * c).toFixed(5) : String(k * c % 977);
}
const LOG = 'Date Time AM/PM Eacc std_Eacc Qo\r\n' +
            Array.from({ length: 400 }, (_, k) => Array.from({ length: 69 }, (_, c) => token(k, c + 1)).join(' ') + '\r\n').join('');

function convert(args, env = {}) {
   const folder = makeFolder();
   writeLog(folder, LOG);
   const run = runLog2tree(folder, { args: ['-q', '--no-pause', ...args], env });
   assert.equal(run.status, 0, run.stderr);
   assert.equal(run.stderr, '');
   const file = path.join(folder, 'tree.root');
   return { file, bytes: fs.readFileSync(file), done: () => fs.rmSync(folder, { recursive: true, force: true }) };
}

// "deflated with isa-l; with SOURCE_DATE_EPOCH set, with libdeflate, ..." or "deflated with zlib."
function libraries() {
   const folder = makeFolder();
   const help = runLog2tree(folder, { args: ['--help'] }).lines.join(' ');
   fs.rmSync(folder, { recursive: true, force: true });
   const m = /deflated with ([\w-]+)(?:; with SOURCE_DATE_EPOCH set, with ([\w-]+),)?/.exec(help);
   assert.ok(m, `--help does not say which library deflates: ${help}`);
   return { usual: m[1], reproducible: m[2] ?? m[1] };
}
const { usual, reproducible } = libraries();

const FORMATS = [
   { name: 'tree', args: [], read: async file => (await readTree(file, 'tree1')).values },
   { name: 'rntuple_zlib', args: ['--format', 'rntuple', '--compression', 'zlib'],
     read: async file => (await readNtuple(file, 'tree1')).values },
];

for (const f of FORMATS) {
   test(`${f.name}: the ${usual} file and the ${reproducible} file hold the same values`, async () => {
      const plain = convert(f.args);
      const epoch = convert(f.args, EPOCH);
      const values = await f.read(plain.file);
      assert.equal(Object.keys(values).length, 68);
      assert.equal(values.Eacc.length, 400);
      assert.deepEqual(await f.read(epoch.file), values);
      // Two libraries give two streams, which the tree's compressed size shows.
      if (f.name === 'tree' && usual !== reproducible) {
         const [a, b] = [await readTree(plain.file, 'tree1'), await readTree(epoch.file, 'tree1')];
         assert.notEqual(a.fZipBytes, b.fZipBytes, `${usual} and ${reproducible} wrote the same compressed size`);
      }
      plain.done();
      epoch.done();
   });
}

// The SHA-256 of the file that libdeflate 1.14 (Debian 12's) writes for LOG with SOURCE_DATE_EPOCH,
// at every thread count. A run that took another library would write other bytes.
const DIGESTS = [
   { name: 'tree', args: [], sha256: 'd40b8679eb35d8582bdb233a73c87e93340784d20540336ce08ad4e464f8c4b6' },
   { name: 'rntuple_zlib', args: ['--format', 'rntuple', '--compression', 'zlib'], sha256: '5151b4f14c34ec2728ef8422dc78d455559329fa0b9dd700d230123200a608b8' },
];
for (const d of DIGESTS) {
   test(`${d.name}: with SOURCE_DATE_EPOCH, libdeflate's bytes`,
        { skip: reproducible !== 'libdeflate' && `this build writes reproducible files with ${reproducible}` }, () => {
      for (const threads of ['1', '3']) {
         const out = convert([...d.args, '--threads', threads], EPOCH);
         assert.equal(crypto.createHash('sha256').update(out.bytes).digest('hex'), d.sha256, `--threads ${threads}`);
         out.done();
      }
   });
}
