// TROOT.cpp - the implicit multi-threading switch: it sizes the worker pool that the files written
// afterwards seal their records on.
#include "TROOT.h"

#include "worker_pool.h"

#include <atomic>
#include <thread>

namespace {
std::atomic<UInt_t> gPoolSize{0}; // 0: off
}

void ROOT::EnableImplicitMT(UInt_t numthreads)
{
   if (numthreads == 0)
      numthreads = std::thread::hardware_concurrency();
   if (numthreads == 0)
      numthreads = 1;
   // The calling thread is one of them: it takes jobs while it waits for them.
   rootio::worker_pool::shared().resize(numthreads - 1);
   gPoolSize.store(numthreads, std::memory_order_relaxed);
}

void ROOT::DisableImplicitMT()
{
   rootio::worker_pool::shared().resize(0);
   gPoolSize.store(0, std::memory_order_relaxed);
}

Bool_t ROOT::IsImplicitMTEnabled() { return gPoolSize.load(std::memory_order_relaxed) != 0; }

UInt_t ROOT::GetThreadPoolSize() { return gPoolSize.load(std::memory_order_relaxed); }
