// output_replacement.h - replaces the output file as a whole or not at all.
//
// The new file is written under a temporary name in the output's own folder, created exclusively
// (".tree.root.Xk3q9Z.part" for "tree.root"), so that an earlier output stays intact until the new
// one is complete, and two runs at once each write a file of their own (the later rename wins).
// install() puts the complete, closed file in place: POSIX: fsync, rename over the output, fsync of
// the folder; Windows: FlushFileBuffers, MoveFileExW with replace-existing and write-through. Until
// then an interruption (interrupt_cleanup.h) or the destructor removes the temporary file.
//
// An output that is a symbolic link (POSIX): its final target is replaced, the link stays, and the
// temporary file goes beside the target. A dangling link gets its target created, as opening the
// link for writing would. On Windows the path itself is replaced.
#ifndef LOG2TREE_OUTPUT_REPLACEMENT_H
#define LOG2TREE_OUTPUT_REPLACEMENT_H

#include <memory>
#include <string>

class output_replacement {
public:
   // Creates the temporary file for output_path; see ready() and error().
   explicit output_replacement(const std::string &output_path);
   ~output_replacement();
   output_replacement(const output_replacement &) = delete;
   output_replacement &operator=(const output_replacement &) = delete;

   // The temporary file exists and is ours.
   bool ready() const { return state_ == state::writing; }
   const std::string &temp_path() const { return temp_path_; }
   // The temporary file's descriptor, open for writing from its start (a C runtime descriptor on
   // Windows): the one way the file is written until install(), which flushes and closes it.
   int descriptor() const { return fd_; }
   // The file that install() replaces: the output, or the target of the link it is.
   const std::string &target_path() const { return target_path_; }
   // Why the file could not be created or installed, as "<what failed>: <system reason>".
   const std::string &error() const { return error_; }

   // Flushes the complete, closed temporary file to disk and renames it over the target. False,
   // with error() set and the temporary file removed, when that fails.
   bool install();
   // Removes the temporary file; the target stays as it was.
   void discard();

private:
   enum class state { failed, writing, installed, discarded };
   bool create();
   // POSIX: the cached pages of a regular file that install() is to replace are dropped on the
   // run's worker pool while the run goes on (posix_fadvise; the file itself is untouched). The
   // rename over a file whose pages are cached frees them on the run's thread: 4 to 6 ms for the
   // 36 MB tree of a 143 MB log, 1.5 ms once they are gone.
   class cached_pages_release;
   void release_cached_pages();
   std::unique_ptr<cached_pages_release> release_;

   std::string output_path_;
   std::string target_path_;
   std::string temp_path_;
   std::string error_;
   state state_ = state::failed;
   int fd_ = -1;
#ifdef _WIN32
   void *handle_ = nullptr; // the file's own handle, which install() flushes
#endif
};

#endif
