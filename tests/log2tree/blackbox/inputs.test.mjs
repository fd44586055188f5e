// inputs.test.mjs - whatever a user hands the program either converts or is refused before anything
// is replaced: compressed logs, a Ctrl-Z in mid-log, files that are no text log, a log without rows,
// tokens that show the fault, a read-only output. One table: each case is the input, the options,
// the status, what standard error says and whether the earlier tree.root must stay as it was.
// Linux only (gzip from Node, zstd from the zstd command, a mode-0444 file).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import zlib from 'node:zlib';

import { makeFolder, runLog2tree, strayFiles } from './run_log2tree.mjs';

const EPOCH = { SOURCE_DATE_EPOCH: '1000000000' };
const EARLIER = Buffer.from('an earlier tree.root\n\x00\xff', 'latin1');
const HEADER = 'Date Time AM/PM Eacc std_Eacc Qo';
const rowTokens = k => ['10/23/2012', `3:45:${String(k % 60).padStart(2, '0')}`, 'PM',
                        ...Array.from({ length: 66 }, (_, c) => `${k}.${c + 1}e${c % 7}`)];
const rows = ks => ks.map(k => rowTokens(k).join(' ') + '\n').join('');
const withToken = (k, position, token) => rowTokens(k).map((t, i) => (i === position - 1 ? token : t)).join(' ') + '\n';
const LOG = Buffer.from(`${HEADER}\r\n${rows([1, 2, 3])}`, 'latin1');
const latin1 = s => Buffer.from(s, 'latin1');

const haveZstd = (() => {
   try {
      execFileSync('zstd', ['--version'], { stdio: 'ignore' });
      return true;
   } catch {
      return false;
   }
})();
const zstd = bytes => execFileSync('zstd', ['-q', '-c', '-3'], { input: bytes });
const gzipMembers = (...parts) => Buffer.concat(parts.map(p => zlib.gzipSync(p)));
// A tree.root that the program itself wrote, given back to it as the log.
const rootFile = () => {
   const folder = makeFolder();
   try {
      fs.writeFileSync(path.join(folder, 'run.txt'), LOG);
      assert.equal(runLog2tree(folder, { args: ['-q', 'run.txt'] }).status, 0);
      return fs.readFileSync(path.join(folder, 'tree.root'));
   } finally {
      fs.rmSync(folder, { recursive: true, force: true });
   }
};

const CTRL_Z_AT = HEADER.length + 1 + rows([1, 2]).length;
const CTRL_Z_LOG = latin1(`${HEADER}\n${rows([1, 2])}\x1A${rows([3])}`);
const ctrlZ = `log2tree: warning: run.txt: a Ctrl-Z (byte 0x1A) at byte offset ${CTRL_Z_AT} ends the data after row 2, ` +
              'but more data follows it, which is not read; the tree holds rows 1 to 2';

