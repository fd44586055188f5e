#!/usr/bin/env node
// draw.mjs - draws an expression of a tree or an RNTuple in a ROOT file as a picture, with JSROOT in
// Node.js (no browser). Both give the same picture of the same columns.
//
// usage: node tools/draw.mjs [options] FILE EXPR OUT.svg
//   EXPR      what to draw, as in ROOT's TTree::Draw: "y:x" gives one marker per entry (e.g. "Qo:Eacc":
//             Qo up, Eacc across), a single "x" a histogram of it
//   -t, --tree NAME     the tree or RNTuple (default tree1)
//   --logx, --logy      logarithmic x or y axis (entries at or below zero are then not drawn), labelled
//                       at every decade, with minor ticks at 2x and 5x that are labelled too when the
//                       axis spans a single decade
//   --title TEXT        the picture's title (default: the name of the tree or RNTuple and EXPR)
//   --xtitle TEXT, --ytitle TEXT   the axes' titles (default: the quantity and its unit, e.g.
//                       "Eacc (MV/m)" for Eacc, "Q0" for Qo, else the expression's part)
//   --width N, --height N   size in pixels (default 800 x 500)
//   -h, --help          this text
// Writes OUT.svg and, when rsvg-convert (Debian: librsvg2-bin) is on the PATH, OUT.png beside it. The
// text is set in the Liberation fonts (Debian: fonts-liberation2), which have every glyph the picture
// uses, the minus sign (U+2212) of a log axis's negative exponents among them.
// Exit status 0 when written, 1 on an error (on stderr), 2 on bad usage.
//
// JSROOT is the tests' pinned one: `npm ci --ignore-scripts --omit=optional` in tests/jsroot once.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const USAGE = `usage: node tools/draw.mjs [-t TREE] [--logx] [--logy] [--title TEXT] [--xtitle TEXT] [--ytitle TEXT] [--width N] [--height N] FILE EXPR OUT.svg
  FILE holds TREE as a tree or an RNTuple (default tree1); EXPR as in ROOT's TTree::Draw: "y:x" (e.g. "Qo:Eacc")
  or "x"; writes OUT.svg, and OUT.png when rsvg-convert is there`;

function usageError(message) {
   console.error(`draw.mjs: ${message}\n${USAGE}`);
   process.exit(2);
}

function parseArguments(argv) {
   const opts = { tree: 'tree1', logx: false, logy: false, title: null, xtitle: null, ytitle: null, width: 800, height: 500,
                  positional: [] };
   const takesValue = { '-t': 'tree', '--tree': 'tree', '--title': 'title', '--xtitle': 'xtitle', '--ytitle': 'ytitle',
                        '--width': 'width', '--height': 'height' };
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

// An axis's title: the quantity a column holds and its unit. Eacc is the accelerating field in MV/m,
// Qo the quality factor Q0 (no unit); six names end in their unit. Anything else is shown as written.
const QUANTITIES = { Eacc: 'Eacc (MV/m)', Qo: 'Q0' };
const NAME_UNITS = [['_mR_hr', 'mR/h'], ['_Hz', 'Hz'], ['_K', 'K']];
function axisTitle(part) {
   if (part in QUANTITIES)
      return QUANTITIES[part];
   for (const [suffix, unit] of NAME_UNITS)
      if (part.length > suffix.length && part.endsWith(suffix) && /^\w+$/.test(part))
         return `${part.slice(0, -suffix.length)} (${unit})`;
   return part;
}

// JSROOT names the fonts of ROOT's font table (Arial, Times New Roman, Courier New, ...), which a Linux
// machine usually lacks; its fallback may lack glyphs such as the minus sign. Liberation's fonts have
// the same metrics as those three, so JSROOT's layout of the text stays right.
const FONT_FAMILIES = [[/^(Arial|Helvetica|Verdana)\b/i, 'Liberation Sans'], [/^Times/i, 'Liberation Serif'],
                       [/^Courier/i, 'Liberation Mono']];
function liberationFonts(svg) {
   return svg.replace(/font-family="([^"]*)"/g, (whole, family) => {
      const match = FONT_FAMILIES.find(([pattern]) => pattern.test(family));
      return match ? `font-family="${match[1]}, ${family}, sans-serif"` : whole;
   });
}

// The x axis's title sits this far below the axis (in ROOT's unit, 1 = the default), so that a title
// with its unit does not run into the last label; the pad's bottom margin leaves room for it.
const X_TITLE_OFFSET = 1.4;
const BOTTOM_MARGIN = 0.13;

// The frame of a graph: a histogram that spans the points drawn (on a log axis those above zero on
// both axes) with a tenth of their span to spare on each side (JSROOT's own margin), on a log axis
// their whole decades (JSROOT's default log range reaches decades below the data), and sets the x
// title below the labels, clear of the last one.
function frameHistogram(jsroot, graph, opts) {
   const drawn = [];
   for (let i = 0; i < graph.fNpoints; ++i) {
      const [x, y] = [graph.fX[i], graph.fY[i]];
      if (Number.isFinite(x) && Number.isFinite(y) && (!opts.logx || x > 0) && (!opts.logy || y > 0))
         drawn.push(i);
   }
   const range = (values, log) => {
      if (!drawn.length)
         return log ? [1, 10] : [0, 1];
      let lo = Infinity, hi = -Infinity;
      for (const i of drawn)
         [lo, hi] = [Math.min(lo, values[i]), Math.max(hi, values[i])];
      if (log) {
         const first = Math.floor(Math.log10(lo));
         return [10 ** first, 10 ** Math.max(first + 1, Math.ceil(Math.log10(hi)))];
      }
      if (lo === hi)
         [lo, hi] = [lo - 0.5, hi + 0.5];
      const spare = (hi - lo) * 0.1;
      // A margin does not take positive points below zero (nor negative ones above it).
      return [lo > 0 ? Math.max(0, lo - spare) : lo - spare, hi < 0 ? Math.min(0, hi + spare) : hi + spare];
   };
   const histogram = jsroot.createHistogram(jsroot.clTH1F, 100);
   histogram.fName = `${graph.fName}_h`;
   histogram.fBits |= jsroot.BIT(9); // kNoStats
   [histogram.fXaxis.fXmin, histogram.fXaxis.fXmax] = range(graph.fX, opts.logx);
   [histogram.fMinimum, histogram.fMaximum] = range(graph.fY, opts.logy);
   [histogram.fYaxis.fXmin, histogram.fYaxis.fXmax] = [histogram.fMinimum, histogram.fMaximum];
   histogram.fXaxis.fTitleOffset = X_TITLE_OFFSET;
   return histogram;
}

// The ticks of a decimal log axis from lo to hi: one at every decade, and at 2x and 5x of each.
function logTicks(lo, hi) {
   const ticks = [], slack = 1e-9;
   for (let e = Math.floor(Math.log10(lo)); e <= Math.ceil(Math.log10(hi)); ++e) {
      for (const m of [1, 2, 5]) {
         const v = e < 0 ? m / 10 ** -e : m * 10 ** e; // both exact to the last bit
         if (v >= lo * (1 - slack) && v <= hi * (1 + slack))
            ticks.push(v);
      }
   }
   return ticks;
}

// The log axes as ROOT draws them with SetMoreLogLabels where it matters: a long tick and a label at
// every decade, shorter ticks at 2x and 5x, which carry labels too when the axis spans a decade or
// less. JSROOT's own ticks skip decades on a long axis and mark 2x to 9x, and a one-decade axis gets
// labels only at its two ends. JSROOT copies these methods into each axis painter it makes, so the
// change is made before drawing; it leaves other axes, and an axis that holds fewer than two of these
// ticks, to JSROOT.
function useDecadeTicks(axisPainterMethods) {
   const jsrootTicks = axisPainterMethods.produceTicks;
   axisPainterMethods.produceTicks = function (ndiv, ndiv2) {
      if (this.log && this.logbase === 10) {
         const [lo, hi] = this.func.domain().slice().sort((a, b) => a - b);
         const ticks = lo > 0 ? logTicks(lo, hi) : [];
         if (ticks.length >= 2) {
            // formatLog labels the ticks off the decades only with this set.
            this.moreloglabels = Math.log10(hi / lo) <= 1 + 1e-9;
            return ticks;
         }
      }
      return jsrootTicks.call(this, ndiv, ndiv2);
   };
}

// The pinned JSROOT, its RNTuple reader and its axis painters' methods. A bare 'jsroot' resolves only
// from tests/jsroot; the last two are found from there as well, so that they are the very modules that
// JSROOT's drawing uses.
async function loadJsroot() {
   const harness = new URL('../tests/jsroot/', import.meta.url);
   let rntuplePath;
   try {
      rntuplePath = createRequire(new URL('package.json', harness)).resolve('jsroot/rntuple');
   } catch (err) {
      if (err?.code === 'MODULE_NOT_FOUND')
         throw new Error('JSROOT is not installed: run `npm ci --ignore-scripts --omit=optional` in tests/jsroot');
      throw err;
   }
   const jsroot = await import(new URL('jsroot.mjs', harness));
   const rntuple = await import(pathToFileURL(rntuplePath));
   const axis = await import(pathToFileURL(path.join(path.dirname(rntuplePath), 'gpad', 'TAxisPainter.mjs')));
   return { jsroot, rntuple, axisPainterMethods: axis.AxisPainterMethods };
}

// What to draw from: the tree or the RNTuple NAME of the file, with its number of entries and the
// JSROOT function that draws an expression of it.
async function openSource(jsroot, rntuple, fileName, name) {
   const file = await jsroot.openFile(fileName);
   const object = await file.readObject(name);
   if (object?._typename === 'TTree')
      return { kind: 'tree', entries: Number(object.fEntries), draw: args => jsroot.treeDraw(object, args) };
   if (object?.$kind === 'ROOT::RNTuple') {
      const descriptor = await rntuple.readHeaderFooter(object);
      if (!descriptor)
         throw new Error(`${fileName}: JSROOT could not read the header or footer of the RNTuple ${name}`);
      const entries = descriptor.clusterSummaries.reduce((n, c) => n + Number(c.numEntries), 0);
      return { kind: 'RNTuple', entries, draw: args => rntuple.rntupleDraw(object, args) };
   }
   throw new Error(`${fileName}: ${name} is neither a tree nor an RNTuple`);
}

async function draw(opts) {
   const parts = splitExpression(opts.expr);
   if (parts.length > 2 || parts.some(p => p === ''))
      usageError(`EXPR "${opts.expr}" should be "y:x" or "x"`);
   if (!opts.out.endsWith('.svg'))
      usageError(`OUT "${opts.out}" should end in .svg`);

   const { jsroot, rntuple, axisPainterMethods } = await loadJsroot();
   useDecadeTicks(axisPainterMethods);
   const source = await openSource(jsroot, rntuple, opts.file, opts.tree);

   const title = opts.title ?? `${opts.tree}: ${opts.expr}`;
   let object, option;
   if (parts.length === 2) {
      // JSROOT reads "a:b" as a across and b up, ROOT as a up and b across.
      const [y, x] = parts;
      object = await source.draw({ expr: `${x}:${y}`, graph: true });
      if (object?._typename !== 'TGraph')
         throw new Error(`JSROOT could not draw "${opts.expr}" from ${opts.tree}`);
      object.fTitle = `${title};${opts.xtitle ?? axisTitle(x)};${opts.ytitle ?? axisTitle(y)}`;
      Object.assign(object, { fMarkerStyle: 20, fMarkerSize: 0.5, fMarkerColor: 4 }); // small blue discs
      object.fHistogram = frameHistogram(jsroot, object, opts);
      option = 'AP';
   } else {
      object = await source.draw(parts[0]);
      if (!object?._typename?.startsWith('TH1'))
         throw new Error(`JSROOT could not draw "${opts.expr}" from ${opts.tree}`);
      object.fTitle = title;
      object.fXaxis.fTitle = opts.xtitle ?? axisTitle(parts[0]);
      object.fXaxis.fTitleOffset = X_TITLE_OFFSET;
      if (opts.ytitle !== null)
         object.fYaxis.fTitle = opts.ytitle;
      option = '';
   }

   const canvas = jsroot.create(jsroot.clTCanvas);
   Object.assign(canvas, { fName: 'c1', fTitle: title, fLogx: opts.logx ? 1 : 0, fLogy: opts.logy ? 1 : 0,
                           fBottomMargin: BOTTOM_MARGIN, fCw: opts.width, fCh: opts.height });
   canvas.fPrimitives.Add(object, option);
   const svg = await jsroot.makeSVG({ object: canvas, width: opts.width, height: opts.height });
   fs.writeFileSync(opts.out, liberationFonts(svg));
   let note = '';
   if (parts.length === 2 && (opts.logx || opts.logy)) {
      const off = object.fX.filter((x, i) => (opts.logx && !(x > 0)) || (opts.logy && !(object.fY[i] > 0))).length;
      if (off)
         note = `; ${off} at or below zero on a log axis, not drawn`;
   }
   const of = source.kind === 'tree' ? opts.tree : `the RNTuple ${opts.tree}`;
   console.log(`${opts.out}: ${opts.expr} of ${of} in ${opts.file}, ${source.entries} entries${note}`);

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
