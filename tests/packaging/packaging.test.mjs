// packaging.test.mjs - log2tree as a user gets it: installed by `cmake --install` into a prefix, run
// from there by the README's batch line and by the Slurm job-array script, and packaged by CPack as a
// .deb whose contents, Depends and program dpkg-deb shows, and in which lintian finds no fault.
//
// node packaging.test.mjs  with, set by ctest: CMAKE_EXECUTABLE, CPACK_EXECUTABLE, LOG2TREE_BUILD_DIR,
// LOG2TREE_SOURCE_DIR, LOG2TREE_VERSION (the project's), LOG2TREE_DEB_VERSION (the .deb's),
// LOG2TREE_DEFLATE (the library rootio deflates with), LOG2TREE_DEB ("1": build and check the .deb;
// it needs dpkg-shlibdeps and file) and LOG2TREE_LINTIAN (lintian, or empty: that check is skipped).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import zlib from 'node:zlib';

import { readTree } from '../jsroot/read_root.mjs';
import { makeFolder } from '../log2tree/blackbox/run_log2tree.mjs';

const env = process.env;
const source = env.LOG2TREE_SOURCE_DIR;
const EXAMPLE = path.join(source, 'examples/TE1AES007.txt');
const scratch = makeFolder();
const prefix = path.join(scratch, 'prefix with space');
// A PATH on which log2tree is found only in the prefix.
const PATH = `${path.join(prefix, 'bin')}:/usr/local/bin:/usr/bin:/bin`;

function run(program, args, options = {}) {
   return spawnSync(program, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], timeout: 120000, ...options });
}

// A log of n rows whose Eacc (column 4) is 1, 2, ... n, every other reading 1.
function writeSmallLog(file, rows) {
   fs.mkdirSync(path.dirname(file), { recursive: true });
   let text = 'Date Time AM/PM Eacc std_Eacc Qo\n';
   for (let k = 1; k <= rows; ++k)
      text += ['10/2/2012', '1:02:03', 'PM', `${k}`, ...Array(65).fill('1')].join(' ') + '\n';
   fs.writeFileSync(file, text);
}

async function entries(file) {
   const tree = await readTree(file, 'tree1');
   assert.deepEqual(tree.warnings, []);
   return tree.entries;
}

const gunzip = file => zlib.gunzipSync(fs.readFileSync(file)).toString('utf8');
const MAN_PAGE = fs.readFileSync(path.join(source, 'docs/log2tree.1'), 'utf8');
// The licence's terms, as Debian's copyright file holds them: indented, a blank line as " .".
const LICENSE_TERMS = fs.readFileSync(path.join(source, 'LICENSE'), 'utf8').replace(/^[^]*?(?=Redistribution)/, '')
   .trimEnd().split('\n').map(line => line === '' ? ' .' : ` ${line}`).join('\n');

// The documentation every install holds: the man page (gzipped), the copyright made from LICENSE and
// the changelog, under ROOT (a prefix, or an unpacked .deb's usr/).
function checkDocumentation(root, debVersion) {
   assert.equal(gunzip(path.join(root, 'share/man/man1/log2tree.1.gz')), MAN_PAGE);
   const copyright = fs.readFileSync(path.join(root, 'share/doc/log2tree/copyright'), 'utf8');
   assert.match(copyright, /^Files: \*\nCopyright: \d{4}(-\d{4})? the log2tree developers\nLicense: BSD-3-clause\n/m);
   assert.ok(copyright.includes(LICENSE_TERMS), 'the copyright file lacks the terms of LICENSE');
   const changelog = gunzip(path.join(root, 'share/doc/log2tree/changelog.Debian.gz'));
   assert.match(changelog, new RegExp(`^log2tree \\(${debVersion.replace(/\./g, '\\.')}\\) `));
}

test('cmake --install puts the program, its man page and its licence under the prefix', () => {
   const install = run(env.CMAKE_EXECUTABLE, ['--install', env.LOG2TREE_BUILD_DIR, '--prefix', prefix]);
   assert.equal(install.status, 0, install.stdout + install.stderr);
   const program = path.join(prefix, 'bin/log2tree');
   assert.ok(fs.statSync(program).mode & 0o111, 'bin/log2tree is not executable');
   checkDocumentation(prefix, env.LOG2TREE_DEB_VERSION);
   // man finds the installed page.
   const man = run('man', ['-M', path.join(prefix, 'share/man'), '-P', 'cat', 'log2tree'], { env: { ...env, MANWIDTH: '80' } });
   if (!man.error)
      assert.match(man.stdout, /log2tree - convert the measurement log/, man.stderr);
   const version = run('log2tree', ['--version'], { env: { ...env, PATH } });
   assert.equal(version.status, 0, version.stderr);
   assert.equal(version.stdout, `log2tree ${env.LOG2TREE_VERSION}\n`);
});

