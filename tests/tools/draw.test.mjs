// draw.test.mjs - tools/draw.mjs on a tree that log2tree writes from a small log: one marker per drawn
// entry, the axis titles, and the PNG beside the SVG where rsvg-convert is installed.
//
// node draw.test.mjs  with LOG2TREE_CMD (the built program) and LOG2TREE_RSVG_CONVERT ("1" when
// configuring found rsvg-convert) set by ctest.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { makeFolder, runLog2tree, writeLog } from '../log2tree/blackbox/run_log2tree.mjs';

const DRAW = fileURLToPath(new URL('../../tools/draw.mjs', import.meta.url));
const ROWS = 37;
const ZERO_Q0_ROWS = new Set([3, 10, 11, 30]); // entries with Qo = 0, which a log y axis leaves out

// Row k: Eacc (column 4) k + 0.5, Qo (column 6) (k + 1) * 1e9 or 0, every other reading 1.
function row(k) {
   const tokens = ['10/2/2012', '1:02:03', 'PM'];
   for (let c = 4; c <= 69; ++c)
      tokens.push(c === 4 ? `${k + 0.5}` : c === 6 ? (ZERO_Q0_ROWS.has(k) ? '0' : `${k + 1}e9`) : '1');
   return tokens.join(' ');
}

const folder = makeFolder();
writeLog(folder, 'Date Time AM/PM Eacc std_Eacc Qo\n' + Array.from({ length: ROWS }, (_, k) => row(k) + '\n').join(''));
const run = runLog2tree(folder);
const treeFile = path.join(folder, 'tree.root');

function draw(...args) {
   return spawnSync(process.execPath, [DRAW, ...args], { cwd: folder, encoding: 'utf8', timeout: 120000 });
}

// Markers of JSROOT's full circle: each starts a subpath "Mx,y" followed by its arcs.
const markerCount = svg => (svg.match(/M-?[\d.]+,-?[\d.]+a/g) ?? []).length;
const texts = svg => [...svg.matchAll(/<text([^>]*)>([^<]*)<\/text>/g)].map(m => ({ attrs: m[1], text: m[2] }));

test('the tree to draw', () => {
   assert.equal(run.status, 0, run.stderr);
   assert.ok(fs.existsSync(treeFile));
});

const cases = [
   { name: 'linear', args: [], markers: ROWS },
   { name: 'log y', args: ['--logy'], markers: ROWS - ZERO_Q0_ROWS.size, note: `${ZERO_Q0_ROWS.size} at or below zero` },
   { name: 'named tree, log x', args: ['--tree', 'tree1', '--logx'], markers: ROWS }
];
for (const c of cases) {
   test(`Qo against Eacc, ${c.name}`, () => {
      const out = `q0_${c.name.replace(/\W+/g, '_')}.svg`;
      const result = draw(...c.args, 'tree.root', 'Qo:Eacc', out);
      assert.equal(result.status, 0, result.stderr);
      assert.match(result.stdout, new RegExp(`${ROWS} entries`));
      if (c.note)
         assert.match(result.stdout, new RegExp(c.note));
      const svg = fs.readFileSync(path.join(folder, out), 'utf8');
      assert.equal(markerCount(svg), c.markers);
      // ROOT's "y:x": Eacc is the title along the x axis, Qo the one turned upright along the y axis.
      const all = texts(svg);
      assert.deepEqual(all.filter(t => t.text === 'Eacc').map(t => /rotate/.test(t.attrs)), [false]);
      assert.deepEqual(all.filter(t => t.text === 'Qo').map(t => /rotate\(270\)/.test(t.attrs)), [true]);
      const png = path.join(folder, out.replace(/\.svg$/, '.png'));
      if (process.env.LOG2TREE_RSVG_CONVERT === '1')
         assert.deepEqual([...fs.readFileSync(png).subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
   });
}

test('a tree that is not there, an expression of three parts', () => {
   const missing = draw('-t', 'tree2', 'tree.root', 'Qo:Eacc', 'missing.svg');
   assert.equal(missing.status, 1);
   assert.match(missing.stderr, /tree2/);
   const usage = draw('tree.root', 'Qo:Eacc:Pinc', 'usage.svg');
   assert.equal(usage.status, 2);
   assert.ok(!fs.existsSync(path.join(folder, 'missing.svg')) && !fs.existsSync(path.join(folder, 'usage.svg')));
});

test.after(() => fs.rmSync(folder, { recursive: true, force: true }));
