// usage.cpp - --help: the table's rows, each name with its meaning wrapped beside it.
#include "usage.h"

#include "log/log_reader.h"
#ifndef LOG2TREE_REAL_ROOT
#include "rootio/deflate_library.h"
#endif

#include <algorithm>
#include <string>

const usage_entry usage_options[] = {
#define LOG2TREE_OPTION(name, meaning) {name, meaning},
#define LOG2TREE_STATUS(status, meaning)
#include "usage_table.inc"
#undef LOG2TREE_OPTION
#undef LOG2TREE_STATUS
};
const std::size_t usage_option_count = sizeof usage_options / sizeof usage_options[0];

const usage_entry usage_statuses[] = {
#define LOG2TREE_OPTION(name, meaning)
#define LOG2TREE_STATUS(status, meaning) {status, meaning},
#include "usage_table.inc"
#undef LOG2TREE_OPTION
#undef LOG2TREE_STATUS
};
const std::size_t usage_status_count = sizeof usage_statuses / sizeof usage_statuses[0];

namespace {

constexpr std::size_t line_width = 79;

// A long option without a short one lines up with the long names after "-o, ".
std::string shown_name(const usage_entry &option)
{
   const std::string name = option.name;
   return name.size() > 2 && name.compare(0, 2, "--") == 0 ? "    " + name : name;
}

// The rows under a heading: "  name  meaning", the meaning wrapped at word ends and indented past
// the widest name.
std::string section(const char *heading, const usage_entry *entries, std::size_t count, bool options)
{
   std::size_t width = 0;
   for (std::size_t i = 0; i < count; ++i)
      width = std::max(width, (options ? shown_name(entries[i]) : std::string(entries[i].name)).size());
   const std::size_t indent = 2 + width + 2;
   std::string text = std::string(heading) + "\n";
   for (std::size_t i = 0; i < count; ++i) {
      const std::string name = options ? shown_name(entries[i]) : std::string(entries[i].name);
      std::string line = "  " + name + std::string(indent - 2 - name.size(), ' ');
      std::string meaning = entries[i].meaning;
      meaning.erase(std::remove(meaning.begin(), meaning.end(), '`'), meaning.end());
      std::size_t at = 0;
      bool first_word = true;
      while (at < meaning.size()) {
         std::size_t end = meaning.find(' ', at);
         if (end == std::string::npos)
            end = meaning.size();
         const std::string word = meaning.substr(at, end - at);
         if (!first_word && line.size() + 1 + word.size() > line_width) {
            text += line + "\n";
            line = std::string(indent, ' ') + word;
         } else {
            line += (first_word ? "" : " ") + word;
         }
         first_word = false;
         at = end + 1;
      }
      text += line + "\n";
   }
   return text;
}

// Which deflate library writes the file, and when.
std::string deflate_note()
{
#ifdef LOG2TREE_REAL_ROOT
   return {};
#else
   const std::string usual = rootio::default_deflate_library();
   const std::string reproducible = rootio::reproducible_deflate_library();
   if (usual == reproducible)
      return "Trees and zlib RNTuples are deflated with " + usual + ".\n\n";
   return "Trees and zlib RNTuples are deflated with " + usual + "; with SOURCE_DATE_EPOCH set,\nwith " +
          reproducible + ", whose bytes are the same on every machine.\n\n";
#endif
}

} // namespace

const char *usage_text()
{
   static const std::string text = std::string("usage: log2tree [options] [LOG]\n"
                                               "\n"
                                               "Converts the cavity test log LOG into the tree \"tree1\" of a ROOT file.\n"
                                               "LOG defaults to ") +
                                   input_log_path + "\n\n" + deflate_note() +
                                   section("options:", usage_options, usage_option_count, true) + "\n" +
                                   section("exit status:", usage_statuses, usage_status_count, false);
   return text.c_str();
}
