// TString.cpp - stream extraction and insertion of ROOT strings.
#include "TString.h"

#include <istream>
#include <ostream>
#include <streambuf>

namespace {
bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
} // namespace

std::istream &TString::ReadToken(std::istream &str)
{
   std::istream::sentry ok(str, true);
   if (!ok)
      return str;
   std::streambuf *sb = str.rdbuf();
   using traits = std::char_traits<char>;
   int c = sb->sgetc();
   while (c != traits::eof() && is_space(c))
      c = sb->snextc();
   if (c == traits::eof()) {
      str.setstate(std::ios::eofbit | std::ios::failbit);
      return str;
   }
   fData.clear();
   while (c != traits::eof() && !is_space(c)) {
      fData.push_back(static_cast<char>(c));
      c = sb->snextc();
   }
   if (c == traits::eof())
      str.setstate(std::ios::eofbit);
   return str;
}

std::istream &operator>>(std::istream &str, TString &s) { return s.ReadToken(str); }

std::ostream &operator<<(std::ostream &str, const TString &s)
{
   return str.write(s.Data(), s.Length());
}
