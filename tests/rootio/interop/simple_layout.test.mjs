// simple_layout.test.mjs - the record layout of the simple.root files against golden texts: node simple_layout.test.mjs DIR GOLDEN_DIR
//
// DIR holds the files write_interop_files wrote (with a fixed clock and UUID); GOLDEN_DIR holds
// NAME.layout.txt for each. On a mismatch the text read now is written to NAME.layout.txt.new
// beside the golden one: look at the difference, and copy it over the golden file when it is right.
import test from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync, unlinkSync } from 'node:fs';
import { join } from 'node:path';

import { recordLayout } from './record_layout.mjs';

const [,, dir, goldenDir] = process.argv;
if (!dir || !goldenDir)
   throw new Error('usage: node simple_layout.test.mjs DIR GOLDEN_DIR');

for (const name of ['simple.root', 'simple_uncompressed.root', 'simple_large.root']) {
   test(`${name}: record layout`, async () => {
      const { text, problems } = await recordLayout(join(dir, name));
      assert.deepEqual(problems, [], 'the records follow one another and name their own offsets');
      const golden = join(goldenDir, `${name}.layout.txt`);
      const fresh = `${golden}.new`;
      const want = existsSync(golden) ? readFileSync(golden, 'utf8') : '';
      if (text === want) {
         if (existsSync(fresh))
            unlinkSync(fresh);
         return;
      }
      writeFileSync(fresh, text);
      assert.equal(text, want, `layout differs from ${golden}; the layout read now is in ${fresh}`);
   });
}
