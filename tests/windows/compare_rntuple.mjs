// compare_rntuple.mjs - log2tree.exe --format rntuple under wine: the RNTuple that JSROOT reads holds
// the values of the Linux program's tree of the same log, it is written with zlib (the Windows build
// has no zstd), every checksum holds, and --compression zstd is refused there (status 2).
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

const [,, logFile, linuxProgram] = process.argv;
if (!logFile || !linuxProgram) {
   console.error('usage: node compare_rntuple.mjs LOG LINUX_PROGRAM');
   process.exit(2);
}
const log = fs.readFileSync(logFile);

const wineFolder = makeFolder();
writeLog(wineFolder, log);
const wine = runLog2tree(wineFolder, { args: ['--no-pause', '--format', 'rntuple'] });
assert.equal(wine.status, 0, wine.stderr);
assert.equal(wine.stderr, '');

const refused = runLog2tree(wineFolder, { args: ['--no-pause', '--format', 'rntuple', '--compression', 'zstd'] });
assert.equal(refused.status, 2);
assert.match(refused.stderr, /no zstd/);

const wineCmd = process.env.LOG2TREE_CMD;
process.env.LOG2TREE_CMD = linuxProgram;
for (const k of ['LOG2TREE_CRLF', 'LOG2TREE_PAUSE_PROMPT', 'LOG2TREE_PAUSE_ENDS_LINE'])
   delete process.env[k];
const linuxFolder = makeFolder();
writeLog(linuxFolder, log);
assert.equal(runLog2tree(linuxFolder, { args: ['--no-pause'] }).status, 0);
process.env.LOG2TREE_CMD = wineCmd;

const tree = await readTree(path.join(linuxFolder, 'tree.root'), 'tree1');
const nt = await readNtuple(path.join(wineFolder, 'tree.root'), 'tree1');
assert.equal(nt.entries, tree.entries);
for (const name of BRANCHES) {
   if (tree.bits[name])
      assert.deepEqual(Array.from(nt.bits[name]), Array.from(tree.bits[name]), name);
   else
      assert.deepEqual(nt.values[name], tree.values[name], name);
}
assert.ok(nt.clusters.every(cl => cl.columns.every(col => col.compression === 101)), 'zlib pages');
checkRntupleFile(path.join(wineFolder, 'tree.root'));
for (const f of [wineFolder, linuxFolder])
   fs.rmSync(f, { recursive: true, force: true });
console.log(`log2tree.exe --format rntuple: ${nt.entries} entries as the Linux tree, zlib, checksums good`);
