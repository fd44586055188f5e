// read_root.mjs - what JSROOT makes of a ROOT file: header, keys, streamer infos, and a flat tree's values.
//
// The interop tests judge rootio's files by this module, so everything here goes through JSROOT's
// own reading (openFile, readObject, treeProcess with a TSelector); nothing decodes bytes itself.
//
// Value types in readTree(...).values[branch][entry]:
//   TLeafF, TLeafD            number (a float leaf gives exactly its float32 value)
//   TLeafB, TLeafS, TLeafI    number (signed or unsigned after fIsUnsigned)
//   TLeafL                    BigInt, always (JSROOT gives a number below 2^53 and a BigInt above;
//                             converted here so that callers compare one type). JSROOT 7.11.2
//                             decodes a signed value wrongly when it is negative and its low 32
//                             bits are below 2^31 (-2^32 reads as 0, INT64_MIN as
//                             -0x7fffffff00000000); unsigned ones (/l) are always right.
//   TLeafO                    boolean
//   TLeafC                    string, one char per stored byte (char code = byte value, latin1)
// For TLeafF and TLeafD branches, bits[branch] holds the stored bit patterns too (Uint32Array /
// BigUint64Array), taken from each value as JSROOT delivered it: a NaN's payload survives there even
// if a JS array should canonicalise NaNs. JSROOT reads float32 through a double, which keeps every
// bit of a quiet NaN but sets the quiet bit of a signalling one.
// Arrays of the tree's bookkeeping (fBasketEntry, fBasketBytes, fBasketSeek) come back as plain
// arrays of numbers (a 64-bit value of 2^53 or more would stay a BigInt).
// Besides the fields other code relies on, readTree gives the byte counts of the tree and of each
// branch (fTotBytes, fZipBytes, a branch's fEntries and fCompress) and, per leaf in leafMembers,
// fLen, fLenType, fIsUnsigned, fMinimum and fMaximum.
//
// Messages that JSROOT prints while reading (console.warn / console.error, e.g. "mismatch in read
// basket sizes") are collected in `warnings` of both results instead of going to the console, so
// a test can insist that there are none. Reads running at the same time each get all messages
// printed meanwhile.
import { openFile, treeProcess, TSelector } from 'jsroot';

// JSROOT itself, for scripts outside this folder (a bare 'jsroot' import resolves only from here).
export { openFile, treeProcess, TSelector };

const HEADER_FIELDS = ['fVersion', 'fBEGIN', 'fEND', 'fSeekFree', 'fNbytesFree', 'fNbytesName', 'fUnits',
                       'fCompress', 'fSeekInfo', 'fNbytesInfo', 'fSeekKeys', 'fNbytesKeys'];

const plainArray = a => (a === undefined || a === null) ? [] : Array.from(a);

// Runs fn with console.warn/console.error going into `sink` (and into the sinks of other reads
// under way) instead of to the console.
const sinks = new Set();
let savedConsole = null;
async function collectingMessages(sink, fn) {
   if (sinks.size === 0) {
      savedConsole = { warn: console.warn, error: console.error };
      const keep = kind => (...args) => {
         for (const s of sinks)
            s.push(`${kind}: ${args.map(String).join(' ')}`);
      };
      console.warn = keep('warn');
      console.error = keep('error');
   }
   sinks.add(sink);
   try {
      return await fn();
   } finally {
      sinks.delete(sink);
      if (sinks.size === 0) {
         console.warn = savedConsole.warn;
         console.error = savedConsole.error;
      }
   }
}

// Makes sel's Process hand each entry's values (its tgtobj) and number to take(), checking that
// the entries come in order; check(entries, what) afterwards throws what went wrong: an exception
// from take() (inside Process it would escape JSROOT's promise chain, so it is kept), or fewer
// entries than due, or no Terminate(true).
export function entryByEntry(sel, take) {
   let processed = 0;
   let failure = null;
   let terminated;
   sel.Process = function(entry) {
      if (failure)
         return;
      try {
         if (entry !== processed)
            throw new Error(`JSROOT delivered entry ${entry} where ${processed} was due`);
         take(this.tgtobj, processed);
         processed++;
      } catch (err) {
         failure = err;
      }
   };
   sel.Terminate = function(res) { terminated = res; };
   return {
      check(entries, what) {
         if (failure)
            throw failure;
         if (terminated !== true || processed !== entries)
            throw new Error(`JSROOT read ${processed} of ${entries} entries of ${what}`);
      }
   };
}

async function open(path, warnings) {
   return collectingMessages(warnings, () => openFile(path));
}

