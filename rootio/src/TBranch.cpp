// TBranch.cpp - the public face of a branch; its data lives in branch_data.
#include "TBranch.h"

#include "branch_data.h"

TBranch::TBranch(TTree *tree, const char *name, const char *leaflist, std::unique_ptr<rootio::branch_data> data)
   : TNamed(name, leaflist), fTree(tree), fData(std::move(data))
{
}

TBranch::~TBranch() = default;

void TBranch::SetAddress(void *add) { fData->set_address(add); }
