// TDirectory.cpp - ownership of trees and the current directory.
#include "TDirectory.h"

#include "TTree.h"
#include "memory_directory.h"

#include <algorithm>

namespace rootio {
// Where trees go while no file is current, like ROOT's in-memory top directory.
TDirectory &memory_directory()
{
   static TDirectory dir("Rint", "in-memory directory");
   return dir;
}
} // namespace rootio

TDirectory *gDirectory = &rootio::memory_directory();

TDirectory::~TDirectory()
{
   DeleteOwnedTrees();
   if (gDirectory == this)
      gDirectory = nullptr;
}

void TDirectory::Append(TTree *tree)
{
   if (tree && std::find(fTrees.begin(), fTrees.end(), tree) == fTrees.end())
      fTrees.push_back(tree);
}

void TDirectory::Remove(TTree *tree) { fTrees.erase(std::remove(fTrees.begin(), fTrees.end(), tree), fTrees.end()); }

Bool_t TDirectory::cd()
{
   gDirectory = this;
   return kTRUE;
}

void TDirectory::DeleteOwnedTrees()
{
   while (!fTrees.empty()) {
      TTree *t = fTrees.back();
      fTrees.pop_back();
      t->SetDirectory(nullptr);
      delete t;
   }
}
