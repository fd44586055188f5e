// run_log2tree.mjs - runs the built program the way an operator's console would, in a fresh folder.
//
// LOG2TREE_CMD      the program, possibly with an interpreter in front ("wine build-win/log2tree.exe")
// LOG2TREE_LOG_PATH where the program looks for the log, relative to its working folder
//                   (default the compiled-in default, which is relative on Linux)
// LOG2TREE_CRLF     "1": standard output lines may end in CR LF
// LOG2TREE_PAUSE_PROMPT  the command interpreter's prompt for "pause", if it prints one: it must
//                   appear once per pause and is removed before the lines are compared
// LOG2TREE_PAUSE_ENDS_LINE  "0": the interpreter leaves the line open after its prompt (wine's cmd
//                   does), so no line end goes with it; default: it ends the line, as Windows' cmd does
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { NONNULL, NULL, STATE_LABELS } from './expected_console.mjs';

export const LOG_PATH = process.env.LOG2TREE_LOG_PATH || 'C:/Users/Ubrin/Root/Brenmoor/TE1AES007.txt';

// The system's words (a regular expression's source) for a file or folder that is not there:
// strerror's, Windows' FormatMessage's, or wine's.
export const MISSING_REASON = '(No such file or directory|The system cannot find the (file|path) specified|(File|Path) not found)';

function command() {
   const cmd = process.env.LOG2TREE_CMD;
   if (!cmd)
      throw new Error('LOG2TREE_CMD is not set (ctest sets it to the built program)');
   return cmd.trim().split(/\s+/);
}

export function makeFolder() {
   return fs.mkdtempSync(path.join(os.tmpdir(), 'log2tree-'));
}

// Calls body with a fresh folder, which is removed afterwards.
export function inFolder(body) {
   const folder = makeFolder();
   try {
      return body(folder);
   } finally {
      fs.rmSync(folder, { recursive: true, force: true });
   }
}

// What a run left in folder besides the log's folder and tree.root (a temporary file, say).
export function strayFiles(folder) {
   const logTop = LOG_PATH.split('/')[0];
   return fs.readdirSync(folder).filter(name => name !== 'tree.root' && name !== logTop).sort();
}

// Writes the log (a latin1 string or a Buffer) where the program looks for it.
export function writeLog(folder, bytes) {
   const file = path.join(folder, LOG_PATH);
   fs.mkdirSync(path.dirname(file), { recursive: true });
   fs.writeFileSync(file, typeof bytes === 'string' ? Buffer.from(bytes, 'latin1') : bytes);
}

// The state value is a pointer whose digits are the platform's: only null or not is compared.
function normaliseStateLine(line) {
   for (const label of STATE_LABELS) {
      if (line.startsWith(label) && !line.slice(label.length).includes(' ')) {
         const value = line.slice(label.length);
         if (/^(0x)?0*$/.test(value) || value === '(nil)')
            return label + NULL;
         if (/^(0x)?[0-9a-fA-F]+$/.test(value))
            return label + NONNULL;
      }
   }
   return line;
}

// Runs the program in folder with standard input from the null device (or, given input, a pipe
// that carries those bytes; or stdin, a file descriptor), with the given arguments and further
// environment variables (prefix goes in front of the command, as for startLog2tree; a run still
// going after timeout ms is ended with SIGKILL). Returns the exit status, the standard output as
// lines (latin1, state values normalised, pause prompts counted and removed) and the standard error
// text.
export function runLog2tree(folder, { args = [], env = {}, input, stdin, prefix = [], timeout = 60000 } = {}) {
   const [program, ...commandArgs] = [...prefix, ...command()];
   const result = spawnSync(program, [...commandArgs, ...args], {
      cwd: folder, env: { ...process.env, ...env }, input,
      stdio: [input !== undefined ? 'pipe' : stdin ?? 'ignore', 'pipe', 'pipe'], timeout, killSignal: 'SIGKILL',
      maxBuffer: 64 << 20
   });
   if (result.error)
      throw result.error;
   let stdout = result.stdout.toString('latin1');
   if (process.env.LOG2TREE_CRLF === '1')
      stdout = stdout.replace(/\r\n/g, '\n');
   let pausePrompts = 0;
   const prompt = process.env.LOG2TREE_PAUSE_PROMPT;
   if (prompt) {
      const pieces = stdout.split(prompt);
      pausePrompts = pieces.length - 1;
      const endsLine = process.env.LOG2TREE_PAUSE_ENDS_LINE !== '0';
      stdout = pieces.map((piece, i) => (i > 0 && endsLine ? piece.replace(/^\n/, '') : piece)).join('');
   }
   const lines = stdout.split('\n');
   if (lines[lines.length - 1] === '')
      lines.pop();
   else
      lines.push('<no line end at the end of the output>');
   return {
      status: result.status,
      signal: result.signal,
      lines: lines.map(normaliseStateLine),
      pausePrompts,
      stderr: result.stderr.toString('latin1')
   };
}

// Starts the program in folder without waiting for it, standard input from the null device; prefix
// goes in front of the command (e.g. a shell that sets limits). output() is the standard output so
// far (latin1); until(predicate) resolves once predicate(output()) holds and rejects if the program
// ends first; exit resolves to { status, signal, stdout, stderr } once it has ended.
export function startLog2tree(folder, { args = [], env = {}, prefix = [] } = {}) {
   const [program, ...commandArgs] = [...prefix, ...command()];
   const child = spawn(program, [...commandArgs, ...args],
                       { cwd: folder, env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
   let stdout = '';
   let stderr = '';
   let ended = false;
   const waiters = new Set();
   const settle = () => {
      for (const w of [...waiters]) {
         if (w.predicate(stdout)) {
            waiters.delete(w);
            w.resolve();
         } else if (ended) {
            waiters.delete(w);
            w.reject(new Error(`the program ended before ${w.what}; standard output: ${JSON.stringify(stdout)}; ` +
                               `standard error: ${JSON.stringify(stderr)}`));
         }
      }
   };
   child.stdout.on('data', d => { stdout += d.toString('latin1'); settle(); });
   child.stdout.on('error', () => {});
   child.stderr.on('data', d => { stderr += d.toString('latin1'); });
   const exit = new Promise((resolve, reject) => {
      child.on('error', reject);
      child.on('close', (status, signal) => {
         ended = true;
         settle();
         resolve({ status, signal, stdout, stderr });
      });
   });
   return {
      child,
      exit,
      output: () => stdout,
      until(predicate, what = 'the expected output') {
         return new Promise((resolve, reject) => {
            waiters.add({ predicate, what, resolve, reject });
            settle();
         });
      }
   };
}
