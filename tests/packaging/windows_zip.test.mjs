// windows_zip.test.mjs - the Windows zip as a Windows user unpacks it: log2tree.exe with README.txt,
// LICENSE.txt and licenses/ beside it, text with CR LF line ends, and a licence for every library
// that the linker put into log2tree.exe.
//
// node --test tests/packaging/windows_zip.test.mjs   with LOG2TREE_WIN_ZIP (the zip that cpack made)
// and LOG2TREE_WIN_BUILD_DIR (its cross build, whose log2tree.map is the linker's map of the exe);
// tests/windows/run-wine-tests.sh runs it. Each linked library's origin is found independently of the
// packaging: a Debian package's file (dpkg -S) gives that package's copyright file; a library built
// into BUILD/NAME/lib gives the licence beside it in BUILD/NAME/share/doc. A licence in the zip
// covers a library when it is made of whole paragraphs of that text.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { makeFolder } from '../log2tree/blackbox/run_log2tree.mjs';

const source = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const zip = process.env.LOG2TREE_WIN_ZIP;
const build = process.env.LOG2TREE_WIN_BUILD_DIR && path.resolve(process.env.LOG2TREE_WIN_BUILD_DIR);
const skip = !(zip && build) && 'LOG2TREE_WIN_ZIP and LOG2TREE_WIN_BUILD_DIR not set';

function run(program, args, options = {}) {
   const r = spawnSync(program, args, { encoding: 'utf8', ...options });
   assert.equal(r.status, 0, `${program} ${args.join(' ')}: ${r.stderr}`);
   return r.stdout;
}

let top = null;
const scratch = makeFolder();
function unpacked() {
   if (!top) {
      run('cmake', ['-E', 'tar', 'xf', zip], { cwd: scratch });
      const folders = fs.readdirSync(scratch);
      assert.deepEqual(folders, [path.basename(zip, '.zip')], 'one folder named after the zip');
      top = path.join(scratch, folders[0]);
   }
   return top;
}
const text = file => fs.readFileSync(path.join(unpacked(), file), 'utf8');
const paragraphs = t => t.replace(/\r\n/g, '\n').split(/\n\s*\n/).map(p => p.trim()).filter(p => p !== '');

test('the zip holds the program, README.txt, LICENSE.txt and licenses/ only', { skip }, () => {
   const files = [];
   const walk = (folder, prefix) => {
      for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
         if (entry.isDirectory())
            walk(path.join(folder, entry.name), `${prefix}${entry.name}/`);
         else
            files.push(prefix + entry.name);
      }
   };
   walk(unpacked(), '');
   const others = files.filter(f => !/^licenses\/[^/]+\.txt$/.test(f)).sort();
   assert.deepEqual(others, ['LICENSE.txt', 'README.txt', 'log2tree.exe']);
});

test('README.txt, LICENSE.txt and the licences end their lines with CR LF', { skip }, () => {
   for (const file of ['README.txt', 'LICENSE.txt', ...fs.readdirSync(path.join(unpacked(), 'licenses')).map(f => `licenses/${f}`)]) {
      const t = text(file);
      assert.ok(t.endsWith('\r\n'), `${file} does not end with CR LF`);
      const bare = t.split('\n').slice(0, -1).findIndex(line => !line.endsWith('\r'));
      assert.equal(bare, -1, `${file}: line ${bare + 1} ends with a bare LF`);
   }
   assert.equal(text('LICENSE.txt'), fs.readFileSync(path.join(source, 'LICENSE'), 'utf8').replace(/\n/g, '\r\n'));
});

// What the man page lists (the tags of its OPTIONS and EXIT STATUS), in plain text.
function manTags(section) {
   const page = fs.readFileSync(path.join(source, 'docs/log2tree.1'), 'utf8');
   const body = page.split(/^\.SH /m).find(s => s.startsWith(section));
   return [...body.matchAll(/^\.TP\n(.*)$/gm)].map(m => m[1].replace(/\\f[BIRP]/g, '').replace(/\\-/g, '-'));
}

