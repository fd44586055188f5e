// tree_print.cpp - TTree::Print and TBranch::Print: ROOT's summary of a tree, 78 columns wide.
#include "TBranch.h"
#include "TDirectory.h"
#include "TTree.h"
#include "access.h"
#include "branch_data.h"
#include "byte_buffer.h"
#include "directory_writer.h"
#include "tree_streamer.h"

#include <cctype>
#include <cstdio>
#include <string>

namespace {

// Branch lines are numbered from 0 within each print of a tree.
int gBranchCount = 0;

// One line of the summary. A print is flushed once, at its end, rather than line by line as
// ROOT's Printf does: the same bytes in the same order, since nothing else writes in between, in a
// few writes instead of one per line (277 for a tree of 68 branches, which took a third of the
// print's 0.6 ms when standard output is a file).
void print_line(const std::string &s)
{
   std::fputs(s.c_str(), stdout);
   std::fputc('\n', stdout);
}

// Formats twice: the first call only measures, the second fills the string, with the extra byte
// for the terminating null. Arguments go through C varargs, so strings must be passed as c_str().
template <typename... A> std::string format(const char *fmt, A... args)
{
   int n = std::snprintf(nullptr, 0, fmt, args...);
   std::string s(static_cast<std::size_t>(n), '\0');
   std::snprintf(&s[0], s.size() + 1, fmt, args...);
   return s;
}

// Nothing on file yet gives 1.0 in place of a division by zero; 1000 bytes stored in 400 give
// 2.50.
double compression_factor(long long tot, long long zip) { return zip ? (tot + 0.00001) / zip : 1.0; }

// The title shown for a branch: its leaf list, or the leaf's type where the title does not name it.
std::string shown_title(const TBranch &b)
{
   std::string title = b.GetTitle();
   if (title == b.GetName())
      title.clear();
   std::size_t n = title.size();
   // A title ending in a slash and a letter, like "px:py/F", already names its type and is kept.
   // Otherwise the type goes in front, and stands alone when the title only repeated the name.
   bool typed = n >= 2 && title[n - 2] == '/' && std::isalpha(static_cast<unsigned char>(title[n - 1]));
   if (!typed) {
      std::string type = rootio::access::data(b).type().type_name;
      title = title.empty() ? type : type + " " + title;
   }
   return title;
}

// The "*Br" line; titles too long for one line are cut after ':' and continued on lines of their
// own.
std::string branch_line(int count, const TBranch &b)
{
   const int kLineEnd = 77;
   std::string title = shown_title(b);
   std::string line = format("*Br%5d :%-9s : %-54s *", count, b.GetName(), title.c_str());
   if (static_cast<int>(line.size()) <= kLineEnd)
      return line;
   // This prefix takes 3 + 5 + 2 + 9 + 3 = 22 columns, more with a name over 9 characters, so the
   // column is taken from the real length.
   line = format("*Br%5d :%-9s : ", count, b.GetName());
   int column = static_cast<int>(line.size());
   int len = static_cast<int>(title.size());
   for (int beg = 0; beg < len;) {
      int end = beg + 1;
      // A piece runs up to and including the next ':', or to the end of the title.
      while (end < len - 1 && title[static_cast<std::size_t>(end)] != ':')
         ++end;
      int piece = end - beg + 1;
      // Column 78 is kept for the closing star: from column 70 a piece of 7 still fits, one of 8
      // moves to a new line. Pieces are never split, so a very long one can pass the edge; the max
      // with 0 then keeps the padding from going negative.
      if (column + piece >= kLineEnd + 1) {
         line.append(static_cast<std::size_t>(std::max(0, kLineEnd - column)), ' ');
         line += "*\n*         | ";
         // The length of the continuation prefix just added.
         column = 12;
      }
      line.append(title, static_cast<std::size_t>(beg), static_cast<std::size_t>(piece));
      column += piece;
      beg = end + 1;
   }
   line.append(static_cast<std::size_t>(std::max(0, kLineEnd - column)), ' ');
   line += '*';
   return line;
}

} // namespace

void TBranch::Print(Option_t *option) const
{
   PrintLines(option);
   std::fflush(stdout);
}

void TBranch::PrintLines(Option_t *) const
{
   if (fTree)
      fTree->Drain();
   const rootio::branch_data &d = *fData;
   rootio::byte_buffer b;
   rootio::write_branch(b, *this, true);
   long long tot = d.tot_bytes(), zip = d.zip_bytes();
   long long total = static_cast<long long>(b.size()) + (zip > 0 ? tot : 0);
   print_line(branch_line(gBranchCount, *this));
   long long entries = d.entries();
   if (tot > 2000000000)
      print_line(format("*Entries :%lld : Total  Size=%11lld bytes  File Size  = %lld *", entries, total, zip));
   else if (zip > 0)
      print_line(format("*Entries :%9lld : Total  Size=%11lld bytes  File Size  = %10lld *", entries, total, zip));
   else if (d.write_basket_count() > 0)
      print_line(format("*Entries :%9lld : Total  Size=%11lld bytes  All baskets in memory   *", entries, total));
   else
      print_line(format("*Entries :%9lld : Total  Size=%11lld bytes  One basket in memory    *", entries, total));
   print_line(format("*Baskets :%9d : Basket Size=%11d bytes  Compression= %6.2f     *", d.write_basket_count(),
                     d.basket_size(), compression_factor(tot, zip)));
   print_line("*............................................................................*");
   ++gBranchCount;
}

void TTree::Print(Option_t *option) const
{
   Drain();
   long long keylen = 0, nbytes = 0;
   if (rootio::directory_writer *w = rootio::access::writer(fDirectory))
      if (const rootio::key_header *k = w->find_key(GetName())) {
         keylen = k->fKeylen;
         nbytes = k->fNbytes;
      }
   rootio::byte_buffer b;
   rootio::write_tree(b, *this, true);
   long long tot = GetTotBytes(), zip = GetZipBytes();
   long long total = keylen + (zip > 0 ? tot : 0) + static_cast<long long>(b.size());
   long long file = zip + nbytes;
   const std::string stars(78, '*');
   print_line(stars);
   print_line(format("*Tree    :%-10s: %-54s *", GetName(), GetTitle()));
   print_line(format("*Entries : %8lld : Total = %15lld bytes  File  Size = %10lld *", static_cast<long long>(fEntries),
                     total, file));
   print_line(format("*        :          : Tree compression factor = %6.2f                       *",
                     compression_factor(tot, zip)));
   print_line(stars);
   gBranchCount = 0;
   for (TBranch *br : fBranches)
      br->PrintLines(option);
   std::fflush(stdout);
}
