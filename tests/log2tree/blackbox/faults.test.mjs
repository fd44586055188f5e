// faults.test.mjs - log2tree when things go wrong: signals in mid-run, runs at once, a full disk, read
// errors, a failing flush to disk, memory. Every case checks the status, standard error, that an
// earlier tree.root is left byte for byte as it was (or wholly replaced), and that no temporary file
// is left behind. Also the threads a run starts, seen in /proc while it waits for its log. Linux only.
//
// LOG2TREE_FAILING_READ  the LD_PRELOAD shim that fails reads of one file (tests/log2tree/failing_read.c)
// LOG2TREE_FAILING_FSYNC the LD_PRELOAD shim that fails fsync (tests/log2tree/failing_fsync.c)
// LOG2TREE_FAILING_RENAME the LD_PRELOAD shim that fails rename (tests/log2tree/failing_rename.c)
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
      // Writes rows from to to without blocking this process (the pipe takes only so much at once).
      more(from, to) {
         return new Promise((resolve, reject) => fs.write(fd, rows(from, to), e => (e ? reject(e) : resolve())));
      },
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
async function startHeld(folder, firstRows, options = {}) {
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
   // Nothing can be done about SIGKILL: the temporary file stays, tree.root is never damaged.
   { name: 'sigkill_mid_run', signal: 'SIGKILL', partAllowed: true },
   // On 4 threads, after 20000 rows: full baskets have gone to the compressor and writer threads,
   // which leave the signal to the thread that cleans up.
   { name: 'sigterm_while_baskets_are_compressed_on_threads', signal: 'SIGTERM', args: ['--threads', '4'], moreRows: 20000 },
   // The RNTuple's pages are sealed and written on threads of their own meanwhile.
   { name: 'sigterm_mid_run_rntuple', signal: 'SIGTERM', args: ['--format', 'rntuple', '--threads', '4'] },
];

