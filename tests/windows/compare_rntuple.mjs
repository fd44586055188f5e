// compare_rntuple.mjs - log2tree.exe --format rntuple under wine against the Linux program on the same
// log. The RNTuple that JSROOT reads holds the values of the Linux program's tree and every checksum
// holds, whatever the compression. With zstd in the Windows build (tools/mingw-zstd.sh) its default
// is zstd (setting 505) with the very bytes of the Linux program's RNTuple records (the same
// SOURCE_DATE_EPOCH), and --compression zlib gives zlib pages (101). A build without zstd
// (LOG2TREE_WIN_ZSTD=0) writes zlib by default and refuses --compression zstd (status 2).
//
// usage: node compare_rntuple.mjs LOG LINUX_PROGRAM   (the wine side as for compare_example.mjs)
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { readTree } from '../jsroot/read_root.mjs';
import { readNtuple } from '../jsroot/read_rntuple.mjs';
import { BRANCHES } from '../log2tree/blackbox/expected_console.mjs';
import { makeFolder, runLog2tree, writeLog } from '../log2tree/blackbox/run_log2tree.mjs';
import { checkRntupleFile } from '../rntuple/check_file.mjs';
import { linuxSettings, useSettings, wineSettings } from './harness_settings.mjs';

const [,, logFile, linuxProgram] = process.argv;
if (!logFile || !linuxProgram) {
   console.error('usage: node compare_rntuple.mjs LOG LINUX_PROGRAM');
   process.exit(2);
}
const log = fs.readFileSync(logFile);
const zstd = process.env.LOG2TREE_WIN_ZSTD !== '0';
const EPOCH = { SOURCE_DATE_EPOCH: '1412690712' };

const folders = [];
function run(settings, args) {
   useSettings(settings);
   const folder = makeFolder();
   folders.push(folder);
   writeLog(folder, log);
   const result = runLog2tree(folder, { args: ['--no-pause', ...args], env: EPOCH });
   return { ...result, file: path.join(folder, 'tree.root') };
}
const onLinux = args => run(linuxSettings(linuxProgram), args);
const onWine = args => run(wineSettings, args);

// Every record of the RNTuple (its pages, header, footer, page list and anchor) holds the same bytes at
// the same place in both files, and the other records are the same ones with the same lengths before
// compression (compare_bytes.mjs checks the whole files).
function sameRntupleBytes(what, file, records, linuxFile, linuxRecords) {
   const describe = r => [r.class, r.name, r.title, r.version, r.keylen, r.objlen, r.cycle];
   assert.deepEqual(records.map(describe), linuxRecords.map(describe), `${what}: the records of the file`);
   const [bytes, linuxBytes] = [fs.readFileSync(file), fs.readFileSync(linuxFile)];
   const ntupleRecords = records.filter(r => r.class === 'RBlob' || r.class === 'ROOT::RNTuple');
   assert.ok(ntupleRecords.length > 2, `${what}: RNTuple records`);
   for (const r of ntupleRecords) {
      const l = linuxRecords[records.indexOf(r)];
      assert.ok(r.offset === l.offset && r.nbytes === l.nbytes &&
                bytes.subarray(r.offset, r.offset + r.nbytes).equals(linuxBytes.subarray(l.offset, l.offset + l.nbytes)),
                `${what}: the ${r.class} record at ${r.offset} (${r.nbytes} bytes) is not the Linux program's ` +
                `(${l.nbytes} bytes at ${l.offset})`);
   }
   return ntupleRecords.length;
}

// zstd-js (under JSROOT) rethrows an uncaught error from its own minified source, which node then
// prints whole: a failure is reported here instead.
async function main() {
   const linuxTree = onLinux([]);
   const linuxNtuple = onLinux(['--format', 'rntuple']);
   for (const r of [linuxTree, linuxNtuple])
      assert.equal(r.status, 0, r.stderr);
   const tree = await readTree(linuxTree.file, 'tree1');

   const cases = zstd
      ? [{ args: [], compression: 505, sameBytesAsLinux: true }, { args: ['--compression', 'zlib'], compression: 101 }]
      : [{ args: [], compression: 101 }];
   for (const c of cases) {
      const what = ['log2tree.exe --format rntuple', ...c.args].join(' ');
      const wine = onWine(['--format', 'rntuple', ...c.args]);
      assert.equal(wine.status, 0, `${what}: ${wine.stderr}`);
      assert.equal(wine.stderr, '', what);
      const nt = await readNtuple(wine.file, 'tree1');
      assert.equal(nt.entries, tree.entries, what);
      for (const name of BRANCHES) {
         if (tree.bits[name])
            assert.deepEqual(Array.from(nt.bits[name]), Array.from(tree.bits[name]), `${what}: ${name}`);
         else
            assert.deepEqual(nt.values[name], tree.values[name], `${what}: ${name}`);
      }
      assert.ok(nt.clusters.every(cl => cl.columns.every(col => col.compression === c.compression)),
                `${what}: every page with setting ${c.compression}`);
      const records = checkRntupleFile(wine.file).records;
      const same = c.sameBytesAsLinux &&
                   sameRntupleBytes(what, wine.file, records, linuxNtuple.file, checkRntupleFile(linuxNtuple.file).records);
      console.log(`${what}: ${nt.entries} entries as the Linux tree, pages with setting ${c.compression}, checksums good` +
                  (same ? `, the Linux program's bytes in all ${same} RNTuple records` : ''));
   }
   if (!zstd) {
      const refused = onWine(['--format', 'rntuple', '--compression', 'zstd']);
      assert.equal(refused.status, 2);
      assert.match(refused.stderr, /no zstd/);
   }
   for (const f of folders)
      fs.rmSync(f, { recursive: true, force: true });
}
main().catch(err => {
   console.error(err);
   process.exitCode = 1;
});
