// command_line.cpp - the options, their checks, and the refusal to write over the log.
#include "command_line.h"

#include "log/log_reader.h"
#include "output/ntuple_output.h"
#include "usage.h"

#include <cerrno>
#include <thread>

#ifdef _WIN32
#include "log/utf8_path.h"

#include <windows.h>
#include <shellapi.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sched.h>
#endif

#ifndef LOG2TREE_VERSION
#error "LOG2TREE_VERSION must be defined by the build"
#endif

namespace {

constexpr const char *default_output_path = "tree.root";
constexpr unsigned threads_limit = 256;
constexpr const char *see_help = " (see log2tree --help)";
// zstd where the build has it (a build without libzstd writes zlib).
#ifdef LOG2TREE_HAVE_ZSTD
constexpr int default_rntuple_compression = rntuple_zstd_setting;
#else
constexpr int default_rntuple_compression = rntuple_zlib_setting;
#endif

command_line usage_error(std::string message)
{
   command_line result;
   result.what = command_line::action::usage_error;
   result.error = std::move(message) + see_help;
   return result;
}

// A whole number from 1 to threads_limit, digits only.
bool parse_threads(const std::string &text, unsigned &threads)
{
   if (text.empty() || text.size() > 4)
      return false;
   unsigned value = 0;
   for (const char c : text) {
      if (c < '0' || c > '9')
         return false;
      value = value * 10 + static_cast<unsigned>(c - '0');
   }
   if (value < 1 || value > threads_limit)
      return false;
   threads = value;
   return true;
}

#ifdef _WIN32

// The volume and file index identify a file whatever the path's spelling, case or links; for the
// log on standard input, path is standard_input_log and the identity is that of the open handle.
bool file_identity(const std::string &path, BY_HANDLE_FILE_INFORMATION &info)
{
   if (path == standard_input_log) {
      const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
      return input != nullptr && input != INVALID_HANDLE_VALUE && ::GetFileType(input) == FILE_TYPE_DISK &&
             ::GetFileInformationByHandle(input, &info) != 0;
   }
   std::wstring wide;
   if (!widen_utf8(path.c_str(), wide))
      return false;
   // No access rights asked for: only the file's attributes are read.
   const HANDLE file = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
   if (file == INVALID_HANDLE_VALUE)
      return false;
   const bool known = ::GetFileInformationByHandle(file, &info) != 0;
   ::CloseHandle(file);
   return known;
}

bool same_file(const std::string &a, const std::string &b)
{
   BY_HANDLE_FILE_INFORMATION ia, ib;
   return file_identity(a, ia) && file_identity(b, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
          ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

// The output file takes a path in the system's code page; false when path has characters it lacks.
bool to_code_page(const std::string &path, std::string &narrow)
{
   if (::GetACP() == CP_UTF8) {
      narrow = path;
      return true;
   }
   std::wstring wide;
   if (!widen_utf8(path.c_str(), wide))
      return false;
   BOOL lossy = FALSE;
   const int n = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0, nullptr, &lossy);
   if (n <= 0 || lossy)
      return false;
   narrow.assign(static_cast<std::size_t>(n), '\0');
   ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, &narrow[0], n, nullptr, nullptr);
   narrow.pop_back();
   return true;
}

#else

// The device and inode identify a file whatever the path's spelling or links; standard_input_log
// stands for the file that standard input reads.
bool file_identity(const std::string &path, struct stat &st)
{
   if (path == standard_input_log)
      return ::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode);
   return ::stat(path.c_str(), &st) == 0;
}

bool same_file(const std::string &a, const std::string &b)
{
   struct stat sa, sb;
   return file_identity(a, sa) && file_identity(b, sb) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

#endif

} // namespace

// The cores this process may run on (its affinity, as taskset or a container's cpuset sets it), not
// the machine's total; 0 when that can't be told.
unsigned usable_cores()
{
#if defined(__linux__)
   for (int cpus = 1024; cpus <= 1 << 16; cpus *= 4) {
      cpu_set_t *set = CPU_ALLOC(cpus);
      if (!set)
         break;
      const std::size_t bytes = CPU_ALLOC_SIZE(cpus);
      const int got = sched_getaffinity(0, bytes, set);
      const int count = got == 0 ? CPU_COUNT_S(bytes, set) : 0;
      CPU_FREE(set);
      if (got == 0)
         return static_cast<unsigned>(count);
      if (errno != EINVAL) // EINVAL: the kernel's set is larger
         break;
   }
#elif defined(_WIN32)
   DWORD_PTR process = 0, system = 0;
   if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
      unsigned count = 0;
      for (; process != 0; process &= process - 1)
         ++count;
      return count;
   }
#endif
   return std::thread::hardware_concurrency();
}

unsigned default_thread_count(unsigned cores)
{
   return cores == 0 ? 1 : cores;
}

std::string log_name(const run_options &options)
{
   return options.log_path == standard_input_log ? "standard input" : options.log_path;
}

