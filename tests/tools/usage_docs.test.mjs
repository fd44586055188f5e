// usage_docs.test.mjs - the README's option, exit-status and environment tables and the man page
// say what src/usage_table.inc says, the table that --help prints and the parser takes its options
// from (the black-box tests reporting.test.mjs and command_line.test.mjs compare --help and the
// parser with it).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { MAN_FILE, README_FILE, projectVersion, readTable, renderManPage, renderReadme } from '../../tools/usage-docs.mjs';

const repo = path.dirname(README_FILE);
const table = readTable();
const readme = fs.readFileSync(README_FILE, 'utf8');
const page = fs.readFileSync(MAN_FILE, 'utf8');
const hint = 'run: node tools/usage-docs.mjs --write';

test('readme_tables_are_the_table', () => {
   assert.equal(readme, renderReadme(readme, table), hint);
   // Each row once, in the table's order.
   for (const [heading, entries] of [['Option', table.options], ['Exit status', table.statuses], ['Environment', table.environment]]) {
      const start = readme.split('\n').indexOf(`| ${heading} | Meaning |`);
      const rows = readme.split('\n').slice(start + 2).filter((l, i, all) => all.slice(0, i + 1).every(x => x.startsWith('|')));
      assert.deepEqual(rows.map(r => r.split(' | ').slice(1).join(' | ').replace(/ \|$/, '')), entries.map(e => e.meaning));
   }
});

test('man_page_options_and_statuses_are_the_table', () => {
   assert.equal(page, renderManPage(page, table, projectVersion()), hint);
   const section = (from, to) => page.slice(page.indexOf(`.SH ${from}`), page.indexOf(`.SH ${to}`));
   assert.equal(section('OPTIONS', 'EXIT STATUS').split('\n.TP\n').length - 1, table.options.length);
   assert.equal(section('EXIT STATUS', 'ENVIRONMENT').split('\n.TP\n').length - 1, table.statuses.length);
   assert.equal(section('ENVIRONMENT', 'FILES').split('\n.TP\n').length - 1, table.environment.length);
   assert.match(page, new RegExp(`^\\.TH LOG2TREE 1 \\S+ "log2tree ${projectVersion().replace(/\./g, '\\.')}"`, 'm'));
});

// The table itself: unique names and statuses, every status the program has among them, every
// variable that the program's sources read.
test('table_is_well_formed', () => {
   const names = table.options.flatMap(o => o.spellings);
   assert.equal(new Set(names).size, names.length, 'each option once');
   assert.ok(table.options.every(o => /^([A-Z]+|)$/.test(o.value)), 'values in capitals');
   assert.equal(new Set(table.options.map(o => o.field)).size, table.options.length, 'each field set by one row');
   assert.deepEqual(table.statuses.map(s => s.name), ['0', '1', '2', '3', '8', '128 + n']);
   const read = new Set();
   for (const folder of ['src', 'rootio'])
      for (const file of fs.readdirSync(path.join(repo, folder), { recursive: true }).filter(f => /\.(cpp|h)$/.test(f)))
         for (const m of fs.readFileSync(path.join(repo, folder, file), 'utf8').matchAll(/getenv\("(\w+)"\)/g))
            read.add(m[1]);
   assert.ok(read.size > 0, 'the sources read their environment through getenv');
   for (const variable of read)
      assert.ok(table.environment.some(e => e.name === variable), `the table names ${variable}, which the program reads`);
   for (const e of [...table.options, ...table.statuses, ...table.environment])
      assert.equal((e.meaning.match(/`/g) ?? []).length % 2, 0, `balanced literal marks in "${e.name}"`);
});
