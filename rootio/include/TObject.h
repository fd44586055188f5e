// TObject.h - the root of the class tree: ROOT's status bits, and the name, title and Print that
// every object answers.
#ifndef ROOTIO_TOBJECT_H
#define ROOTIO_TOBJECT_H

#include "Rtypes.h"

class TObject {
public:
   TObject() = default;
   TObject(const TObject &) = default;
   TObject &operator=(const TObject &) = default;
   virtual ~TObject() = default;

   virtual const char *GetName() const;
   virtual const char *GetTitle() const;
   virtual void Print(Option_t *option = "") const;

   Bool_t TestBit(UInt_t f) const { return (fBits & f) != 0; }
   void SetBit(UInt_t f) { fBits |= f; }
   void SetBit(UInt_t f, Bool_t set) { set ? SetBit(f) : ResetBit(f); }
   void ResetBit(UInt_t f) { fBits &= ~f; }
   Bool_t IsZombie() const { return TestBit(kZombie); }
   void MakeZombie() { SetBit(kZombie); }

   enum EStatusBits : UInt_t {
      kCanDelete = 0x00000001,
      kMustCleanup = 0x00000008,
      kIsReferenced = 0x00000010,
      kZombie = 0x00002000
   };

private:
   UInt_t fBits = 0;
};

#endif
