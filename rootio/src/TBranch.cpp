// TBranch.cpp - the public face of a branch; its data lives in branch_data.
#include "TBranch.h"

#include "branch_data.h"

TBranch::TBranch(TTree *tree, const char *name, const char *leaflist, std::unique_ptr<rootio::branch_data> data)
   : TNamed(name, leaflist), fTree(tree), fData(std::move(data))
{
}

TBranch::~TBranch() = default;

void TBranch::SetAddress(void *add) { fData->set_address(add); }
void *TBranch::GetAddress() const { return fData->address(); }
Long64_t TBranch::GetEntries() const { return fData->fEntries; }
Long64_t TBranch::GetTotBytes() const { return fData->fTotBytes; }
Long64_t TBranch::GetZipBytes() const { return fData->fZipBytes; }
Int_t TBranch::GetWriteBasket() const { return fData->fWriteBasket; }
Int_t TBranch::GetBasketSize() const { return fData->fBasketSize; }
