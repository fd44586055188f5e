// log_columns_test.cpp - pins the column table that the reader, the tree and the echo share.
#include "log/log_columns.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

// Checks the shared column table entry by entry: order and names, the member each column reads
// into, which columns are stored, and the text echoed around a value. The tests only read
// log_columns, so they share no changing state and can run in any order. Positions count from 1
// while the table is indexed from 0, so a column at position p is found at index p - 1.
TEST(log_columns, sixty_nine_columns_in_order_with_unique_names)
{
   std::set<std::string> names;
   for (std::size_t i = 0; i < log_columns.size(); ++i) {
      EXPECT_EQ(log_columns[i].position, static_cast<int>(i) + 1);
      names.insert(log_columns[i].name);
   }
   // The set drops repeats, so a 69-entry table with one name used twice would give 68 here.
   EXPECT_EQ(names.size(), 69u);
   EXPECT_STREQ(log_columns[0].name, "date");
   EXPECT_STREQ(log_columns[5].name, "Qo");
   EXPECT_STREQ(log_columns[17].name, "Q0_st");
   EXPECT_STREQ(log_columns[68].name, "TcavBot_K");
}

// A column carries two member pointers, and exactly one of them is set, matching its type. Code
// that picks a pointer by column.type relies on this.
TEST(log_columns, three_text_then_sixty_six_floats_each_with_its_own_field)
{
   std::set<const void *> fields;
   // Only the addresses of its members are used, not their values, so the record needs no filling.
   log_record row;
   for (const log_column &column : log_columns) {
      const bool text = column.position <= 3;
      EXPECT_EQ(column.type == column_type::text, text) << column.name;
      EXPECT_EQ(column.text_field != nullptr, text) << column.name;
      EXPECT_EQ(column.float_field != nullptr, !text) << column.name;
      // The cast to const void * lets addresses of text and float members go into one set. Two
      // columns bound to the same member would collapse into one entry.
      fields.insert(text ? static_cast<const void *>(&(row.*column.text_field))
                         : static_cast<const void *>(&(row.*column.float_field)));
   }
   EXPECT_EQ(fields.size(), 69u);
   // The field of a column is the member of the same name.
   EXPECT_EQ(&(row.*log_columns[4].float_field), &row.std_Eacc);
   EXPECT_EQ(&(row.*log_columns[65].float_field), &row.TcavTop_K);
}

TEST(log_columns, only_std_Eacc_has_no_branch)
{
   int stored = 0;
   for (const log_column &column : log_columns) {
      EXPECT_EQ(column.stored, column.position != 5) << column.name;
      // A bool adds as 0 or 1, so the sum is the number of stored columns: 69 less the one at
      // position 5.
      stored += column.stored;
   }
   EXPECT_EQ(stored, 68);
}

TEST(log_columns, echo_labels)
{
   // Columns with a label of their own: position, prefix, suffix. Every other float column has
   // the nameless label of five spaces.
   struct own_label {
      int position;
      const char *prefix;
      const char *suffix;
   };
   const own_label own[] = {
      {1, "", "   date"},
      {2, "time=", ""},
      {3, "", "   am_pm  "},
      {4, "", "   Eacc  "},
      {5, "", " std_Eacc    "},
      {6, "", " Qo    "},
      {7, "", "  std_Qo    "},
      {8, "", "  Pinc_correct    "},
      {9, "", "   std_Pinc_correct  "},
      {10, "", "  Pref_correct   "},
      {11, "", " std_Pref_correct    "},
      {12, "", "  Pt_correct   "},
      {13, "", "  std_Pt_correct   "},
      {14, "", "  B_st   "},
      {15, "", "  std_B_st    "},
      {16, "", "   QL  "},
      {17, "", " std_QL    "},
      {18, "", "  Q0_st    "},
      {19, "", "  std_Q0_st   "},
      {20, "", "   Ploss  "},
      {30, "", "  Frequency_Hz   "},
      {66, "", "  TcavTop_K   "},
      {69, "", "  TcavBot_K    "},
   };
   // Remembers the 23 positions listed above, so that the second loop checks precisely the
   // remaining ones and no column goes unchecked.
   std::set<int> with_own;
   for (const own_label &label : own) {
      const log_column &column = log_columns[static_cast<std::size_t>(label.position - 1)];
      EXPECT_STREQ(column.echo_prefix, label.prefix) << column.name;
      EXPECT_STREQ(column.echo_suffix, label.suffix) << column.name;
      with_own.insert(label.position);
   }
   int common = 0;
   for (const log_column &column : log_columns) {
      if (with_own.count(column.position))
         continue;
      EXPECT_STREQ(column.echo_prefix, "") << column.name;
      EXPECT_STREQ(column.echo_suffix, "     ") << column.name;
      ++common;
   }
   // 69 columns less the 23 with a label of their own. The count also catches a position listed
   // twice in the table above.
   EXPECT_EQ(common, 46);
}
