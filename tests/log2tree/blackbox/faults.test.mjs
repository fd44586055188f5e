// faults.test.mjs - log2tree when things go wrong: signals in mid-run, runs at once, a full disk, read
// errors, memory. Every case checks the status, standard error, that an earlier tree.root is left byte
// for byte as it was (or wholly replaced), and that no temporary file is left behind. Linux only.
//
// LOG2TREE_FAILING_READ  the LD_PRELOAD shim that fails reads of one file (tests/log2tree/failing_read.c)
// LOG2TREE_SANITIZED     "1" in sanitizer builds: the cases that limit memory or preload a library
//                        are skipped there (the sanitizers' runtime allows neither)
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { readTree } from '../../jsroot/read_root.mjs';
import { NONNULL, NULL, STATE_LABELS, dialogue } from './expected_console.mjs';
import { LOG_PATH, makeFolder, runLog2tree, startLog2tree, strayFiles, writeLog } from './run_log2tree.mjs';

const HEADER = 'Date Time AM/PM Eacc std_Eacc Qo';
// Row k: 69 tokens whose float values look random, so that the tree hardly compresses.
const rowTokens = k => [`10/23/2012`, `3:${String(k % 60).padStart(2, '0')}:07`, 'PM',
                        ...Array.from({ length: 66 }, (_, c) => String(((k * 7919 + c * 104729) % 99991) / 1000))];
const rows = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => rowTokens(from + i).join(' ') + '\n').join('');
const EARLIER = Buffer.from('an earlier tree.root, not even a ROOT file\n\x00\xff', 'latin1');
const PART = /^\.tree\.root\.[A-Za-z0-9]{6}\.part$/;
const sanitized = process.env.LOG2TREE_SANITIZED === '1';

const logFile = folder => path.join(folder, LOG_PATH);

function folderWithEarlierTree() {
   const folder = makeFolder();
   fs.writeFileSync(path.join(folder, 'tree.root'), EARLIER);
   fs.mkdirSync(path.dirname(logFile(folder)), { recursive: true });
   return folder;
}

function assertLeftAlone(folder, { partAllowed = false } = {}) {
   assert.deepEqual(fs.readFileSync(path.join(folder, 'tree.root')), EARLIER, 'the earlier tree.root is untouched');
   const stray = strayFiles(folder);
   if (partAllowed)
      assert.ok(stray.every(name => PART.test(name)), `only a temporary file may be left: ${stray}`);
   else
      assert.deepEqual(stray, [], 'nothing left behind');
}

// The log as a FIFO of which only the header and the first rows are written: the run stops in mid-log,
// reading, until the rest comes. Opened for reading and writing, so that opening it never blocks.
function heldLog(folder, firstRows) {
   execFileSync('mkfifo', [logFile(folder)]);
   const fd = fs.openSync(logFile(folder), 'r+');
   fs.writeSync(fd, `${HEADER}\n${rows(1, firstRows)}`);
   return {
      finish(lastRow) {
         fs.writeSync(fd, rows(firstRows + 1, lastRow));
         fs.closeSync(fd);
      },
      close() {
         try { fs.closeSync(fd); } catch { /* closed by finish */ }
      }
   };
}

// Starts a run on a held log and waits until it has shown the first row, that is, until it is
// reading rows into its temporary file.
async function startHeld(folder, firstRows, options) {
   const log = heldLog(folder, firstRows);
   const run = startLog2tree(folder, options);
   await run.until(out => out.includes('TcavBot_K'), 'the first-row echo');
   assert.equal(strayFiles(folder).filter(name => PART.test(name)).length, 1, 'the run writes a temporary file');
   return { log, run };
}

// Signals while the run reads rows: the temporary file goes, the process ends by the signal (a shell
// shows 128 + its number), nothing is said.
const signalled = [
   { name: 'sigterm_mid_run', signal: 'SIGTERM' },
   { name: 'sigint_mid_run', signal: 'SIGINT' },
   { name: 'sighup_mid_run', signal: 'SIGHUP' },
   // `log2tree | head`: the reader of standard output goes away, the next console line raises SIGPIPE.
   { name: 'sigpipe_when_the_console_reader_has_gone', closeStdout: true, signal: 'SIGPIPE' },
   // Nothing can be done about SIGKILL: the temporary file stays, tree.root is never damaged.
   { name: 'sigkill_mid_run', signal: 'SIGKILL', partAllowed: true },
   // The RNTuple's pages are sealed and written on threads of their own meanwhile.
   { name: 'sigterm_mid_run_rntuple', signal: 'SIGTERM', args: ['--format', 'rntuple', '--threads', '4'] },
];

