// read_rntuple.mjs - what JSROOT makes of an RNTuple: its descriptor (fields, columns, clusters,
// pages, as JSROOT's readHeaderFooter gives them) and every entry's values through rntupleProcess.
//
// Value types in readNtuple(...).values[field][entry]: a float field gives its float32 value as a
// number (bits[field] holds the bit patterns, Uint32Array), a std::string field a string of one
// char per byte (latin1). JSROOT's own messages while reading go into `warnings`.
import { openFile, TSelector } from 'jsroot';
import { entryByEntry } from './read_root.mjs';
import { readHeaderFooter, rntupleProcess } from 'jsroot/rntuple';

export async function readNtupleDescriptor(path, name) {
   const file = await openFile(path);
   const tuple = await file.readObject(name);
   if (!tuple || tuple.$kind !== 'ROOT::RNTuple')
      throw new Error(`${path}: ${name} is not an RNTuple (got ${tuple?._typename})`);
   const builder = await readHeaderFooter(tuple);
   if (!builder)
      throw new Error(`${path}: JSROOT could not read the header, footer or page list of ${name}`);
   const anchor = {};
   for (const k of ['fVersionEpoch', 'fVersionMajor', 'fVersionMinor', 'fVersionPatch', 'fSeekHeader', 'fNBytesHeader',
                    'fLenHeader', 'fSeekFooter', 'fNBytesFooter', 'fLenFooter', 'fMaxKeySize'])
      anchor[k] = Number(tuple[k]);
   const entries = builder.clusterSummaries.reduce((n, c) => n + Number(c.numEntries), 0);
   return {
      tuple, file, anchor, entries,
      name: builder.name, description: builder.description, writer: builder.writer,
      fields: builder.fieldDescriptors.map(f => ({ name: f.fieldName, type: f.typeName, parent: f.parentFieldId,
                                                   role: f.structRole, flags: f.flags })),
      columns: builder.columnDescriptors.map(c => ({ type: c.coltype, bits: c.bitsOnStorage, field: c.fieldId,
                                                     flags: c.flags, representation: c.representationIndex })),
      clusters: builder.clusterSummaries.map((c, i) => ({
         firstEntry: Number(c.firstEntry), entries: Number(c.numEntries),
         columns: builder.pageLocations[i].map(col => ({
            elementOffset: Number(col.elementOffset), compression: col.compression,
            pages: col.pages.map(p => ({ elements: Number(p.numElements), checksum: p.hasChecksum,
                                         offset: Number(p.locator.offset), size: p.locator.size }))
         }))
      }))
   };
}

export async function readNtuple(path, name) {
   const warnings = [];
   const saved = { warn: console.warn, error: console.error };
   console.warn = (...a) => warnings.push(`warn: ${a.join(' ')}`);
   console.error = (...a) => warnings.push(`error: ${a.join(' ')}`);
   try {
      const desc = await readNtupleDescriptor(path, name);
      const topFields = desc.fields.filter((f, i) => f.parent === i);
      const values = {}, bits = {};
      for (const f of topFields) {
         values[f.name] = [];
         if (f.type === 'float')
            bits[f.name] = new Uint32Array(desc.entries);
      }
      if (desc.entries > 0) {
         const sel = new TSelector();
         for (const f of topFields)
            sel.addBranch(f.name);
         const scratch = new DataView(new ArrayBuffer(4));
         const run = entryByEntry(sel, (obj, entry) => {
            for (const f of topFields) {
               const v = obj[f.name];
               if (bits[f.name]) {
                  scratch.setFloat32(0, v);
                  bits[f.name][entry] = scratch.getUint32(0);
               }
               values[f.name].push(v);
            }
         });
         await rntupleProcess(desc.tuple, sel);
         run.check(desc.entries, `${path}: ${name}`);
      }
      delete desc.tuple;
      delete desc.file;
      return { ...desc, values, bits, warnings };
   } finally {
      console.warn = saved.warn;
      console.error = saved.error;
   }
}