// log: the bytes of run.txt (or, with stdin, of standard input and LOG as -); same: the run's tree and
// console are those of the plain LOG's; stderr: the whole of standard error ('' for nothing) or,
// a RegExp, what its one line must match; untouched: the earlier tree.root stays byte for byte.
const cases = [
   { name: 'gzip_log', log: () => zlib.gzipSync(LOG), status: 0, stderr: '', same: true },
   { name: 'gzip_log_of_two_members', log: () => gzipMembers(LOG.subarray(0, 700), LOG.subarray(700)), status: 0, stderr: '', same: true },
   { name: 'gzip_on_standard_input', log: () => zlib.gzipSync(LOG), stdin: true, status: 0, stderr: '', same: true },
   { name: 'zstd_log', zstd: true, log: () => zstd(LOG), status: 0, stderr: '', same: true },
   { name: 'zstd_of_two_frames_on_standard_input', zstd: true, log: () => Buffer.concat([zstd(LOG.subarray(0, 500)), zstd(LOG.subarray(500))]),
     stdin: true, status: 0, stderr: '', same: true },
   { name: 'gzip_cut_short', log: () => zlib.gzipSync(LOG).subarray(0, 200), status: 1,
     stderr: /^log2tree: error reading run\.txt .*: the gzip data is cut short$/, untouched: true },
   { name: 'gzip_corrupt', log: () => { const z = zlib.gzipSync(LOG); z.fill(0xff, 30, 34); return z; }, status: 1,
     stderr: /^log2tree: error reading run\.txt .*: the gzip data is corrupt \(.+\)$/, untouched: true },
   { name: 'gzip_followed_by_other_bytes', log: () => Buffer.concat([zlib.gzipSync(LOG), latin1('tail')]), status: 1,
     stderr: /^log2tree: error reading run\.txt after row 3: data follows the gzip data that is not gzip data$/, untouched: true },
   { name: 'zstd_cut_short', zstd: true, log: () => { const z = zstd(LOG); return z.subarray(0, z.length - 20); }, status: 1,
     stderr: /^log2tree: error reading run\.txt .*: the zstd data is cut short$/, untouched: true },

   { name: 'ctrl_z_with_rows_after_it', log: () => CTRL_Z_LOG, status: 0, stderr: ctrlZ + '\n' },
   { name: 'ctrl_z_with_rows_after_it_strict', log: () => CTRL_Z_LOG, args: ['--strict'], status: 3, stderr: ctrlZ + '\n' },
   { name: 'ctrl_z_cutting_a_row_short', log: () => latin1(`${HEADER}\n${rows([1])}10/23/2012 3:45:02\x1APM\n`), args: ['--strict'],
     status: 3, stderr: 'log2tree: warning: run.txt: row 2 is cut short: the data ends after column 2 (time); the tree holds row 1\n' +
                        `log2tree: warning: run.txt: a Ctrl-Z (byte 0x1A) at byte offset ${HEADER.length + 1 + rows([1]).length + 18} ` +
                        'ends the data in row 2, but more data follows it, which is not read; the tree holds row 1\n' },
   { name: 'lone_ctrl_z_at_the_end_strict', log: () => latin1(`${HEADER}\r\n${rows([1, 2, 3])}\x1A\r\n`), args: ['--strict'],
     status: 0, stderr: '', same: true },
   { name: 'header_only_strict', log: () => latin1(`${HEADER}\n`), args: ['--strict'], status: 3,
     stderr: 'log2tree: warning: run.txt: no rows after the header line; the tree holds no rows\n' },
   { name: 'empty_strict', log: () => Buffer.alloc(0), args: ['--strict'], status: 3,
     stderr: 'log2tree: warning: run.txt is empty; the tree holds no rows\n' },

   { name: 'root_file', log: rootFile, status: 1, stderr: 'log2tree: run.txt is a ROOT file, not a text log\n', untouched: true },
   { name: 'root_file_gzipped_on_standard_input', log: () => zlib.gzipSync(rootFile()), stdin: true, status: 1,
     stderr: 'log2tree: standard input is a ROOT file, not a text log\n', untouched: true },
   { name: 'utf16_with_bom', log: () => Buffer.from('\ufeff' + LOG.toString('latin1'), 'utf16le'), status: 1,
     stderr: 'log2tree: run.txt is UTF-16 text: save it as UTF-8 or ANSI\n', untouched: true },
   { name: 'utf16_big_endian_without_bom', log: () => Buffer.from(LOG.toString('latin1'), 'utf16le').swap16(), status: 1,
     stderr: 'log2tree: run.txt is UTF-16 text: save it as UTF-8 or ANSI\n', untouched: true },
   { name: 'utf32_with_bom', log: () => Buffer.concat([latin1('\xff\xfe\0\0'), ...[...'Date Time\n'].map(c => latin1(c + '\0\0\0'))]),
     status: 1, stderr: 'log2tree: run.txt is UTF-32 text: save it as UTF-8 or ANSI\n', untouched: true },
   { name: 'nul_bytes_in_the_header_line', log: () => latin1(`\x7fELF\x02\x01\x01\0\0\0\n${rows([1])}`), status: 1,
     stderr: 'log2tree: run.txt has NUL bytes in its header line: it is not a text log\n', untouched: true },

   { name: 'decimal_comma', log: () => latin1(`${HEADER}\n${rows([1])}${withToken(2, 6, '3,14159E+10')}`), args: ['--strict'], status: 3,
     stderr: 'log2tree: warning: run.txt: row 2, column 6 (Qo): "3,14159E+10" is not a number: the log must use a decimal ' +
             'point, not a comma; the tree holds row 1\n' },
   { name: 'control_bytes_in_a_token', log: () => latin1(`${HEADER}\n${withToken(1, 4, '\x1b[2J\x07x\ty')}`), status: 0,
     stderr: 'log2tree: warning: run.txt: row 1, column 4 (Eacc): "\\x1b[2J\\x07x" is not a number; the tree holds no rows\n' },

   { name: 'read_only_output', log: () => LOG, readOnly: true, status: 1,
     stderr: "log2tree: can't write tree.root: Permission denied\n", untouched: true },
];