for (const c of signalled) {
   test(c.name, async () => {
      const folder = folderWithEarlierTree();
      const { log, run } = await startHeld(folder, 3, { args: c.args ?? [] });
      try {
         if (c.closeStdout) {
            run.child.stdout.destroy();
            log.finish(10);
         } else {
            run.child.kill(c.signal);
         }
         const result = await run.exit;
         assert.equal(result.signal, c.signal);
         assert.equal(result.stderr, '');
         assertLeftAlone(folder, c);
      } finally {
         log.close();
         fs.rmSync(folder, { recursive: true, force: true });
      }
   });
}

// Two runs in one folder, each on a log of its own: the second starts and ends while the first is
// in mid-log. Each leaves a whole tree.root, and the one that finished last is the one that stays.
test('two_overlapping_runs_each_leave_a_whole_tree', async () => {
   const folder = folderWithEarlierTree();
   const { log, run } = await startHeld(folder, 3);
   try {
      fs.writeFileSync(path.join(folder, 'second.txt'), `${HEADER}\n${rows(1, 2)}`);
      const second = runLog2tree(folder, { args: ['second.txt'] });
      assert.equal(second.status, 0);
      assert.equal(second.stderr, '');
      assert.equal((await readTree(path.join(folder, 'tree.root'), 'tree1')).entries, 2, 'the second run\'s tree');

      log.finish(5000);
      const first = await run.exit;
      assert.equal(first.status, 0);
      assert.equal(first.stderr, '');
      const tree = await readTree(path.join(folder, 'tree.root'), 'tree1');
      assert.deepEqual(tree.warnings, []);
      assert.equal(tree.entries, 5000, 'the first run\'s tree, whole');
      assert.deepEqual(tree.values.Qo.slice(-2), [4999, 5000].map(k => Math.fround(Number(rowTokens(k)[5]))));
      assert.deepEqual(strayFiles(folder), ['second.txt']);
   } finally {
      log.close();
      fs.rmSync(folder, { recursive: true, force: true });
   }
});

// Runs that end with status 1 and leave the earlier tree.root. stdout: the console lines expected
// (the dialogue stops where the run stopped); stderr: a string or a pattern.
const LOG_SHOWN = `${HEADER}\n${rows(1, 100)}`;
const ROW_1 = rowTokens(1);
const failing = [
   {
      name: 'read_error_on_the_first_read',
      // /proc/self/mem opens, and its first read fails with EIO.
      setup: folder => fs.symlinkSync('/proc/self/mem', logFile(folder)),
      stdout: [STATE_LABELS[0] + NONNULL, STATE_LABELS[1] + NONNULL, '', STATE_LABELS[2] + NULL],
      stderr: `log2tree: error reading ${LOG_PATH} in its header line: Input/output error\n`
   },
   {
      name: 'read_error_in_mid_log',
      skip: sanitized ? 'a preloaded library does not go with the sanitizers' : false,
      setup: folder => writeLog(folder, LOG_SHOWN),
      // The reads fail in the middle of row 40.
      env: () => ({
         LD_PRELOAD: process.env.LOG2TREE_FAILING_READ,
         LOG2TREE_FAIL_READ_PATH: path.basename(LOG_PATH),
         LOG2TREE_FAIL_READ_AFTER: String(`${HEADER}\n${rows(1, 39)}`.length + 100)
      }),
      stdout: dialogue({ header: HEADER, rows: [ROW_1] }).slice(0, -1),
      stderr: `log2tree: error reading ${LOG_PATH} after row 39: Input/output error\n`
   },
   {
      // A sparse log whose first token is a gigabyte of zero bytes, with 300 MB of address space.
      name: 'allocation_failure',
      skip: sanitized ? 'the sanitizers\' runtime needs more address space than the limit' : false,
      setup: folder => {
         writeLog(folder, 'H\n');
         fs.truncateSync(logFile(folder), 1 << 30);
      },
      prefix: ['/bin/sh', '-c', 'ulimit -v 300000 && exec "$0" "$@"'],
      stdout: [STATE_LABELS[0] + NONNULL, STATE_LABELS[1] + NONNULL, 'H', STATE_LABELS[2] + NONNULL],
      stderr: 'log2tree: the conversion stopped: Cannot allocate memory\n'
   },
];

