// reporting.test.mjs - what log2tree tells its user and a script: messages that name the file and the
// reason, the warning and --strict status of a conversion that stopped early, --quiet, the log on
// standard input, and --help against the table it is made from.
//
// Settings as for command_line.test.mjs (LOG2TREE_ABSOLUTE_PREFIX, LOG2TREE_CASE_INSENSITIVE); runs
// under wine too, where the system's reasons are FormatMessage's words.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { readTable } from '../../../tools/usage-docs.mjs';
import { readTree } from '../../jsroot/read_root.mjs';
import { NONNULL, NULL, STATE_LABELS } from './expected_console.mjs';
import { LOG_PATH, MISSING_REASON, inFolder, makeFolder, runLog2tree, strayFiles, writeLog } from './run_log2tree.mjs';

const onWine = /wine/.test(process.env.LOG2TREE_CMD ?? '');
const pausePrompting = Boolean(process.env.LOG2TREE_PAUSE_PROMPT);
const EPOCH = { SOURCE_DATE_EPOCH: '1000000000' };
const EARLIER = Buffer.from('an earlier tree.root\n\x00\xff', 'latin1');

const HEADER = 'Date Time AM/PM Eacc std_Eacc Qo';
const rowTokens = k => ['10/23/2012', `3:45:${String(k % 60).padStart(2, '0')}`, 'PM',
                        ...Array.from({ length: 66 }, (_, c) => `${k}.${c + 1}e${c % 7}`)];
const withToken = (k, position, token) => rowTokens(k).map((t, i) => (i === position - 1 ? token : t));
const rows = (ks, end = '\n') => ks.map(k => rowTokens(k).join(' ') + end).join('');
const GOOD = `${HEADER}\n${rows([1, 2, 3, 4])}`;

// A system reason: strerror's words on Linux, FormatMessage's on Windows.
const REASON = {
   missing: MISSING_REASON,
   folder: 'Is a directory',
};
const stderrText = run => run.stderr.replace(/\r\n/g, '\n');
const escape = s => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// The lines of standard output up to "End of File", and the entries JSROOT reads from the tree.
async function entriesOf(file) {
   const tree = await readTree(file, 'tree1');
   assert.deepEqual(tree.warnings, []);
   return { entries: tree.entries, Eacc: tree.values.Eacc, time: tree.values.time };
}

// --- The log can't be opened: status 8, the path and the reason on standard error, the dialogue of
// a missing log on standard output, and an earlier tree.root as it was.
const unopenable = [
   { name: 'missing_log', args: ['no such log.txt'], said: `no such log\\.txt: ${REASON.missing}` },
   { name: 'missing_folder', args: ['nodir/run.txt'], said: `nodir/run\\.txt: ${REASON.missing}` },
   { name: 'log_is_a_folder', args: ['logs'], said: `logs: ${REASON.folder}` },
   { name: 'compiled_in_log_is_a_folder', args: [], make: f => fs.mkdirSync(path.join(f, LOG_PATH), { recursive: true }),
     said: `${escape(LOG_PATH)}: ${REASON.folder}` },
   // Permissions stop neither root nor wine's mapping of them.
   { name: 'log_without_read_permission', args: ['secret.txt'], said: 'secret\\.txt: Permission denied',
     skip: onWine || process.getuid?.() === 0,
     make: f => { fs.writeFileSync(path.join(f, 'secret.txt'), GOOD); fs.chmodSync(path.join(f, 'secret.txt'), 0); } },
];

test('log_that_cant_be_opened_is_named_with_the_reason', () => {
   for (const c of unopenable.filter(c => !c.skip)) {
      inFolder(folder => {
         fs.mkdirSync(path.join(folder, 'logs'));
         fs.writeFileSync(path.join(folder, 'tree.root'), EARLIER);
         c.make?.(folder);
         for (const quiet of [false, true]) {
            const run = runLog2tree(folder, { args: [...(quiet ? ['-q'] : []), ...c.args] });
            assert.equal(run.status, 8, c.name);
            assert.match(stderrText(run), new RegExp(`^log2tree: can't open ${c.said}\n$`), c.name);
            assert.deepEqual(run.lines, quiet ? [] : [STATE_LABELS[0] + NULL, 'Unable to open file'], c.name);
            if (pausePrompting)
               assert.equal(run.pausePrompts, quiet ? 0 : 2, c.name);
            assert.ok(fs.readFileSync(path.join(folder, 'tree.root')).equals(EARLIER), c.name);
         }
      });
   }
});

