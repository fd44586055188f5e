// record_layout.mjs - the record layout of a ROOT file as text, for golden tests; shares nothing with rootio.
//
// Walks the file from fBEGIN to fEND one record at a time and prints each record's key (At:offset
// N=Nbytes, version, ObjLen, KeyLen, cycle, class, name, title), plus what sits uncompressed
// in it: the top directory's TDirectory part, basket headers, the KeysList, the free segments.
// The tree's members, its branches and leaves and the streamer infos are added as JSROOT reads them.
//
// Compressed bytes depend on the deflate library, so the text leaves them out: a compressed record
// shows N=zipped, and every offset is printed as if the compressed records before it had been
// stored raw (KeyLen + ObjLen bytes); in a file without compressed records these are the real
// offsets. The decoder insists that records follow one another without gaps and that each key
// names its own offset.
import { readFileSync } from 'node:fs';
import { openFile } from '../../jsroot/read_root.mjs';

class Cursor {
   constructor(buf, pos) {
      this.buf = buf;
      this.pos = pos;
   }
   u1() { return this.buf.readUInt8(this.pos++); }
   u2() { const v = this.buf.readUInt16BE(this.pos); this.pos += 2; return v; }
   i2() { const v = this.buf.readInt16BE(this.pos); this.pos += 2; return v; }
   u4() { const v = this.buf.readUInt32BE(this.pos); this.pos += 4; return v; }
   i4() { const v = this.buf.readInt32BE(this.pos); this.pos += 4; return v; }
   u8() { const v = this.buf.readBigUInt64BE(this.pos); this.pos += 8; return Number(v); }
   seek(big) { return big ? this.u8() : this.u4(); }
   str() {
      let n = this.u1();
      if (n === 255)
         n = this.u4();
      const s = this.buf.toString('latin1', this.pos, this.pos + n);
      this.pos += n;
      return s;
   }
   hex(n) { const s = this.buf.toString('hex', this.pos, this.pos + n); this.pos += n; return s; }
}

const hex8 = v => `0x${v.toString(16).padStart(8, '0')}`;

function readHeader(buf) {
   const c = new Cursor(buf, 0);
   if (buf.toString('latin1', 0, 4) !== 'root')
      throw new Error('not a ROOT file');
   c.pos = 4;
   const h = { fVersion: c.u4(), fBEGIN: c.u4() };
   const big = h.fVersion >= 1000000;
   h.fEND = c.seek(big);
   h.fSeekFree = c.seek(big);
   h.fNbytesFree = c.u4();
   h.nfree = c.u4();
   h.fNbytesName = c.u4();
   h.fUnits = c.u1();
   h.fCompress = c.u4();
   h.fSeekInfo = c.seek(big);
   h.fNbytesInfo = c.u4();
   h.fUUID = `v${c.u2()} ${c.hex(16)}`;
   const used = c.pos;
   h.tailZero = buf.subarray(used, h.fBEGIN).every(b => b === 0);
   return h;
}

function readKey(buf, at) {
   const c = new Cursor(buf, at);
   const k = { at, Nbytes: c.i4(), Version: c.u2(), ObjLen: c.u4(), Datime: c.u4(), KeyLen: c.u2(), Cycle: c.i2() };
   const big = k.Version > 1000;
   k.SeekKey = c.seek(big);
   k.SeekPdir = c.seek(big);
   k.ClassName = c.str();
   k.Name = c.str();
   k.Title = c.str();
   k.headerEnd = c.pos;
   k.zipped = k.ObjLen + k.KeyLen !== k.Nbytes;
   return k;
}

// What the records are, by the header's pointers and by their class.
function kindOf(k, h, dir) {
   if (k.at === h.fBEGIN) return 'top directory';
   if (k.at === h.fSeekInfo) return 'StreamerInfo';
   if (k.at === dir.fSeekKeys) return 'KeysList';
   if (k.at === h.fSeekFree) return 'FreeSegments';
   return k.ClassName;
}

function readDirectory(buf, at) {
   const c = new Cursor(buf, at);
   const d = { version: c.u2(), fDatimeC: c.u4(), fDatimeM: c.u4(), fNbytesKeys: c.u4(), fNbytesName: c.u4() };
   const big = d.version > 1000;
   d.fSeekDir = c.seek(big);
   d.fSeekParent = c.seek(big);
   d.fSeekKeys = c.seek(big);
   d.fUUID = `v${c.u2()} ${c.hex(16)}`;
   return d;
}