for (const c of failing) {
   test(c.name, { skip: c.skip }, async () => {
      const folder = folderWithEarlierTree();
      try {
         c.setup(folder);
         const result = await startLog2tree(folder, { env: c.env ? c.env() : {}, prefix: c.prefix ?? [] }).exit;
         assert.equal(result.signal, null);
         assert.equal(result.status, 1);
         assert.equal(result.stderr, c.stderr);
         assert.deepEqual(result.stdout.split('\n').slice(0, -1).map(normaliseState), c.stdout);
         assertLeftAlone(folder);
      } finally {
         fs.rmSync(folder, { recursive: true, force: true });
      }
   });
}

function normaliseState(line) {
   for (const label of STATE_LABELS) {
      if (line.startsWith(label) && /^(0x)?[0-9a-f]+$|^\(nil\)$/.test(line.slice(label.length)))
         return label + (/^(0x)?0*$|^\(nil\)$/.test(line.slice(label.length)) ? NULL : NONNULL);
   }
   return line;
}

// A disk that fills up while the tree is written: a small tmpfs, mounted for the test.
function mountSmallDisk(folder, size) {
   if (process.getuid?.() !== 0)
      return 'mounting a tmpfs needs root';
   try {
      execFileSync('mount', ['-t', 'tmpfs', '-o', `size=${size}`, 'tmpfs', folder], { stdio: 'pipe' });
   } catch (e) {
      return `mount -t tmpfs failed: ${String(e.stderr ?? e.message).trim()}`;
   }
   return null;
}

// 1500 rows: every basket is written at the end; 12000 rows on 4 threads: full baskets are written
// by the writer thread while the rows are read, and the failure is still reported once.
// An RNTuple's pages are written as they fill, by a writer thread under --threads.
for (const c of [{ name: 'full_disk', rows: 1500, size: '4m', args: [] },
                 { name: 'full_disk_while_baskets_are_written_on_threads', rows: 12000, size: '16m', args: ['--threads', '4'] },
                 { name: 'full_disk_rntuple', rows: 1500, size: '4m', args: ['--format', 'rntuple', '--threads', '1'] },
                 { name: 'full_disk_while_pages_are_written_on_threads', rows: 12000, size: '16m',
                   args: ['--format', 'rntuple', '--threads', '4'] }]) {
   test(c.name, async t => {
      const folder = makeFolder();
      const notMounted = mountSmallDisk(folder, c.size);
      if (notMounted) {
         t.skip(notMounted);
         fs.rmSync(folder, { recursive: true, force: true });
         return;
      }
      try {
         fs.writeFileSync(path.join(folder, 'tree.root'), EARLIER);
         writeLog(folder, `${HEADER}\n${rows(1, c.rows)}`);
         // All but 48 KiB taken; the tree of 1500 rows needs about 400 KiB.
         const { bavail, bsize } = fs.statfsSync(folder);
         fs.writeFileSync(path.join(folder, 'filler'), Buffer.alloc(Math.max(0, bavail * bsize - 48 * 1024)));
         const result = runLog2tree(folder, { args: c.args });
         assert.equal(result.status, 1);
         assert.match(result.stderr, /No space left on device/);
         assert.equal(result.stderr.match(/No space left on device/g).length, 1, 'reported once');
         assert.match(result.stderr, /^log2tree: tree\.root not replaced: writing \.tree\.root\.[A-Za-z0-9]{6}\.part failed$/m);
         assert.ok(result.lines.includes('End of File'), 'the run went to its end');
         fs.rmSync(path.join(folder, 'filler'));
         assertLeftAlone(folder);
      } finally {
         execFileSync('umount', [folder]);
         fs.rmSync(folder, { recursive: true, force: true });
      }
   });
}
