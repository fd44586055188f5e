// draw.test.mjs - tools/draw.mjs on a tree that log2tree writes from a small log, and on the same log
// written as an RNTuple: one marker per drawn entry, the same picture from both, the axis titles with
// their units, the labels and ticks of log axes, the fonts and minus signs of negative labels, and the
// PNG beside the SVG where rsvg-convert is installed.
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
const ntupleRun = runLog2tree(folder, { args: ['--format', 'rntuple', '-o', 'ntuple.root'] });

function draw(...args) {
   return spawnSync(process.execPath, [DRAW, ...args], { cwd: folder, encoding: 'utf8', timeout: 120000 });
}

// Markers of JSROOT's full circle: each starts a subpath "Mx,y" followed by its arcs.
const markerCount = svg => (svg.match(/M-?[\d.]+,-?[\d.]+a/g) ?? []).length;
const texts = svg => [...svg.matchAll(/<text([^>]*)>([^<]*)<\/text>/g)].map(m => ({ attrs: m[1], text: m[2] }));

test('the tree and the RNTuple to draw', () => {
   assert.equal(run.status, 0, run.stderr);
   assert.ok(fs.existsSync(treeFile));
   assert.equal(ntupleRun.status, 0, ntupleRun.stderr);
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
      // ROOT's "y:x": Eacc, in MV/m, is the title along the x axis, Q0 (the branch Qo) the one turned
      // upright along the y axis.
      const all = texts(svg);
      assert.deepEqual(all.filter(t => t.text === 'Eacc (MV/m)').map(t => /rotate/.test(t.attrs)), [false]);
      assert.deepEqual(all.filter(t => t.text === 'Q0').map(t => /rotate\(270\)/.test(t.attrs)), [true]);
      const png = path.join(folder, out.replace(/\.svg$/, '.png'));
      if (process.env.LOG2TREE_RSVG_CONVERT === '1')
         assert.deepEqual([...fs.readFileSync(png).subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
      // The RNTuple of the same log, with the same options, gives the same picture.
      const fromNtuple = draw(...c.args, 'ntuple.root', 'Qo:Eacc', `nt_${out}`);
      assert.equal(fromNtuple.status, 0, fromNtuple.stderr);
      assert.match(fromNtuple.stdout, new RegExp(`RNTuple tree1 in ntuple.root, ${ROWS} entries`));
      assert.equal(fs.readFileSync(path.join(folder, `nt_${out}`), 'utf8'), svg);
   });
}

// The labels of the picture in order, those of the x axis first; a power of ten reads "10^9", a
// multiple of one "2×10^9" (JSROOT sets the exponent as a text of its own beside the rest).
const labels = svg => texts(svg.replace(/<g transform="[^"]*"><text[^>]*>([^<]*)<\/text><text[^>]*>([^<]*)<\/text><\/g>/g,
                                        '<text>$1^$2</text>')).map(t => t.text.replace('\u2212', '-'));
// The y axis's ticks, bottom up: their lengths in pixels. The axis is the path that starts at the
// frame's corner and goes down, its ticks horizontal strokes to the frame's edge.
function yTicks(svg) {
   const axis = svg.match(/<path d="M0,0v[\d.]+((?:M[\d.]+,[\d.]+H0)*)"/);
   assert.ok(axis, 'no y axis path');
   return [...axis[1].matchAll(/M([\d.]+),([\d.]+)H0/g)].map(m => [Number(m[2]), Number(m[1])])
      .sort((a, b) => b[0] - a[0]).map(([, length]) => length);
}