test('the installed program converts the example log from an empty folder', async () => {
   const folder = makeFolder();
   const result = run('log2tree', ['--no-pause', '-o', 'example.root', EXAMPLE], { cwd: folder, env: { ...env, PATH } });
   assert.equal(result.status, 0, result.stderr);
   assert.match(result.stdout, /^End of File\r?$/m);
   assert.equal(await entries(path.join(folder, 'example.root')), 2800);
   fs.rmSync(folder, { recursive: true, force: true });
});

// The README's line that converts every log of a folder tree (the indented one that runs xargs).
const readme = fs.readFileSync(path.join(source, 'README.md'), 'utf8');
const batchLine = readme.split('\n').find(line => /^    find .*xargs .*log2tree /.test(line))?.trim();

const batchCases = [
   { name: 'three logs, one with a space in its name', logs: { 'a.txt': 3, 'sub dir/b c.txt': 5, 'sub dir/deeper/c.txt': 2 },
     status: 0 },
   // A log that can't be opened fails its run: xargs says so with 123, and the others are converted.
   { name: 'a log that cannot be opened among them', logs: { 'a.txt': 4, 'gone.txt': null, 'z/b.txt': 1 }, status: 123 }
];
for (const c of batchCases) {
   test(`the README's batch line with the installed program: ${c.name}`, async () => {
      assert.ok(batchLine, 'no batch line in the README');
      const folder = makeFolder();
      for (const [name, rows] of Object.entries(c.logs)) {
         if (rows === null)
            fs.symlinkSync('nowhere.txt', path.join(folder, name));
         else
            writeSmallLog(path.join(folder, name), rows);
      }
      const result = run('sh', ['-c', batchLine], { cwd: folder, env: { ...env, PATH } });
      assert.equal(result.status, c.status, result.stderr);
      assert.equal(result.stdout, '');
      for (const [name, rows] of Object.entries(c.logs)) {
         const tree = path.join(folder, name.replace(/\.txt$/, '.root'));
         if (rows === null)
            assert.ok(!fs.existsSync(tree), `${tree} written`);
         else
            assert.equal(await entries(tree), rows, name);
      }
      fs.rmSync(folder, { recursive: true, force: true });
   });
}

// examples/slurm-array.sh as a task of a job array would run it, without Slurm: in the submit folder,
// with SLURM_ARRAY_TASK_ID (and SLURM_CPUS_PER_TASK) set.
const SLURM_SCRIPT = path.join(source, 'examples/slurm-array.sh');
const LIST = ['runs/first.txt', 'runs/second run.txt', 'runs/third.txt'];
const ROWS = [2, 3, 4];
const slurmCases = [
   { name: 'task 2 converts line 2 alone', vars: { SLURM_ARRAY_TASK_ID: '2' }, status: 0, converted: [1] },
   { name: 'task 3 on 3 threads', vars: { SLURM_ARRAY_TASK_ID: '3', SLURM_CPUS_PER_TASK: '3' }, status: 0, converted: [2] },
   { name: 'a task past the list', vars: { SLURM_ARRAY_TASK_ID: '4' }, status: 2, stderr: /logs\.list has no log on line 4/ },
   { name: 'no task number', vars: {}, status: 2, stderr: /SLURM_ARRAY_TASK_ID is ''/ },
   { name: 'a task number that is not one', vars: { SLURM_ARRAY_TASK_ID: '1x' }, status: 2, stderr: /SLURM_ARRAY_TASK_ID is '1x'/ },
   { name: 'no list', vars: { SLURM_ARRAY_TASK_ID: '1' }, list: 'missing.list', status: 2, stderr: /missing\.list: not a readable list/ }
];
for (const c of slurmCases) {
   test(`examples/slurm-array.sh: ${c.name}`, async () => {
      const folder = makeFolder();
      LIST.forEach((log, i) => writeSmallLog(path.join(folder, log), ROWS[i]));
      fs.writeFileSync(path.join(folder, 'logs.list'), LIST.join('\n') + '\n');
      const taskEnv = { ...env, PATH };
      delete taskEnv.SLURM_ARRAY_TASK_ID;
      delete taskEnv.SLURM_CPUS_PER_TASK;
      const result = run('bash', [SLURM_SCRIPT, c.list ?? 'logs.list'], { cwd: folder, env: { ...taskEnv, ...c.vars } });
      assert.equal(result.status, c.status, result.stderr);
      if (c.stderr)
         assert.match(result.stderr, c.stderr);
      for (let i = 0; i < LIST.length; ++i) {
         const tree = path.join(folder, LIST[i].replace(/\.txt$/, '.root'));
         if ((c.converted ?? []).includes(i))
            assert.equal(await entries(tree), ROWS[i]);
         else
            assert.ok(!fs.existsSync(tree), `${tree} written`);
      }
      fs.rmSync(folder, { recursive: true, force: true });
   });
}

