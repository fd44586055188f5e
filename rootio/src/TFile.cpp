// TFile.cpp - opening a file for writing, and completing it at close.
#include "TFile.h"

#include "TTree.h"
#include "branch_data.h"
#include "directory_writer.h"
#include "memory_directory.h"
#include "messages.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <string>

namespace {
// A null option becomes an empty string, which the constructor refuses and reports as READ.
std::string upper(const char *s)
{
   std::string out(s ? s : "");
   // toupper is undefined for negative values other than EOF, so each char passes through unsigned
   // char first.
   for (char &c : out)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
   return out;
}
} // namespace

TFile::TFile(const char *fname, Option_t *option, const char *ftitle, Int_t compress)
   : TDirectory(fname ? fname : "", ftitle ? ftitle : "")
{
   std::string opt = upper(option);
   bool replace = opt == "RECREATE";
   // Case does not matter: "recreate" gives replace true, while "new" and "create" both reach
   // Create with replace false.
   bool create = replace || opt == "NEW" || opt == "CREATE";
   if (!create) {
      rootio::error("TFile::TFile", "option %s is not supported: this library writes new files only (use \"recreate\")",
                    opt.empty() ? "READ" : opt.c_str());
      MakeZombie();
      return;
   }
   if (fName.IsNull()) {
      rootio::error("TFile::TFile", "file name is not specified");
      MakeZombie();
      return;
   }
   Create(fName.Data(), replace, compress);
}

// The file is opened at path, while fname becomes the directory's name and is what the writer
// receives as the file name.
TFile::TFile(const char *path, const char *fname, const char *ftitle, Int_t compress, Bool_t replace, int fd)
   : TDirectory(fname ? fname : "", ftitle ? ftitle : "")
{
   Create(path, replace, compress, fd);
}

void TFile::Create(const char *path, Bool_t replace, Int_t compress, int fd)
{
   fWriter.reset(new rootio::directory_writer(path, fName.Data(), fTitle.Data(), compress));
   if (!fWriter->open(replace, fd)) {
      // The failure text is copied before the reset destroys the writer that supplies it; fWriter
      // then stays null, so IsOpen returns false.
      fFailure = fWriter->failure();
      fWriter.reset();
      MakeZombie();
      return;
   }
   // A TTree constructed from here on takes this file as its directory, through gDirectory.
   cd();
}

TFile *rootio::create_file_at(const char *path, const char *recorded_name, const char *title, Int_t compress)
{
   return new TFile(path, recorded_name, title, compress, kTRUE);
}

TFile *rootio::create_file_on(int fd, const char *path, const char *recorded_name, const char *title, Int_t compress)
{
   return new TFile(path, recorded_name, title, compress, kTRUE, fd);
}

void rootio::prepare_baskets(TFile &file, std::size_t count, Int_t basket_size)
{
   // A file that failed to open has no writer and is skipped. A negative basket_size is clamped to
   // 0, since the cast to size_t would turn it into a huge count.
   if (file.fWriter)
      file.fWriter->prepare_baskets(count, branch_data::buffer_bytes(basket_size, 0),
                                    static_cast<std::size_t>(std::max<Int_t>(basket_size, 0)));
}

void rootio::discard_file(TFile &file)
{
   if (file.fWriter)
      file.fWriter->abandon();
}

const std::string &rootio::file_failure(const TFile &file) { return file.fFailure; }

TFile::~TFile() { Close(); }

void TFile::Close(Option_t *)
{
   // As in ROOT, closing deletes the trees in memory; what they did not write is lost. The
   // baskets they did write, and that may still be in flight, are placed first.
   if (fWriter) {
      // Jobs in flight point to the trees' branches, so this has to come before the trees are
      // deleted.
      try {
         fWriter->drain();
      } catch (const std::exception &e) { // the file is abandoned: it fails to close
         fFailure = e.what();
         rootio::error("TFile::Close", "the baskets in flight were not written to %s: %s", GetName(), e.what());
      }
   }
   // fWriter must still be set here, because the tree destructors give back their sealed baskets
   // and drain through it.
   DeleteOwnedTrees();
   if (!fWriter)
      return;
   if (!fWriter->close()) {
      SetBit(kWriteError);
      // An error caught while draining came first and is kept.
      if (fFailure.empty())
         fFailure = fWriter->failure();
   }
   fWriter.reset();
   // Leaving gDirectory on this file would let it dangle once the destructor, which also calls
   // Close, has finished.
   if (gDirectory == this)
      gDirectory = &rootio::memory_directory();
}

Bool_t TFile::IsOpen() const { return fWriter != nullptr; }
Bool_t TFile::IsWritable() const { return fWriter != nullptr; }

rootio::directory_writer *TFile::GetWriter()
{
   // A writer failure shows up in the error bit only when the writer is next asked for, or at
   // Close.
   if (fWriter && fWriter->failed())
      SetBit(kWriteError);
   return fWriter.get();
}
