// handled_signals.h - the signals that log2tree handles (POSIX): an interruption by one of them
// removes the temporary output, restores the terminal and ends the process by that signal.
//
// The program's handlers run on its main thread: every thread that the library or the program
// starts begins with these signals blocked (block_handled_signals around starting it), so that a
// handler never runs on a thread in the middle of a job.
#ifndef ROOTIO_HANDLED_SIGNALS_H
#define ROOTIO_HANDLED_SIGNALS_H

#if !defined(_WIN32)
#include <pthread.h>
#include <signal.h>

namespace rootio {

// SIGQUIT: the terminal's quit key. SIGPIPE is not among them: a closed pipe on standard output is
// a write error that the program reports (it ignores SIGPIPE).
constexpr int handled_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

inline sigset_t handled_signal_set()
{
   sigset_t set;
   sigemptyset(&set);
   for (int s : handled_signals)
      sigaddset(&set, s);
   return set;
}

// Holds the handled signals back on this thread for its lifetime; threads started meanwhile keep
// them blocked.
class block_handled_signals {
public:
   block_handled_signals()
   {
      const sigset_t set = handled_signal_set();
      fRestore = pthread_sigmask(SIG_BLOCK, &set, &fOld) == 0;
   }
   ~block_handled_signals()
   {
      if (fRestore)
         pthread_sigmask(SIG_SETMASK, &fOld, nullptr);
   }
   block_handled_signals(const block_handled_signals &) = delete;
   block_handled_signals &operator=(const block_handled_signals &) = delete;

private:
   sigset_t fOld;
   bool fRestore = false;
};

} // namespace rootio

#else

namespace rootio {
// Windows has no signal masks: the console's events reach a thread of their own.
class block_handled_signals {
public:
   block_handled_signals() {} // user-provided, so that a scope's guard is no unused variable
   ~block_handled_signals() {}
   block_handled_signals(const block_handled_signals &) = delete;
   block_handled_signals &operator=(const block_handled_signals &) = delete;
};
} // namespace rootio

#endif

#endif