// --- The output can't be created: status 1 straight after the first state line (and its pause),
// before the header is read; the output named as given, never the temporary file; nothing left.
const uncreatable = [
   { name: 'missing_folder', output: 'nodir/x.root', said: `nodir/x\\.root: ${REASON.missing}` },
   { name: 'folder', output: 'trees', said: `trees: ${REASON.folder}`, verb: 'write' },
   { name: 'default_output_is_a_folder', output: null, said: `tree\\.root: ${REASON.folder}`, verb: 'write' },
   { name: 'folder_without_write_permission', output: 'locked/x.root', said: 'locked/x\\.root: Permission denied',
     skip: onWine || process.getuid?.() === 0 },
];

test('output_that_cant_be_created_fails_before_reading', () => {
   for (const c of uncreatable.filter(c => !c.skip)) {
      inFolder(folder => {
         writeLog(folder, GOOD);
         fs.mkdirSync(path.join(folder, 'trees'));
         fs.mkdirSync(path.join(folder, 'locked'));
         fs.chmodSync(path.join(folder, 'locked'), 0o555);
         if (c.output === null)
            fs.mkdirSync(path.join(folder, 'tree.root'));
         else
            fs.writeFileSync(path.join(folder, 'tree.root'), EARLIER);
         for (const extra of [[], ['--strict', '--threads', '3'], ['-q']]) {
            const args = [...extra, ...(c.output === null ? [] : ['-o', c.output])];
            const run = runLog2tree(folder, { args });
            const what = `${c.name} ${args.join(' ')}`;
            assert.equal(run.status, 1, what);
            assert.match(stderrText(run), new RegExp(`^log2tree: can't ${c.verb ?? 'create'} ${c.said}\n$`), what);
            assert.doesNotMatch(run.stderr, /\.part/, what);
            assert.deepEqual(run.lines, extra.includes('-q') ? [] : [STATE_LABELS[0] + NONNULL], what);
            if (pausePrompting)
               assert.equal(run.pausePrompts, extra.includes('-q') ? 0 : 2, what);
            if (c.output !== null)
               assert.ok(fs.readFileSync(path.join(folder, 'tree.root')).equals(EARLIER), what);
            assert.deepEqual(strayFiles(folder).filter(n => !['trees', 'locked'].includes(n)), [], what);
            assert.deepEqual(fs.readdirSync(path.join(folder, 'trees')), [], what);
         }
         fs.chmodSync(path.join(folder, 'locked'), 0o755);
      });
   }
});

