// output_replacement_test.cpp - the temporary file beside the output, and what install and discard
// leave: the earlier file's permissions, links, folders.
#include "output/output_replacement.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#ifndef _WIN32
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives each test a folder of its own, so entries() shows nothing but that test's files. mkdtemp
// writes the final name over the X's, which is why the name is a local array and not a pointer to
// a literal. The caller removes the folder.
std::string make_folder()
{
   char name[] = "/tmp/log2tree-replace-XXXXXX";
   EXPECT_NE(::mkdtemp(name), nullptr);
   return name;
}

// The stream is a temporary, so the bytes are flushed and the file closed before the function
// returns. An existing file is truncated.
void write_file(const std::string &path, const std::string &bytes)
{
   std::ofstream(path, std::ios::binary) << bytes;
}

// A file that can't be opened reads as an empty string.
std::string read_file(const std::string &path)
{
   std::ifstream in(path, std::ios::binary);
   std::ostringstream s;
   s << in.rdbuf();
   return s.str();
}

// Names come in the order readdir gives them, which is unspecified, so compare the result only for
// folders expected to hold one entry. Names starting with a dot are included, which is how a
// temporary file left behind shows up.
std::string entries(const std::string &folder)
{
   std::string names;
   DIR *d = ::opendir(folder.c_str());
   while (dirent *e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..")
         names += (names.empty() ? "" : " ") + n;
   }
   ::closedir(d);
   return names;
}

void remove_folder(const std::string &folder)
{
   (void)std::system(("rm -rf '" + folder + "'").c_str());
}

} // namespace

TEST(OutputReplacement, InstallReplacesTheFileKeepingItsPermissions)
{
   const std::string folder = make_folder();
   const std::string out = folder + "/tree.root";
   write_file(out, "earlier");
   ::chmod(out.c_str(), 0640);
   {
      // The block ends the object's life before the checks below, so they see the folder after its
      // destructor has run.
      output_replacement r(out);
      ASSERT_TRUE(r.ready()) << r.error();
      // rfind with position 0 tests only the start of the string. The temporary file has to lie in
      // the output's own folder, under a hidden name.
      EXPECT_EQ(r.temp_path().rfind(folder + "/.tree.root.", 0), 0u) << r.temp_path();
      EXPECT_EQ(r.temp_path().substr(r.temp_path().size() - 5), ".part");
      write_file(r.temp_path(), "new");
      // Until install() the output path still holds the earlier bytes, even with the new file
      // fully written.
      EXPECT_EQ(read_file(out), "earlier");
      ASSERT_TRUE(r.install()) << r.error();
   }
   EXPECT_EQ(read_file(out), "new");
   struct stat st;
   ASSERT_EQ(::stat(out.c_str(), &st), 0);
   // The mask drops the file type and keeps the permission, set-id and sticky bits.
   EXPECT_EQ(st.st_mode & 07777, 0640u);
   EXPECT_EQ(entries(folder), "tree.root");
   remove_folder(folder);
}

// Two replacements of one output may exist together, so their temporary names must differ. Neither
// is installed here, and both temporary files must be gone once the objects are, including the one
// already written to.
TEST(OutputReplacement, WithoutInstallTheEarlierFileStaysAndTheTemporaryFileGoes)
{
   const std::string folder = make_folder();
   const std::string out = folder + "/tree.root";
   write_file(out, "earlier");
   {
      output_replacement a(out);
      output_replacement b(out);
      ASSERT_TRUE(a.ready() && b.ready());
      EXPECT_NE(a.temp_path(), b.temp_path());
      write_file(a.temp_path(), "half");
   }
   EXPECT_EQ(read_file(out), "earlier");
   EXPECT_EQ(entries(folder), "tree.root");
   remove_folder(folder);
}

// A link (also a chain of them, also one whose target does not exist yet) stays a link; the file at
// its end is replaced, through a temporary file in that file's folder.
TEST(OutputReplacement, ALinkedOutputHasItsTargetReplaced)
{
   const std::string folder = make_folder();
   ::mkdir((folder + "/data").c_str(), 0755);
   // In the second round the target isn't created first, so the chain ends at a missing file and
   // install() has to create it.
   for (const bool target_exists : {true, false}) {
      const std::string target = folder + "/data/run.root";
      if (target_exists)
         write_file(target, "earlier");
      // A relative link is resolved from the folder that holds the link, so tree.root leads to
      // middle and then to data/run.root under the test folder.
      ASSERT_EQ(::symlink("data/run.root", (folder + "/middle").c_str()), 0);
      ASSERT_EQ(::symlink("middle", (folder + "/tree.root").c_str()), 0);
      {
         output_replacement r(folder + "/tree.root");
         ASSERT_TRUE(r.ready()) << r.error();
         EXPECT_EQ(r.target_path(), folder + "/data/run.root");
         EXPECT_EQ(r.temp_path().rfind(folder + "/data/.run.root.", 0), 0u) << r.temp_path();
         write_file(r.temp_path(), "new");
         ASSERT_TRUE(r.install()) << r.error();
      }
      struct stat st;
      // lstat looks at the link itself; stat would follow it and report the regular file at its
      // end.
      ASSERT_EQ(::lstat((folder + "/tree.root").c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode));
      EXPECT_EQ(read_file(target), "new");
      EXPECT_EQ(entries(folder + "/data"), "run.root");
      ::unlink((folder + "/tree.root").c_str());
      ::unlink((folder + "/middle").c_str());
      ::unlink(target.c_str());
   }
   remove_folder(folder);
}

// Neither case becomes ready, and the reason is kept in error(). install() on such an object just
// returns false. The last listing is made while both objects are alive, so it shows that no
// temporary file was left for a destructor to clear and no missing folder was created.
TEST(OutputReplacement, AFolderOrAMissingFolderIsNoOutput)
{
   const std::string folder = make_folder();
   ::mkdir((folder + "/tree.root").c_str(), 0755);
   output_replacement on_folder(folder + "/tree.root");
   EXPECT_FALSE(on_folder.ready());
   EXPECT_EQ(on_folder.error(), "can't write " + folder + "/tree.root: Is a directory");
   output_replacement in_missing(folder + "/missing/tree.root");
   EXPECT_FALSE(in_missing.ready());
   EXPECT_NE(in_missing.error().find("No such file or directory"), std::string::npos) << in_missing.error();
   EXPECT_FALSE(in_missing.install());
   EXPECT_EQ(entries(folder), "tree.root");
   remove_folder(folder);
}

#endif
