// TTree.h - a tree of leaf-list branches, filled entry by entry and written into its directory's file.
#ifndef ROOTIO_TTREE_H
#define ROOTIO_TTREE_H

#include "TBranch.h"
#include "TNamed.h"

#include <cstddef>
#include <vector>

class TDirectory;

namespace rootio {
class branch_data;
struct fill_slot;
struct column_values;
bool fill_columns(TTree &tree, std::size_t n, const column_values *columns);
void seal_last_baskets(TTree &tree);
}

class TTree : public TNamed {
public:
   TTree();
   TTree(const char *name, const char *title, Int_t splitlevel = 99);
   ~TTree() override;
   TTree(const TTree &) = delete;
   TTree &operator=(const TTree &) = delete;

   // One branch with one leaf. leaflist is "name/T" with T one of C B b S s I i L l F D O
   // (no "/T": F). Returns null, with an error message, for a leaf list it cannot store.
   virtual TBranch *Branch(const char *name, void *address, const char *leaflist, Int_t bufsize = 32000);
   virtual TBranch *GetBranch(const char *name);
   Int_t GetNbranches() const { return static_cast<Int_t>(fBranches.size()); }
   TBranch *GetBranchAt(Int_t i) const { return fBranches.at(static_cast<size_t>(i)); }

   // Appends one entry from the branches' addresses; returns the number of bytes appended.
   virtual Int_t Fill();
   virtual Long64_t GetEntries() const { return fEntries; }
   // The baskets written so far: their bytes before compression (keys included), and on disk.
   Long64_t GetTotBytes() const;
   Long64_t GetZipBytes() const;

   // The summary of the tree and its branches, on standard output.
   void Print(Option_t *option = "") const override;
   // Writes the pending baskets and then the tree under its name into its directory's file.
   // Returns the number of bytes written, 0 on failure.
   virtual Int_t Write(const char *name = nullptr, Int_t option = 0, Int_t bufsize = 0);
   virtual Int_t Write(const char *name = nullptr, Int_t option = 0, Int_t bufsize = 0) const;

   TDirectory *GetDirectory() const { return fDirectory; }
   // The baskets still in flight reach the old directory's file first.
   void SetDirectory(TDirectory *dir);

private:
   friend class TBranch;
   friend bool rootio::fill_columns(TTree &, std::size_t, const rootio::column_values *);
   friend void rootio::seal_last_baskets(TTree &);
   // Places the baskets still being compressed, so that the bookkeeping is complete.
   void Drain() const;
   // The open baskets sealed ahead (seal_last_baskets) are given up: they may change again.
   void DropSealedAhead();

   std::vector<TBranch *> fBranches;
   std::vector<rootio::branch_data *> fFillList; // the branches' data, in order
   // How Fill goes through the branches, in their order: runs of branches of 4-byte values,
   // filled through their slots in one loop, and single branches of other types.
   struct FillStep {
      rootio::branch_data *fOther; // null for a run of slots
      UInt_t fFirst;
      UInt_t fCount;
   };
   std::vector<FillStep> fFillSteps;
   std::vector<rootio::fill_slot> fSlots;
   TDirectory *fDirectory = nullptr;
   Long64_t fEntries = 0;
   bool fSealedAhead = false; // seal_last_baskets: the open baskets are being sealed
};

#endif
