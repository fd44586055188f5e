// TBranch.h - one branch of a tree with a single leaf; it gathers entries in baskets.
#ifndef ROOTIO_TBRANCH_H
#define ROOTIO_TBRANCH_H

#include "TNamed.h"

#include <memory>

class TTree;

namespace rootio {
class branch_data;
struct access;
}

class TBranch : public TNamed {
public:
   ~TBranch() override;
   TBranch(const TBranch &) = delete;
   TBranch &operator=(const TBranch &) = delete;

   // Where the next fills take the leaf's value from.
   virtual void SetAddress(void *add);
   TTree *GetTree() const { return fTree; }
   void Print(Option_t *option = "") const override;

private:
   friend class TTree;
   friend struct rootio::access;
   TBranch(TTree *tree, const char *name, const char *leaflist, std::unique_ptr<rootio::branch_data> data);
   // Print's lines, left in standard output's buffer.
   void PrintLines(Option_t *option) const;

   TTree *fTree;
   std::unique_ptr<rootio::branch_data> fData;
};

#endif
