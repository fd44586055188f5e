// TString.h - ROOT's string class: a growable byte string.
#ifndef ROOTIO_TSTRING_H
#define ROOTIO_TSTRING_H

#include "Rtypes.h"

#include <iosfwd>
#include <string>

// Wraps a std::string behind ROOT's signed lengths and C-string access. The one-pointer
// constructor, assignment and comparison take null as the empty string.
class TString {
public:
   TString() = default;
   TString(const char *s) : fData(s ? s : "") {}
   TString(const char *s, Ssiz_t n) : fData(s, static_cast<std::string::size_type>(n)) {}
   TString(const std::string &s) : fData(s) {}

   TString &operator=(const char *s)
   {
      fData.assign(s ? s : "");
      return *this;
   }
   TString &operator=(const std::string &s)
   {
      fData.assign(s);
      return *this;
   }

   // The pointer belongs to this string and may go stale once the string is changed or destroyed.
   const char *Data() const { return fData.c_str(); }
   Ssiz_t Length() const { return static_cast<Ssiz_t>(fData.size()); }
   Bool_t IsNull() const { return fData.empty(); }
   operator const char *() const { return fData.c_str(); }

   TString &Append(const char *s, Ssiz_t n)
   {
      fData.append(s, static_cast<std::string::size_type>(n));
      return *this;
   }
   // Replace(1, 2, "xyz", 3) turns "abcd" into "axyzd". A pos past the end throws
   // std::out_of_range, while an n reaching past the end is cut short there.
   TString &Replace(Ssiz_t pos, Ssiz_t n, const char *s, Ssiz_t ns)
   {
      fData.replace(static_cast<std::string::size_type>(pos), static_cast<std::string::size_type>(n), s,
                    static_cast<std::string::size_type>(ns));
      return *this;
   }

   friend bool operator==(const TString &a, const TString &b) { return a.fData == b.fData; }
   friend bool operator==(const TString &a, const char *b) { return a.fData == (b ? b : ""); }

private:
   std::string fData;
};

std::ostream &operator<<(std::ostream &str, const TString &s);

#endif
