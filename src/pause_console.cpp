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

namespace {

// Shows the prompt; false when it can't be shown (standard output has failed), so that nobody is
// left waiting at a prompt that is not there.
bool prompt()
{
   std::cout << "Press any key to continue . . . " << std::flush;
   return static_cast<bool>(std::cout);
}

} // namespace

void pause_console()
{
   if (!::isatty(STDIN_FILENO) || !std::cout)
      return;
   // A signal during the wait restores the terminal before the process ends.
   install_interrupt_cleanup();
   termios saved;
   if (::tcgetattr(STDIN_FILENO, &saved) != 0) {
      prompt();
      return;
   }
   bool raw_set = false;
   {
      termios raw = saved;
      // No echo and no line editing. The signal keys stay: the terminal's interrupt, quit and
      // suspend keys (Ctrl-C, Ctrl-\, Ctrl-Z as a rule) do what they do everywhere else.
      raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      terminal_going_raw(saved, raw);
      raw_set = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
      if (!raw_set)
         terminal_restored();
   }
   // The prompt comes once the terminal waits for the key, so that whoever sees it may press it.
   if (prompt() && raw_set) {
      // One read takes a whole key, also one that sends several bytes (arrows, function keys).
      char key[32];
      while (::read(STDIN_FILENO, key, sizeof key) < 0 && errno == EINTR) {
         // Suspended and taken up again: the prompt once more, on a line of its own.
         if (resumed_after_suspension() && !(std::cout << '\n' && prompt()))
            break;
      }
   }
   if (raw_set) {
      ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
      terminal_restored();
   }
   // As after "pause", the next output starts on a line of its own.
   std::cout << std::endl;
}

#endif
