// harness_settings.mjs - switches the black-box harness between log2tree.exe under wine and the Linux
// program within one script: the harness reads its settings from the environment at each run.
import path from 'node:path';

const SETTINGS = ['LOG2TREE_CMD', 'LOG2TREE_CRLF', 'LOG2TREE_PAUSE_PROMPT', 'LOG2TREE_PAUSE_ENDS_LINE'];

// The wine side's, as run-wine-tests.sh set them.
export const wineSettings = Object.fromEntries(SETTINGS.map(k => [k, process.env[k]]));
if (!wineSettings.LOG2TREE_CMD)
   throw new Error('LOG2TREE_CMD (the wine command) is not set');

// The Linux program's: the program alone, lines ending in LF, no pause prompts.
export const linuxSettings = program => ({ LOG2TREE_CMD: path.resolve(program) });

// Makes settings those of the runs that follow.
export function useSettings(settings) {
   for (const k of SETTINGS) {
      if (settings[k] === undefined)
         delete process.env[k];
      else
         process.env[k] = settings[k];
   }
}
