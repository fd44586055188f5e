// TROOT.h - ROOT's global switches that this library knows: implicit multi-threading, under which
// full baskets and pages are sealed on a pool of threads while the tree goes on filling.
#ifndef ROOTIO_TROOT_H
#define ROOTIO_TROOT_H

#include "Rtypes.h"

namespace ROOT {

// Seal the baskets and pages of the files written from now on on a pool of numthreads threads, the
// calling one among them (0: one per core of the machine): numthreads - 1 workers are started, and
// the caller takes jobs while it waits for them. Call it from the main thread, between files or
// between fills; the files are byte for byte those of one thread.
void EnableImplicitMT(UInt_t numthreads = 0);
// Back to one thread: a file places the baskets still in flight before its next one.
void DisableImplicitMT();
Bool_t IsImplicitMTEnabled();
// The threads of the pool; 0 while implicit multi-threading is off.
UInt_t GetThreadPoolSize();

} // namespace ROOT

#endif
