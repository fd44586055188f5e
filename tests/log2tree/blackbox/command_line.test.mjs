// command_line.test.mjs - log2tree [options] [LOG]: the log and output it is given, its usage errors, and its
// refusal to write over the log, as the built program does them.
//
// Besides run_log2tree.mjs's settings: LOG2TREE_ABSOLUTE_PREFIX goes in front of absolute paths handed
// to the program ("Z:" under wine, whose drive Z: is the Unix root); LOG2TREE_CASE_INSENSITIVE "1":
// the program's file names ignore case, as on Windows.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { readTable } from '../../../tools/usage-docs.mjs';
import { readTree } from '../../jsroot/read_root.mjs';
import { LOG_PATH, inFolder, makeFolder, runLog2tree, writeLog } from './run_log2tree.mjs';

const HEADER = 'Date Time AM/PM Eacc std_Eacc Qo';
const row = k => ['10/23/2012', `3:45:${String(k % 60).padStart(2, '0')}`, 'PM',
                  ...Array.from({ length: 66 }, (_, c) => `${k}.${c + 1}e${c % 7}`)].join(' ');
const LOG = Buffer.from(`${HEADER}\n${[1, 2, 3].map(row).join('\n')}\n`, 'latin1');
const ENTRIES = 3;
const EPOCH = { SOURCE_DATE_EPOCH: '1000000000' };
const EARLIER = Buffer.from('an earlier tree.root\n\x00\xff', 'latin1');
const pausePrompting = Boolean(process.env.LOG2TREE_PAUSE_PROMPT);
const absolute = p => (process.env.LOG2TREE_ABSOLUTE_PREFIX ?? '') + p.split(path.sep).join('/');

const here = path.dirname(fileURLToPath(import.meta.url));
const VERSION = /project\(log2tree VERSION (\S+)/.exec(fs.readFileSync(path.join(here, '../../../CMakeLists.txt'), 'utf8'))[1];

// Every file under folder with its bytes (folders as null), to show that nothing changed.
function snapshot(folder) {
   const files = {};
   const walk = dir => {
      for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
         const full = path.join(dir, entry.name);
         const key = path.relative(folder, full);
         if (entry.isSymbolicLink())
            files[key] = `-> ${fs.readlinkSync(full)}`;
         else if (entry.isDirectory()) {
            files[key] = null;
            walk(full);
         } else
            files[key] = fs.readFileSync(full);
      }
   };
   walk(folder);
   return files;
}

// The run that no arguments give: the compiled-in log to ./tree.root, five pauses.
function referenceRun() {
   return inFolder(folder => {
      writeLog(folder, LOG);
      const run = runLog2tree(folder, { env: EPOCH });
      assert.equal(run.status, 0);
      assert.equal(run.stderr, '');
      if (pausePrompting)
         assert.equal(run.pausePrompts, 5);
      return { lines: run.lines, tree: fs.readFileSync(path.join(folder, 'tree.root')) };
   });
}
const reference = referenceRun();

// Runs that convert. setup(folder) places the log and returns the arguments; output is where the
// tree must be, relative to the folder; sameBytes: tree.root must be the no-argument run's, byte for
// byte (its recorded name is "tree.root" too).
const conversions = [
   { name: 'log_operand', setup: () => ['my log.txt'], output: 'tree.root', sameBytes: true },
   { name: 'log_operand_absolute', setup: f => [absolute(path.join(f, 'my log.txt'))], output: 'tree.root', sameBytes: true },
   // Beyond the Windows code page: the program must take its arguments from the wide command line.
   { name: 'log_with_non_ascii_name', log: 'Größe λ.txt', setup: () => ['Größe λ.txt'], output: 'tree.root', sameBytes: true },
   { name: 'double_dash_then_log_with_a_dash', log: '-log.txt', setup: () => ['--', '-log.txt'], output: 'tree.root', sameBytes: true },
   { name: 'threads_1', setup: () => ['--threads', '1', 'my log.txt'], output: 'tree.root', sameBytes: true },
   { name: 'threads_3', setup: () => ['--threads=3', 'my log.txt'], output: 'tree.root', sameBytes: true },
   { name: 'no_pause', setup: () => ['--no-pause', 'my log.txt'], output: 'tree.root', sameBytes: true, pauses: 0 },
   { name: 'no_pause_compiled_in_log', log: LOG_PATH, setup: () => ['--no-pause'], output: 'tree.root', sameBytes: true, pauses: 0 },
   { name: 'short_output', setup: () => ['-o', 'out.root', 'my log.txt'], output: 'out.root' },
   { name: 'short_output_attached', setup: () => ['-oout.root', 'my log.txt'], output: 'out.root' },
   { name: 'long_output_in_a_folder', setup: f => (fs.mkdirSync(path.join(f, 'trees')), ['my log.txt', '--output', 'trees/run 42.root']),
     output: 'trees/run 42.root' },
   { name: 'long_output_equals', setup: () => ['--output=out.root', 'my log.txt'], output: 'out.root' },
   { name: 'output_absolute', setup: f => ['-o', absolute(path.join(f, 'abs.root')), 'my log.txt'], output: 'abs.root',
     recorded: f => absolute(path.join(f, 'abs.root')) },
];

