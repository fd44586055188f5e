// pause_console.cpp - the operator's pause: "pause" on Windows, a one-key wait on a terminal elsewhere.
#include "pause_console.h"

#ifdef _WIN32

#include <cstdlib>

void pause_console()
{
   // The interpreter prints its own prompt; its result is of no interest.
   (void)std::system("pause");
}

#else

#include <csignal>
#include <iostream>
#include <termios.h>
#include <unistd.h>

namespace {

termios saved_terminal;

// A signal during the wait must not leave the terminal raw.
extern "C" void restore_terminal_and_reraise(int signal_number)
{
   ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
   std::signal(signal_number, SIG_DFL);
   std::raise(signal_number);
}

} // namespace

void pause_console()
{
   if (!::isatty(STDIN_FILENO))
      return;
   std::cout << "Press any key to continue . . . " << std::flush;
   if (::tcgetattr(STDIN_FILENO, &saved_terminal) != 0)
      return;
   termios raw = saved_terminal;
   // No echo, no line editing, and no signal keys: Ctrl-C is just a key that ends the wait.
   raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
   raw.c_cc[VMIN] = 1;
   raw.c_cc[VTIME] = 0;
   void (*previous_term)(int) = std::signal(SIGTERM, restore_terminal_and_reraise);
   void (*previous_hup)(int) = std::signal(SIGHUP, restore_terminal_and_reraise);
   if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
      // One read takes a whole key, also one that sends several bytes (arrows, function keys).
      char key[32];
      while (::read(STDIN_FILENO, key, sizeof key) < 0) {
      }
      ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
   }
   std::signal(SIGTERM, previous_term);
   std::signal(SIGHUP, previous_hup);
   // As after "pause", the next output starts on a line of its own.
   std::cout << std::endl;
}

#endif