// Nothing is read: with the log on a pipe that never carries a byte, the run still ends at once.
test('output_that_cant_be_created_ends_the_run_without_waiting_for_the_log', async () => {
   const folder = makeFolder();
   const [program, ...commandArgs] = process.env.LOG2TREE_CMD.trim().split(/\s+/);
   const child = spawn(program, [...commandArgs, '-o', 'nodir/x.root', '-'], { cwd: folder, stdio: ['pipe', 'pipe', 'pipe'] });
   let stderr = '';
   child.stderr.on('data', d => { stderr += d; });
   child.stdout.resume();
   const hang = setTimeout(() => child.kill('SIGKILL'), 30000);
   const [status, signal] = await new Promise(resolve => child.on('close', (st, sig) => resolve([st, sig])));
   clearTimeout(hang);
   child.stdin.destroy();
   assert.equal(signal, null, 'the run waited for the log');
   assert.equal(status, 1);
   assert.match(stderr, /^log2tree: can't create nodir\/x\.root: /);
   fs.rmSync(folder, { recursive: true, force: true });
});

// --- Reading that stops before the end of the data: a warning naming the log, the row, the column,
// the token and the rows kept; status 0, or 3 with --strict; the same tree either way.
const held = n => (n === 0 ? 'the tree holds no rows' : n === 1 ? 'the tree holds row 1' : `the tree holds rows 1 to ${n}`);
const partial = [
   { name: 'whole_log', log: GOOD, entries: 4, warning: null, strict: 0 },
   { name: 'decimal_comma', log: `${HEADER}\n${rows([1, 2])}${withToken(3, 6, '1,5e+10').join(' ')}\n${rows([4])}`,
     entries: 2, warning: 'row 3, column 6 (Qo): "1,5e+10" is not a number: the log must use a decimal point, not a comma',
     strict: 3 },
   { name: 'word_in_row_1', log: `${HEADER}\n${withToken(1, 4, 'n/a').join(' ')}\n${rows([2])}`,
     entries: 0, warning: 'row 1, column 4 (Eacc): "n/a" is not a number', strict: 3 },
   { name: 'beyond_float_range', log: `${HEADER}\n${rows([1])}${withToken(2, 69, '-3e38000').join(' ')}\n`,
     entries: 1, warning: 'row 2, column 69 (TcavBot_K): "-3e38000" is beyond the range of a 32-bit float', strict: 3 },
   { name: 'row_cut_short_at_the_end', log: `${HEADER}\n${rows([1, 2, 3])}${rowTokens(4).slice(0, 6).join(' ')}\n`,
     entries: 3, warning: 'row 4 is cut short: the data ends after column 6 (Qo)', strict: 3 },
   { name: 'header_without_rows', log: `${HEADER}\n\n`, entries: 0,
     warning: 'no rows after the header line', noRow: true, strict: 3 },
   { name: 'empty_log', log: '', entries: 0, warning: 'is empty', noRow: true, strict: 3 },
];

function warningText(c, logName) {
   if (!c.warning)
      return '';
   if (c.noRow)
      return `log2tree: warning: ${logName}${c.warning === 'is empty' ? ' ' : ': '}${c.warning}; ${held(0)}\n`;
   return `log2tree: warning: ${logName}: ${c.warning}; ${held(c.entries)}\n`;
}

test('stopped_reading_warns_and_strict_ends_with_status_3', async () => {
   for (const c of partial) {
      const folder = makeFolder();
      fs.writeFileSync(path.join(folder, 'run.txt'), Buffer.from(c.log, 'latin1'));
      const trees = [];
      for (const args of [[], ['--strict'], ['--strict', '--threads', '3', '-q']]) {
         const what = `${c.name} ${args.join(' ')}`;
         const output = 'out.root';
         const run = runLog2tree(folder, { args: ['--no-pause', ...args, '-o', output, 'run.txt'], env: EPOCH });
         assert.equal(run.status, args.includes('--strict') ? c.strict : 0, what);
         assert.equal(stderrText(run), warningText(c, 'run.txt'), what);
         // Standard output carries the dialogue only: nothing of the warning.
         assert.ok(!run.lines.some(l => /row \d|warning|not read whole/i.test(l)), what);
         if (!args.includes('-q'))
            assert.ok(run.lines.includes('End of File'), what);
         const file = path.join(folder, output);
         assert.equal((await entriesOf(file)).entries, c.entries, what);
         trees.push(fs.readFileSync(file));
         fs.rmSync(file);
      }
      for (const t of trees.slice(1))
         assert.ok(t.equals(trees[0]), `${c.name}: --strict writes the tree of a run without it`);
      fs.rmSync(folder, { recursive: true, force: true });
   }
});

// --- --quiet: not a byte on standard output, no pause, the same file as a normal run (a tree or an
// RNTuple); warnings and errors as loud as ever.
test('quiet_writes_nothing_on_standard_output_and_the_same_file', () => {
   const logs = [
      { name: 'whole', log: GOOD, stderr: '' },
      { name: 'stopped', log: `${HEADER}\n${rows([1, 2])}${withToken(3, 20, 'x').join(' ')}\n`,
        stderr: `log2tree: warning: ${LOG_PATH}: row 3, column 20 (Ploss): "x" is not a number; ${held(2)}\n` },
   ];
   for (const c of logs) {
      for (const format of [[], ['--format', 'rntuple']]) {
         inFolder(folder => {
            writeLog(folder, c.log);
            const normal = runLog2tree(folder, { args: format, env: EPOCH });
            assert.equal(normal.status, 0);
            const normalTree = fs.readFileSync(path.join(folder, 'tree.root'));
            fs.rmSync(path.join(folder, 'tree.root'));
            for (const quiet of [['--quiet'], ['-q', '--threads', '3'], ['-q', '--strict']]) {
               const args = [...quiet, ...format];
               const what = `${c.name} ${args.join(' ')}`;
               const run = runLog2tree(folder, { args, env: EPOCH });
               assert.equal(run.status, args.includes('--strict') && c.stderr ? 3 : 0, what);
               assert.deepEqual(run.lines, [], `${what}: nothing on standard output`);
               assert.equal(run.pausePrompts, 0, what);
               assert.equal(stderrText(run), c.stderr, what);
               assert.equal(stderrText(normal), c.stderr, what);
               assert.ok(fs.readFileSync(path.join(folder, 'tree.root')).equals(normalTree), `${what}: the same bytes`);
            }
         });
      }
   }
});

// --- "-" is standard input: the tree of the same log read from a file, with the same text rules
// (CR LF, Ctrl-Z), the same warnings (naming standard input), and no pauses.
test('dash_reads_the_log_from_standard_input', async () => {
   const logs = [
      { name: 'lf', log: GOOD, entries: 4 },
      { name: 'crlf_and_control_z', log: `${HEADER}\r\n${rows([1, 2], '\r\n')}\x1A${rows([3, 4], '\r\n')}`, entries: 2,
        warning: `a Ctrl-Z (byte 0x1A) at byte offset ${HEADER.length + 2 + rows([1, 2], '\r\n').length} ends the data ` +
                 'after row 2, but more data follows it, which is not read' },
      { name: 'stopped', log: `${HEADER}\n${rows([1])}${withToken(2, 4, '1,5').join(' ')}\n`, entries: 1,
        warning: 'row 2, column 4 (Eacc): "1,5" is not a number: the log must use a decimal point, not a comma' },
   ];
   for (const c of logs) {
      const folder = makeFolder();
      const bytes = Buffer.from(c.log, 'latin1');
      fs.writeFileSync(path.join(folder, 'run.txt'), bytes);
      const fromFile = runLog2tree(folder, { args: ['--no-pause', '-o', 'x.root', 'run.txt'], env: EPOCH });
      assert.equal(fromFile.status, 0);
      const want = fs.readFileSync(path.join(folder, 'x.root'));
      fs.rmSync(path.join(folder, 'x.root'));
      for (const args of [['-o', 'x.root', '-'], ['--threads', '3', '-o', 'x.root', '--', '-']]) {
         const what = `${c.name} ${args.join(' ')}`;
         const run = runLog2tree(folder, { args, input: bytes, env: EPOCH });
         assert.equal(run.status, 0, what);
         assert.deepEqual(run.lines, fromFile.lines, `${what}: the dialogue of the file's run`);
         assert.equal(run.pausePrompts, 0, what);
         assert.equal(stderrText(run), c.warning ? `log2tree: warning: standard input: ${c.warning}; ${held(c.entries)}\n` : '', what);
         assert.ok(fs.readFileSync(path.join(folder, 'x.root')).equals(want), `${what}: the file's tree`);
         assert.equal((await entriesOf(path.join(folder, 'x.root'))).entries, c.entries, what);
         fs.rmSync(path.join(folder, 'x.root'));
      }
      fs.rmSync(folder, { recursive: true, force: true });
   }
});

test('standard_input_that_is_a_folder_cant_be_opened', { skip: onWine }, () => {
   inFolder(folder => {
      const fd = fs.openSync(folder, 'r');
      try {
         const run = runLog2tree(folder, { args: ['-'], stdin: fd });
         assert.equal(run.status, 8);
         assert.equal(stderrText(run), "log2tree: can't open standard input: Is a directory\n");
         assert.deepEqual(run.lines, [STATE_LABELS[0] + NULL, 'Unable to open file']);
      } finally {
         fs.closeSync(fd);
      }
   });
});

// A log on standard input is a file like any other when it comes from one: the output can't be it.
// Wine's inherited standard handles don't answer GetFileInformationByHandle (Windows' do), so there
// the program can't tell.
test('output_that_is_the_log_on_standard_input_is_refused', { skip: onWine }, () => {
   inFolder(folder => {
      fs.writeFileSync(path.join(folder, 'run.txt'), GOOD);
      const fd = fs.openSync(path.join(folder, 'run.txt'), 'r');
      try {
         for (const output of ['run.txt', './run.txt']) {
            const run = runLog2tree(folder, { args: ['-o', output, '-'], stdin: fd });
            assert.equal(run.status, 2, output);
            assert.match(stderrText(run), /^log2tree: the output "[^"]*run\.txt" is the log itself; nothing was written\n$/);
            assert.deepEqual(run.lines, []);
         }
         // Another file on standard input is no refusal.
         const other = runLog2tree(folder, { args: ['-q', '-o', 'other.root', '-'], stdin: fd });
         assert.equal(other.status, 0);
      } finally {
         fs.closeSync(fd);
      }
      assert.equal(fs.readFileSync(path.join(folder, 'run.txt'), 'latin1'), GOOD);
   });
});

test('output_to_standard_output_is_a_usage_error', () => {
   inFolder(folder => {
      fs.writeFileSync(path.join(folder, 'run.txt'), GOOD);
      for (const args of [['-o', '-', 'run.txt'], ['--output=-', 'run.txt'], ['-o-', '-']]) {
         // Standard input from the null device: the refusal comes before anything is read.
         const run = runLog2tree(folder, { args });
         assert.equal(run.status, 2, args.join(' '));
         assert.deepEqual(run.lines, []);
         assert.match(stderrText(run), /^log2tree: [^\n]*ROOT file can't be written to a pipe[^\n]*\n$/);
         assert.deepEqual(fs.readdirSync(folder), ['run.txt']);
      }
   });
});

// --- --help is the table of usage_table.inc: every option, exit status and variable of the
// environment with its meaning.

// The rows under a heading of the help: name and meaning, the meaning's wrapped lines joined.
function helpSection(lines, heading) {
   const start = lines.indexOf(heading);
   assert.ok(start >= 0, `help has "${heading}"`);
   const rowsOut = [];
   for (const line of lines.slice(start + 1)) {
      if (line === '')
         break;
      // A row starts with its name near the margin; its meaning's further lines are indented past it.
      if (/^ {2,6}\S/.test(line)) {
         const [, name, meaning] = /^ +(\S.*?)(?: {2,}(\S.*))?$/.exec(line);
         rowsOut.push({ name, meaning: meaning ?? '' });
      } else {
         rowsOut[rowsOut.length - 1].meaning += ' ' + line.trim();
      }
   }
   return rowsOut;
}

test('help_lists_every_option_exit_status_and_variable_of_the_table', () => {
   const table = readTable();
   assert.ok(table.options.length >= 9 && table.statuses.length >= 6 && table.environment.length >= 1, 'the table parses');
   const plain = entries => entries.map(e => ({ name: e.name, meaning: e.meaning.replace(/`/g, '') }));
   inFolder(folder => {
      const forms = [['--help'], ['-h'], ...(onWine ? [['/?'], ['run.txt', '/?']] : [])];
      for (const args of forms) {
         const run = runLog2tree(folder, { args });
         assert.equal(run.status, 0, args.join(' '));
         assert.equal(run.stderr, '');
         assert.ok(run.lines.every(l => l.length <= 79), 'lines of at most 79 characters');
         assert.deepEqual(helpSection(run.lines, 'options:'), plain(table.options), args.join(' '));
         assert.deepEqual(helpSection(run.lines, 'exit status:'), plain(table.statuses), args.join(' '));
         assert.deepEqual(helpSection(run.lines, 'environment:'), plain(table.environment), args.join(' '));
      }
      assert.deepEqual(fs.readdirSync(folder), []);
   });
});

// On Linux "/?" is a path like any other: a LOG in the folder "/" named "?".
test('slash_question_mark_is_a_log_on_linux', { skip: onWine }, () => {
   inFolder(folder => {
      const run = runLog2tree(folder, { args: ['--no-pause', '/?'] });
      assert.equal(run.status, 8);
      assert.match(run.stderr, /^log2tree: can't open \/\?: /);
   });
});
