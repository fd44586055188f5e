// log2tree.test.mjs - black-box runs of log2tree on small logs: exit status, console, and tree.root by JSROOT.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { readRootFile, readTree } from '../../jsroot/read_root.mjs';
import { walkRecords } from '../../rootio/interop/record_layout.mjs';
import { BRANCHES, COLUMNS, NONNULL, NULL, STATE_LABELS, dialogue, float32 } from './expected_console.mjs';
import { LOG_PATH, MISSING_REASON, makeFolder, runLog2tree, strayFiles, writeLog } from './run_log2tree.mjs';

// The 69 tokens of row k, in the log's notations: plain, exponent, signs, leading point, many digits.
function rowTokens(k) {
   const tokens = [`10/${(k % 28) + 1}/2012`, `${(k % 12) + 1}:${String(k % 60).padStart(2, '0')}:07`, k % 2 ? 'PM' : 'AM'];
   for (let c = 4; c <= 69; ++c) {
      const forms = [`${k}.${c}`, `-${c}.${k}e-${c % 5}`, `${k * c}E+${c % 9}`, `.000${k}${c}`, `+${c}${k}.25`,
                     `${k}.${c}e${(c % 40) - 20}`];
      tokens.push(forms[c % forms.length]);
   }
   return tokens;
}
const line = k => rowTokens(k).join(' ');
const lines = (ks, end = '\n') => ks.map(k => line(k) + end).join('');
const withToken = (k, position, token) => rowTokens(k).map((t, i) => (i === position - 1 ? token : t));

const HEADER = 'Date Time AM/PM Eacc std_Eacc Qo std_Qo Pinc_correct';

// The warnings on standard error about a log that gave fewer rows than it holds, or none.
const held = rows => (rows === 0 ? 'the tree holds no rows' : rows === 1 ? 'the tree holds row 1' : `the tree holds rows 1 to ${rows}`);
const stoppedAt = (k, why) => `log2tree: warning: ${LOG_PATH}: ${why}; ${held(k - 1)}\n`;
const NO_ROWS_WARNING = `log2tree: warning: ${LOG_PATH}: no rows after the header line; the tree holds no rows\n`;
const NO_ROWS = [];
const MANY = Array.from({ length: 9000 }, (_, i) => i + 1);
// Rows whose date, time and am_pm are texts of 254, 255 and 256 characters, each length in each column.
const TEXTS_AT_THE_LENGTH_EDGE = [254, 255, 256].flatMap((n, i) =>
   [1, 2, 3].map(position => withToken(3 * i + position, position, String.fromCharCode(64 + position).repeat(n))));

