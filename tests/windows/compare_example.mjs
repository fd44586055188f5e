// compare_example.mjs - converts one log with the Linux program and with log2tree.exe under wine; the two must agree.
//
// usage: node compare_example.mjs LOG LINUX_PROGRAM
// The wine side is the black-box harness's LOG2TREE_CMD (with LOG2TREE_CRLF, LOG2TREE_PAUSE_PROMPT and
// LOG2TREE_PAUSE_ENDS_LINE), as run-wine-tests.sh sets them. Both runs must end with status 0 and say
// the same on the console up to the tree summary; the summaries may differ only in the compressed
// sizes (isa-l's streams follow the processor's code path); JSROOT must read the same tree from both
// tree.root files: names, titles, branches, leaves, entries and every value with its bit pattern.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { readRootFile, readTree } from '../jsroot/read_root.mjs';
import { makeFolder, runLog2tree, writeLog } from '../log2tree/blackbox/run_log2tree.mjs';
import { linuxSettings, useSettings, wineSettings } from './harness_settings.mjs';

const [,, logFile, linuxProgram] = process.argv;
if (!logFile || !linuxProgram) {
   console.error('usage: node compare_example.mjs LOG LINUX_PROGRAM');
   process.exit(2);
}
const log = fs.readFileSync(logFile);
function runWith(settings) {
   useSettings(settings);
   const folder = makeFolder();
   writeLog(folder, log);
   return { folder, run: runLog2tree(folder) };
}

// Compressed sizes depend on the deflate library; everything else in the summary must match.
const maskCompressed = line => line.replace(/File\s+Size\s*=\s*\d+/, 'File Size=<n>')
                                    .replace(/Compression=\s*[\d.]+/, 'Compression=<x>')
                                    .replace(/compression factor =\s*[\d.]+/, 'compression factor =<x>');

async function contentOf(folder) {
   const file = path.join(folder, 'tree.root');
   const info = await readRootFile(file);
   const tree = await readTree(file, 'tree1');
   return {
      keys: info.keys.map(k => [k.className, k.name, k.title, k.cycle]),
      warnings: [...info.warnings, ...tree.warnings],
      name: tree.name,
      title: tree.title,
      entries: tree.entries,
      branches: tree.branches.map(b => [b.name, b.title, b.leaves.map(l => [l.name, l.title, l.typeName])]),
      values: tree.values,
      bits: Object.fromEntries(Object.entries(tree.bits).map(([k, v]) => [k, Array.from(v, String)]))
   };
}

const linux = runWith(linuxSettings(linuxProgram));
const wine = runWith(wineSettings);
assert.equal(linux.run.status, 0, 'Linux exit status');
assert.equal(wine.run.status, 0, 'wine exit status');
assert.equal(wine.run.pausePrompts, 5, 'pause prompts under wine');
assert.equal(wine.run.stderr, '', 'standard error under wine');

const endOfFile = lines => lines.indexOf('End of File');
assert.ok(endOfFile(linux.run.lines) > 0, 'Linux run wrote "End of File"');
assert.deepEqual(wine.run.lines.slice(0, endOfFile(wine.run.lines) + 1),
                 linux.run.lines.slice(0, endOfFile(linux.run.lines) + 1), 'console up to "End of File"');
assert.deepEqual(wine.run.lines.map(maskCompressed), linux.run.lines.map(maskCompressed), 'tree summary');

const [linuxTree, wineTree] = [await contentOf(linux.folder), await contentOf(wine.folder)];
assert.deepEqual(linuxTree.warnings, []);
assert.deepEqual(wineTree, linuxTree, 'tree.root content as JSROOT reads it');

console.log(`${logFile}: ${wineTree.entries} entries, ${wineTree.branches.length} branches: ` +
            'the same tree.root content and console from log2tree.exe under wine as from the Linux program');
for (const side of [linux, wine])
   fs.rmSync(side.folder, { recursive: true, force: true });
