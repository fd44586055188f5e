// read_back.test.mjs - reads every interop file with JSROOT and checks it against what was put in.
//
// usage: node read_back.test.mjs DIR   (DIR as written by write_interop_files: cases.json, and for
// each case FILE, FILE.json with the values filled in, FILE.print.txt with TTree::Print's output)
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';

import { readRootFile, readTree } from '../../jsroot/read_root.mjs';
import { matchingSet } from './streamer_sets.mjs';
import { basketKeyLen, expectedBasketEntry } from './basket_policy.mjs';
import { readBasketHeader, walkRecords } from './record_layout.mjs';

const dir = process.argv[2];
if (!dir)
   throw new Error('usage: node read_back.test.mjs DIR');

const leafClass = { C: 'TLeafC', B: 'TLeafB', b: 'TLeafB', S: 'TLeafS', s: 'TLeafS', I: 'TLeafI', i: 'TLeafI',
                    L: 'TLeafL', l: 'TLeafL', F: 'TLeafF', D: 'TLeafD', O: 'TLeafO' };

const typeSizes = { C: 1, B: 1, b: 1, O: 1, S: 2, s: 2, I: 4, i: 4, F: 4, L: 8, l: 8, D: 8 };
const latin1 = hex => Buffer.from(hex, 'hex').toString('latin1');
// Bytes of one entry in a basket: the value, or for text its length (1 or 5 bytes) and characters.
const entryBytes = (type, value) => {
   if (type !== 'C')
      return typeSizes[type];
   const n = value.length / 2;
   return (n > 254 ? 5 : 1) + n;
};

// The value JSROOT should deliver for a manifest entry, and how to compare it.
function sameValue(type, expected, got, bits) {
   switch (type) {
   case 'F': return bits === parseInt(expected, 16);
   case 'D': return bits === BigInt('0x' + expected);
   case 'L': case 'l': return got === BigInt(expected);
   case 'O': return got === (expected !== 0);
   case 'C': return got === latin1(expected);
   default: return got === expected;
   }
}

const show = v => (typeof v === 'string' && v.length > 40 ? `${JSON.stringify(v.slice(0, 40))}... (${v.length} chars)`
                                                         : typeof v === 'bigint' ? `${v}n` : JSON.stringify(v));

function checkValues(m, tree) {
   const problems = [];
   for (const { name, type } of m.branches) {
      const want = m.values[name];
      const got = tree.values[name];
      assert.equal(got.length, want.length, `${name}: number of values`);
      let bad = 0;
      for (let e = 0; e < want.length; ++e) {
         const bits = tree.bits[name]?.[e];
         if (sameValue(type, want[e], got[e], bits))
            continue;
         if (++bad <= 3)
            problems.push(`${name}[${e}]: wrote ${show(want[e])}, JSROOT read ${show(got[e])}` +
                          (bits !== undefined ? ` (bits ${bits.toString(16)})` : ''));
      }
      if (bad > 3)
         problems.push(`${name}: ${bad} values differ in all`);
   }
   assert.deepEqual(problems, []);
}

function checkBaskets(m, tree, fileSize) {
   for (const b of tree.branches) {
      const type = m.branches.find(x => x.name === b.name).type;
      const where = `branch ${b.name}`;
      assert.equal(b.fBasketSize, 32000, `${where}: fBasketSize`);
      if (type === 'C')
         assert.ok(b.fEntryOffsetLen > 0, `${where}: a /C branch needs fEntryOffsetLen > 0 (JSROOT reads offsets only then)`);
      else
         assert.equal(b.fEntryOffsetLen, 0, `${where}: fEntryOffsetLen`);

      const textLengths = type === 'C' ? m.values[b.name].map(h => h.length / 2) : undefined;
      const want = expectedBasketEntry({ type, branchName: b.name, treeName: m.tree, entries: m.entries, textLengths });
      const n = want.length - 1;
      assert.equal(b.fWriteBasket, n, `${where}: fWriteBasket (baskets ending before entries ${want.slice(1)})`);
      assert.deepEqual(b.fBasketEntry.slice(0, n + 1).map(Number), want, `${where}: fBasketEntry`);
      for (let i = 0; i < n; ++i) {
         const seek = Number(b.fBasketSeek[i]);
         const bytes = b.fBasketBytes[i];
         assert.ok(seek >= 100 && bytes > 0 && seek + bytes <= fileSize,
                   `${where}: basket ${i} at ${seek}, ${bytes} bytes, in a file of ${fileSize}`);
         if (i > 0)
            assert.ok(seek > Number(b.fBasketSeek[i - 1]), `${where}: basket ${i} lies before basket ${i - 1}`);
      }
   }
}