test('README.txt is plain text with the options and exit statuses of the man page', { skip }, () => {
   const readme = text('README.txt').replace(/\r\n/g, '\n');
   assert.doesNotMatch(readme, /\\f[BIRP]|^\.[A-Z]{2}|[\x00-\x09\x0b-\x1f]/m, 'roff or control characters left');
   const wide = readme.split('\n').filter(line => line.length > 79);
   assert.deepEqual(wide, [], 'lines wider than 79 columns');
   for (const section of ['OPTIONS', 'EXIT STATUS']) {
      const start = readme.indexOf(`\n${section}\n`);
      assert.ok(start >= 0, `no ${section} in README.txt`);
      const tags = readme.slice(start).split('\n').filter(line => /^ {4}\S/.test(line)).map(line => line.trim());
      for (const tag of manTags(section))
         assert.ok(tags.includes(tag), `${section} lacks ${tag}`);
   }
   assert.match(readme, /%ERRORLEVEL%/, 'how cmd shows the status');
   assert.match(readme, /\$LASTEXITCODE/, 'how PowerShell shows the status');
});

// Every file the linker took code from, as the map lists them: archives it took members from, and
// object files it loaded.
function linkedFiles() {
   const map = fs.readFileSync(path.join(build, 'log2tree.map'), 'utf8');
   const linkDir = path.join(build, 'src');
   const files = new Set();
   for (const line of map.split('\n')) {
      const m = /^([^ ]+\.a)\(/.exec(line) ?? /^LOAD ([^ ]+\.o)$/.exec(line);
      if (m)
         files.add(path.resolve(linkDir, m[1]));
   }
   return [...files];
}

// The licence text that a linked file comes with, or null for log2tree's own code.
function originLicences(file) {
   if (/\.ltrans\.o$/.test(file))
      return null; // the link-time optimiser's objects: log2tree's code
   if (file.startsWith(build + path.sep)) {
      // Other libraries built for the Windows build are in PREFIX/lib, or are one of these.
      if (path.basename(path.dirname(file)) !== 'lib' && !/^lib(deflate|zstd|isal|z)\.a$/.test(path.basename(file)))
         return null;
      const docs = path.join(path.dirname(path.dirname(file)), 'share/doc');
      const found = fs.existsSync(docs) ? fs.readdirSync(docs).flatMap(d => fs.readdirSync(path.join(docs, d)).map(f => path.join(docs, d, f))) : [];
      const debian = `/usr/share/doc/${path.basename(file, '.a')}-dev/copyright`;
      return (found.length ? found : [debian]).map(f => fs.readFileSync(f, 'utf8'));
   }
   const real = fs.realpathSync(file);
   const owner = spawnSync('dpkg-query', ['-S', real], { encoding: 'utf8' });
   assert.equal(owner.status, 0, `no Debian package holds ${real}: ${owner.stderr}`);
   return owner.stdout.trim().split('\n').map(line => line.split(':')[0])
      .map(pkg => fs.readFileSync(`/usr/share/doc/${pkg}/copyright`, 'utf8'));
}

test('each library linked into log2tree.exe has its licence under licenses/', { skip }, () => {
   const licences = fs.readdirSync(path.join(unpacked(), 'licenses')).map(f => ({ name: f, paragraphs: paragraphs(text(`licenses/${f}`)) }));
   const covers = (licence, origin) => {
      const all = new Set(paragraphs(origin));
      return licence.paragraphs.length > 0 && licence.paragraphs.every(p => all.has(p));
   };
   const linked = linkedFiles();
   assert.ok(linked.some(f => /libstdc\+\+\.a$/.test(f)), 'no libstdc++ in the map: not the map of a static log2tree.exe');
   // The header-only libraries compiled in are the host's headers, copied into the cross build.
   const cache = fs.readFileSync(path.join(build, 'CMakeCache.txt'), 'utf8');
   const headers = [...cache.matchAll(/^LOG2TREE_HOST_(?:FAST_FLOAT_DIR:PATH=(.+)|XXHASH_H:FILEPATH=(.+))$/gm)]
      .map(m => m[1] ? path.join(m[1], 'fast_float/fast_float.h') : m[2]);
   assert.equal(headers.length, 2, 'fast_float and xxhash.h from the host');
   const uncovered = [];
   for (const file of [...linked, ...headers]) {
      const origins = originLicences(file);
      if (origins && !licences.some(l => origins.some(o => covers(l, o))))
         uncovered.push(file);
   }
   assert.deepEqual(uncovered, [], `no licence under licenses/ (${licences.map(l => l.name).join(', ')}) for these`);
});

test.after(() => fs.rmSync(scratch, { recursive: true, force: true }));
