// interrupt_cleanup.cpp - signal handlers (POSIX) and the console control handler (Windows).
#include "interrupt_cleanup.h"

#include <cstring>

#ifdef _WIN32

#include <atomic>
#include <windows.h>

namespace {

std::atomic<int> pending_event{-1};
HANDLE cleaned_up = nullptr; // set once the run has unwound
bool removal_pending = false; // the main thread's own

BOOL WINAPI on_console_event(DWORD event)
{
   pending_event.store(static_cast<int>(event));
   if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
      return TRUE; // the run stops at its next check
   // Closing the console, logoff, shutdown: the process ends as soon as this returns.
   if (cleaned_up)
      WaitForSingleObject(cleaned_up, 4000);
   return FALSE;
}

} // namespace

void install_interrupt_cleanup()
{
   static bool installed = false;
   if (installed)
      return;
   installed = true;
   cleaned_up = CreateEventW(nullptr, TRUE, FALSE, nullptr);
   SetConsoleCtrlHandler(on_console_event, TRUE);
}

void set_interrupt_removal(const char *path)
{
   removal_pending = path != nullptr;
}

void stop_if_interrupted()
{
   if (pending_event.load(std::memory_order_relaxed) < 0)
      return;
   const run_interrupted interruption{static_cast<unsigned>(STATUS_CONTROL_C_EXIT)};
   if (!removal_pending)
      end_interrupted_process(interruption); // nothing to undo (e.g. the first or the last pause)
   throw interruption;
}

void end_interrupted_process(const run_interrupted &interruption)
{
   if (cleaned_up)
      SetEvent(cleaned_up);
   ExitProcess(interruption.exit_code);
}

#else

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

// Read by the handler, on whichever thread takes the signal: a path in static storage, armed only
// while it names a file of ours; lock-free atomics, so safe in a handler.
char removal_path[4096];
std::atomic<bool> removal_armed{false};
termios raw_terminal_saved;
termios raw_terminal_raw;
std::atomic<bool> terminal_raw{false};
std::atomic<bool> resumed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler needs lock-free flags");

void set_action(int signal_number, void (*handler)(int))
{
   struct sigaction action;
   std::memset(&action, 0, sizeof action);
   action.sa_handler = handler;
   action.sa_mask = rootio::handled_signal_set(); // one cleanup at a time
   (void)::sigaction(signal_number, &action, nullptr);
}

// The signal again, now with its default action: held back while its handler runs, it strikes as
// soon as it is unblocked (ending or stopping the process).
void raise_by_default(int signal_number)
{
   set_action(signal_number, SIG_DFL);
   (void)::raise(signal_number);
   sigset_t just_this;
   sigemptyset(&just_this);
   sigaddset(&just_this, signal_number);
   (void)::pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
}

extern "C" void on_interrupt(int signal_number)
{
   const int saved_errno = errno;
   if (terminal_raw)
      (void)::tcsetattr(STDIN_FILENO, TCSANOW, &raw_terminal_saved);
   if (removal_armed)
      (void)::unlink(removal_path);
   raise_by_default(signal_number);
   errno = saved_errno;
}

// SIGTSTP during a pause: the shell gets its terminal back as it was while the process is stopped.
extern "C" void on_suspend(int signal_number)
{
   const int saved_errno = errno;
   if (terminal_raw)
      (void)::tcsetattr(STDIN_FILENO, TCSANOW, &raw_terminal_saved);
   raise_by_default(signal_number);
   // Going on (SIGCONT): the pause waits again.
   set_action(signal_number, on_suspend);
   if (terminal_raw)
      (void)::tcsetattr(STDIN_FILENO, TCSANOW, &raw_terminal_raw);
   resumed = true;
   errno = saved_errno;
}

// SIGTSTP's action before the pause, put back after it.
struct sigaction suspend_before;
bool suspend_handled = false;

} // namespace

void install_interrupt_cleanup()
{
   static bool installed = false;
   if (installed)
      return;
   installed = true;
   for (int s : rootio::handled_signals) {
      struct sigaction previous;
      if (::sigaction(s, nullptr, &previous) != 0)
         continue;
      // A signal ignored from the start (nohup, a background job) stays ignored.
      if (previous.sa_handler == SIG_IGN)
         continue;
      set_action(s, on_interrupt);
   }
}

void set_interrupt_removal(const char *path)
{
   removal_armed.store(false);
   if (!path)
      return;
   const std::size_t n = std::strlen(path);
   if (n >= sizeof removal_path)
      return;
   std::memcpy(removal_path, path, n + 1);
   removal_armed.store(true);
}

void terminal_going_raw(const termios &saved, const termios &raw)
{
   terminal_raw.store(false);
   raw_terminal_saved = saved;
   raw_terminal_raw = raw;
   terminal_raw.store(true);
   resumed.store(false);
   // A suspension ignored (a shell without job control) stays ignored.
   suspend_handled = ::sigaction(SIGTSTP, nullptr, &suspend_before) == 0 && suspend_before.sa_handler != SIG_IGN;
   if (suspend_handled)
      set_action(SIGTSTP, on_suspend);
}

void terminal_restored()
{
   if (suspend_handled)
      (void)::sigaction(SIGTSTP, &suspend_before, nullptr);
   suspend_handled = false;
   terminal_raw.store(false);
}

bool resumed_after_suspension()
{
   return resumed.exchange(false);
}

void stop_if_interrupted() {}

void end_interrupted_process(const run_interrupted &interruption)
{
   std::_Exit(static_cast<int>(interruption.exit_code));
}

#endif