// Each case: the log's bytes (null: no log), the header line the console shows, the state after the
// header read, the whole rows (token lists) that must become the entries, and the line about a row
// that was not read whole.
const cases = [
   { name: 'empty_log', log: '', header: '', afterHeader: NULL, rows: NO_ROWS,
     stderr: `log2tree: warning: ${LOG_PATH} is empty; the tree holds no rows\n` },
   { name: 'header_only_with_line_feed', log: HEADER + '\n', header: HEADER, rows: NO_ROWS, stderr: NO_ROWS_WARNING },
   { name: 'header_only_without_line_feed', log: HEADER, header: HEADER, rows: NO_ROWS, stderr: NO_ROWS_WARNING },
   { name: 'header_and_whitespace_only', log: HEADER + '\n \t\n\n', header: HEADER, rows: NO_ROWS, stderr: NO_ROWS_WARNING },
   { name: 'one_row_final_line_feed', log: `${HEADER}\n${lines([1])}`, header: HEADER, rows: [1] },
   { name: 'rows_final_line_feed', log: `${HEADER}\n${lines([1, 2, 3])}`, header: HEADER, rows: [1, 2, 3] },
   { name: 'rows_no_final_line_feed', log: `${HEADER}\n${lines([1, 2])}${line(3)}`, header: HEADER, rows: [1, 2, 3] },
   { name: 'rows_several_final_line_feeds', log: `${HEADER}\n${lines([1, 2, 3])}\n\n\n`, header: HEADER, rows: [1, 2, 3] },
   { name: 'crlf', log: `${HEADER}\r\n${lines([1, 2, 3], '\r\n')}`, header: HEADER, rows: [1, 2, 3] },
   { name: 'cr_only', log: `${HEADER}\r${lines([1, 2], '\r')}${line(3)}`,
     header: `${HEADER}\r${lines([1, 2], '\r')}${line(3)}`, rows: NO_ROWS,
     stderr: `log2tree: warning: ${LOG_PATH} has lines that end with a carriage return alone, which does not end a ` +
             'line: the header line ran on over 3 of them, and 0 rows were read\n' },
   { name: 'row_spread_over_lines', log: `${HEADER}\n` + [1, 2].map(k => rowTokens(k).join('\n')).join('\n') + '\n',
     header: HEADER, rows: [1, 2] },
   { name: 'two_rows_on_a_line', log: `${HEADER}\n${line(1)} ${line(2)}\n${line(3)}\n`, header: HEADER, rows: [1, 2, 3] },
   { name: 'other_whitespace', log: `${HEADER}\n` + [1, 2].map(k => rowTokens(k).join(' \t\v\f\r  ')).join('\t\n\f') + '\n',
     header: HEADER, rows: [1, 2] },
   { name: 'blank_first_line', log: `\n${lines([1, 2])}`, header: '', rows: [1, 2] },
   { name: 'header_with_leading_spaces', log: `   ${HEADER}  \n${lines([1])}`, header: `   ${HEADER}  `, rows: [1] },
   // The data ends at a Ctrl-Z, as in Windows' text mode; the rows after it are named as not read.
   { name: 'control_z_between_rows', log: `${HEADER}\n${lines([1, 2])}\x1A${lines([3])}`, header: HEADER, rows: [1, 2],
     stderr: `log2tree: warning: ${LOG_PATH}: a Ctrl-Z (byte 0x1A) at byte offset ${HEADER.length + 1 + lines([1, 2]).length} ` +
             'ends the data after row 2, but more data follows it, which is not read; the tree holds rows 1 to 2\n' },
   { name: 'short_final_row', log: `${HEADER}\n${lines([1, 2])}${rowTokens(3).slice(0, 42).join(' ')}\n`,
     header: HEADER, rows: [1, 2], stderr: stoppedAt(3, 'row 3 is cut short: the data ends after column 42 (cHOMB)') },
   { name: 'word_in_row_1', log: `${HEADER}\n${withToken(1, 4, 'abc').join(' ')}\n${lines([2])}`,
     header: HEADER, rows: NO_ROWS, stderr: stoppedAt(1, 'row 1, column 4 (Eacc): "abc" is not a number') },
   { name: 'lone_sign_in_row_3', log: `${HEADER}\n${lines([1, 2])}${withToken(3, 20, '-').join(' ')}\n${lines([4])}`,
     header: HEADER, rows: [1, 2], stderr: stoppedAt(3, 'row 3, column 20 (Ploss): "-" is not a number') },
   { name: 'lone_point_in_row_2', log: `${HEADER}\n${lines([1])}${withToken(2, 69, '.').join(' ')}\n`,
     header: HEADER, rows: [1], stderr: stoppedAt(2, 'row 2, column 69 (TcavBot_K): "." is not a number') },
   { name: 'decimal_comma_in_row_2', log: `${HEADER}\n${lines([1])}${withToken(2, 18, '1,5e9').join(' ')}\n`,
     header: HEADER, rows: [1], stderr: stoppedAt(2, 'row 2, column 18 (Q0_st): "1,5e9" is not a number: the log must use a decimal point, not a comma') },
   { name: 'unit_suffix_in_row_1', log: `${HEADER}\n${withToken(1, 30, '1.3GHz').join(' ')}\n`,
     header: HEADER, rows: NO_ROWS, stderr: stoppedAt(1, 'row 1, column 30 (Frequency_Hz): "1.3GHz" is not a number') },
   { name: 'beyond_float_range_in_row_2', log: `${HEADER}\n${lines([1])}${withToken(2, 7, '1e39').join(' ')}\n`,
     header: HEADER, rows: [1],
     stderr: stoppedAt(2, 'row 2, column 7 (std_Qo): "1e39" is beyond the range of a 32-bit float') },
   { name: 'bad_std_Eacc_in_row_2', log: `${HEADER}\n${lines([1])}${withToken(2, 5, 'n/a').join(' ')}\n`,
     header: HEADER, rows: [1], stderr: stoppedAt(2, 'row 2, column 5 (std_Eacc): "n/a" is not a number') },
   { name: 'text_token_of_10000_characters', log: `${HEADER}\n${withToken(1, 2, 'T'.repeat(10000)).join(' ')}\n${lines([2])}`,
     header: HEADER, rows: [withToken(1, 2, 'T'.repeat(10000)), 2] },
   // ROOT's string length: one byte up to 254, the byte 255 and four more from 255 on.
   { name: 'text_tokens_of_254_to_256_characters', log: `${HEADER}\n${TEXTS_AT_THE_LENGTH_EDGE.map(t => t.join(' ') + '\n').join('')}`,
     header: HEADER, rows: TEXTS_AT_THE_LENGTH_EDGE },
   // Enough rows to fill several baskets of every branch (a float basket holds 8000 entries).
   { name: 'many_rows_over_several_baskets', log: `${HEADER}\n${lines(MANY)}`, header: HEADER, rows: MANY },
   { name: 'latin1_bytes_pass_unchanged', log: `Datum \xe9t\xe9 \xb5A\n${withToken(1, 3, 'P\xd6M').join(' ')}\n`,
     header: 'Datum \xe9t\xe9 \xb5A', rows: [withToken(1, 3, 'P\xd6M')] },
];