run_options default_run_options()
{
   run_options options;
   options.log_path = input_log_path;
   options.output_path = default_output_path;
   options.threads = default_thread_count(usable_cores());
   options.rntuple_compression = default_rntuple_compression;
   return options;
}

command_line parse_command_line(const std::vector<std::string> &args)
{
   command_line result;
   run_options &options = result.options;
   options = default_run_options();
   bool options_ended = false;
   bool have_log = false;
   std::string compression_given;
   for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string &arg = args[i];
#ifdef _WIN32
      if (!options_ended && arg == "/?") {
         result.what = command_line::action::help;
         return result;
      }
#endif
      if (options_ended || arg.size() < 2 || arg[0] != '-') {
         if (have_log)
            return usage_error("a second LOG: \"" + arg + "\"");
         options.log_path = arg;
         have_log = true;
         continue;
      }
      // The option's name and, for those that take one, its value: "-o FILE", "-oFILE",
      // "--output FILE", "--output=FILE".
      std::string name = arg;
      std::string value;
      bool has_value = false;
      if (arg[1] == '-') {
         const std::size_t equals = arg.find('=');
         if (equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            has_value = true;
         }
      } else if (arg.size() > 2) {
         name = arg.substr(0, 2);
         value = arg.substr(2);
         has_value = true;
      }
      // The option and what it takes come from the table, which --help and the manual show.
      const option_entry *option = find_option(name);
      if (!option)
         return usage_error("unknown option \"" + name + "\"");
      const bool takes_value = *option->value != '\0';
      if (!takes_value && has_value)
         return usage_error("option " + name + " takes no value");
      if (takes_value && !has_value) {
         if (i + 1 == args.size())
            return usage_error("option " + name + " needs a value");
         value = args[++i];
      }
      switch (option->field) {
      case option_field::help:
         result.what = command_line::action::help;
         return result;
      case option_field::version:
         result.what = command_line::action::version;
         return result;
      case option_field::end_of_options:
         options_ended = true;
         break;
      case option_field::log_path: // an operand, never an option's name
         break;
      case option_field::pause:
         options.pause = false;
         break;
      case option_field::quiet:
         options.quiet = true;
         break;
      case option_field::strict:
         options.strict = true;
         break;
      case option_field::threads:
         if (!parse_threads(value, options.threads))
            return usage_error("--threads takes a whole number from 1 to " + std::to_string(threads_limit) + ", not \"" +
                               value + "\"");
         break;
      case option_field::format:
         if (value == "ttree")
            options.format = output_format::ttree;
         else if (value == "rntuple")
            options.format = output_format::rntuple;
         else
            return usage_error("--format takes ttree or rntuple, not \"" + value + "\"");
         break;
      case option_field::rntuple_compression:
         if (value == "zlib") {
            options.rntuple_compression = rntuple_zlib_setting;
         } else if (value == "zstd") {
#ifdef LOG2TREE_HAVE_ZSTD
            options.rntuple_compression = rntuple_zstd_setting;
#else
            return usage_error("this build of log2tree has no zstd: --compression zlib (the default here) only");
#endif
         } else {
            return usage_error("--compression takes zstd or zlib, not \"" + value + "\"");
         }
         compression_given = value;
         break;
      case option_field::output_path:
         if (value.empty())
            return usage_error("option " + name + " needs a file name, not an empty one");
         // The file's records point back and forth, so it is written out of order.
         if (value == "-")
            return usage_error("the output \"-\" would be standard output, and a ROOT file can't be written to a "
                               "pipe: name a file");
         options.output_path = value;
         break;
      }
   }
   if (!compression_given.empty() && options.format != output_format::rntuple)
      return usage_error("--compression applies to --format rntuple only (a tree is compressed with zlib level 1)");
   const bool from_standard_input = options.log_path == standard_input_log;
   // The pauses would wait for a key on the input that the log comes through (Windows' "pause" even
   // reads it when it is not a console), and nobody is at a quiet run's console.
   if (from_standard_input || options.quiet)
      options.pause = false;
   // Writing the tree over the log would destroy the data it is made of, also when the log comes
   // through standard input.
   if (same_file(options.output_path, options.log_path)) {
      command_line refused;
      refused.what = command_line::action::usage_error;
      refused.error = "the output \"" + options.output_path + "\" is the log itself; nothing was written";
      return refused;
   }
#ifdef _WIN32
   std::string narrow;
   if (!to_code_page(options.output_path, narrow))
      return usage_error("the output name \"" + options.output_path +
                         "\" has characters that this system's code page lacks");
   options.output_path = narrow;
#endif
   return result;
}

std::vector<std::string> command_line_arguments(int argc, char **argv)
{
#ifdef _WIN32
   // argv holds the command line in the code page, which loses other characters: the wide one keeps them.
   int count = 0;
   if (LPWSTR *wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
      std::vector<std::string> args;
      for (int i = 1; i < count; ++i)
         args.push_back(narrow_to_utf8(wide[i]));
      ::LocalFree(wide);
      return args;
   }
#endif
   return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

const char *version_text()
{
   return "log2tree " LOG2TREE_VERSION;
}
