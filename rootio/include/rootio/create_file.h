// rootio/create_file.h - a new file written at one path under the name of another, so that it can
// be completed under a temporary name and then renamed into place.
#ifndef ROOTIO_CREATE_FILE_H
#define ROOTIO_CREATE_FILE_H

#include "TFile.h"

#include <cstddef>

namespace rootio {

// As new TFile(recorded_name, "recreate", title, compress), except that the bytes go to path. The
// file records recorded_name as its name, as a file created at recorded_name would. Zombie, with
// ROOT's message about path, when path can't be created.
TFile *create_file_at(const char *path, const char *recorded_name, const char *title = "", Int_t compress = 1);
// The same on a file that is open already: the bytes go through a duplicate of descriptor fd (a C
// runtime descriptor on Windows), open for writing at its start, and the file is never opened by
// name; path names it in messages. The caller keeps fd, to flush and close it after the file.
TFile *create_file_on(int fd, const char *path, const char *recorded_name, const char *title = "",
                      Int_t compress = 1);

// Makes the memory of up to `count` baskets of basket_size bytes (at most as many as may be in
// flight at once) ready now on the worker pool's idle threads, so that the baskets of the first
// rounds find their pages there instead of meeting them one fault at a time on the filling
// thread. For a file written with implicit multi-threading on at least 4 threads in all; nothing
// otherwise. The file is the same.
void prepare_baskets(TFile &file, std::size_t count, Int_t basket_size);

// Gives up a file that is being written, for a run that failed: the baskets still in flight are
// dropped, neither compressed nor written, and nothing more reaches the file; closing it fails.
void discard_file(TFile &file);

// Why the file is a zombie or has kWriteError set, in the system's words ("No space left on
// device") or the library's: for a program that reports failures itself, with ROOT's messages
// silenced (gErrorIgnoreLevel in TError.h). Empty when nothing failed, or the file was discarded.
const std::string &file_failure(const TFile &file);

} // namespace rootio

#endif