const tokensOf = row => (Array.isArray(row) ? row : rowTokens(row));

async function checkTree(folder, rows) {
   const file = path.join(folder, 'tree.root');
   const info = await readRootFile(file);
   assert.deepEqual(info.keys.filter(k => k.className === 'TTree').map(k => [k.name, k.title, k.cycle]),
                    [['tree1', 'Reconstruction ntuple', 1]]);
   const tree = await readTree(file, 'tree1');
   assert.deepEqual(tree.warnings, []);
   assert.equal(tree.title, 'Reconstruction ntuple');
   assert.equal(tree.entries, rows.length);
   assert.deepEqual(tree.branches.map(b => b.name), BRANCHES);
   assert.deepEqual(tree.branches.map(b => b.leaves.map(l => l.typeName)),
                    BRANCHES.map((_, i) => [i < 3 ? 'TLeafC' : 'TLeafF']));
   assert.deepEqual(tree.branches.map(b => b.fBasketSize), BRANCHES.map(() => 32000));
   const tokens = rows.map(tokensOf);
   for (const name of BRANCHES) {
      const column = COLUMNS.indexOf(name);
      const want = tokens.map(t => (column < 3 ? t[column] : float32(t[column])));
      assert.deepEqual(tree.values[name], want, `values of ${name}`);
   }
}

// The tree summary: after "End of File", naming the tree, its entries and the 68 branches in order.
function checkSummary(summary, entries) {
   assert.ok(summary.length > 0, 'no tree summary');
   assert.ok(summary.some(l => /^\*Tree\s*:tree1\s*: Reconstruction ntuple/.test(l)), 'summary names tree1');
   assert.match(summary.find(l => l.startsWith('*Entries')) ?? '', new RegExp(`^\\*Entries :\\s*${entries} :`));
   const branches = summary.map(l => /^\*Br\s+\d+ :(\S+)/.exec(l)).filter(Boolean).map(m => m[1]);
   assert.deepEqual(branches, BRANCHES);
}

function checkRun(run, c, expectedPauses) {
   const expected = dialogue({ header: c.header, afterHeader: c.afterHeader ?? NONNULL,
                               rows: c.rows.map(tokensOf) });
   assert.equal(run.signal, null);
   assert.deepEqual(run.lines.slice(0, expected.length), expected);
   checkSummary(run.lines.slice(expected.length), c.rows.length);
   if (process.env.LOG2TREE_PAUSE_PROMPT)
      assert.equal(run.pausePrompts, expectedPauses);
}