// The file's records from fBEGIN to fEND, each with its key and its kind, and what is wrong with
// the sequence: gaps, keys that name another offset, a record past fEND.
export function walkRecords(path) {
   const buf = readFileSync(path);
   const h = readHeader(buf);
   const problems = [];
   const dir = readDirectory(buf, h.fBEGIN + h.fNbytesName);
   const records = [];
   for (let at = h.fBEGIN; at < h.fEND;) {
      const k = readKey(buf, at);
      if (k.Nbytes <= 0) {
         problems.push(`At:${at}: a free gap of ${-k.Nbytes} bytes`);
         at += Math.max(-k.Nbytes, 1);
         continue;
      }
      if (k.SeekKey !== at)
         problems.push(`At:${at}: the key says SeekKey=${k.SeekKey}`);
      k.kind = kindOf(k, h, dir);
      records.push(k);
      at += k.Nbytes;
      if (at > h.fEND)
         problems.push(`At:${k.at}: the record runs past fEND=${h.fEND}`);
   }
   if (buf.length !== h.fEND)
      problems.push(`the file has ${buf.length} bytes, fEND says ${h.fEND}`);
   return { buf, header: h, directory: dir, records, problems };
}

// The 19-byte header that follows a TBasket key, inside KeyLen.
export function readBasketHeader(buf, key) {
   const c = new Cursor(buf, key.headerEnd);
   const b = { version: c.u2(), fBufferSize: c.i4(), fNevBufSize: c.i4(), fNevBuf: c.i4(), fLast: c.i4(), flag: c.u1() };
   b.end = c.pos - key.at;
   return b;
}

