#!/usr/bin/env node
// draw.mjs - draws an expression of a tree in a ROOT file as a picture, with JSROOT in Node.js (no browser).
//
// usage: node tools/draw.mjs [options] FILE EXPR OUT.svg
//   EXPR      what to draw, as in ROOT's TTree::Draw: "y:x" gives one marker per entry (e.g. "Qo:Eacc":
//             Qo up, Eacc across), a single "x" a histogram of it
//   -t, --tree NAME     the tree (default tree1)
//   --logx, --logy      logarithmic x or y axis (entries at or below zero are then not drawn)
//   --title TEXT        the picture's title (default: the tree's name and EXPR)
//   --width N, --height N   size in pixels (default 800 x 500)
//   -h, --help          this text
// Writes OUT.svg and, when rsvg-convert (Debian: librsvg2-bin) is on the PATH, OUT.png beside it.
// Exit status 0 when written, 1 on an error (on stderr), 2 on bad usage.
//
// JSROOT is the tests' pinned one: `npm ci --ignore-scripts --omit=optional` in tests/jsroot once.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';

const USAGE = `usage: node tools/draw.mjs [-t TREE] [--logx] [--logy] [--title TEXT] [--width N] [--height N] FILE EXPR OUT.svg
  EXPR as in ROOT's TTree::Draw: "y:x" (e.g. "Qo:Eacc") or "x"; writes OUT.svg, and OUT.png when rsvg-convert is there`;

function usageError(message) {
   console.error(`draw.mjs: ${message}\n${USAGE}`);
   process.exit(2);
}

function parseArguments(argv) {
   const opts = { tree: 'tree1', logx: false, logy: false, title: null, width: 800, height: 500, positional: [] };
   const takesValue = { '-t': 'tree', '--tree': 'tree', '--title': 'title', '--width': 'width', '--height': 'height' };
   for (let i = 0; i < argv.length; ++i) {
      const a = argv[i];
      if (a === '-h' || a === '--help') {
         console.log(USAGE);
         process.exit(0);
      } else if (a === '--logx' || a === '--logy') {
         opts[a.slice(2)] = true;
      } else if (a in takesValue) {
         if (i + 1 >= argv.length)
            usageError(`${a} needs a value`);
         opts[takesValue[a]] = argv[++i];
      } else if (a === '--') {
         opts.positional.push(...argv.slice(i + 1));
         break;
      } else if (a.startsWith('-') && a !== '-') {
         usageError(`unknown option ${a}`);
      } else {
         opts.positional.push(a);
      }
   }
   for (const size of ['width', 'height']) {
      const n = Number(opts[size]);
      if (!Number.isInteger(n) || n < 100 || n > 10000)
         usageError(`--${size} wants a whole number of pixels from 100 to 10000`);
      opts[size] = n;
   }
   if (opts.positional.length !== 3)
      usageError('wants FILE, EXPR and OUT.svg');
   [opts.file, opts.expr, opts.out] = opts.positional;
   return opts;
}

// The expression's parts at its top-level colons ("::" and colons inside brackets belong to a part).
function splitExpression(expr) {
   const parts = [];
   let depth = 0, start = 0;
   for (let i = 0; i < expr.length; ++i) {
      const c = expr[i];
      if (c === '(' || c === '[')
         ++depth;
      else if (c === ')' || c === ']')
         --depth;
      else if (c === ':' && expr[i + 1] === ':')
         ++i;
      else if (c === ':' && depth === 0) {
         parts.push(expr.slice(start, i).trim());
         start = i + 1;
      }
   }
   parts.push(expr.slice(start).trim());
   return parts;
}

async function loadJsroot() {
   try {
      return await import('../tests/jsroot/jsroot.mjs');
   } catch (err) {
      if (err?.code === 'ERR_MODULE_NOT_FOUND')
         throw new Error('JSROOT is not installed: run `npm ci --ignore-scripts --omit=optional` in tests/jsroot');
      throw err;
   }
}