function checkFile(m, info, fileSize) {
   const h = info.header;
   assert.deepEqual(info.warnings, [], 'JSROOT warnings while opening');
   assert.equal(h.fBEGIN, 100);
   assert.equal(h.fEND, fileSize, 'fEND is the file size');
   assert.equal(h.fSeekFree + h.fNbytesFree, h.fEND, 'the free-segments record ends the file');
   assert.equal(h.fCompress, m.compress, 'fCompress');
   if (m.largeLayout) {
      assert.ok(h.fVersion > 1000000, `large layout: fVersion ${h.fVersion} should be above 1000000`);
      assert.equal(h.fUnits, 8, 'large layout: fUnits');
   } else {
      assert.ok(h.fVersion < 1000000, `fVersion ${h.fVersion}`);
      assert.equal(h.fUnits, 4, 'fUnits');
   }
   assert.ok(h.fSeekKeys > 0 && h.fNbytesKeys > 0 && h.fSeekInfo > 0 && h.fNbytesInfo > 0);

   const objects = info.keys.filter(k => k.name !== 'StreamerInfo')
      .map(({ className, name, title, cycle }) => ({ className, name, title, cycle }));
   assert.deepEqual(objects, [{ className: 'TTree', name: m.tree, title: m.title, cycle: 1 }], 'keys');
   const si = info.keys.find(k => k.name === 'StreamerInfo');
   assert.ok(si, 'a StreamerInfo key');
   assert.equal(si.className, 'TList');
   assert.equal(si.seekKey, h.fSeekInfo, 'StreamerInfo key at fSeekInfo');
   assert.equal(si.nbytes, h.fNbytesInfo, 'StreamerInfo Nbytes = fNbytesInfo');
   for (const k of info.keys)
      assert.equal(k.version, m.largeLayout ? 1004 : 4, `key ${k.name}: version`);

   assert.ok(matchingSet(info.streamerInfos),
             `streamer infos from one consistent set: ${info.streamerInfos.map(s => `${s.name} v${s.version} ${s.checksum}`).join(', ')}`);
   const present = new Set(info.streamerInfos.map(s => s.name));
   const needed = ['TTree', 'TBranch', 'TLeaf', 'TNamed', 'TObject', 'TAttLine', 'TAttFill', 'TAttMarker', 'TObjArray',
                   ...m.branches.map(b => leafClass[b.type])];
   assert.deepEqual(needed.filter(c => !present.has(c)), [], 'classes without a streamer info');
}

function checkTree(m, tree) {
   assert.deepEqual(tree.warnings, [], 'JSROOT warnings while reading the tree');
   assert.equal(tree.name, m.tree);
   assert.equal(tree.title, m.title);
   assert.equal(tree.entries, m.entries);
   assert.deepEqual(tree.branches.map(b => b.name), m.branches.map(b => b.name), 'branch order');
   for (const b of tree.branches) {
      const type = m.branches.find(x => x.name === b.name).type;
      assert.equal(b.title, `${b.name}/${type}`, `branch ${b.name}: title`);
      assert.deepEqual(b.leaves, [{ name: b.name, title: b.name, typeName: leafClass[type] }], `branch ${b.name}: leaves`);
   }
}

// Leaf members as ROOT leaves them: the type's size, the sign, and for text the longest value + 1.
function checkLeafMembers(m, tree) {
   for (const b of tree.branches) {
      const type = m.branches.find(x => x.name === b.name).type;
      const l = b.leafMembers[0];
      const where = `leaf ${b.name}`;
      assert.equal(l.fLenType, typeSizes[type], `${where}: fLenType`);
      assert.equal(Boolean(l.fIsUnsigned), type === 'b' || type === 's' || type === 'i' || type === 'l', `${where}: fIsUnsigned`);
      if (type === 'C') {
         const longest = Math.max(-1, ...m.values[b.name].map(h => h.length / 2));
         assert.equal(l.fLen, longest < 0 ? 1 : longest + 1, `${where}: fLen is the longest text + 1`);
         assert.equal(Number(l.fMaximum), longest + 1, `${where}: fMaximum is the longest text + 1`);
      } else {
         assert.equal(l.fLen, 1, `${where}: fLen`);
         assert.deepEqual([Number(l.fMinimum), Number(l.fMaximum)], [0, 0], `${where}: fMinimum, fMaximum`);
      }
   }
}