export async function recordLayout(path) {
   const { buf, header: h, directory: dir, records, problems } = walkRecords(path);
   const lines = [];
   const topKey = records[0] ?? {};

   // Everything compressed that ends at or before an offset moves it.
   const rawAt = off => off + records.filter(r => r.zipped && r.at + r.Nbytes <= off)
      .reduce((sum, r) => sum + r.KeyLen + r.ObjLen - r.Nbytes, 0);
   const N = k => (k.zipped ? 'zipped' : String(k.Nbytes));

   lines.push(`header fVersion=${h.fVersion} fBEGIN=${h.fBEGIN} fEND=${rawAt(h.fEND)} fSeekFree=${rawAt(h.fSeekFree)}` +
              ` fNbytesFree=${h.fNbytesFree} nfree=${h.nfree} fNbytesName=${h.fNbytesName} fUnits=${h.fUnits}` +
              ` fCompress=${h.fCompress} fSeekInfo=${rawAt(h.fSeekInfo)} fNbytesInfo=${N(records.find(r => r.at === h.fSeekInfo) ?? { Nbytes: h.fNbytesInfo })}` +
              ` fUUID=${h.fUUID}${h.tailZero ? '' : ' (bytes up to fBEGIN not zero)'}`);
   for (const k of records) {
      const kind = k.kind;
      lines.push(`At:${rawAt(k.at)} N=${N(k)} V=${k.Version} ObjLen=${k.ObjLen} KeyLen=${k.KeyLen} Cycle=${k.Cycle}` +
                 ` Pdir=${k.SeekPdir} Datime=${hex8(k.Datime)} ${k.ClassName} ${k.Name} "${k.Title}"` +
                 (kind !== k.ClassName ? ` (${kind})` : '') + (k.zipped ? ' compressed' : ''));
      if (kind === 'top directory') {
         const c = new Cursor(buf, k.headerEnd);
         lines.push(`  TNamed "${c.str()}" "${c.str()}"; TDirectory version=${dir.version} fDatimeC=${hex8(dir.fDatimeC)}` +
                    ` fDatimeM=${hex8(dir.fDatimeM)} fNbytesKeys=${dir.fNbytesKeys} fNbytesName=${dir.fNbytesName}` +
                    ` fSeekDir=${dir.fSeekDir} fSeekParent=${dir.fSeekParent} fSeekKeys=${rawAt(dir.fSeekKeys)} fUUID=${dir.fUUID}`);
      } else if (k.ClassName === 'TBasket') {
         const b = readBasketHeader(buf, k);
         lines.push(`  basket version=${b.version} fBufferSize=${b.fBufferSize} fNevBufSize=${b.fNevBufSize}` +
                    ` fNevBuf=${b.fNevBuf} fLast=${b.fLast} flag=${b.flag}`);
         if (b.end !== k.KeyLen)
            problems.push(`At:${k.at}: the basket header ends at ${b.end}, KeyLen is ${k.KeyLen}`);
      } else if (kind === 'KeysList' && !k.zipped) {
         const c = new Cursor(buf, k.at + k.KeyLen);
         const n = c.i4();
         const listed = [];
         for (let i = 0; i < n; ++i) {
            const e = readKey(buf, c.pos);
            c.pos = e.headerEnd;
            const same = buf.subarray(e.at, e.headerEnd).equals(buf.subarray(e.SeekKey, e.SeekKey + (e.headerEnd - e.at)));
            listed.push(`${e.ClassName} ${e.Name};${e.Cycle} at ${rawAt(e.SeekKey)}${same ? '' : ' (differs from the key at its record)'}`);
         }
         lines.push(`  nkeys=${n}: ${listed.join(', ')}`);
      } else if (kind === 'FreeSegments' && !k.zipped) {
         const c = new Cursor(buf, k.at + k.KeyLen);
         const segs = [];
         while (c.pos < k.at + k.Nbytes) {
            const v = c.u2();
            const big = v > 1000;
            const first = c.seek(big);
            const last = c.seek(big);
            segs.push(`v${v} [${rawAt(first)}, ${last}]`);
         }
         lines.push(`  free segments: ${segs.join(', ')}`);
      }
   }
   if (topKey.ClassName !== 'TFile')
      problems.push(`the record at fBEGIN is a ${topKey.ClassName}, not the top directory`);

   // The objects, as JSROOT reads them.
   const file = await openFile(path);
   lines.push('streamer infos: ' + (file.fStreamerInfos?.arr ?? [])
      .map(si => (si._typename === 'TStreamerInfo' ? `${si.fName} v${si.fClassVersion} ${si.fCheckSum}` : `${si._typename} ${si.name ?? si.fName ?? ''}`))
      .join(', '));
   const member = (obj, names) => names.map(n => `${n}=${fmt(obj[n])}`).join(' ');
   const fmt = v => (ArrayBuffer.isView(v) || Array.isArray(v) ? `[${Array.from(v).join(',')}]` : String(v));
   for (const key of file.fKeys.filter(x => x.fClassName === 'TTree')) {
      const tree = await file.readObject(`${key.fName};${key.fCycle}`);
      const anyZipped = records.some(r => r.ClassName === 'TBasket' && r.zipped);
      lines.push(`tree ${tree.fName} "${tree.fTitle}" fBits=${hex8(tree.fBits)} ` +
                 member(tree, ['fEntries', 'fTotBytes']) + ` fZipBytes=${anyZipped ? 'zipped' : tree.fZipBytes} ` +
                 member(tree, ['fSavedBytes', 'fFlushedBytes', 'fWeight', 'fTimerInterval', 'fScanField', 'fUpdate',
                               'fDefaultEntryOffsetLen', 'fNClusterRange', 'fMaxEntries', 'fMaxEntryLoop',
                               'fMaxVirtualSize', 'fAutoSave', 'fAutoFlush', 'fEstimate']) +
                 ` fLineColor=${tree.fLineColor} fFillStyle=${tree.fFillStyle} fMarkerSize=${tree.fMarkerSize}` +
                 ` branches=${tree.fBranches.arr.length} leaves=${tree.fLeaves.arr.length}`);
      for (const b of tree.fBranches.arr) {
         const n = b.fWriteBasket;
         const zipped = records.some(r => r.ClassName === 'TBasket' && r.Name === b.fName && r.zipped);
         lines.push(`  branch ${b.fName} "${b.fTitle}" fBits=${hex8(b.fBits)} ` +
                    member(b, ['fCompress', 'fBasketSize', 'fEntryOffsetLen', 'fWriteBasket', 'fEntryNumber', 'fOffset',
                               'fMaxBaskets', 'fSplitLevel', 'fEntries', 'fFirstEntry', 'fTotBytes']) +
                    ` fZipBytes=${zipped ? 'zipped' : b.fZipBytes} fFileName="${b.fFileName}"` +
                    ` fBaskets=${b.fBaskets.arr.length} (${b.fBaskets.arr.filter(x => x).length} not null)`);
         lines.push(`    fBasketBytes=${zipped ? 'zipped' : fmt(Array.from(b.fBasketBytes).slice(0, n))}` +
                    ` fBasketEntry=${fmt(Array.from(b.fBasketEntry).slice(0, n + 1))}` +
                    ` fBasketSeek=${fmt(Array.from(b.fBasketSeek).slice(0, n).map(s => rawAt(Number(s))))}`);
         for (const l of b.fLeaves.arr)
            lines.push(`    leaf ${l._typename} ${l.fName} "${l.fTitle}" fBits=${hex8(l.fBits)} ` +
                       member(l, ['fLen', 'fLenType', 'fOffset', 'fIsRange', 'fIsUnsigned', 'fMinimum', 'fMaximum']) +
                       ` fLeafCount=${l.fLeafCount ? l.fLeafCount.fName : null}`);
      }
   }
   return { text: lines.join('\n') + '\n', problems };
}
