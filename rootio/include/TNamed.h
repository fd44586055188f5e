// TNamed.h - an object with a name and a title.
#ifndef ROOTIO_TNAMED_H
#define ROOTIO_TNAMED_H

#include "TObject.h"
#include "TString.h"

// Keeps its own copies of a name and a title and answers TObject's virtual getters from them; a
// null given for either is stored as an empty string.
class TNamed : public TObject {
public:
   TNamed() = default;
   TNamed(const char *name, const char *title) : fName(name), fTitle(title) {}

   const char *GetName() const override { return fName.Data(); }
   const char *GetTitle() const override { return fTitle.Data(); }
   virtual void SetName(const char *name) { fName = name; }
   virtual void SetTitle(const char *title = "") { fTitle = title; }

protected:
   TString fName;
   TString fTitle;
};

#endif