for (const c of cases) {
   test(c.name, async () => {
      const folder = makeFolder();
      writeLog(folder, c.log);
      const run = runLog2tree(folder);
      assert.equal(run.stderr.replace(/\r\n/g, '\n'), c.stderr ?? '');
      checkRun(run, c, 5);
      assert.equal(run.status, 0);
      await checkTree(folder, c.rows);
      fs.rmSync(folder, { recursive: true, force: true });
   });
}

test('missing_log_leaves_tree_root_as_it_was', () => {
   const folder = makeFolder();
   const earlier = Buffer.from('an earlier tree.root, not even a ROOT file\n\x00\xff', 'latin1');
   fs.writeFileSync(path.join(folder, 'tree.root'), earlier);
   const run = runLog2tree(folder);
   assert.equal(run.status, 8);
   assert.match(run.stderr, new RegExp(`^log2tree: can't open ${LOG_PATH}: ${MISSING_REASON}\\r?\\n$`));
   assert.deepEqual(run.lines, [STATE_LABELS[0] + NULL, 'Unable to open file']);
   if (process.env.LOG2TREE_PAUSE_PROMPT)
      assert.equal(run.pausePrompts, 2);
   assert.deepEqual(fs.readFileSync(path.join(folder, 'tree.root')), earlier);
   fs.rmSync(folder, { recursive: true, force: true });
});

test('second_run_replaces_tree_root', async () => {
   const folder = makeFolder();
   writeLog(folder, `${HEADER}\n${lines([1, 2, 3, 4])}`);
   assert.equal(runLog2tree(folder).status, 0);
   writeLog(folder, `${HEADER}\n${lines([5])}`);
   const run = runLog2tree(folder);
   assert.equal(run.status, 0);
   assert.equal(run.stderr, '');
   await checkTree(folder, [5]);
   assert.deepEqual(strayFiles(folder), [], 'no temporary file left');
   fs.rmSync(folder, { recursive: true, force: true });
});

// tree.root can't be created (a folder of that name stops even root, whom permissions don't stop):
// the run ends at once, after the first state line and its pause, before the header is read; the
// final pause lets the operator read why.
test('unwritable_output_ends_with_status_1_before_reading', () => {
   const folder = makeFolder();
   writeLog(folder, `${HEADER}\n${lines([1, 2])}`);
   fs.mkdirSync(path.join(folder, 'tree.root'));
   const run = runLog2tree(folder);
   assert.equal(run.status, 1);
   assert.deepEqual(run.lines, [STATE_LABELS[0] + NONNULL]);
   if (process.env.LOG2TREE_PAUSE_PROMPT)
      assert.equal(run.pausePrompts, 2);
   assert.equal(run.stderr.replace(/\r\n/g, '\n'), "log2tree: can't write tree.root: Is a directory\n");
   assert.ok(fs.statSync(path.join(folder, 'tree.root')).isDirectory());
   assert.deepEqual(strayFiles(folder), [], 'no temporary file left');
   fs.rmSync(folder, { recursive: true, force: true });
});

// With SOURCE_DATE_EPOCH the file records that time (in UTC) and a UUID made from it and the
// file's name, so that the same log gives the same bytes in any folder and at any time.
test('source_date_epoch_makes_tree_root_reproducible', () => {
   const epoch = 1000000000; // 2001-09-09 01:46:40 UTC
   const trees = [];
   for (const tz of ['UTC', 'Asia/Tokyo']) {
      const folder = makeFolder();
      writeLog(folder, `${HEADER}\n${lines([1, 2, 3])}`);
      assert.equal(runLog2tree(folder, { env: { SOURCE_DATE_EPOCH: String(epoch), TZ: tz } }).status, 0);
      trees.push(fs.readFileSync(path.join(folder, 'tree.root')));
      fs.rmSync(folder, { recursive: true, force: true });
   }
   assert.ok(trees[0].equals(trees[1]), 'the same bytes from two runs');
   // The top directory's key at byte 100: its date word follows fNbytes, fVersion and fObjlen.
   const datime = ((2001 - 1995) << 26) | (9 << 22) | (9 << 17) | (1 << 12) | (46 << 6) | 40;
   assert.equal(trees[0].readUInt32BE(110), datime >>> 0);
});

