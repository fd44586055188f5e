// guarded_run.cpp - exceptions out of the run become a message and status 1.
#include "guarded_run.h"

#include "interrupt_cleanup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

run_status guarded_run(const std::function<run_status()> &run)
{
   try {
      return run();
   } catch (const run_interrupted &interruption) {
      end_interrupted_process(interruption);
   } catch (const std::bad_alloc &) {
      // stdio, since the console stream may itself need the memory that is short.
      std::fprintf(stderr, "log2tree: the conversion stopped: %s\n", std::strerror(ENOMEM));
   } catch (const std::exception &e) {
      std::fprintf(stderr, "log2tree: the conversion stopped: %s\n", e.what());
   }
   std::fflush(stderr);
   return run_output_failed;
}
