// TString.cpp - writing ROOT strings to streams.
#include "TString.h"

#include <ostream>

std::ostream &operator<<(std::ostream &str, const TString &s)
{
   return str.write(s.Data(), s.Length());
}
