// TTree.cpp - declaring branches, filling entries and writing the tree into its file.
#include "TTree.h"

#include "TDirectory.h"
#include "access.h"
#include "branch_data.h"
#include "directory_writer.h"
#include "file_format.h"
#include "messages.h"
#include "rootio/fill_columns.h"
#include "tree_streamer.h"

#include <cstring>
#include <string>

namespace {
// ROOT keeps room for the offset table: no basket is smaller than this plus its table.
constexpr Int_t kMinBasketSize = 100;
} // namespace

// Attaches to no directory, unlike the constructor below, so Write returns 0 until SetDirectory
// supplies one with a file.
TTree::TTree() = default;

TTree::TTree(const char *name, const char *title, Int_t /*splitlevel: every branch is a leaf of its own*/)
   : TNamed(name ? name : "", title ? title : "")
{
   fDirectory = gDirectory;
   if (fDirectory)
      fDirectory->Append(this);
}

TTree::~TTree()
{
   try {
      DropSealedAhead(); // the seals read the branches' buffers
      Drain();           // the baskets in flight refer to the branches
   } catch (...) {
      // A compressor failed: the file is abandoned, with nothing in flight any more.
   }
   if (fDirectory)
      fDirectory->Remove(this);
   for (TBranch *b : fBranches)
      delete b;
}

TBranch *TTree::Branch(const char *name, void *address, const char *leaflist, Int_t bufsize)
{
   std::string list = leaflist ? leaflist : "";
   std::string bname = name ? name : "";
   auto refuse = [&](const char *why) -> TBranch * {
      rootio::error("TTree::Branch", "cannot create branch %s with leaf list \"%s\": %s", bname.c_str(), list.c_str(),
                    why);
      return nullptr;
   };
   if (bname.empty())
      return refuse("the branch has no name");
   if (list.find(':') != std::string::npos)
      return refuse("only one leaf per branch is supported");
   std::string leaf = list;
   char code = 'F'; // a leaf list without a type stores floats
   auto slash = list.rfind('/');
   if (slash != std::string::npos) {
      if (slash + 2 != list.size())
         return refuse("the type must be a single letter after '/'");
      code = list[slash + 1];
      leaf = list.substr(0, slash);
   }
   if (leaf.empty())
      return refuse("the leaf has no name");
   if (leaf.find_first_of("[]") != std::string::npos)
      return refuse("arrays are not supported");
   const rootio::leaf_type *type = rootio::find_leaf_type(code);
   if (!type)
      return refuse("illegal data type");
   Int_t floor = kMinBasketSize + (code == 'C' ? rootio::kDefaultEntryOffsetLen : 0);
   if (bufsize < floor)
      bufsize = floor;
   DropSealedAhead(); // the slots may move
   rootio::directory_writer *writer = rootio::access::writer(fDirectory);
   int compress = writer ? writer->compression_setting() : 1;
   auto data = std::make_unique<rootio::branch_data>(*type, leaf, address, bufsize, compress, bname, GetName());
   TBranch *b = new TBranch(this, bname.c_str(), list.c_str(), std::move(data));
   fBranches.push_back(b);
   rootio::branch_data *d = b->fData.get();
   fFillList.push_back(d);
   if (d->takes_slot()) {
      const rootio::fill_slot *before = fSlots.data();
      fSlots.emplace_back();
      if (fSlots.data() != before) // the slots moved: their branches follow
         for (std::size_t i = 0; i + 1 < fSlots.size(); ++i)
            fSlots[i].owner->attach_slot(&fSlots[i], false);
      d->attach_slot(&fSlots.back(), true);
      if (fFillSteps.empty() || fFillSteps.back().fOther)
         fFillSteps.push_back({nullptr, static_cast<UInt_t>(fSlots.size() - 1), 0});
      ++fFillSteps.back().fCount;
   } else {
      fFillSteps.push_back({d, 0, 0});
   }
   return b;
}

TBranch *TTree::GetBranch(const char *name)
{
   for (TBranch *b : fBranches)
      if (name && std::strcmp(b->GetName(), name) == 0)
         return b;
   return nullptr;
}

Int_t TTree::Fill()
{
   if (fSealedAhead)
      DropSealedAhead();
   rootio::directory_writer *writer = rootio::access::writer(fDirectory);
   Int_t nbytes = 0;
   for (const FillStep &step : fFillSteps) {
      if (step.fOther) {
         nbytes += step.fOther->fill(writer);
         continue;
      }
      // No room check: a basket of 4-byte values is written before it reaches its size, and
      // its buffer is larger than that. The slot is read before the store, which the compiler
      // must assume could change it.
      rootio::fill_slot *s = fSlots.data() + step.fFirst;
      for (rootio::fill_slot *end = s + step.fCount; s != end; ++s) {
         std::uint32_t v;
         std::memcpy(&v, s->src, 4);
         std::uint8_t *at = s->cur;
         s->cur = at + 4;
         bool full = s->cur >= s->full;
         rootio::store_be32(at, v);
         if (full)
            s->owner->slot_full(writer);
      }
      nbytes += static_cast<Int_t>(4 * step.fCount);
   }
   ++fEntries;
   return nbytes;
}

