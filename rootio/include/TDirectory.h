// TDirectory.h - a directory of objects; gDirectory is the current one, where new trees attach.
#ifndef ROOTIO_TDIRECTORY_H
#define ROOTIO_TDIRECTORY_H

#include "TNamed.h"

#include <vector>

class TTree;

namespace rootio {
class directory_writer;
struct access;
}

class TDirectory : public TNamed {
public:
   TDirectory() = default;
   TDirectory(const char *name, const char *title) : TNamed(name, title) {}
   ~TDirectory() override;

   // Takes ownership of a tree created while this directory was current.
   virtual void Append(TTree *tree);
   // Gives up ownership without deleting (the tree is being deleted by its owner).
   virtual void Remove(TTree *tree);
   virtual Bool_t cd();
   virtual Bool_t IsWritable() const { return kFALSE; }

protected:
   void DeleteOwnedTrees();
   std::vector<TTree *> fTrees;

private:
   friend struct rootio::access;
   // The writer of this directory's file, or null when the directory is in memory only.
   virtual rootio::directory_writer *GetWriter() { return nullptr; }
};

extern TDirectory *gDirectory;

#endif
