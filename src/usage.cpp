// usage.cpp - the table's rows, and --help: each name with its meaning wrapped beside it.
#include "usage.h"

#include "log/log_reader.h"
#ifndef LOG2TREE_REAL_ROOT
#include "rootio/deflate_library.h"
#endif

#include <algorithm>
#include <string>
#include <vector>

// Each array takes one kind of row of the table.
#define LOG2TREE_OPTION(names, value, field, meaning) {names, value, option_field::field, meaning},
// Empty definitions make the rows of the other two kinds vanish, so one include of the table fills
// one array. The table's order is kept within each array, and --help lists the rows in that order.
#define LOG2TREE_STATUS(status, meaning)
#define LOG2TREE_ENVIRONMENT(variable, meaning)
const option_entry usage_options[] = {
#include "usage_table.inc"
};
#undef LOG2TREE_OPTION
#undef LOG2TREE_STATUS
// LOG2TREE_ENVIRONMENT is still defined as empty from the options' pass.
#define LOG2TREE_OPTION(names, value, field, meaning)
#define LOG2TREE_STATUS(status, meaning) {status, meaning},
const usage_entry usage_statuses[] = {
#include "usage_table.inc"
};
#undef LOG2TREE_STATUS
#undef LOG2TREE_ENVIRONMENT
// Here it is LOG2TREE_OPTION that stays empty, from the pass before.
#define LOG2TREE_STATUS(status, meaning)
#define LOG2TREE_ENVIRONMENT(variable, meaning) {variable, meaning},
const usage_entry usage_environment[] = {
#include "usage_table.inc"
};
#undef LOG2TREE_OPTION
#undef LOG2TREE_STATUS
#undef LOG2TREE_ENVIRONMENT

// The counts are taken here because the header declares the arrays without their sizes. The
// header's extern declarations also give these constants external linkage, which a const at
// namespace scope would otherwise lack.
const std::size_t usage_option_count = sizeof usage_options / sizeof usage_options[0];
const std::size_t usage_status_count = sizeof usage_statuses / sizeof usage_statuses[0];
const std::size_t usage_environment_count = sizeof usage_environment / sizeof usage_environment[0];

// Compares whole spellings, so an abbreviation such as "--out" doesn't match "--output". The
// result points into the static table and needs no freeing.
const option_entry *find_option(const std::string &name)
{
   if (name.empty() || name[0] != '-') // LOG is no option
      return nullptr;
   for (std::size_t i = 0; i < usage_option_count; ++i) {
      // The added ", " ends the last spelling like the others. "-o, --output" is thus cut at 2 and
      // 12, giving "-o" from 0 and "--output" from 4.
      const std::string names = std::string(usage_options[i].names) + ", ";
      for (std::size_t at = 0, end; (end = names.find(", ", at)) != std::string::npos; at = end + 2)
         if (names.compare(at, end - at, name) == 0)
            return &usage_options[i];
   }
   return nullptr;
}

namespace {

constexpr std::size_t line_width = 79;

struct help_row {
   std::string name;
   std::string meaning;
};

// "-o, --output FILE"; a long option without a short one lines up with the long names after "-o, ".
std::vector<help_row> option_rows()
{
   std::vector<help_row> rows;
   for (std::size_t i = 0; i < usage_option_count; ++i) {
      const option_entry &option = usage_options[i];
      std::string name = option.names;
      // An empty value string marks an option that takes none, so no stray space follows its name.
      if (*option.value)
         name += std::string(" ") + option.value;
      // The four spaces are as wide as "-o, ". The size test keeps a bare "--" at the left edge,
      // where the short names stand.
      if (name.size() > 2 && name.compare(0, 2, "--") == 0)
         name = "    " + name;
      rows.push_back({name, option.meaning});
   }
   return rows;
}

std::vector<help_row> rows_of(const usage_entry *entries, std::size_t count)
{
   std::vector<help_row> rows;
   for (std::size_t i = 0; i < count; ++i)
      rows.push_back({entries[i].name, entries[i].meaning});
   return rows;
}

// The rows under a heading: "  name  meaning", the meaning wrapped at word ends and indented past
// the widest name.
std::string section(const char *heading, const std::vector<help_row> &rows)
{
   std::size_t width = 0;
   // The widest name sets the column for the whole section; as no name is longer, the unsigned
   // padding below can't wrap around.
   for (const help_row &row : rows)
      width = std::max(width, row.name.size());
   // Two spaces before the name and at least two after it. With "-o, --output FILE" (17) as the
   // widest name, meanings start after 21 characters, which leaves 58 for text.
   const std::size_t indent = 2 + width + 2;
   std::string text = std::string(heading) + "\n";
   for (const help_row &row : rows) {
      std::string line = "  " + row.name + std::string(indent - 2 - row.name.size(), ' ');
      std::string meaning = row.meaning;
      // The marks go before wrapping, so that the widths count only characters that are shown.
      meaning.erase(std::remove(meaning.begin(), meaning.end(), '`'), meaning.end());
      std::size_t at = 0;
      bool first_word = true;
      while (at < meaning.size()) {
         std::size_t end = meaning.find(' ', at);
         if (end == std::string::npos)
            end = meaning.size();
         const std::string word = meaning.substr(at, end - at);
         // The 1 is the space before the word. The first word stays beside the name whatever its
         // length, and a word too long for the width gets a line of its own, uncut.
         if (!first_word && line.size() + 1 + word.size() > line_width) {
            text += line + "\n";
            line = std::string(indent, ' ') + word;
         } else {
            line += (first_word ? "" : " ") + word;
         }
         first_word = false;
         at = end + 1;
      }
      // Writes the last line, which the loop leaves pending; a row with an empty meaning still
      // shows its name.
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
   // When both names are equal, SOURCE_DATE_EPOCH makes no difference to the library and isn't
   // mentioned. Either text ends with an empty line, to stand apart from the options.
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
   // Built at the first call and kept until the program ends, so the returned pointer stays valid.
   // Each section ends its own last line; the "\n" between sections adds the empty line, and none
   // follows the last.
   static const std::string text = std::string("usage: log2tree [options] [LOG]\n"
                                               "\n"
                                               "Converts the cavity test log LOG into the tree \"tree1\" of a ROOT file.\n"
                                               "LOG defaults to ") +
                                   input_log_path + "\n\n" + deflate_note() + section("options:", option_rows()) + "\n" +
                                   section("exit status:", rows_of(usage_statuses, usage_status_count)) + "\n" +
                                   section("environment:", rows_of(usage_environment, usage_environment_count));
   return text.c_str();
}
