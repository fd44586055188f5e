// Rtypes.h - ROOT's basic type names, as the converter and other macros-turned-programs use them.
#ifndef ROOTIO_RTYPES_H
#define ROOTIO_RTYPES_H

typedef char Char_t;
typedef unsigned char UChar_t;
typedef short Short_t;
typedef unsigned short UShort_t;
typedef int Int_t;
typedef unsigned int UInt_t;
typedef int Ssiz_t;
typedef long Long_t;
typedef unsigned long ULong_t;
typedef long long Long64_t;
typedef unsigned long long ULong64_t;
typedef float Float_t;
typedef double Double_t;
typedef bool Bool_t;
typedef const char Option_t;

const Bool_t kTRUE = true;
const Bool_t kFALSE = false;

#ifndef BIT
#define BIT(n) (1ULL << (n))
#endif

#endif
