#!/usr/bin/env node
// dump.mjs - prints as JSON what read_root.mjs reads from FILE (and from tree TREE, if given).
//
// usage: node tests/jsroot/dump.mjs FILE [TREE]
// Output: {"file": readRootFile(FILE), "tree": readTree(FILE, TREE)}; BigInts are printed as
// decimal strings, the bit patterns of `bits` as hexadecimal strings, non-finite numbers as "NaN" / "Infinity" / "-Infinity", -0 as "-0".
// Exit status 0 when everything was read, 1 on an error (printed on stderr), 2 on bad usage.
import { readRootFile, readTree } from './read_root.mjs';

const [,, path, treeName] = process.argv;
if (!path) {
   console.error('usage: node dump.mjs FILE [TREE]');
   process.exit(2);
}

function jsonSafe(_key, v) {
   if (typeof v === 'bigint') return v.toString();
   if (ArrayBuffer.isView(v)) return Array.from(v, x => x.toString(16));
   if (typeof v === 'number' && (!Number.isFinite(v) || Object.is(v, -0))) return Object.is(v, -0) ? '-0' : String(v);
   return v;
}

try {
   const out = { file: await readRootFile(path) };
   if (treeName)
      out.tree = await readTree(path, treeName);
   process.stdout.write(JSON.stringify(out, jsonSafe, 1) + '\n');
} catch (err) {
   console.error(`dump.mjs: ${path}: ${err?.stack ?? err}`);
   process.exit(1);
}
