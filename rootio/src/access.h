// access.h - the library's own way to the internals behind ROOT's classes: a branch's data and a
// directory's file writer, which the public headers keep private.
#ifndef ROOTIO_ACCESS_H
#define ROOTIO_ACCESS_H

#include "TBranch.h"
#include "TDirectory.h"
#include "ROOT/RNTupleWriter.hxx"

namespace rootio {

struct access {
   static branch_data &data(TBranch &b) { return *b.fData; }
   static const branch_data &data(const TBranch &b) { return *b.fData; }
   // The writer of the directory's file, or null for no directory or one in memory only.
   static directory_writer *writer(TDirectory *d) { return d ? d->GetWriter() : nullptr; }
   static ntuple_sink &sink(ROOT::RNTupleWriter &w) { return *w.fSink; }
};

} // namespace rootio

#endif
