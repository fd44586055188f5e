// TBranch.h - one branch of a tree with a single leaf; it gathers entries in baskets.
#ifndef ROOTIO_TBRANCH_H
#define ROOTIO_TBRANCH_H

#include "TNamed.h"

#include <memory>

class TTree;

namespace rootio {
class branch_data;
}

class TBranch : public TNamed {
public:
   ~TBranch() override;
   TBranch(const TBranch &) = delete;
   TBranch &operator=(const TBranch &) = delete;

   // Where the next fills take the leaf's value from.
   virtual void SetAddress(void *add);
   void *GetAddress() const;
   Long64_t GetEntries() const;
   Long64_t GetTotBytes() const;
   Long64_t GetZipBytes() const;
   Int_t GetWriteBasket() const;
   Int_t GetBasketSize() const;
   TTree *GetTree() const { return fTree; }
   void Print(Option_t *option = "") const override;

   rootio::branch_data &Data() { return *fData; }
   const rootio::branch_data &Data() const { return *fData; }

private:
   friend class TTree;
   TBranch(TTree *tree, const char *name, const char *leaflist, std::unique_ptr<rootio::branch_data> data);

   TTree *fTree;
   std::unique_ptr<rootio::branch_data> fData;
};

#endif