// A value of SOURCE_DATE_EPOCH that is not a time is ignored with a warning: the file records the
// time of the run and a fresh UUID, so two runs differ. A valid one gives the same bytes twice.
// Wine's environment can't hold an empty value.
const wine = /wine/.test(process.env.LOG2TREE_CMD ?? '');
const epochValues = [
   { name: 'valid', value: '1000000000', valid: true },
   { name: 'trailing_junk', value: '1000000000x' },
   { name: 'empty', value: '', skip: wine && 'an empty variable does not reach a Windows program' },
   { name: 'negative', value: '-1000000000' },
   { name: 'leading_blank', value: ' 1000000000' },
   { name: 'fraction', value: '1000000000.5' },
   { name: 'past_the_year_9999', value: '253402300800' },
   { name: 'overflowing_64_bits', value: '18446744073709551617' },
];
for (const c of epochValues) {
   test(`source_date_epoch_${c.name}`, { skip: c.skip }, () => {
      const trees = [];
      for (let i = 0; i < 2; ++i) {
         const folder = makeFolder();
         writeLog(folder, `${HEADER}\n${lines([1, 2])}`);
         const run = runLog2tree(folder, { env: { SOURCE_DATE_EPOCH: c.value } });
         assert.equal(run.status, 0);
         assert.equal(run.stderr.replace(/\r\n/g, '\n'), c.valid ? '' :
            `log2tree: warning: SOURCE_DATE_EPOCH="${c.value}" is not a time (whole seconds since 1970, digits only, ` +
            'at most 253402300799): ignored, the output records the time of the run\n');
         trees.push(fs.readFileSync(path.join(folder, 'tree.root')));
         fs.rmSync(folder, { recursive: true, force: true });
      }
      assert.equal(trees[0].equals(trees[1]), Boolean(c.valid), c.valid ? 'the same bytes twice' : 'a fresh UUID each run');
   });
}

// The tree is compressed at zlib level 1, as the file's header says (fCompress 1) and as every
// compressed record's zlib stream says: ROOT's 9-byte block header "ZL" with method 8 (deflate),
// then the stream's own header, 0x78 and a FLG byte whose level field is 0, "fastest", which level 1
// gives in zlib, libdeflate and isa-l alike (level 6 would be 2). Read from the bytes by
// record_layout.mjs, which shares nothing with rootio.
test('tree_compressed_at_level_1', () => {
   const folder = makeFolder();
   writeLog(folder, `${HEADER}\n${lines(MANY)}`);
   assert.equal(runLog2tree(folder, { args: ['--no-pause'] }).status, 0);
   const { buf, header, records, problems } = walkRecords(path.join(folder, 'tree.root'));
   fs.rmSync(folder, { recursive: true, force: true });
   assert.deepEqual(problems, []);
   assert.equal(header.fCompress, 1);
   const zipped = records.filter(r => r.zipped);
   assert.ok(zipped.filter(r => r.ClassName === 'TBasket').length >= 68, 'compressed baskets');
   for (const r of zipped) {
      const block = buf.subarray(r.at + r.KeyLen, r.at + r.Nbytes);
      const what = `${r.ClassName} ${r.Name} at ${r.at}`;
      assert.equal(block.toString('latin1', 0, 3), 'ZL\x08', `${what}: ROOT's zlib block`);
      const [cmf, flg] = [block[9], block[10]];
      assert.equal(cmf, 0x78, `${what}: deflate, 32 KiB window`);
      assert.equal((cmf * 256 + flg) % 31, 0, `${what}: a valid zlib header`);
      assert.equal(flg >> 6, 0, `${what}: level field 0 (fastest), not ${flg >> 6}`);
   }
});

