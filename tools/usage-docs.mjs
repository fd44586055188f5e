#!/usr/bin/env node
// usage-docs.mjs - the README's option, exit-status and environment tables and the man page's
// OPTIONS, EXIT STATUS and ENVIRONMENT, made from src/usage_table.inc, the table that the parser
// takes its options from and --help prints.
//
// usage: node tools/usage-docs.mjs --check   (exit status 1, naming what differs, when a document
//                                             is not what the table makes)
//        node tools/usage-docs.mjs --write   (rewrites README.md and docs/log2tree.1 in place)
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const TABLE_FILE = path.join(repo, 'src/usage_table.inc');
export const README_FILE = path.join(repo, 'README.md');
export const MAN_FILE = path.join(repo, 'docs/log2tree.1');

// { options: [{ name, spellings, value, field, meaning }], statuses: [{ name, meaning }],
// environment: [...] } in the table's order. An option's name is as --help shows it: its
// spellings, then its value ("-o, --output FILE").
export function readTable(text = fs.readFileSync(TABLE_FILE, 'utf8')) {
   const table = { options: [], statuses: [], environment: [] };
   const literal = '"((?:[^"\\\\]|\\\\.)*)"';
   const option = new RegExp(`^LOG2TREE_OPTION\\(${literal}, ${literal}, (\\w+), ${literal}\\)$`);
   const entry = new RegExp(`^LOG2TREE_(STATUS|ENVIRONMENT)\\(${literal}, ${literal}\\)$`);
   const unquote = s => s.replace(/\\(.)/g, '$1');
   for (const line of text.split('\n')) {
      if (!line.startsWith('LOG2TREE_'))
         continue;
      let m = option.exec(line);
      if (m) {
         const [names, value, field, meaning] = [unquote(m[1]), unquote(m[2]), m[3], unquote(m[4])];
         table.options.push({ name: value ? `${names} ${value}` : names, spellings: names.split(', '), value, field, meaning });
         continue;
      }
      m = entry.exec(line);
      if (!m)
         throw new Error(`${TABLE_FILE}: not an entry: ${line}`);
      table[m[1] === 'STATUS' ? 'statuses' : 'environment'].push({ name: unquote(m[2]), meaning: unquote(m[3]) });
   }
   return table;
}

// The documents' sections, each with the table's rows: [README heading, man page marker, rows,
// whether they are options].
const sections = table => [
   ['Option', 'options', table.options, true],
   ['Exit status', 'exit statuses', table.statuses, false],
   ['Environment', 'environment', table.environment, false],
];

export function projectVersion() {
   const cmake = fs.readFileSync(path.join(repo, 'CMakeLists.txt'), 'utf8');
   return /project\(log2tree VERSION (\S+)/.exec(cmake)[1];
}

const isValue = word => /^[A-Z]+$/.test(word);

// --- Markdown

const markdownCell = text => text.replace(/\|/g, '\\|');

// "-o, --output" with the value FILE: "`-o FILE`, `--output FILE`", the value with every spelling.
function markdownName(entry, isOption) {
   if (!isOption)
      return entry.name;
   return entry.spellings.map(name => `\`${name}${entry.value ? ' ' + entry.value : ''}\``).join(', ');
}

function markdownTable(heading, entries, isOption) {
   const lines = [`| ${heading} | Meaning |`, '|---|---|'];
   for (const e of entries)
      lines.push(`| ${markdownCell(markdownName(e, isOption))} | ${markdownCell(e.meaning)} |`);
   return lines;
}

// The README with its three tables replaced by the table's; each is the run of "|" lines that starts
// with its heading row.
export function renderReadme(readme, table) {
   let lines = readme.split('\n');
   for (const [heading, , entries, isOption] of sections(table)) {
      const start = lines.indexOf(`| ${heading} | Meaning |`);
      if (start < 0)
         throw new Error(`README.md has no table headed "| ${heading} | Meaning |"`);
      let end = start;
      while (end < lines.length && lines[end].startsWith('|'))
         ++end;
      lines = [...lines.slice(0, start), ...markdownTable(heading, entries, isOption), ...lines.slice(end)];
   }
   return lines.join('\n');
}

// --- roff (man(7))

// Plain text for roff: backslashes and hyphens escaped, no line starting with a control character.
const roffText = text => text.replace(/\\/g, '\\e').replace(/-/g, '\\-');
const roffLine = text => (/^[.']/.test(text) ? '\\&' : '') + text;

// `literal` in bold, `VALUE` in italics, the rest plain.
function roffMeaning(meaning) {
   return roffLine(meaning.split(/(`[^`]*`)/).map(piece => {
      if (!piece.startsWith('`'))
         return roffText(piece);
      const inner = piece.slice(1, -1);
      return isValue(inner) ? `\\fI${roffText(inner)}\\fR` : `\\fB${roffText(inner)}\\fR`;
   }).join(''));
}

function roffName(entry, isOption) {
   if (!isOption)
      return `\\fB${roffText(entry.name)}\\fR`;
   return entry.spellings.map(name => {
      const shown = isValue(name) ? `\\fI${roffText(name)}\\fR` : `\\fB${roffText(name)}\\fR`;
      return entry.value ? `${shown} \\fI${entry.value}\\fR` : shown;
   }).join(', ');
}

function roffSection(entries, isOption) {
   const lines = [];
   for (const e of entries)
      lines.push('.TP', roffName(e, isOption), roffMeaning(e.meaning));
   return lines;
}

const BEGIN = what => `.\\" begin ${what}, made by tools/usage-docs.mjs from src/usage_table.inc`;
const END = what => `.\\" end ${what}`;

// The man page with its generated parts replaced: the options, the exit statuses, the environment,
// and the version in the title line.
export function renderManPage(page, table, version) {
   let lines = page.split('\n');
   for (const [, what, entries, isOption] of sections(table)) {
      const start = lines.indexOf(BEGIN(what));
      const end = lines.indexOf(END(what));
      if (start < 0 || end < start)
         throw new Error(`docs/log2tree.1 lacks the lines\n${BEGIN(what)}\n${END(what)}`);
      lines = [...lines.slice(0, start + 1), ...roffSection(entries, isOption), ...lines.slice(end)];
   }
   return lines.map(l => l.replace(/^(\.TH LOG2TREE 1 \S+ )"log2tree [^"]*"/, `$1"log2tree ${version}"`)).join('\n');
}

// --- main

function main(mode) {
   const table = readTable();
   const version = projectVersion();
   const documents = [
      { file: README_FILE, render: text => renderReadme(text, table) },
      { file: MAN_FILE, render: text => renderManPage(text, table, version) },
   ];
   let differ = 0;
   for (const d of documents) {
      const now = fs.readFileSync(d.file, 'utf8');
      const want = d.render(now);
      if (want === now)
         continue;
      if (mode === '--write') {
         fs.writeFileSync(d.file, want);
         console.log(`rewrote ${path.relative(repo, d.file)}`);
      } else {
         const a = now.split('\n'), b = want.split('\n');
         const i = a.findIndex((l, k) => l !== b[k]);
         console.error(`${path.relative(repo, d.file)} differs from src/usage_table.inc at line ${i + 1}:\n` +
                       `  is:        ${a[i]}\n  should be: ${b[i]}`);
         ++differ;
      }
   }
   if (differ > 0) {
      console.error('run: node tools/usage-docs.mjs --write');
      process.exit(1);
   }
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
   const mode = process.argv[2];
   if (mode !== '--check' && mode !== '--write') {
      console.error('usage: node tools/usage-docs.mjs --check | --write');
      process.exit(2);
   }
   main(mode);
}