for (const c of signalled) {
   test(c.name, async () => {
      const folder = folderWithEarlierTree();
      const { log, run } = await startHeld(folder, 3, { args: c.args ?? [] });
      try {
         if (c.moreRows)
            await log.more(4, c.moreRows);
         run.child.kill(c.signal);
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

// Standard output that can't be written: one line on standard error that says so with the system's
// reason, status 1, and a tree that was converted is kept (the dialogue is lost, not the data).
const WRITE_ERROR = reason => new RegExp(`^log2tree: write error on standard output: ${reason}\\n$`);
const intoFull = ['/bin/sh', '-c', 'exec "$0" "$@" >/dev/full'];
for (const c of [{ name: 'help_into_a_full_device', args: ['--help'] },
                 { name: 'version_into_a_full_device', args: ['--version'] },
                 { name: 'dialogue_into_a_full_device', args: ['--no-pause'], entries: 3 }]) {
   test(`write_error_${c.name}`, async () => {
      const folder = folderWithEarlierTree();
      try {
         fs.writeFileSync(logFile(folder), `${HEADER}\n${rows(1, 3)}`);
         const run = runLog2tree(folder, { args: c.args, prefix: intoFull });
         assert.equal(run.status, 1);
         assert.match(run.stderr, WRITE_ERROR('No space left on device'));
         if (c.entries)
            assert.equal((await readTree(path.join(folder, 'tree.root'), 'tree1')).entries, c.entries, 'the tree is in place');
         else
            assertLeftAlone(folder);
         assert.deepEqual(strayFiles(folder).filter(name => PART.test(name)), []);
      } finally {
         fs.rmSync(folder, { recursive: true, force: true });
      }
   });
}

// Runs that go on to their end and install their tree although something befell them in mid-run.
// A signal ignored when the program starts (nohup; SIGINT for a background job of a script) stays
// ignored. `log2tree | head`: the reader of standard output goes away; the write error is reported
// once the tree is in place.
const carriedOn = [
   { name: 'sighup_ignored_from_the_start', trap: 'HUP', befall: run => run.child.kill('SIGHUP') },
   { name: 'sigint_ignored_from_the_start', trap: 'INT', befall: run => run.child.kill('SIGINT') },
   { name: 'write_error_when_the_console_reader_has_gone', befall: run => run.child.stdout.destroy(), status: 1,
     stderr: WRITE_ERROR('Broken pipe') },
];

for (const c of carriedOn) {
   test(c.name, async () => {
      const folder = folderWithEarlierTree();
      const prefix = c.trap ? ['/bin/sh', '-c', `trap '' ${c.trap} && exec "$0" "$@"`] : [];
      const { log, run } = await startHeld(folder, 3, { prefix });
      try {
         c.befall(run);
         log.finish(10);
         const result = await run.exit;
         assert.equal(result.signal, null);
         assert.equal(result.status, c.status ?? 0);
         assert.match(result.stderr, c.stderr ?? /^$/);
         const tree = await readTree(path.join(folder, 'tree.root'), 'tree1');
         assert.deepEqual(tree.warnings, []);
         assert.equal(tree.entries, 10);
         assert.deepEqual(strayFiles(folder), []);
      } finally {
         log.close();
         fs.rmSync(folder, { recursive: true, force: true });
      }
   });
}

// The threads of a run at once, the most seen in /proc while a log of many blocks converts: the
// worker pool's N threads (the main one among them) and the one that puts the output on the disk,
// for either format; a stage that started threads of its own would show. (The sanitizers' runtime
// may add a thread of its own.)
test('threads_in_all_at_most_n_plus_one', async () => {
   const folder = makeFolder();
   try {
      fs.writeFileSync(path.join(folder, 'big.txt'), `${HEADER}\n${rows(1, 60000)}`);
      const slack = sanitized ? 1 : 0;
      for (const format of ['ttree', 'rntuple']) {
         for (const n of [1, 2, 3, 4, 8]) {
            const what = `--format ${format} --threads ${n}`;
            const run = startLog2tree(folder, { args: ['--no-pause', '-q', '--format', format, '--threads', String(n), 'big.txt'] });
            let ended = false;
            run.exit.then(() => { ended = true; }, () => { ended = true; });
            let most = 0;
            while (!ended) {
               try {
                  most = Math.max(most, fs.readdirSync(`/proc/${run.child.pid}/task`).length);
               } catch { /* gone */ }
               await new Promise(resolve => setImmediate(resolve));
            }
            const result = await run.exit;
            assert.equal(result.status, 0, `${what}: ${result.stderr}`);
            assert.ok(most <= n + 1 + slack, `${what}: ${most} threads at once`);
            if (n > 1)
               assert.ok(most >= n, `${what}: only ${most} threads at once`);
         }
      }
   } finally {
      fs.rmSync(folder, { recursive: true, force: true });
   }
});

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
// (the dialogue stops where the run stopped, or is followed by the summary with summaryFollows);
// stderr: a string or a pattern.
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
      // The disk reports an error when the temporary file is flushed to it: the file is not put in
      // place, since after a power cut it could be empty or torn.
      name: 'flush_to_disk_fails',
      skip: sanitized ? 'a preloaded library does not go with the sanitizers' : false,
      setup: folder => writeLog(folder, LOG_SHOWN),
      env: () => ({ LD_PRELOAD: process.env.LOG2TREE_FAILING_FSYNC }),
      stdout: dialogue({ header: HEADER, rows: [ROW_1] }),
      summaryFollows: true,
      stderr: /^log2tree: can't write tree\.root to disk: Input\/output error\n$/
   },
   // The rename over tree.root fails once the file is whole and on disk: the message names tree.root,
   // the temporary file goes, the earlier tree.root stays. The same for the RNTuple.
   ...[[], ['--format', 'rntuple']].map(args => ({
      name: `rename_over_the_output_fails${args.length ? '_rntuple' : ''}`,
      skip: sanitized ? 'a preloaded library does not go with the sanitizers' : false,
      args,
      setup: folder => writeLog(folder, LOG_SHOWN),
      env: () => ({ LD_PRELOAD: process.env.LOG2TREE_FAILING_RENAME }),
      stdout: dialogue({ header: HEADER, rows: [ROW_1] }),
      summaryFollows: true,
      stderr: "log2tree: can't replace tree.root: Device or resource busy\n"
   })),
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
         const options = { args: c.args ?? [], env: c.env ? c.env() : {}, prefix: c.prefix ?? [] };
         const result = await startLog2tree(folder, options).exit;
         assert.equal(result.signal, null);
         assert.equal(result.status, 1);
         if (c.stderr instanceof RegExp)
            assert.match(result.stderr, c.stderr);
         else
            assert.equal(result.stderr, c.stderr);
         const stdout = result.stdout.split('\n').slice(0, -1).map(normaliseState);
         // summaryFollows: the run went to its end, and the tree's summary follows "End of File".
         assert.deepEqual(c.summaryFollows ? stdout.slice(0, c.stdout.length) : stdout, c.stdout);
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

// Runs body(folder) on a small tmpfs mounted at a fresh folder, or skips the test when none can be
// mounted; unmounts and removes the folder afterwards.
async function onSmallDisk(t, size, body) {
   const folder = makeFolder();
   const notMounted = mountSmallDisk(folder, size);
   if (notMounted) {
      t.skip(notMounted);
      fs.rmSync(folder, { recursive: true, force: true });
      return;
   }
   try {
      await body(folder);
   } finally {
      execFileSync('umount', [folder]);
      fs.rmSync(folder, { recursive: true, force: true });
   }
}

// 1500 rows: every basket is written at the end; 12000 rows on 4 threads: full baskets are written
// by the writer thread while the rows are read, and the failure is still reported once.
// An RNTuple's pages are written as they fill, by a writer thread under --threads.
for (const c of [{ name: 'full_disk', rows: 1500, size: '4m', args: [] },
                 { name: 'full_disk_while_baskets_are_written_on_threads', rows: 12000, size: '16m', args: ['--threads', '4'] },
                 { name: 'full_disk_rntuple', rows: 1500, size: '4m', args: ['--format', 'rntuple', '--threads', '1'] },
                 { name: 'full_disk_while_pages_are_written_on_threads', rows: 12000, size: '16m',
                   args: ['--format', 'rntuple', '--threads', '4'] }]) {
   test(c.name, t => onSmallDisk(t, c.size, folder => {
      fs.writeFileSync(path.join(folder, 'tree.root'), EARLIER);
      writeLog(folder, `${HEADER}\n${rows(1, c.rows)}`);
      // All but 48 KiB taken; the tree of 1500 rows needs about 400 KiB.
      const { bavail, bsize } = fs.statfsSync(folder);
      fs.writeFileSync(path.join(folder, 'filler'), Buffer.alloc(Math.max(0, bavail * bsize - 48 * 1024)));
      const result = runLog2tree(folder, { args: c.args });
      assert.equal(result.status, 1);
      // One line, naming the output (not the temporary file) and the reason.
      assert.equal(result.stderr, 'log2tree: tree.root: No space left on device\n');
      assert.ok(result.lines.includes('End of File'), 'the run went to its end');
      fs.rmSync(path.join(folder, 'filler'));
      assertLeftAlone(folder);
   }));
}

// A read-only file system, where even root can't create the output: status 1 before the header is
// read, the output named as given, and the earlier tree.root as it was.
test('read_only_file_system', t => onSmallDisk(t, '1m', folder => {
   fs.writeFileSync(path.join(folder, 'tree.root'), EARLIER);
   writeLog(folder, `${HEADER}\n${rows(1, 3)}`);
   execFileSync('mount', ['-o', 'remount,ro', folder], { stdio: 'pipe' });
   for (const args of [[], ['-q', '--strict']]) {
      const result = runLog2tree(folder, { args });
      assert.equal(result.status, 1);
      assert.equal(result.stderr, "log2tree: can't create tree.root: Read-only file system\n");
      assert.deepEqual(result.lines.map(normaliseState), args.length ? [] : [STATE_LABELS[0] + NONNULL]);
      assertLeftAlone(folder);
   }
}));
// Threads that fail: LOG2TREE_THREAD_FAULTS (tests/log2tree/thread_faults.c) makes the k-th thread
// start fail, or the k-th large allocation on a thread other than the main one. For every k the run
// on 4 threads ends within seconds and never by a signal: with status 0 and the tree that a run
// without faults writes, byte for byte, or with status 1, a message, the earlier tree.root byte for
// byte and no temporary file. The first run counts the starts and the allocations to choose k from.
const FAULT_LOG = `${HEADER}\n${rows(1, 20000)}`;
const FIXED_TIME = { SOURCE_DATE_EPOCH: '1700000000' };

function faultRun(folder, env) {
   return runLog2tree(folder, {
      args: ['--no-pause', '--threads', '4'],
      env: { ...FIXED_TIME, LD_PRELOAD: process.env.LOG2TREE_THREAD_FAULTS, ...env },
      timeout: 20000
   });
}

const spread = (count, n) => [...new Set(Array.from({ length: n }, (_, i) => 1 + Math.round((i * (count - 1)) / (n - 1))))];

test('faults_of_threads_end_the_run_cleanly', { skip: sanitized ? 'a preloaded library does not go with the sanitizers' : false }, () => {
   const folder = folderWithEarlierTree();
   try {
      writeLog(folder, FAULT_LOG);
      const countsFile = path.join(folder, 'counts');
      const normal = faultRun(folder, { LOG2TREE_FAULT_COUNTS: countsFile });
      assert.equal(normal.status, 0, normal.stderr);
      const counts = Object.fromEntries(fs.readFileSync(countsFile, 'latin1').trim().split('\n').map(l => l.split(' ')));
      fs.rmSync(countsFile);
      const starts = Number(counts.starts), allocations = Number(counts.allocations);
      assert.ok(starts >= 3, `threads started: ${starts}`);
      assert.ok(allocations >= 20, `large allocations on threads: ${allocations}`);
      const tree = fs.readFileSync(path.join(folder, 'tree.root'));
      const outcomes = { done: 0, failed: 0 };
      const cases = [
         ...Array.from({ length: starts + 1 }, (_, i) => ({ LOG2TREE_FAIL_THREAD_START: String(i + 1) })),
         ...[1, 2, Math.ceil(starts / 2), starts].map(k => ({ LOG2TREE_FAIL_THREAD_START: `${k}+` })),
         ...spread(allocations + 1, 24).map(k => ({ LOG2TREE_FAIL_ALLOC: String(k) })),
      ];
      for (const env of cases) {
         const what = JSON.stringify(env);
         fs.writeFileSync(path.join(folder, 'tree.root'), EARLIER);
         const result = faultRun(folder, env);
         assert.equal(result.signal, null, `${what}: ended by a signal`);
         if (result.status === 0) {
            ++outcomes.done;
            assert.equal(result.stderr, '', what);
            assert.ok(fs.readFileSync(path.join(folder, 'tree.root')).equals(tree), `${what}: the tree of a run without faults`);
            assert.deepEqual(strayFiles(folder), [], `${what}: nothing left behind`);
         } else {
            ++outcomes.failed;
            assert.equal(result.status, 1, `${what}: ${result.stderr}`);
            assert.match(result.stderr, /^log2tree: .*Cannot allocate memory\n$/m, what);
            assertLeftAlone(folder);
         }
      }
      // Thread starts that fail cost only speed; some allocations on the threads end the run.
      assert.ok(outcomes.done > starts, JSON.stringify(outcomes));
   } finally {
      fs.rmSync(folder, { recursive: true, force: true });
   }
});

// A bad token in row 4 of a FIFO whose writer stays open: the run ends at once on any number of
// threads, as on one, without waiting for input that it would not read.
for (const threads of ['1', '4']) {
   test(`bad_token_in_a_held_fifo_ends_at_once_on_${threads}_threads`, async () => {
      const folder = folderWithEarlierTree();
      execFileSync('mkfifo', [logFile(folder)]);
      const fd = fs.openSync(logFile(folder), 'r+');
      try {
         const bad = rowTokens(4).map((t, i) => (i === 6 ? 'x1' : t)).join(' ');
         fs.writeSync(fd, `${HEADER}\n${rows(1, 3)}${bad}\n`);
         const run = startLog2tree(folder, { args: ['--no-pause', '--threads', threads] });
         let timer;
         const held = new Promise(resolve => { timer = setTimeout(() => resolve('held'), 15000); });
         const result = await Promise.race([run.exit, held]);
         clearTimeout(timer);
         if (result === 'held')
            run.child.kill('SIGKILL');
         assert.notEqual(result, 'held', 'the run waited for the FIFO\'s writer');
         assert.equal(result.status, 0, result.stderr);
         assert.match(result.stderr, /row 4, column 7 \(std_Qo\): "x1" is not a number; the tree holds rows 1 to 3/);
         assert.equal((await readTree(path.join(folder, 'tree.root'), 'tree1')).entries, 3);
      } finally {
         fs.closeSync(fd);
         fs.rmSync(folder, { recursive: true, force: true });
      }
   });
}

// Memory at 8 threads stays under 64 MB, whatever the log: hundreds of MB without whitespace in a
// float column (a number or not), or rows without a line end; the run gives what one thread gives.
const longToken = fill => fd => {
   fs.writeSync(fd, `${HEADER}\n${rows(1, 2)}${rowTokens(3).slice(0, 5).join(' ')} `);
   const chunk = Buffer.alloc(1 << 20, fill);
   for (let i = 0; i < 200; ++i)
      fs.writeSync(fd, chunk);
   fs.writeSync(fd, ` ${rows(4, 5)}`);
};
const bigLogs = [
   { name: 'a_200_MB_token_in_a_float_column', write: longToken('x') },
   // A number of 200 MB of digits: read to its end, beyond the float range.
   { name: 'a_200_MB_number_in_a_float_column', write: longToken('1') },
   { name: 'rows_without_line_ends', write: fd => {
      fs.writeSync(fd, `${HEADER}\n`);
      for (let k = 1; k <= 60000; k += 1000)
         fs.writeSync(fd, rows(k, k + 999).replace(/\n/g, ' '));
   } },
];

for (const c of bigLogs) {
   test(`bounded_memory_${c.name}`, { skip: sanitized ? 'the sanitizers\' runtime has memory of its own' : false }, () => {
      const folder = makeFolder();
      try {
         fs.mkdirSync(path.dirname(logFile(folder)), { recursive: true });
         const fd = fs.openSync(logFile(folder), 'w');
         c.write(fd);
         fs.closeSync(fd);
         const runs = ['1', '8'].map(threads => {
            const rssFile = path.join(folder, 'rss');
            const result = runLog2tree(folder, {
               args: ['--no-pause', '--threads', threads], env: FIXED_TIME,
               prefix: ['python3', process.env.LOG2TREE_PEAK_RSS, rssFile]
            });
            const rss = Number(fs.readFileSync(rssFile, 'latin1'));
            fs.rmSync(rssFile);
            return { result, rss, tree: fs.readFileSync(path.join(folder, 'tree.root')) };
         });
         const [one, eight] = runs;
         assert.equal(eight.result.status, one.result.status);
         assert.deepEqual(eight.result.lines, one.result.lines);
         assert.ok(eight.tree.equals(one.tree), 'the tree of one thread');
         assert.ok(eight.rss < 64 * 1024, `peak memory on 8 threads: ${eight.rss} kB`);
         assert.ok(one.rss < 64 * 1024, `peak memory on 1 thread: ${one.rss} kB`);
      } finally {
         fs.rmSync(folder, { recursive: true, force: true });
      }
   });
}

// The RNTuple's memory on many threads stays under 64 MB too: its open pages, the pages being
// sealed and waiting for the file, the sealing workers' compressors and the blocks read ahead. 80 000
// rows fill every column's page to its full size several times.
test('bounded_memory_rntuple_on_many_threads', { skip: sanitized ? 'the sanitizers\' runtime has memory of its own' : false }, () => {
   const folder = makeFolder();
   try {
      fs.mkdirSync(path.dirname(logFile(folder)), { recursive: true });
      const fd = fs.openSync(logFile(folder), 'w');
      fs.writeSync(fd, `${HEADER}\n`);
      for (let k = 1; k <= 80000; k += 5000)
         fs.writeSync(fd, rows(k, k + 4999));
      fs.closeSync(fd);
      for (const threads of ['8', '16', '64']) {
         const rssFile = path.join(folder, 'rss');
         const result = runLog2tree(folder, {
            args: ['--no-pause', '--format', 'rntuple', '--threads', threads], env: FIXED_TIME,
            prefix: ['python3', process.env.LOG2TREE_PEAK_RSS, rssFile]
         });
         assert.equal(result.status, 0, result.stderr);
         const rss = Number(fs.readFileSync(rssFile, 'latin1'));
         fs.rmSync(rssFile);
         assert.ok(rss < 64 * 1024, `peak memory on ${threads} threads: ${rss} kB`);
      }
   } finally {
      fs.rmSync(folder, { recursive: true, force: true });
   }
});

// The default thread count is the cores that the process may use (its affinity), not the machine's:
// under taskset on c cores a run without --threads starts as many threads as one with --threads c.
test('default_threads_follow_the_cpu_affinity', { skip: sanitized ? 'a preloaded library does not go with the sanitizers' : false }, t => {
   let cpus;
   try {
      cpus = execFileSync('taskset', ['-pc', String(process.pid)], { encoding: 'latin1' });
   } catch {
      t.skip('taskset is not there');
      return;
   }
   const allowed = cpus.trim().split(': ')[1].split(',').flatMap(r => {
      const [a, b = a] = r.split('-').map(Number);
      return Array.from({ length: b - a + 1 }, (_, i) => a + i);
   });
   if (allowed.length < 3) {
      t.skip('fewer than 3 cores to choose from');
      return;
   }
   const folder = makeFolder();
   try {
      writeLog(folder, `${HEADER}\n${rows(1, 3000)}`);
      const countsFile = path.join(folder, 'counts');
      const starts = (args, prefix = []) => {
         const result = runLog2tree(folder, {
            args: ['--no-pause', ...args], prefix,
            env: { LD_PRELOAD: process.env.LOG2TREE_THREAD_FAULTS, LOG2TREE_FAULT_COUNTS: countsFile }
         });
         assert.equal(result.status, 0, result.stderr);
         return Number(/starts (\d+)/.exec(fs.readFileSync(countsFile, 'latin1'))[1]);
      };
      for (const c of [1, 2, 3]) {
         const pinned = starts([], ['taskset', '-c', allowed.slice(0, c).join(',')]);
         assert.equal(pinned, starts(['--threads', String(c)]), `${c} cores`);
      }
      assert.equal(starts([], ['taskset', '-c', allowed.slice(0, 1).join(',')]), 0, 'one core: no threads');
   } finally {
      fs.rmSync(folder, { recursive: true, force: true });
   }
});
