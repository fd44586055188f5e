// pause_console.cpp - the operator's pause: "pause" on Windows, a one-key wait on a terminal elsewhere.
#include "pause_console.h"

#include "interrupt_cleanup.h"

#ifdef _WIN32

#include <cstdlib>

void pause_console()
{
   install_interrupt_cleanup();
   // The interpreter prints its own prompt; its result is of no interest.
   (void)std::system("pause");
   // Ctrl-C or closing the console during the wait stops the run here.
   stop_if_interrupted();
}

#else

#include <cerrno>
#include <iostream>
#include <termios.h>
#include <unistd.h>

void pause_console()
{
   if (!::isatty(STDIN_FILENO))
      return;
   // A signal during the wait restores the terminal before the process ends.
   install_interrupt_cleanup();
   termios saved;
   if (::tcgetattr(STDIN_FILENO, &saved) != 0) {
      std::cout << "Press any key to continue . . . " << std::flush;
      return;
   }
   bool raw_set = false;
   {
      termios raw = saved;
      // No echo, no line editing, and no signal keys: Ctrl-C is just a key that ends the wait.
      raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      terminal_going_raw(saved);
      raw_set = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
      if (!raw_set)
         terminal_restored();
   }
   // The prompt comes once the terminal waits for the key, so that whoever sees it may press it.
   std::cout << "Press any key to continue . . . " << std::flush;
   if (raw_set) {
      // One read takes a whole key, also one that sends several bytes (arrows, function keys).
      char key[32];
      while (::read(STDIN_FILENO, key, sizeof key) < 0 && errno == EINTR) {
      }
      ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
      terminal_restored();
   }
   // As after "pause", the next output starts on a line of its own.
   std::cout << std::endl;
}

#endif