function describeFile(file) {
   const header = {};
   for (const f of HEADER_FIELDS)
      header[f] = file[f];
   const keys = file.fKeys.map(k => ({
      className: k.fClassName,
      name: k.fName,
      title: k.fTitle,
      cycle: k.fCycle,
      nbytes: k.fNbytes,
      objlen: k.fObjlen,
      keylen: k.fKeylen,
      seekKey: k.fSeekKey,
      version: k.fVersion
   }));
   const streamerInfos = (file.fStreamerInfos?.arr ?? [])
      .filter(si => si._typename === 'TStreamerInfo')
      .map(si => ({ name: si.fName, version: si.fClassVersion, checksum: si.fCheckSum }));
   return { header, keys, streamerInfos };
}

export async function readRootFile(path) {
   const warnings = [];
   const file = await open(path, warnings);
   return { ...describeFile(file), warnings };
}

// Fixed-size array leaves ("x[3]/L") come as arrays; branches of several leaves as objects, left as they are.
function normaliseValue(typeName, v) {
   if (typeName !== 'TLeafL')
      return v;
   if (typeof v === 'number' || typeof v === 'bigint')
      return BigInt(v);
   if (Array.isArray(v) || ArrayBuffer.isView(v))
      return Array.from(v, x => BigInt(x));
   return v;
}

export async function readTree(path, treeName) {
   const warnings = [];
   const file = await open(path, warnings);
   const tree = await collectingMessages(warnings, () => file.readObject(treeName));
   if (!tree || tree._typename !== 'TTree')
      throw new Error(`${path}: ${treeName} is not a TTree (got ${tree?._typename})`);

   const branches = tree.fBranches.arr.map(b => ({
      name: b.fName,
      title: b.fTitle,
      leaves: b.fLeaves.arr.map(l => ({ name: l.fName, title: l.fTitle, typeName: l._typename })),
      leafMembers: b.fLeaves.arr.map(l => ({ fLen: l.fLen, fLenType: l.fLenType, fIsUnsigned: l.fIsUnsigned,
                                             fMinimum: l.fMinimum, fMaximum: l.fMaximum })),
      fWriteBasket: b.fWriteBasket,
      fBasketSize: b.fBasketSize,
      fEntryOffsetLen: b.fEntryOffsetLen,
      fBasketEntry: plainArray(b.fBasketEntry),
      fBasketBytes: plainArray(b.fBasketBytes),
      fBasketSeek: plainArray(b.fBasketSeek),
      fEntries: Number(b.fEntries),
      fTotBytes: Number(b.fTotBytes),
      fZipBytes: Number(b.fZipBytes),
      fCompress: b.fCompress
   }));

   const entries = Number(tree.fEntries);
   const values = {};
   const bits = {};
   for (const b of branches) {
      values[b.name] = [];
      const type = b.leaves.length === 1 && b.leafMembers[0].fLen === 1 && b.leaves[0].typeName;
      if (type === 'TLeafF')
         bits[b.name] = new Uint32Array(entries);
      else if (type === 'TLeafD')
         bits[b.name] = new BigUint64Array(entries);
   }
   const scratch = new DataView(new ArrayBuffer(8));
   const bitsOf = {
      TLeafF: v => { scratch.setFloat32(0, v); return scratch.getUint32(0); },
      TLeafD: v => { scratch.setFloat64(0, v); return scratch.getBigUint64(0); }
   };

   if (entries > 0 && branches.length > 0) {
      const sel = new TSelector();
      const readers = [];
      for (const b of branches) {
         sel.addBranch(b.name);
         const typeName = b.leaves[0]?.typeName;
         readers.push({ name: b.name, out: values[b.name], typeName, bits: bits[b.name], bitsOf: bitsOf[typeName] });
      }
      const run = entryByEntry(sel, (values, entry) => {
         for (const r of readers) {
            const v = values[r.name];
            if (r.bits && typeof v === 'number') // not for variable-length arrays ("x[n]/F")
               r.bits[entry] = r.bitsOf(v);
            r.out.push(normaliseValue(r.typeName, v));
         }
      });
      await collectingMessages(warnings, () => treeProcess(tree, sel));
      run.check(entries, `${path}: ${treeName}` + (warnings.length ? ` (${warnings.join('; ')})` : ''));
   }

   return { name: tree.fName, title: tree.fTitle, entries, fTotBytes: Number(tree.fTotBytes),
            fZipBytes: Number(tree.fZipBytes), branches, values, bits, warnings };
}