for (const c of conversions) {
   test(`converts_${c.name}`, async () => {
      const folder = makeFolder();
      const logName = c.log ?? 'my log.txt';
      if (logName === LOG_PATH)
         writeLog(folder, LOG);
      else
         fs.writeFileSync(path.join(folder, logName), LOG);
      const args = c.setup(folder);
      const run = runLog2tree(folder, { args, env: EPOCH });
      assert.equal(run.stderr, '');
      assert.equal(run.status, 0);
      assert.deepEqual(run.lines, reference.lines);
      if (pausePrompting)
         assert.equal(run.pausePrompts, c.pauses ?? 5);
      const file = path.join(folder, c.output);
      const tree = fs.readFileSync(file);
      if (c.sameBytes) {
         assert.ok(tree.equals(reference.tree), 'the same bytes as the run without arguments');
      } else {
         assert.ok(!fs.existsSync(path.join(folder, 'tree.root')), 'no tree.root beside the named output');
         // The file records its name as it was given, as ROOT's TFile does.
         const recorded = c.recorded ? c.recorded(folder) : c.output;
         assert.ok(tree.includes(Buffer.from(recorded, 'latin1')), `records its name ${recorded}`);
         const read = await readTree(file, 'tree1');
         assert.deepEqual(read.warnings, []);
         assert.equal(read.entries, ENTRIES);
      }
      fs.rmSync(folder, { recursive: true, force: true });
   });
}

// One line on standard error, status 2, nothing on standard output, and not one file touched.
function checkRefused(folder, args, before, message) {
   const run = runLog2tree(folder, { args });
   assert.equal(run.status, 2, `status for ${JSON.stringify(args)}`);
   assert.deepEqual(run.lines, [], 'nothing on standard output');
   assert.equal(run.pausePrompts, 0);
   assert.match(run.stderr, /^log2tree: [^\n]+\r?\n$/, 'one line on standard error');
   if (message)
      assert.match(run.stderr, message);
   assert.deepEqual(snapshot(folder), before, 'files left as they were');
}

const usageErrors = [
   { name: 'unknown_long_option', args: ['--bogus', 'my log.txt'], message: /unknown option "--bogus"/ },
   // Near an option's name, with a value that the option would take: not that option, nor -o.
   { name: 'long_option_misspelt', args: ['--thread', '4', 'my log.txt'], message: /unknown option "--thread"/ },
   { name: 'long_option_abbreviated', args: ['--out=a.root', 'my log.txt'], message: /unknown option "--out"/ },
   { name: 'long_option_in_capitals', args: ['--Output', 'a.root', 'my log.txt'], message: /unknown option "--Output"/ },
   { name: 'short_option_doubled', args: ['--o', 'a.root', 'my log.txt'], message: /unknown option "--o"/ },
   { name: 'unknown_short_option', args: ['-x'], message: /unknown option "-x"/ },
   { name: 'unknown_option_after_log', args: ['my log.txt', '--outptu=a.root'], message: /unknown option "--outptu"/ },
   { name: 'short_output_without_value', args: ['my log.txt', '-o'], message: /-o needs a value/ },
   { name: 'long_output_without_value', args: ['my log.txt', '--output'], message: /--output needs a value/ },
   { name: 'empty_output', args: ['my log.txt', '--output='] },
   { name: 'threads_without_value', args: ['my log.txt', '--threads'], message: /--threads needs a value/ },
   { name: 'threads_zero', args: ['--threads', '0', 'my log.txt'], message: /--threads/ },
   { name: 'threads_negative', args: ['--threads', '-2', 'my log.txt'] },
   { name: 'threads_not_whole', args: ['--threads=2.5', 'my log.txt'] },
   { name: 'threads_word', args: ['--threads', 'all', 'my log.txt'] },
   { name: 'threads_overflowing', args: ['--threads', '4294967297', 'my log.txt'] },
   { name: 'flag_with_value', args: ['--no-pause=yes', 'my log.txt'] },
   { name: 'second_log', args: ['my log.txt', 'other.txt'], message: /second LOG/ },
   { name: 'second_log_after_double_dash', args: ['my log.txt', '--', '-o'], message: /second LOG/ },
];

test('usage_errors_leave_everything_as_it_was', () => {
   inFolder(folder => {
      fs.writeFileSync(path.join(folder, 'my log.txt'), LOG);
      fs.writeFileSync(path.join(folder, 'tree.root'), EARLIER);
      const before = snapshot(folder);
      for (const c of usageErrors)
         checkRefused(folder, c.args, before, c.message);
   });
});