// The plain LOG's run, for the cases that must give its tree and console.
function plainRun() {
   const folder = makeFolder();
   try {
      fs.writeFileSync(path.join(folder, 'run.txt'), LOG);
      const run = runLog2tree(folder, { args: ['--no-pause', 'run.txt'], env: EPOCH });
      assert.equal(run.status, 0, run.stderr);
      return { lines: run.lines, tree: fs.readFileSync(path.join(folder, 'tree.root')) };
   } finally {
      fs.rmSync(folder, { recursive: true, force: true });
   }
}
const plain = plainRun();

for (const c of cases) {
   test(c.name, { skip: c.zstd && !haveZstd ? 'the zstd command is not installed' : false }, () => {
      const folder = makeFolder();
      try {
         const log = c.log();
         fs.writeFileSync(path.join(folder, 'run.txt'), log);
         fs.writeFileSync(path.join(folder, 'tree.root'), EARLIER);
         if (c.readOnly)
            fs.chmodSync(path.join(folder, 'tree.root'), 0o444);
         const run = runLog2tree(folder, {
            args: ['--no-pause', ...(c.args ?? []), c.stdin ? '-' : 'run.txt'], env: EPOCH, ...(c.stdin ? { input: log } : {})
         });
         assert.equal(run.signal, null);
         assert.equal(run.status, c.status, run.stderr);
         if (c.stderr instanceof RegExp) {
            assert.equal(run.stderr.split('\n').length, 2, `one line: ${run.stderr}`);
            assert.match(run.stderr.trimEnd(), c.stderr);
         } else {
            assert.equal(run.stderr, c.stderr);
         }
         assert.ok(!/[\x00-\x08\x0a-\x1f\x7f]/.test(run.stderr.replace(/\n/g, '')), 'no control bytes reach the terminal');
         const tree = fs.readFileSync(path.join(folder, 'tree.root'));
         if (c.untouched)
            assert.ok(tree.equals(EARLIER), 'the earlier tree.root is untouched');
         else
            assert.ok(!tree.equals(EARLIER), 'the tree was written');
         if (c.readOnly)
            assert.equal(fs.statSync(path.join(folder, 'tree.root')).mode & 0o777, 0o444, 'its mode too');
         if (c.same) {
            assert.deepEqual(run.lines, plain.lines, 'the console of the plain log');
            assert.ok(tree.equals(plain.tree), 'the tree of the plain log, byte for byte');
         }
         assert.deepEqual(strayFiles(folder), ['run.txt'], 'no temporary file left');
      } finally {
         fs.rmSync(folder, { recursive: true, force: true });
      }
   });
}
