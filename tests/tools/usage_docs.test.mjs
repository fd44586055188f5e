// usage_docs.test.mjs - the README's option and exit-status tables and the man page say what
// src/usage_table.inc says, the table that --help prints (the black-box test reporting.test.mjs
// compares --help with it).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';

import { MAN_FILE, README_FILE, projectVersion, readTable, renderManPage, renderReadme } from '../../tools/usage-docs.mjs';

const table = readTable();
const readme = fs.readFileSync(README_FILE, 'utf8');
const page = fs.readFileSync(MAN_FILE, 'utf8');
const hint = 'run: node tools/usage-docs.mjs --write';

test('readme_tables_are_the_table', () => {
   assert.equal(readme, renderReadme(readme, table), hint);
   // Each row once, in the table's order.
   for (const [heading, entries] of [['Option', table.options], ['Exit status', table.statuses]]) {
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
   assert.match(page, new RegExp(`^\\.TH LOG2TREE 1 \\S+ "log2tree ${projectVersion().replace(/\./g, '\\.')}"`, 'm'));
});

// The table itself: unique names and statuses, every status the program has among them.
test('table_is_well_formed', () => {
   const names = table.options.flatMap(o => o.name.split(', ').map(n => n.split(' ')[0]));
   assert.equal(new Set(names).size, names.length, 'each option once');
   assert.deepEqual(table.statuses.map(s => s.name), ['0', '1', '2', '3', '8', '128 + n']);
   for (const e of [...table.options, ...table.statuses])
      assert.equal((e.meaning.match(/`/g) ?? []).length % 2, 0, `balanced literal marks in "${e.name}"`);
});