// The log at data/log.txt, with other names for the same file beside it.
const sameFile = [
   { name: 'same_spelling', output: 'data/log.txt' },
   { name: 'dot_and_dot_dot', output: './data/../data/./log.txt' },
   { name: 'absolute', output: f => absolute(path.join(f, 'data', 'log.txt')) },
   { name: 'symlink', output: 'link.root', make: f => fs.symlinkSync(path.join('data', 'log.txt'), path.join(f, 'link.root')) },
   { name: 'symlinked_folder', output: 'alias/log.txt', make: f => fs.symlinkSync('data', path.join(f, 'alias')) },
   { name: 'hard_link', output: 'hard.root', make: f => fs.linkSync(path.join(f, 'data', 'log.txt'), path.join(f, 'hard.root')) },
   { name: 'other_case', output: 'Data/LOG.txt', only: process.env.LOG2TREE_CASE_INSENSITIVE === '1' },
];

test('output_that_is_the_log_is_refused', () => {
   inFolder(folder => {
      fs.mkdirSync(path.join(folder, 'data'));
      fs.writeFileSync(path.join(folder, 'data', 'log.txt'), LOG);
      for (const c of sameFile.filter(c => c.only !== false))
         c.make?.(folder);
      const before = snapshot(folder);
      for (const c of sameFile.filter(c => c.only !== false)) {
         const output = typeof c.output === 'function' ? c.output(folder) : c.output;
         for (const args of [['-o', output, 'data/log.txt'], [`--output=${output}`, '--no-pause', './data/log.txt']])
            checkRefused(folder, args, before, /is the log itself/);
      }
   });
});

// Every spelling in the table of options (src/usage_table.inc, which --help, the README and the man
// page show) is an option of the parser: with a value it takes, followed by --help, each ends in the
// help, not in a usage error.
test('every_option_of_the_table_is_taken_by_the_parser', () => {
   const sample = { FILE: 'out.root', N: '2', F: 'rntuple', C: 'zlib' };
   const options = readTable().options.filter(o => o.spellings[0].startsWith('-') && o.field !== 'end_of_options');
   assert.ok(options.length >= 9);
   inFolder(folder => {
      fs.writeFileSync(path.join(folder, 'tree.root'), EARLIER);
      const before = snapshot(folder);
      for (const option of options)
         for (const spelling of option.spellings) {
            assert.ok(!option.value || sample[option.value], `a sample value for ${option.value}`);
            const args = [spelling, ...(option.value ? [sample[option.value]] : []), '--help'];
            const run = runLog2tree(folder, { args });
            assert.equal(run.stderr, '', args.join(' '));
            assert.equal(run.status, 0, args.join(' '));
            assert.ok(run.lines[0] === 'usage: log2tree [options] [LOG]' || option.field === 'version', args.join(' '));
         }
      assert.deepEqual(snapshot(folder), before);
   });
});

test('help_and_version_read_and_write_nothing', () => {
   inFolder(folder => {
      writeLog(folder, LOG);
      fs.writeFileSync(path.join(folder, 'tree.root'), EARLIER);
      const before = snapshot(folder);
      for (const args of [['-h'], ['--help'], ['--help', '--bogus'], ['my log.txt', '-h', '-o', 'x.root']]) {
         const run = runLog2tree(folder, { args });
         assert.equal(run.status, 0);
         assert.equal(run.stderr, '');
         assert.equal(run.pausePrompts, 0);
         assert.match(run.lines[0], /^usage: log2tree \[options\] \[LOG\]$/);
         for (const option of ['-o, --output FILE', '--no-pause', '--threads N', '-h, --help', '--version', '--'])
            assert.ok(run.lines.some(l => l.trimStart().startsWith(option)), `help names ${option}`);
         assert.ok(run.lines.some(l => l.includes(LOG_PATH)), 'help names the compiled-in log');
         assert.deepEqual(snapshot(folder), before);
      }
      const run = runLog2tree(folder, { args: ['--version'] });
      assert.equal(run.status, 0);
      assert.equal(run.stderr, '');
      assert.deepEqual(run.lines, [`log2tree ${VERSION}`]);
      assert.deepEqual(snapshot(folder), before);
   });
});

// The output can't be created: status 1 at once, after the first state line, before the header line.
test('output_in_a_missing_folder_ends_with_status_1', () => {
   inFolder(folder => {
      fs.writeFileSync(path.join(folder, 'my log.txt'), LOG);
      const run = runLog2tree(folder, { args: ['--no-pause', '-o', 'missing/out.root', 'my log.txt'] });
      assert.equal(run.status, 1);
      assert.match(run.stderr, /^log2tree: can't create missing.out\.root: /);
      assert.deepEqual(run.lines, reference.lines.slice(0, 1));
      assert.ok(!fs.existsSync(path.join(folder, 'missing')));
   });
});

test('missing_log_operand_ends_with_status_8', () => {
   inFolder(folder => {
      fs.writeFileSync(path.join(folder, 'tree.root'), EARLIER);
      const run = runLog2tree(folder, { args: ['no such log.txt'] });
      assert.equal(run.status, 8);
      assert.deepEqual(run.lines.slice(1), ['Unable to open file']);
      if (pausePrompting)
         assert.equal(run.pausePrompts, 2);
      assert.ok(fs.readFileSync(path.join(folder, 'tree.root')).equals(EARLIER));
   });
});
