// interrupt_cleanup.h - what an interruption must undo before the process ends: the temporary output
// file goes, and a terminal left raw by a pause is restored.
//
// POSIX: the signals of handled_signals.h, SIGINT, SIGTERM, SIGHUP and SIGQUIT (each unless it was
// ignored when the program started), remove the registered file, restore the terminal, and end the
// process by the same signal, so that a shell sees 128 + the signal's number. During a pause, SIGTSTP
// (the terminal's suspend key) gives the terminal back as it was before the process stops, and makes
// it raw again when the process goes on. The handlers do only async-signal-safe calls.
//
// Windows: Ctrl-C, Ctrl-Break and closing the console only raise a flag, since the handler runs on a
// thread of its own while the main thread holds the file open. The run looks at the flag at its
// pauses, at every row and before installing the output (stop_if_interrupted); the exception it
// throws unwinds the run, which closes and deletes the temporary file, and guarded_run then ends the
// process with STATUS_CONTROL_C_EXIT. A close event waits for that (Windows allows it about 5 s).
#ifndef LOG2TREE_INTERRUPT_CLEANUP_H
#define LOG2TREE_INTERRUPT_CLEANUP_H

#include "handled_signals.h"

#ifndef _WIN32
#include <termios.h>
#endif

// Installs the handlers once; later calls do nothing.
void install_interrupt_cleanup();

// The file that an interruption removes (copied; at most 4095 bytes), or null for none. Callers block
// the signals around creating or renaming the file and this call (interrupt_block).
void set_interrupt_removal(const char *path);

// Holds the signals back on this thread for its lifetime, so that a file and its registration come
// and go together.
using interrupt_block = rootio::block_handled_signals;

#ifndef _WIN32
// A pause is about to make the terminal on standard input raw: saved is what an interruption or a
// suspension restores, raw what the pause sets again when the process goes on after a suspension.
void terminal_going_raw(const termios &saved, const termios &raw);
// The pause has put the terminal back itself.
void terminal_restored();
// Whether the process was suspended and went on since the last call (the pause shows its prompt
// again).
bool resumed_after_suspension();
#endif

// Thrown by stop_if_interrupted when an interruption asked the run to stop (Windows only).
struct run_interrupted {
   unsigned exit_code;
};

// When a console event is pending: throws run_interrupted while a temporary file waits to be
// removed, and ends the process at once otherwise. On POSIX never does anything (the handler ends
// the process itself).
void stop_if_interrupted();

// After the run has unwound from run_interrupted: ends the process with the event's status.
[[noreturn]] void end_interrupted_process(const run_interrupted &interruption);

#endif