bool rootio::fill_columns(TTree &tree, std::size_t n, const column_values *columns)
{
   tree.DropSealedAhead();
   const std::vector<branch_data *> &branches = tree.fFillList;
   for (const branch_data *d : branches)
      if (!d->takes_slot() && !d->has_offsets())
         return false;
   directory_writer *writer = access::writer(tree.fDirectory);
   // Each branch's next basket to be written, as the entry whose fill writes it; they are written
   // in the order that filling entry by entry, branch by branch, writes them.
   const std::size_t count = branches.size();
   std::vector<std::size_t> done(count, 0), full(count);
   for (std::size_t i = 0; i < count; ++i)
      full[i] = branches[i]->entry_filling_basket(columns[i], 0, n);
   for (;;) {
      std::size_t next = count;
      for (std::size_t i = 0; i < count; ++i)
         if (full[i] < n && (next == count || full[i] < full[next]))
            next = i;
      if (next == count)
         break;
      branch_data &d = *branches[next];
      d.append(columns[next], done[next], full[next] + 1);
      done[next] = full[next] + 1;
      d.slot_full(writer);
      full[next] = d.entry_filling_basket(columns[next], done[next], n);
   }
   for (std::size_t i = 0; i < count; ++i) {
      branches[i]->append(columns[i], done[i], n);
      if (branches[i]->has_offsets())
         branches[i]->note_longest(columns[i].longest);
   }
   tree.fEntries += static_cast<Long64_t>(n);
   return true;
}

void TTree::SetDirectory(TDirectory *dir)
{
   DropSealedAhead();
   Drain();
   fDirectory = dir;
}

void TTree::DropSealedAhead()
{
   if (!fSealedAhead)
      return;
   fSealedAhead = false;
   rootio::directory_writer *writer = rootio::access::writer(fDirectory);
   for (rootio::branch_data *d : fFillList)
      d->drop_sealed_ahead(writer);
}

void rootio::seal_last_baskets(TTree &tree)
{
   rootio::directory_writer *writer = rootio::access::writer(tree.fDirectory);
   if (!writer)
      return;
   tree.fSealedAhead = true;
   for (rootio::branch_data *d : tree.fFillList)
      d->seal_ahead(writer);
}

void TTree::Drain() const
{
   if (rootio::directory_writer *writer = rootio::access::writer(fDirectory))
      writer->drain();
}

namespace {
// Callers drain first, since the counts are complete only once the baskets in flight have been
// placed.
Long64_t sum_over(const std::vector<rootio::branch_data *> &branches, std::int64_t (rootio::branch_data::*bytes)() const)
{
   Long64_t n = 0;
   for (const rootio::branch_data *d : branches)
      n += (d->*bytes)();
   return n;
}
} // namespace

Long64_t TTree::GetTotBytes() const
{
   Drain();
   return sum_over(fFillList, &rootio::branch_data::tot_bytes);
}

Long64_t TTree::GetZipBytes() const
{
   Drain();
   return sum_over(fFillList, &rootio::branch_data::zip_bytes);
}

Int_t TTree::Write(const char *name, Int_t, Int_t)
{
   rootio::directory_writer *writer = rootio::access::writer(fDirectory);
   if (!writer) {
      rootio::error("TObject::Write",
                    "The current directory (%s) is not associated with a file. The object (%s) has not been written.",
                    fDirectory ? fDirectory->GetName() : "none", GetName());
      return 0;
   }
   // What the file holds so far goes to the disk while the last baskets, the tree and the file's
   // own records are written: the flush before the file is put in place then finds only those
   // (0.9 ms to 0.4 at 15 threads).
   writer->sync_written();
   for (rootio::branch_data *d : fFillList) {
      d->flush(writer); // with its basket sealed ahead, if it was
      writer->note_leaf_class(d->type().leaf_class);
   }
   fSealedAhead = false;
   std::string key_name = name && *name ? name : GetName();
   rootio::key_header k =
      writer->write_object("TTree", key_name, GetTitle(), [this](rootio::byte_buffer &b) { rootio::write_tree(b, *this, false); });
   if (writer->failed())
      return 0;
   return k.fNbytes;
}

Int_t TTree::Write(const char *name, Int_t option, Int_t bufsize) const
{
   // The cast selects the other overload; without it this one would call itself forever. Pending
   // baskets are flushed here too, so the branches change despite the const.
   return const_cast<TTree *>(this)->Write(name, option, bufsize);
}
