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

interrupt_block::interrupt_block() = default;
interrupt_block::~interrupt_block() = default;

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

constexpr int handled_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Read by the handler, on whichever thread takes the signal: a path in static storage, armed only
// while it names a file of ours; lock-free atomics, so safe in a handler.
char removal_path[4096];
std::atomic<bool> removal_armed{false};
termios raw_terminal_saved;
std::atomic<bool> terminal_raw{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler needs lock-free flags");

sigset_t handled_set()
{
   sigset_t set;
   sigemptyset(&set);
   for (int s : handled_signals)
      sigaddset(&set, s);
   return set;
}

extern "C" void on_interrupt(int signal_number)
{
   const int saved_errno = errno;
   if (terminal_raw)
      (void)::tcsetattr(STDIN_FILENO, TCSANOW, &raw_terminal_saved);
   if (removal_armed)
      (void)::unlink(removal_path);
   struct sigaction default_action;
   std::memset(&default_action, 0, sizeof default_action);
   default_action.sa_handler = SIG_DFL;
   sigemptyset(&default_action.sa_mask);
   (void)::sigaction(signal_number, &default_action, nullptr);
   // The signal again, now with its default action, which ends the process: held back while this
   // handler runs, it strikes as soon as it is unblocked.
   (void)::raise(signal_number);
   sigset_t just_this;
   sigemptyset(&just_this);
   sigaddset(&just_this, signal_number);
   (void)::pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
   errno = saved_errno;
}

} // namespace

void install_interrupt_cleanup()
{
   static bool installed = false;
   if (installed)
      return;
   installed = true;
   struct sigaction action;
   std::memset(&action, 0, sizeof action);
   action.sa_handler = on_interrupt;
   action.sa_mask = handled_set(); // one cleanup at a time
   for (int s : handled_signals) {
      struct sigaction previous;
      if (::sigaction(s, nullptr, &previous) != 0)
         continue;
      // A signal ignored from the start (nohup, a background job) stays ignored.
      if (previous.sa_handler == SIG_IGN)
         continue;
      (void)::sigaction(s, &action, nullptr);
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

interrupt_block::interrupt_block()
{
   const sigset_t set = handled_set();
   ::pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

interrupt_block::~interrupt_block()
{
   ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

void terminal_going_raw(const termios &saved)
{
   terminal_raw.store(false);
   raw_terminal_saved = saved;
   terminal_raw.store(true);
}

void terminal_restored()
{
   terminal_raw.store(false);
}

void stop_if_interrupted() {}

void end_interrupted_process(const run_interrupted &interruption)
{
   std::_Exit(static_cast<int>(interruption.exit_code));
}

#endif
