// TFile.h - a ROOT file opened for writing ("recreate" or "new"); closing it completes it on disk.
#ifndef ROOTIO_TFILE_H
#define ROOTIO_TFILE_H

#include "TDirectory.h"

#include <cstddef>
#include <memory>
#include <string>

class TFile;
namespace rootio {
TFile *create_file_at(const char *path, const char *recorded_name, const char *title, Int_t compress);
TFile *create_file_on(int fd, const char *path, const char *recorded_name, const char *title, Int_t compress);
void discard_file(TFile &file);
void prepare_baskets(TFile &file, std::size_t count, Int_t basket_size);
const std::string &file_failure(const TFile &file);
}

class TFile : public TDirectory {
public:
   enum EStatusBits : UInt_t { kWriteError = 0x00004000 };

   TFile(const char *fname, Option_t *option = "", const char *ftitle = "", Int_t compress = 1);
   ~TFile() override;
   TFile(const TFile &) = delete;
   TFile &operator=(const TFile &) = delete;

   // Writes what is still pending, completes the file and closes it. The owned trees are deleted.
   virtual void Close(Option_t *option = "");
   Bool_t IsOpen() const;
   Bool_t IsWritable() const override;

private:
   friend TFile *rootio::create_file_at(const char *, const char *, const char *, Int_t);
   friend TFile *rootio::create_file_on(int, const char *, const char *, const char *, Int_t);
   friend void rootio::discard_file(TFile &);
   friend void rootio::prepare_baskets(TFile &, std::size_t, Int_t);
   friend const std::string &rootio::file_failure(const TFile &);
   TFile(const char *path, const char *fname, const char *ftitle, Int_t compress, Bool_t replace, int fd = -1);
   void Create(const char *path, Bool_t replace, Int_t compress, int fd = -1);
   rootio::directory_writer *GetWriter() override;

   std::unique_ptr<rootio::directory_writer> fWriter;
   std::string fFailure; // why the file could not be created or completely written
};

#endif
