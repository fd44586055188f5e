// ROOT/RNTupleWriter.hxx - writes the entries of a model as an RNTuple into a ROOT file.
//
// Fill() stores the current values of the model's fields as the next entry. Pages are written as
// they fill and clusters end at ROOT's target size; under implicit multi-threading
// (ROOT::EnableImplicitMT) pages are compressed on that many threads, with the same bytes as on
// one. Destroying the writer (or CommitDataset) writes the page list, the footer and the anchor.
#ifndef ROOTIO_RNTUPLEWRITER_HXX
#define ROOTIO_RNTUPLEWRITER_HXX

#include "ROOT/RNTupleModel.hxx"
#include "ROOT/RNTupleWriteOptions.hxx"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TDirectory;
class TFile;

namespace rootio {
class ntuple_sink;
struct access;
}

namespace ROOT {

using NTupleSize_t = std::uint64_t;

class RNTupleWriter {
public:
   // A new file at storage (replacing one of that name) holding the RNTuple; its records are
   // compressed as the options say.
   static std::unique_ptr<RNTupleWriter> Recreate(std::unique_ptr<RNTupleModel> model, std::string_view ntupleName,
                                                  std::string_view storage,
                                                  const RNTupleWriteOptions &options = RNTupleWriteOptions());
   // The RNTuple written into a file already open for writing (its top directory).
   static std::unique_ptr<RNTupleWriter> Append(std::unique_ptr<RNTupleModel> model, std::string_view ntupleName,
                                                TDirectory &fileOrDirectory,
                                                const RNTupleWriteOptions &options = RNTupleWriteOptions());
   ~RNTupleWriter();
   RNTupleWriter(const RNTupleWriter &) = delete;
   RNTupleWriter &operator=(const RNTupleWriter &) = delete;

   // Appends the values of the model's fields (those MakeField returned) as one entry; returns the
   // bytes they take before compression.
   std::size_t Fill();
   // The same with the values of entry, made from this writer's model.
   std::size_t Fill(REntry &entry);
   const RNTupleModel &GetModel() const { return *fModel; }
   // Ends the current cluster now.
   void CommitCluster(bool commitClusterGroup = false);
   // Completes the RNTuple in its file; no fills after it.
   void CommitDataset();
   NTupleSize_t GetNEntries() const;

private:
   friend struct rootio::access;
   RNTupleWriter(std::unique_ptr<RNTupleModel> model, std::unique_ptr<rootio::ntuple_sink> sink,
                 std::unique_ptr<TFile> file);

   std::unique_ptr<RNTupleModel> fModel;
   std::unique_ptr<TFile> fOwnFile; // Recreate's file, closed after the dataset
   std::unique_ptr<rootio::ntuple_sink> fSink;
   std::unique_ptr<REntry> fDefaultEntry; // bound to the values that MakeField returned
};

} // namespace ROOT

#endif