// Qo is (k + 1) * 1e9 for k from 0 to 36 (0 in four rows), Eacc k + 0.5: the frame of a log axis
// spans the points' whole decades. A label at every decade, short ticks at 2x and 5x, labelled only
// where a single decade is the whole axis.
const decades = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => `10^${from + i}`);
const logCases = [
   { name: 'two decades', args: ['--logy'], expr: 'Qo:Eacc', y: decades(9, 11) },
   { name: 'one decade', args: ['--logy'], expr: 'Qo*0.2+1e9:Eacc', y: ['10^9', '2×10^9', '5×10^9', '10^10'] },
   { name: 'one decade from 1 to 10', args: ['--logy'], expr: 'Qo*2e-10+1:Eacc', y: ['1', '2', '5', '10'] },
   { name: 'twelve decades', args: ['--logy'], expr: 'Qo*Eacc*Eacc*Eacc*Eacc*Eacc:Eacc', y: decades(7, 19) },
   { name: 'log x', args: ['--logx'], expr: 'Qo:Eacc', x: ['10^-1', '1', '10', '10^2'] },
   // The entries a log axis leaves out do not widen the frame: at x = Eacc - 20 they would take it below 0.
   { name: 'entries not drawn', args: ['--logy', '--xtitle', 'Eacc (MV/m)'], expr: 'Qo:Eacc-20*(Qo==0)',
     x: ['0', '5', '10', '15', '20', '25', '30', '35', '40'], y: decades(9, 11) }
];
for (const c of logCases) {
   test(`log axis labels and ticks, ${c.name}`, () => {
      const out = `log_${c.name.replace(/\W+/g, '_')}.svg`;
      const result = draw(...c.args, 'tree.root', c.expr, out);
      assert.equal(result.status, 0, result.stderr);
      const svg = fs.readFileSync(path.join(folder, out), 'utf8');
      const all = labels(svg);
      const xTitle = all.indexOf('Eacc (MV/m)');
      assert.ok(xTitle > 0, all.join(' | '));
      if (c.x)
         assert.deepEqual(all.slice(0, xTitle), c.x);
      if (c.y) {
         assert.deepEqual(all.slice(xTitle + 1, xTitle + 1 + c.y.length), c.y);
         assert.ok(!/^\d/.test(all[xTitle + 1 + c.y.length] ?? ''), `a label past the y axis's last: ${all.join(' | ')}`);
         // Per decade a long tick at its start and two short ones, at 2x and 5x; the last decade's
         // end closes the axis with a long one.
         const ticks = yTicks(svg), long = ticks[0];
         const decadeCount = c.y.filter(l => /^(10\^|1$|10$)/.test(l)).length - 1;
         assert.deepEqual(ticks, [...Array(decadeCount).fill([long, long / 2, long / 2]).flat(), long]);
      }
   });
}

// The fonts the SVG names: every text in Liberation Sans first, the family whose glyphs the PNG needs.
const fontFamilies = svg => [...new Set([...svg.matchAll(/font-family="([^"]*)"/g)].map(m => m[1]))];

test('negative labels on both axes, the titles given, the fonts', () => {
   // x from -20 to 17: labels below zero; y from 1e-3 to 3.7e-2 on a log axis: exponents -3 to -1.
   const result = draw('--logy', '--xtitle', 'E - 20 (MV/m)', '--ytitle', 'scaled Q0', 'tree.root',
                       'Qo*1e-12:Eacc-20', 'negative.svg');
   assert.equal(result.status, 0, result.stderr);
   const svg = fs.readFileSync(path.join(folder, 'negative.svg'), 'utf8');
   assert.equal(markerCount(svg), ROWS - ZERO_Q0_ROWS.size);
   const all = texts(svg).map(t => t.text);
   assert.ok(all.includes('E - 20 (MV/m)') && all.includes('scaled Q0'), all.join(' | '));
   const minus = /^[-\u2212]\d+$/; // JSROOT writes a hyphen-minus or U+2212
   assert.ok(all.filter(t => minus.test(t)).length >= 4, `labels: ${all.join(' | ')}`);
   assert.ok(all.some(t => /^[-\u2212]1$/.test(t)) && all.some(t => /^[-\u2212]3$/.test(t)), 'the exponents -1 and -3');
   const families = fontFamilies(svg);
   assert.ok(families.length > 0);
   for (const family of families)
      assert.match(family, /^Liberation Sans, /);
   if (process.env.LOG2TREE_RSVG_CONVERT === '1') {
      // rsvg-convert finds the font the SVG names (Debian: fonts-liberation2), not a fallback.
      const match = spawnSync('fc-match', ['--format=%{family}', 'Liberation Sans'], { encoding: 'utf8' });
      if (match.error?.code === 'ENOENT')
         assert.ok(fs.existsSync('/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf'), 'no Liberation Sans');
      else
         assert.match(match.stdout, /Liberation Sans/);
   }
});

test('a histogram: the quantity and unit along x', () => {
   const result = draw('tree.root', 'Eacc', 'histogram.svg');
   assert.equal(result.status, 0, result.stderr);
   const all = texts(fs.readFileSync(path.join(folder, 'histogram.svg'), 'utf8'));
   assert.deepEqual(all.filter(t => t.text === 'Eacc (MV/m)').length, 1);
});

test('a tree that is not there, an expression of three parts', () => {
   const missing = draw('-t', 'tree2', 'tree.root', 'Qo:Eacc', 'missing.svg');
   assert.equal(missing.status, 1);
   assert.match(missing.stderr, /tree2/);
   const usage = draw('tree.root', 'Qo:Eacc:Pinc', 'usage.svg');
   assert.equal(usage.status, 2);
   assert.ok(!fs.existsSync(path.join(folder, 'missing.svg')) && !fs.existsSync(path.join(folder, 'usage.svg')));
});

test.after(() => fs.rmSync(folder, { recursive: true, force: true }));