// The .deb: its files, its control fields with the Depends that dpkg-shlibdeps found for the program,
// and the program it holds, unpacked and run.
const DEFLATE_PACKAGES = { libdeflate: 'libdeflate0', zlib: 'zlib1g', isal: 'libisal2' };
test('cpack -G DEB', { skip: env.LOG2TREE_DEB !== '1' && 'no dpkg-shlibdeps or file' }, async () => {
   const out = path.join(scratch, 'deb');
   const cpack = run(env.CPACK_EXECUTABLE, ['-G', 'DEB', '-B', out, '--config', path.join(env.LOG2TREE_BUILD_DIR, 'CPackConfig.cmake')],
                     { cwd: env.LOG2TREE_BUILD_DIR, timeout: 300000 });
   assert.equal(cpack.status, 0, cpack.stdout + cpack.stderr);
   const arch = run('dpkg', ['--print-architecture']).stdout.trim();
   const deb = path.join(out, `log2tree_${env.LOG2TREE_DEB_VERSION}_${arch}.deb`);
   assert.ok(fs.existsSync(deb), `no ${deb}: ${fs.readdirSync(out).join(' ')}`);

   const files = run('dpkg-deb', ['-c', deb]).stdout.trim().split('\n')
      .filter(line => line.startsWith('-')).map(line => line.split(/\s+/).slice(5).join(' ')).sort();
   assert.deepEqual(files, ['./usr/bin/log2tree', './usr/share/doc/log2tree/changelog.Debian.gz', './usr/share/doc/log2tree/copyright',
                            './usr/share/lintian/overrides/log2tree', './usr/share/man/man1/log2tree.1.gz']);
   const field = name => run('dpkg-deb', ['-f', deb, name]).stdout.trim();
   assert.equal(field('Package'), 'log2tree');
   assert.equal(field('Version'), env.LOG2TREE_DEB_VERSION);
   assert.match(field('Maintainer'), /^[^<>]+ <[^<>@\s]+@[^<>@\s]+>$/);
   assert.equal(field('Architecture'), arch);
   const depends = field('Depends').split(/,\s*/).map(d => d.split(' ')[0]);
   // (The C++ runtime is linked into the program.)
   for (const needed of ['libc6', DEFLATE_PACKAGES[env.LOG2TREE_DEFLATE]])
      assert.ok(depends.includes(needed), `Depends: ${field('Depends')} lacks ${needed}`);

   const root = path.join(scratch, 'unpacked');
   assert.equal(run('dpkg-deb', ['-x', deb, root]).status, 0);
   checkDocumentation(path.join(root, 'usr'), env.LOG2TREE_DEB_VERSION);
   const folder = makeFolder();
   const result = run(path.join(root, 'usr/bin/log2tree'), ['--no-pause', '-o', 'deb.root', EXAMPLE], { cwd: folder });
   assert.equal(result.status, 0, result.stderr);
   assert.equal(await entries(path.join(folder, 'deb.root')), 2800);
   fs.rmSync(folder, { recursive: true, force: true });

   // lintian: no error and no warning (its notes, I: and below, are not faults of the package).
   if (!env.LOG2TREE_LINTIAN)
      return;
   const lintian = run(env.LOG2TREE_LINTIAN, ['--no-tag-display-limit', deb], { timeout: 300000 });
   const faults = lintian.stdout.split('\n').filter(line => /^[EW]: /.test(line));
   assert.deepEqual(faults, [], lintian.stdout + lintian.stderr);
   assert.ok(lintian.status === 0, `lintian ended with status ${lintian.status}: ${lintian.stderr}`);
});

test.after(() => fs.rmSync(scratch, { recursive: true, force: true }));