// Any thread count gives the same console (state values aside) and the same tree.root bytes. The
// logs run to several MiB, so that the reader's blocks (1 MiB) are many; rows spread over lines and
// sharing lines make blocks that start inside a row, which are read token by token.
const THREAD_ARGS = [[], ['--threads', '1'], ['--threads', '2'], ['--threads', '3'], ['--threads', '8'], ['--threads', '16']];
const range = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => from + i);
const spreadAndShared = ks => ks.map(k => {
   const t = rowTokens(k);
   switch (k % 4) {
   case 0: return t.join(' ') + '\n';
   case 1: return t.slice(0, 3).join(' ') + '\n' + t.slice(3, 40).join(' ') + '\n' + t.slice(40).join('\t') + '\n';
   case 2: return t.join(' ') + ' ';
   default: return t.join('\t') + '\n\n';
   }
}).join('');
// The hard cases at the edge of the first block: it holds the data after the header line up to byte
// 1 MiB of the log (after the text rules: the stream's first buffer), cut at its last line end. The
// rows before the edge (upTo) are padded with spaces after row 1's first token so that their last
// byte is the block's last (shift bytes further on with shift > 0); after follows.
const BLOCK_EDGE = 1 << 20;
function atBlockEdge(upTo, after, { shift = 0, crlf = false } = {}) {
   const head = `${HEADER}${crlf ? '\r\n' : '\n'}`;
   const pad = BLOCK_EDGE - Buffer.byteLength(head + upTo, 'latin1') - shift;
   assert.ok(pad >= 0, 'the rows before the edge fit the block');
   return head + upTo.replace(' ', ' '.repeat(pad + 1)) + after;
}
const EDGE_ROW = 1200; // the last row of the first block
const upToEdge = (last = EDGE_ROW, end = '\n') => lines(range(1, last), end);
// Short rows, so that a date basket's worth of them fits a block.
const shortLines = ks => ks.map(k => [...rowTokens(k).slice(0, 3), ...Array(66).fill(String(k % 10))].join(' ') + '\n').join('');
// Where the first basket of the date branch ends, from a run on the rows alone.
async function firstDateBasketEnd() {
   const folder = makeFolder();
   try {
      writeLog(folder, `${HEADER}\n${shortLines(range(1, 4000))}`);
      assert.equal(runLog2tree(folder, { args: ['--threads', '1'] }).status, 0);
      const tree = await readTree(path.join(folder, 'tree.root'), 'tree1');
      return tree.branches.find(b => b.name === 'date').fBasketEntry[1];
   } finally {
      fs.rmSync(folder, { recursive: true, force: true });
   }
}
const edgeLogs = [
   { name: 'block_edge_row_split_across_it',
     log: () => atBlockEdge(upToEdge(EDGE_ROW - 1) + rowTokens(EDGE_ROW).slice(0, 30).join(' ') + '\n',
                            rowTokens(EDGE_ROW).slice(30).join(' ') + '\n' + lines(range(EDGE_ROW + 1, 3000))) },
   { name: 'block_edge_bad_token_in_the_last_row_before_it',
     log: () => atBlockEdge(upToEdge(EDGE_ROW - 1) + withToken(EDGE_ROW, 9, 'n/a').join(' ') + '\n', lines(range(EDGE_ROW + 1, 3000))),
     failureLine: `Row ${EDGE_ROW} not read whole: column 9 (std_Pinc_correct): "n/a" is not a number` },
   { name: 'block_edge_bad_token_in_the_first_row_after_it',
     log: () => atBlockEdge(upToEdge(), withToken(EDGE_ROW + 1, 69, '-').join(' ') + '\n' + lines(range(EDGE_ROW + 2, 3000))),
     failureLine: `Row ${EDGE_ROW + 1} not read whole: column 69 (TcavBot_K): "-" is not a number` },
   ...[1, 2].map(shift => ({ name: `block_edge_crlf_split_across_it_${shift}`, fifo: true,
     log: () => atBlockEdge(upToEdge(EDGE_ROW, '\r\n'), lines(range(EDGE_ROW + 1, 3000), '\r\n'), { shift, crlf: true }) })),
   ...[-1, 0, 1].map(off => ({ name: `block_edge_at_a_date_basket_boundary_${off}`,
     log: async () => {
        const b = await firstDateBasketEnd() + off;
        return atBlockEdge(shortLines(range(1, b)), shortLines(range(b + 1, 4000)));
     } })),
];
const threadLogs = [
   ...edgeLogs,
   { name: 'text_tokens_of_254_to_256_characters',
     log: () => `${HEADER}\n${TEXTS_AT_THE_LENGTH_EDGE.map(t => t.join(' ') + '\n').join('')}${lines(range(10, 3000))}` },
   { name: 'example_log', log: () => fs.readFileSync(new URL('../../../examples/TE1AES007.txt', import.meta.url)) },
   { name: 'rows_spread_and_shared', log: () => `${HEADER}\n${spreadAndShared(range(1, 7000))}` },
   { name: 'ends_inside_a_row', log: () => `${HEADER}\n${lines(range(1, 5000))}${rowTokens(5001).slice(0, 30).join(' ')}`,
     stderr: stoppedAt(5001, 'row 5001 is cut short: the data ends after column 30 (Frequency_Hz)') },
   { name: 'bad_token_in_row_5000', fifo: true,
     log: () => `${HEADER}\n${spreadAndShared(range(1, 4999))}${withToken(5000, 33, 'n/a').join(' ')}\n${lines(range(5001, 7000))}`,
     stderr: stoppedAt(5000, 'row 5000, column 33 (Pi_meas): "n/a" is not a number') },
   { name: 'crlf_and_control_z_mid_file', fifo: true,
     log: () => `${HEADER}\r\n${lines(range(1, 4000), '\r\n')}\x1A${lines(range(4001, 6000), '\r\n')}` },
];

