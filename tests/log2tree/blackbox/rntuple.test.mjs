// rntuple.test.mjs - log2tree --format rntuple: the same console and status as the tree, and an
// RNTuple that JSROOT reads with the tree's values entry by entry; every checksum checked by an
// independent parser (tests/rntuple/rntuple_check.py, LOG2TREE_RNTUPLE_CHECK); the same bytes at
// every thread count; the usage errors of --format and --compression.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { readTree } from '../../jsroot/read_root.mjs';
import { readNtuple } from '../../jsroot/read_rntuple.mjs';
import { checkRntupleFile } from '../../rntuple/check_file.mjs';
import { BRANCHES } from './expected_console.mjs';
import { makeFolder, runLog2tree, strayFiles, writeLog } from './run_log2tree.mjs';

const EXAMPLE_LOG = path.join(import.meta.dirname ?? path.dirname(new URL(import.meta.url).pathname),
                              '../../../examples/TE1AES007.txt');
const EPOCH = { SOURCE_DATE_EPOCH: '1412690712' };

// Row k of a synthetic log: varied float notations and texts.
function rowTokens(k) {
   const tokens = [`10/${(k % 28) + 1}/2012`, `${(k % 12) + 1}:${String(k % 60).padStart(2, '0')}:07`, k % 2 ? 'PM' : 'AM'];
   for (let c = 4; c <= 69; ++c)
      tokens.push([`${k}.${c}`, `-${c}.${k}e-${c % 5}`, `${k * c}E+${c % 9}`, `.000${k}${c}`][c % 4]);
   return tokens;
}
const line = tokens => tokens.join(' ') + '\n';
const rows = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => line(rowTokens(from + i))).join('');
const HEADER = 'Date Time AM/PM Eacc std_Eacc Qo\n';
const withToken = (k, position, token) => rowTokens(k).map((t, i) => (i === position - 1 ? token : t));

// Enough rows for several pages in every column (the page buffers share 4 MiB).
const MANY_ROWS = HEADER + rows(1, 30000);

const cases = [
   { name: 'realistic_example_log', log: () => fs.readFileSync(EXAMPLE_LOG), entries: 2800 },
   { name: 'no_rows', log: () => HEADER, entries: 0 },
   { name: 'one_row', log: () => HEADER + rows(1, 1), entries: 1 },
   { name: 'bad_token_in_row_2', log: () => HEADER + rows(1, 1) + line(withToken(2, 9, 'x1')) + rows(3, 4), entries: 1 },
   { name: 'texts_of_300_bytes', log: () => HEADER + line(withToken(1, 1, 'D'.repeat(300))) + line(withToken(2, 3, 'P'.repeat(300))),
     entries: 2 },
   { name: 'several_pages_per_column', log: () => MANY_ROWS, entries: 30000, manyPages: true },
];

// The run's lines up to "End of File", and the summary after it.
function split(run) {
   const end = run.lines.indexOf('End of File');
   assert.ok(end >= 0, 'no "End of File" line');
   return { dialogue: run.lines.slice(0, end + 1), summary: run.lines.slice(end + 1) };
}

function checkSummary(summary, entries) {
   assert.equal(summary[0], '************************************ NTUPLE ************************************');
   assert.match(summary[1], /^\* N-Tuple : tree1 +\*$/);
   assert.match(summary[2], new RegExp(`^\\* Entries : ${entries} +\\*$`));
   const fields = summary.map(l => /^\* Field (\d+) +: (\S+) \((\S+)\) +\*$/.exec(l)).filter(Boolean);
   assert.deepEqual(fields.map(m => m[2]), BRANCHES);
   assert.deepEqual(fields.map(m => m[3]), BRANCHES.map((_, i) => (i < 3 ? 'std::string' : 'float')));
   assert.ok(summary.every(l => l.length === 80), 'summary lines are 80 characters wide');
}

async function convertBoth(log, rntupleArgs = []) {
   const out = {};
   for (const [format, args] of [['ttree', []], ['rntuple', ['--format', 'rntuple', ...rntupleArgs]]]) {
      const folder = makeFolder();
      writeLog(folder, log);
      const run = runLog2tree(folder, { args: ['--no-pause', ...args], env: EPOCH });
      out[format] = { folder, run, file: path.join(folder, 'tree.root') };
   }
   return out;
}