// Every record once, in a row without gaps; each basket record agrees with its branch's arrays and
// holds exactly the entries it should; the byte counts of branches and tree add up.
function checkRecords(m, tree, path) {
   const { buf, records, problems } = walkRecords(path);
   assert.deepEqual(problems, [], 'records follow one another from fBEGIN to fEND');
   const count = kind => records.filter(r => r.kind === kind).length;
   assert.deepEqual(['top directory', 'TTree', 'StreamerInfo', 'KeysList', 'FreeSegments'].map(count), [1, 1, 1, 1, 1],
                    'one top directory, tree, StreamerInfo, KeysList and FreeSegments record');
   assert.equal(records[0].kind, 'top directory');
   assert.equal(records.at(-1).kind, 'FreeSegments', 'the free-segments record comes last');
   const baskets = records.filter(r => r.kind === 'TBasket');
   assert.equal(baskets.length, tree.branches.reduce((n, b) => n + b.fWriteBasket, 0), 'one record per written basket');
   assert.equal(baskets.length + 5, records.length, 'no other records');

   let treeTot = 0;
   let treeZip = 0;
   for (const b of tree.branches) {
      const type = m.branches.find(x => x.name === b.name).type;
      const values = m.values[b.name];
      let tot = 0;
      let zip = 0;
      for (let i = 0; i < b.fWriteBasket; ++i) {
         const where = `branch ${b.name} basket ${i}`;
         const k = records.find(r => r.at === Number(b.fBasketSeek[i]));
         assert.ok(k, `${where}: no record at fBasketSeek ${b.fBasketSeek[i]}`);
         assert.deepEqual([k.ClassName, k.Name, k.Title, k.Cycle, k.Version], ['TBasket', b.name, m.tree, i, 1004],
                          `${where}: key class, name, title, cycle, version`);
         assert.equal(k.Nbytes, b.fBasketBytes[i], `${where}: Nbytes = fBasketBytes`);
         assert.equal(k.KeyLen, basketKeyLen(b.name, m.tree), `${where}: KeyLen`);
         const first = Number(b.fBasketEntry[i]);
         const last = Number(b.fBasketEntry[i + 1]);
         let data = 0;
         for (let e = first; e < last; ++e)
            data += entryBytes(type, values[e]);
         const h = readBasketHeader(buf, k);
         assert.deepEqual([h.version, h.fBufferSize, h.fNevBuf, h.fLast, h.flag], [2, 32000, last - first, k.KeyLen + data, 0],
                          `${where}: basket header version, fBufferSize, fNevBuf, fLast, flag`);
         if (type !== 'C')
            assert.equal(h.fNevBufSize, typeSizes[type], `${where}: fNevBufSize is the entry size`);
         const offsets = type === 'C' ? 4 + 4 * (last - first + 1) : 0;
         assert.equal(k.ObjLen, data + offsets, `${where}: ObjLen = data${type === 'C' ? ' + entry-offset array' : ''}`);
         if (m.compress === 0)
            assert.equal(k.Nbytes, k.KeyLen + k.ObjLen, `${where}: stored raw in an uncompressed file`);
         tot += k.KeyLen + k.ObjLen;
         zip += k.Nbytes;
      }
      assert.deepEqual([b.fEntries, b.fTotBytes, b.fZipBytes, b.fCompress], [m.entries, tot, zip, m.compress],
                       `branch ${b.name}: fEntries, fTotBytes, fZipBytes (sums over its baskets), fCompress`);
      treeTot += tot;
      treeZip += zip;
   }
   assert.deepEqual([tree.fTotBytes, tree.fZipBytes], [treeTot, treeZip], 'tree fTotBytes, fZipBytes: sums over all baskets');
}

function checkRefusedBranches(m) {
   for (const bad of m.badLeaflists) {
      assert.ok(bad.returnedNull, `Branch with "${bad.leaflist}" returned a branch`);
      assert.ok(bad.branchCountUnchanged, `Branch with "${bad.leaflist}" added a branch`);
      assert.match(bad.stderr, /^Error in <TTree::Branch>: [^\n]+\n$/, `message for "${bad.leaflist}"`);
   }
}

function checkPrint(m, printed) {
   const lines = printed.split('\n');
   assert.equal(lines[0], '*'.repeat(78), 'TTree::Print: first line');
   assert.ok(lines[1].startsWith(`*Tree    :${m.tree.padEnd(10)}: ${m.title}`), `TTree::Print: ${lines[1]}`);
   assert.ok(lines[2].startsWith(`*Entries : ${String(m.entries).padStart(8)} : Total = `), `TTree::Print: ${lines[2]}`);
   assert.equal(lines.filter(l => l.startsWith('*Br ')).length, m.branches.length, 'TTree::Print: one block per branch');
}

const cases = JSON.parse(readFileSync(join(dir, 'cases.json'), 'utf8'));
for (const file of cases) {
   test(file, async t => {
      const path = join(dir, file);
      const m = JSON.parse(readFileSync(`${path}.json`, 'utf8'));
      assert.equal(m.writeError, '', 'writing through rootio');
      const fileSize = statSync(path).size;
      await t.test('file header, keys, streamer infos', async () => checkFile(m, await readRootFile(path), fileSize));
      const tree = await readTree(path, m.tree);
      await t.test('tree, branches, leaves', () => checkTree(m, tree));
      await t.test('leaf members', () => checkLeafMembers(m, tree));
      await t.test('basket bookkeeping', () => checkBaskets(m, tree, fileSize));
      await t.test('records and basket contents', () => checkRecords(m, tree, path));
      await t.test('every value', () => checkValues(m, tree));
      if (m.badLeaflists.length)
         await t.test('refused leaf lists', () => checkRefusedBranches(m));
      await t.test('TTree::Print', () => checkPrint(m, readFileSync(`${path}.print.txt`, 'latin1')));
   });
}