async function draw(opts) {
   const parts = splitExpression(opts.expr);
   if (parts.length > 2 || parts.some(p => p === ''))
      usageError(`EXPR "${opts.expr}" should be "y:x" or "x"`);
   if (!opts.out.endsWith('.svg'))
      usageError(`OUT "${opts.out}" should end in .svg`);

   const jsroot = await loadJsroot();
   const file = await jsroot.openFile(opts.file);
   const tree = await file.readObject(opts.tree);
   if (tree?._typename !== 'TTree')
      throw new Error(`${opts.file}: ${opts.tree} is not a tree`);

   const title = opts.title ?? `${opts.tree}: ${opts.expr}`;
   let object, option;
   if (parts.length === 2) {
      // JSROOT reads "a:b" as a across and b up, ROOT as a up and b across.
      const [y, x] = parts;
      object = await jsroot.treeDraw(tree, { expr: `${x}:${y}`, graph: true });
      if (object?._typename !== 'TGraph')
         throw new Error(`JSROOT could not draw "${opts.expr}" from ${opts.tree}`);
      object.fTitle = `${title};${x};${y}`;
      Object.assign(object, { fMarkerStyle: 20, fMarkerSize: 0.5, fMarkerColor: 4 }); // small blue discs
      if (opts.logy) {
         // JSROOT's default log range reaches decades below the data: span the data's whole decades.
         const positive = object.fY.filter(v => v > 0);
         if (positive.length) {
            const lo = Math.floor(Math.log10(positive.reduce((a, b) => Math.min(a, b))));
            const hi = Math.max(lo + 1, Math.ceil(Math.log10(positive.reduce((a, b) => Math.max(a, b)))));
            object.fMinimum = 10 ** lo;
            object.fMaximum = 10 ** hi;
         }
      }
      option = 'AP';
   } else {
      object = await jsroot.treeDraw(tree, parts[0]);
      if (!object?._typename?.startsWith('TH1'))
         throw new Error(`JSROOT could not draw "${opts.expr}" from ${opts.tree}`);
      object.fTitle = title;
      object.fXaxis.fTitle = parts[0];
      option = '';
   }

   const canvas = jsroot.create(jsroot.clTCanvas);
   Object.assign(canvas, { fName: 'c1', fTitle: title, fLogx: opts.logx ? 1 : 0, fLogy: opts.logy ? 1 : 0,
                           fCw: opts.width, fCh: opts.height });
   canvas.fPrimitives.Add(object, option);
   const svg = await jsroot.makeSVG({ object: canvas, width: opts.width, height: opts.height });
   fs.writeFileSync(opts.out, svg);
   let note = '';
   if (parts.length === 2 && (opts.logx || opts.logy)) {
      const off = object.fX.filter((x, i) => (opts.logx && !(x > 0)) || (opts.logy && !(object.fY[i] > 0))).length;
      if (off)
         note = `; ${off} at or below zero on a log axis, not drawn`;
   }
   console.log(`${opts.out}: ${opts.expr} of ${opts.tree} in ${opts.file}, ${Number(tree.fEntries)} entries${note}`);

   const png = opts.out.replace(/\.svg$/, '.png');
   const rsvg = spawnSync('rsvg-convert', ['--format=png', '--output', png, opts.out], { stdio: ['ignore', 'inherit', 'inherit'] });
   if (rsvg.error?.code === 'ENOENT')
      return; // no converter: the SVG alone
   if (rsvg.error || rsvg.status !== 0)
      throw new Error(`rsvg-convert failed on ${opts.out} (${rsvg.error?.message ?? `status ${rsvg.status}`})`);
   console.log(`${png}: the same as PNG`);
}

const opts = parseArguments(process.argv.slice(2));
// JSROOT evaluates the expression where a failure escapes its promises (e.g. an unknown branch).
process.on('uncaughtException', err => {
   console.error(`draw.mjs: ${opts.expr}: ${err?.message ?? err}`);
   process.exit(1);
});
try {
   await draw(opts);
} catch (err) {
   console.error(`draw.mjs: ${err?.message ?? err}`);
   process.exit(1);
}