for (const c of cases) {
   test(c.name, async () => {
      const { ttree, rntuple } = await convertBoth(c.log());
      assert.equal(rntuple.run.status, ttree.run.status);
      assert.equal(rntuple.run.stderr, ttree.run.stderr);
      const t = split(ttree.run), r = split(rntuple.run);
      assert.deepEqual(r.dialogue, t.dialogue, 'the same console up to the summary');
      checkSummary(r.summary, c.entries);

      const tree = await readTree(ttree.file, 'tree1');
      const nt = await readNtuple(rntuple.file, 'tree1');
      assert.deepEqual(nt.warnings, []);
      assert.equal(tree.entries, c.entries);
      assert.equal(nt.entries, c.entries);
      assert.equal(nt.name, 'tree1');
      assert.equal(nt.description, 'Reconstruction ntuple');
      assert.deepEqual(nt.fields.map(f => [f.name, f.type]), BRANCHES.map((b, i) => [b, i < 3 ? 'std::string' : 'float']));
      // ROOT's default columns: split 64-bit offsets and chars for a string, split floats.
      assert.deepEqual(nt.columns.map(col => col.type), [0x1B, 0x02, 0x1B, 0x02, 0x1B, 0x02, ...Array(65).fill(0x18)]);
      assert.equal(nt.anchor.fMaxKeySize, 0x40000000);
      for (const name of BRANCHES) {
         if (tree.bits[name])
            assert.deepEqual(Array.from(nt.bits[name]), Array.from(tree.bits[name]), `float bits of ${name}`);
         else
            assert.deepEqual(nt.values[name], tree.values[name], `texts of ${name}`);
      }
      for (const cluster of nt.clusters)
         for (const col of cluster.columns) {
            assert.equal(col.compression, 505);
            assert.ok(col.pages.every(p => p.checksum), 'every page has its checksum');
         }
      if (c.manyPages)
         assert.ok(nt.clusters[0].columns.every(col => col.pages.length > 1), 'several pages in every column');

      const checked = checkRntupleFile(rntuple.file);
      assert.equal(checked.ntuples.length, 1);
      assert.equal(checked.ntuples[0].entries, c.entries);
      // Pages and envelopes in RBlob keys that the directory doesn't list; the anchor is the one key it does.
      const classes = checked.records.map(k => k.class);
      assert.equal(classes.filter(k => k === 'ROOT::RNTuple').length, 1);
      assert.ok(classes.filter(k => k === 'RBlob').length >= 3);
      for (const f of [ttree.folder, rntuple.folder])
         fs.rmSync(f, { recursive: true, force: true });
   });
}

test('zlib_compression', async () => {
   const { ttree, rntuple } = await convertBoth(HEADER + rows(1, 500), ['--compression', 'zlib']);
   assert.equal(rntuple.run.status, 0);
   const tree = await readTree(ttree.file, 'tree1');
   const nt = await readNtuple(rntuple.file, 'tree1');
   for (const name of BRANCHES.slice(3))
      assert.deepEqual(Array.from(nt.bits[name]), Array.from(tree.bits[name]), `float bits of ${name}`);
   assert.deepEqual(nt.values.date, tree.values.date);
   assert.ok(nt.clusters[0].columns.every(col => col.compression === 101));
   checkRntupleFile(rntuple.file);
   // fCompress in the file header of the small layout: after "root" and seven 4-byte fields and fUnits.
   assert.equal(fs.readFileSync(rntuple.file).readInt32BE(33), 101, "the file's own setting");
   for (const f of [ttree.folder, rntuple.folder])
      fs.rmSync(f, { recursive: true, force: true });
});

// The same bytes at every thread count.
test('same_bytes_at_every_thread_count', () => {
   const files = [];
   for (const threads of ['1', '3', '8']) {
      const folder = makeFolder();
      writeLog(folder, MANY_ROWS);
      const run = runLog2tree(folder, { args: ['--no-pause', '--format', 'rntuple', '--threads', threads], env: EPOCH });
      assert.equal(run.status, 0);
      files.push(fs.readFileSync(path.join(folder, 'tree.root')));
      fs.rmSync(folder, { recursive: true, force: true });
   }
   assert.ok(files[1].equals(files[0]), '3 threads write the bytes of 1');
   assert.ok(files[2].equals(files[0]), '8 threads write the bytes of 1');
});

const usageErrors = [
   { args: ['--compression', 'zstd'], message: /--compression applies to --format rntuple only/ },
   { args: ['--format', 'ttree', '--compression=zlib'], message: /--compression applies to --format rntuple only/ },
   { args: ['--format', 'rntple'], message: /--format takes ttree or rntuple, not "rntple"/ },
   { args: ['--format', 'rntuple', '--compression', 'lz4'], message: /--compression takes zstd or zlib, not "lz4"/ },
   { args: ['--format'], message: /option --format needs a value/ },
];

test('usage_errors_of_format_and_compression', () => {
   for (const u of usageErrors) {
      const folder = makeFolder();
      writeLog(folder, HEADER + rows(1, 2));
      const run = runLog2tree(folder, { args: u.args });
      assert.equal(run.status, 2, u.args.join(' '));
      assert.match(run.stderr, u.message);
      assert.match(run.stderr, /^log2tree: /);
      assert.deepEqual(run.lines, [], 'nothing on standard output');
      assert.ok(!fs.existsSync(path.join(folder, 'tree.root')), 'nothing written');
      fs.rmSync(folder, { recursive: true, force: true });
   }
});

// The output can't be created: status 1 before anything is read, no temporary file, the obstacle
// untouched.
test('unwritable_output_ends_with_status_1', () => {
   const folder = makeFolder();
   writeLog(folder, HEADER + rows(1, 2));
   fs.mkdirSync(path.join(folder, 'tree.root'));
   const run = runLog2tree(folder, { args: ['--no-pause', '--format', 'rntuple'] });
   assert.equal(run.status, 1);
   assert.match(run.stderr, /^log2tree: can't [a-z]+ tree\.root: Is a directory\r?\n$/);
   assert.ok(fs.statSync(path.join(folder, 'tree.root')).isDirectory());
   assert.deepEqual(strayFiles(folder), []);
   // The run ends before the header is read, after the first state line.
   assert.equal(run.lines.length, 1);
   fs.rmSync(folder, { recursive: true, force: true });
});