// Runs log2tree on the log with each thread count, the log a plain file or a FIFO that a writer
// process fills; returns the console lines, standard error and tree.root of each run, whose standard
// error must be the given text (when one is given).
function runAtThreadCounts(bytes, overFifo, stderr) {
   const runs = [];
   for (const args of THREAD_ARGS) {
      const folder = makeFolder();
      let writer = null;
      if (overFifo) {
         writeLog(folder, '');
         const file = path.join(folder, LOG_PATH);
         fs.rmSync(file);
         assert.equal(spawnSync('mkfifo', [file]).status, 0, 'mkfifo');
         const source = path.join(folder, 'log.txt');
         fs.writeFileSync(source, bytes);
         writer = spawn('sh', ['-c', 'cat "$0" > "$1" 2>/dev/null', source, file], { stdio: 'ignore' });
      } else {
         writeLog(folder, bytes);
      }
      const run = runLog2tree(folder, { args, env: { SOURCE_DATE_EPOCH: '1000000000' } });
      assert.equal(run.status, 0, `status with ${args.join(' ') || 'no arguments'}; standard error: ${run.stderr}`);
      const text = run.stderr.replace(/\r\n/g, '\n');
      if (stderr !== undefined)
         assert.equal(text, stderr);
      runs.push({ args, lines: run.lines, stderr: text, tree: fs.readFileSync(path.join(folder, 'tree.root')) });
      if (writer)
         writer.kill();
      fs.rmSync(folder, { recursive: true, force: true });
   }
   return runs;
}

for (const c of threadLogs) {
   test(`thread_counts_same_output_${c.name}`, async () => {
      const bytes = await c.log();
      // Wine's programs can't open a FIFO at a Windows path.
      const variants = c.fifo && !/wine/.test(process.env.LOG2TREE_CMD ?? '') ? [false, true] : [false];
      let first = null;
      for (const overFifo of variants) {
         for (const run of runAtThreadCounts(typeof bytes === 'string' ? Buffer.from(bytes, 'latin1') : bytes, overFifo,
                                           c.stderr)) {
            first ??= run;
            const what = `${run.args.join(' ') || 'no arguments'}${overFifo ? ' through a FIFO' : ''}`;
            assert.deepEqual(run.lines, first.lines, `console with ${what}`);
            assert.equal(run.stderr, first.stderr, `standard error with ${what}`);
            assert.ok(run.tree.equals(first.tree), `tree.root bytes with ${what}`);
         }
      }
      assert.ok(first.lines.includes('End of File'));
   });
}
