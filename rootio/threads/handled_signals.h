// handled_signals.h - the signals that the program handles (interrupt_cleanup), and a scope in which
// they are blocked, so that threads started in it leave them to the threads that run the program's
// own code.
#ifndef ROOTIO_HANDLED_SIGNALS_H
#define ROOTIO_HANDLED_SIGNALS_H

#if !defined(_WIN32)
#include <pthread.h>
#include <signal.h>
#endif

namespace rootio {

#if !defined(_WIN32)
// SIGINT, SIGTERM, SIGHUP and SIGPIPE.
inline const int *handled_signals(int &count)
{
   static const int list[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
   count = static_cast<int>(sizeof list / sizeof list[0]);
   return list;
}
#endif

// Blocks the handled signals for the scope; threads started in it keep them blocked.
class signal_block {
public:
#if !defined(_WIN32)
   signal_block()
   {
      sigset_t handled;
      sigemptyset(&handled);
      int count = 0;
      const int *list = handled_signals(count);
      for (int i = 0; i < count; ++i)
         sigaddset(&handled, list[i]);
      fRestore = pthread_sigmask(SIG_BLOCK, &handled, &fOld) == 0;
   }
   ~signal_block()
   {
      if (fRestore)
         pthread_sigmask(SIG_SETMASK, &fOld, nullptr);
   }

private:
   sigset_t fOld;
   bool fRestore = false;
#else
   signal_block() = default;
#endif
public:
   signal_block(const signal_block &) = delete;
   signal_block &operator=(const signal_block &) = delete;
};

} // namespace rootio

#endif
