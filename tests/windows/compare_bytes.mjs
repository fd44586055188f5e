// compare_bytes.mjs - with SOURCE_DATE_EPOCH set, log2tree.exe under wine writes byte for byte the Linux
// program's file for the same log and options: the tree, and the RNTuple with each compression, at
// several thread counts, from logs of several baskets per branch with CR LF line ends, one of them
// ended early by a Ctrl-Z (the text-mode end of the data, which both programs honour, and warn of
// alike since data follows it).
//
// usage: node compare_bytes.mjs LINUX_PROGRAM   (the wine side as for compare_example.mjs)
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { readTree } from '../jsroot/read_root.mjs';
import { makeFolder, runLog2tree, writeLog } from '../log2tree/blackbox/run_log2tree.mjs';
import { linuxSettings, useSettings, wineSettings } from './harness_settings.mjs';

const [,, linuxProgram] = process.argv;
if (!linuxProgram) {
   console.error('usage: node compare_bytes.mjs LINUX_PROGRAM');
   process.exit(2);
}
const EPOCH = { SOURCE_DATE_EPOCH: '1412690712' };

// 20,000 rows: a float branch's 32000-byte baskets hold 8000 entries, so every branch has three.
// The values vary in notation and in size, so that deflate finds matches of every length.
const ROWS = 20000;
function row(k) {
   const tokens = [`10/${1 + (k % 28)}/2014`, `${1 + (k % 12)}:${String(k % 60).padStart(2, '0')}:${String((7 * k) % 60).padStart(2, '0')}`,
                   k % 3 ? 'PM' : 'AM'];
   for (let c = 4; c <= 69; ++c) {
      const v = Math.sin(k * 0.001 * c) * 10 ** (c % 7 - 2);
      tokens.push(c % 5 === 0 ? v.toExponential(4) : c % 5 === 1 ? String(k % (c * 3)) : v.toFixed(c % 4 + 1));
   }
   return tokens.join('\t');
}
const header = 'Date Time AM/PM Eacc std_Eacc Qo';
const body = Array.from({ length: ROWS }, (_, k) => row(k) + '\r\n').join('');
const LOGS = [
   { name: 'CR LF', text: `${header}\r\n${body}`, entries: ROWS, warning: null },
   // Ctrl-Z two thirds in: what follows it is not read.
   { name: 'CR LF, Ctrl-Z', entries: Math.floor(ROWS * 2 / 3), warning: /a Ctrl-Z \(byte 0x1A\) at byte offset \d+ ends the data after row 13333, but more data follows it/,
     text: `${header}\r\n` + body.split('\r\n').slice(0, Math.floor(ROWS * 2 / 3)).join('\r\n') + '\r\n\x1a' +
           body.slice(0, 5000) },
];
const FORMATS = [[], ['--format', 'rntuple'], ['--format', 'rntuple', '--compression', 'zlib']];
const THREADS = ['1', '3', '8'];

function convert(settings, log, args) {
   useSettings(settings);
   const folder = makeFolder();
   writeLog(folder, Buffer.from(log.text, 'latin1'));
   const run = runLog2tree(folder, { args: ['-q', '--no-pause', ...args], env: EPOCH, timeout: 120000 });
   const file = path.join(folder, 'tree.root');
   const bytes = fs.existsSync(file) ? fs.readFileSync(file) : null;
   return { run, bytes, file, folder };
}

let compared = 0;
for (const log of LOGS) {
   for (const format of FORMATS) {
      for (const threads of THREADS) {
         const args = [...format, '--threads', threads];
         const what = `${log.name}: log2tree ${args.join(' ')}`;
         const linux = convert(linuxSettings(linuxProgram), log, args);
         const wine = convert(wineSettings, log, args);
         for (const [side, r] of [['Linux', linux], ['wine', wine]]) {
            assert.equal(r.run.status, 0, `${what} on ${side}: ${r.run.stderr}`);
            if (log.warning)
               assert.match(r.run.stderr, log.warning, `${what} on ${side}`);
            else
               assert.equal(r.run.stderr, '', `${what} on ${side}`);
            assert.ok(r.bytes, `${what} on ${side}: no tree.root`);
         }
         assert.equal(wine.run.stderr.replace(/\r\n/g, '\n'), linux.run.stderr, `${what}: the same messages`);
         if (format.length === 0 && threads === '1')
            assert.equal((await readTree(linux.file, 'tree1')).entries, log.entries, `${what}: entries`);
         assert.ok(wine.bytes.equals(linux.bytes),
                   `${what}: log2tree.exe wrote ${wine.bytes.length} bytes, not the Linux program's ${linux.bytes.length}` +
                   (wine.bytes.length === linux.bytes.length ? ` (first difference at byte ${wine.bytes.findIndex((b, i) => b !== linux.bytes[i])})` : ''));
         fs.rmSync(linux.folder, { recursive: true, force: true });
         fs.rmSync(wine.folder, { recursive: true, force: true });
         ++compared;
      }
   }
}
console.log(`${compared} files (tree, RNTuple zstd and zlib; threads ${THREADS.join(', ')}; ${LOGS.map(l => l.name).join(' and ')}): ` +
            "log2tree.exe under wine wrote the Linux program's bytes in each");
