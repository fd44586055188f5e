// RNTupleWriter.cpp - the model, the write options and the writer over rootio's RNTuple sink.
#include "ROOT/RNTupleWriter.hxx"

#include "TFile.h"
#include "TROOT.h"
#include "access.h"
#include "directory_writer.h"
#include "ntuple/ntuple_sink.h"
#include "rootio/fill_ntuple_columns.h"

#include <stdexcept>

namespace ROOT {

// Fields keep the order in which they are added, and entries, the sink's field list and column
// fills all rely on that order. The value pointer has lost its type, so is_text must agree with
// what it points to: Bind later casts it back to std::string or float on the strength of that flag
// alone.
void RNTupleModel::AddField(std::string_view name, std::string_view description, bool is_text,
                            std::shared_ptr<void> value)
{
   if (name.empty())
      throw std::invalid_argument("RNTupleModel: a field needs a name");
   for (const Field &f : fFields)
      if (f.fName == name)
         throw std::invalid_argument("RNTupleModel: field name '" + std::string(name) + "' already exists");
   fFields.push_back({std::string(name), std::string(description), is_text, std::move(value)});
}

// A null slot means "not bound yet". Floats and texts go into separate arrays, each in model
// order: fields x (float), s (text), y (float) give two float slots and one text slot.
REntry::REntry(const RNTupleModel &model) : fModel(&model)
{
   for (const RNTupleModel::Field &f : model.fFields) {
      if (f.fIsText)
         fTexts.push_back(nullptr);
      else
         fFloats.push_back(nullptr);
   }
}

// Finds the slot by counting the fields of each kind before the named one. With x (float), s
// (text), y (float), binding y arrives with nf = 1 and nt = 1 and sets fFloats[1]. Only the raw
// pointer is kept, so the value must outlive its use by the entry.
void REntry::Bind(std::string_view fieldName, bool is_text, void *value)
{
   // Binding may store a null, so an earlier positive answer of Complete no longer holds.
   fComplete = false;
   std::size_t nf = 0, nt = 0;
   for (const RNTupleModel::Field &f : fModel->fFields) {
      if (f.fName == fieldName) {
         if (f.fIsText != is_text)
            throw std::invalid_argument("REntry: field '" + f.fName + "' is of another type");
         if (is_text)
            fTexts[nt] = static_cast<const std::string *>(value);
         else
            fFloats[nf] = static_cast<const float *>(value);
         return;
      }
      ++(f.fIsText ? nt : nf);
   }
   throw std::invalid_argument("REntry: no field '" + std::string(fieldName) + "'");
}

// Only success is remembered, which spares each later Fill the scan; an incomplete entry is
// scanned again on every call.
bool REntry::Complete() const
{
   if (fComplete)
      return true;
   for (const float *v : fFloats)
      if (!v)
         return false;
   for (const std::string *v : fTexts)
      if (!v)
         return false;
   const_cast<REntry *>(this)->fComplete = true;
   return true;
}

namespace {
// Keeps initial page <= largest page <= unzipped cluster, and zipped <= unzipped cluster, none of
// them zero. Each setter tests its new value against the other three current ones before storing
// it, so a refused value changes nothing and the order of calls matters: from the defaults, a
// zipped target of 2 GiB is refused until the unzipped limit (1280 MiB) has been raised.
void check_sizes(std::size_t zipped_cluster, std::size_t unzipped_cluster, std::size_t initial_page,
                 std::size_t max_page)
{
   if (zipped_cluster == 0 || initial_page == 0 || max_page == 0 || zipped_cluster > unzipped_cluster ||
       initial_page > max_page || max_page > unzipped_cluster)
      throw std::invalid_argument("RNTupleWriteOptions: inconsistent cluster and page sizes");
}
} // namespace

void RNTupleWriteOptions::SetApproxZippedClusterSize(std::size_t val)
{
   check_sizes(val, fMaxUnzippedClusterSize, fInitialUnzippedPageSize, fMaxUnzippedPageSize);
   fApproxZippedClusterSize = val;
}
void RNTupleWriteOptions::SetMaxUnzippedClusterSize(std::size_t val)
{
   check_sizes(fApproxZippedClusterSize, val, fInitialUnzippedPageSize, fMaxUnzippedPageSize);
   fMaxUnzippedClusterSize = val;
}
void RNTupleWriteOptions::SetInitialUnzippedPageSize(std::size_t val)
{
   check_sizes(fApproxZippedClusterSize, fMaxUnzippedClusterSize, val, fMaxUnzippedPageSize);
   fInitialUnzippedPageSize = val;
}
void RNTupleWriteOptions::SetMaxUnzippedPageSize(std::size_t val)
{
   check_sizes(fApproxZippedClusterSize, fMaxUnzippedClusterSize, fInitialUnzippedPageSize, val);
   fMaxUnzippedPageSize = val;
}
std::size_t RNTupleWriteOptions::GetPageBufferBudget() const
{
   if (fPageBufferBudget != 0)
      return fPageBufferBudget;
   // Worked out on each call, so it follows later changes of either setting: 256 MiB with the
   // defaults, 128 MiB with compression 0.
   return fApproxZippedClusterSize * (fCompression != 0 ? 2 : 1);
}

RNTupleWriter::RNTupleWriter(std::unique_ptr<RNTupleModel> model, std::unique_ptr<rootio::ntuple_sink> sink,
                             std::unique_ptr<TFile> file)
   : fModel(std::move(model)), fOwnFile(std::move(file)), fSink(std::move(sink))
{
   // The parameter model is already moved from here, hence fModel. The entry points into values
   // that the model's fields share, so the model has to live as long as the entry is filled from.
   fDefaultEntry = fModel->CreateBareEntry();
   for (const RNTupleModel::Field &f : fModel->fFields)
      fDefaultEntry->Bind(f.fName, f.fIsText, f.fValue.get());
}

std::unique_ptr<RNTupleWriter> RNTupleWriter::Append(std::unique_ptr<RNTupleModel> model, std::string_view ntupleName,
                                                     TDirectory &fileOrDirectory, const RNTupleWriteOptions &options)
{
   if (!model)
      throw std::invalid_argument("RNTupleWriter: no model");
   // Null for a directory that is in memory only.
   rootio::directory_writer *dir = rootio::access::writer(&fileOrDirectory);
   if (!dir)
      throw std::runtime_error("RNTupleWriter only writes into a ROOT file open for writing");
   if (!rootio::setting_supported(static_cast<int>(options.GetCompression())))
      throw std::invalid_argument("RNTupleWriter: compression setting " + std::to_string(options.GetCompression()) +
                                  " is not available in this build");
   // Same order as the model's fields, since Fill passes its values by position, without names.
   std::vector<rootio::ntuple_field_spec> fields;
   for (const RNTupleModel::Field &f : model->fFields)
      fields.push_back({f.fName, f.fDescription,
                        f.fIsText ? rootio::ntuple_field_kind::text : rootio::ntuple_field_kind::real32});
   auto sink = std::make_unique<rootio::ntuple_sink>(*dir, std::string(ntupleName), model->GetDescription(),
                                                     std::move(fields), options);
   return std::unique_ptr<RNTupleWriter>(new RNTupleWriter(std::move(model), std::move(sink), nullptr));
}

std::unique_ptr<RNTupleWriter> RNTupleWriter::Recreate(std::unique_ptr<RNTupleModel> model,
                                                       std::string_view ntupleName, std::string_view storage,
                                                       const RNTupleWriteOptions &options)
{
   std::unique_ptr<TFile> file(
      new TFile(std::string(storage).c_str(), "recreate", "", static_cast<Int_t>(options.GetCompression())));
   if (file->IsZombie())
      throw std::runtime_error("RNTupleWriter: cannot create " + std::string(storage));
   std::unique_ptr<RNTupleWriter> writer = Append(std::move(model), ntupleName, *file, options);
   // Append leaves fOwnFile null because its caller keeps the file. Handing it over only now means
   // that if Append throws, the local pointer still closes the file.
   writer->fOwnFile = std::move(file);
   return writer;
}

RNTupleWriter::~RNTupleWriter()
{
   try {
      CommitDataset();
   } catch (...) {
      // A destructor cannot report: the file's write error says that it is incomplete.
   }
   // The sink was built on the file's directory writer, so it goes before the file closes. After
   // Append there is no own file, and the caller's must stay open until this point.
   fSink.reset();
   if (fOwnFile)
      fOwnFile->Close();
}

std::size_t RNTupleWriter::Fill() { return Fill(*fDefaultEntry); }

std::size_t RNTupleWriter::Fill(REntry &entry)
{
   // Compared by address: an entry of another model with identical fields is refused too.
   if (entry.fModel != fModel.get())
      throw std::invalid_argument("RNTupleWriter::Fill: the entry is of another model");
   if (!entry.Complete())
      throw std::invalid_argument("RNTupleWriter::Fill: the entry has values not bound");
   return fSink->fill(entry.fFloats.data(), entry.fTexts.data());
}

void RNTupleWriter::CommitCluster(bool) { fSink->commit_cluster(); }

void RNTupleWriter::CommitDataset() { fSink->commit_dataset(); }

NTupleSize_t RNTupleWriter::GetNEntries() const { return fSink->entries(); }

} // namespace ROOT

void rootio::fill_columns(ROOT::RNTupleWriter &writer, std::size_t n, const ntuple_field_values *fields)
{
   // Bypasses the entries and their bound values; fields needs one element for each field of the
   // model.
   access::sink(writer).fill_columns(n, fields);
}
