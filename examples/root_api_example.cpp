// root_api_example.cpp - a program written against ROOT's own interface that builds against rootio unchanged.
//
// Writes example.root: a tree "T" with an integer, a float and a text branch, 1000 entries, then
// prints the tree's summary. With ROOT installed it builds the same way:
//    g++ root_api_example.cpp $(root-config --cflags --libs)
#include "TFile.h"
#include "TTree.h"

#include <cmath>
#include <cstdio>

int main()
{
   TFile *file = new TFile("example.root", "recreate", "", 1);
   if (file->IsZombie())
      return 1;
   TTree *tree = new TTree("T", "an example tree", 99);

   Int_t x = 0;
   Float_t y = 0;
   char s[32];
   tree->Branch("x", &x, "x/I");
   tree->Branch("y", &y, "y/F");
   tree->Branch("s", s, "s/C");

   for (Int_t i = 0; i < 1000; ++i) {
      x = i * i - 500;
      y = std::sqrt(static_cast<Float_t>(i)) * 0.5f;
      std::snprintf(s, sizeof s, "entry %d", i);
      tree->Fill();
   }
   tree->Print();
   tree->Write();
   delete file; // writes the rest, closes the file and deletes the tree it owns
   return 0;
}
