// TROOT.cpp - the implicit multi-threading switch; the writers read it when they write a basket.
#include "TROOT.h"

#include <atomic>
#include <thread>

namespace {
std::atomic<UInt_t> gPoolSize{0}; // 0: off
}

void ROOT::EnableImplicitMT(UInt_t numthreads)
{
   if (numthreads == 0)
      numthreads = std::thread::hardware_concurrency();
   gPoolSize.store(numthreads ? numthreads : 1, std::memory_order_relaxed);
}

void ROOT::DisableImplicitMT() { gPoolSize.store(0, std::memory_order_relaxed); }

Bool_t ROOT::IsImplicitMTEnabled() { return gPoolSize.load(std::memory_order_relaxed) != 0; }

UInt_t ROOT::GetThreadPoolSize() { return gPoolSize.load(std::memory_order_relaxed); }
