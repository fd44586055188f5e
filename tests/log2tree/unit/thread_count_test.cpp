// thread_count_test.cpp - the threads a run converts with: the default for a machine's cores, and
// the --threads values the command line takes and refuses. (The threads a run then starts are seen
// from outside, in the black-box fault tests.)
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// The default: every core the process may use; one when the count is not known.
TEST(ThreadCount, DefaultForTheMachinesCores)
{
   struct case_ {
      unsigned cores;
      unsigned threads;
   };
   for (const case_ c : {case_{0, 1}, case_{1, 1}, case_{3, 3}, case_{4, 4}, case_{15, 15}, case_{64, 64}}) {
      SCOPED_TRACE("cores " + std::to_string(c.cores));
      EXPECT_EQ(default_thread_count(c.cores), c.threads);
   }
}

// What the command line yields: the default for this process's cores without --threads, the number given
// from 1 to 256, a usage error past 256.
TEST(ThreadCount, ThreadsOption)
{
   EXPECT_EQ(parse_command_line({}).options.threads, default_thread_count(usable_cores()));
   EXPECT_EQ(default_run_options().threads, default_thread_count(usable_cores()));
   struct case_ {
      std::vector<std::string> args;
      unsigned threads; // 0: refused
   };
   const case_ cases[] = {
      {{"--threads", "1"}, 1},  {{"--threads", "2"}, 2},   {{"--threads=3"}, 3},
      {{"--threads", "256"}, 256}, {{"--threads", "257"}, 0}, {{"--threads", "0"}, 0},
   };
   for (const case_ &c : cases) {
      SCOPED_TRACE(c.args.back());
      const command_line parsed = parse_command_line(c.args);
      if (c.threads == 0) {
         EXPECT_EQ(parsed.what, command_line::action::usage_error);
         EXPECT_NE(parsed.error.find("--threads"), std::string::npos) << parsed.error;
      } else {
         EXPECT_EQ(parsed.what, command_line::action::run) << parsed.error;
         EXPECT_EQ(parsed.options.threads, c.threads);
      }
   }
}

} // namespace
