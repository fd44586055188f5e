// check_file.mjs - runs rntuple_check.py (LOG2TREE_RNTUPLE_CHECK, with LOG2TREE_PYTHON) on a file and
// returns what it read; throws when a check failed.
import { spawnSync } from 'node:child_process';

export function checkRntupleFile(file) {
   const script = process.env.LOG2TREE_RNTUPLE_CHECK;
   if (!script)
      throw new Error('LOG2TREE_RNTUPLE_CHECK is not set (ctest sets it)');
   const r = spawnSync(process.env.LOG2TREE_PYTHON || 'python3', [script, '--json', file],
                       { encoding: 'utf8', maxBuffer: 1 << 28 });
   if (r.status !== 0)
      throw new Error(`rntuple_check.py ${file}: ${r.stderr || r.error}`);
   return JSON.parse(r.stdout);
}
