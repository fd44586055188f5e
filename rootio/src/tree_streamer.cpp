// tree_streamer.cpp - member by member, in the order of the classes' streamer infos.
#include "tree_streamer.h"

#include "TBranch.h"
#include "TTree.h"
#include "access.h"
#include "branch_data.h"
#include "base_streamers.h"
#include "file_format.h"
#include "key.h"

#include <algorithm>

namespace rootio {

namespace {

// Defaults that a new TTree gets.
constexpr std::int16_t kLineColor = 602, kLineStyle = 1, kLineWidth = 1;
constexpr std::int16_t kFillColor = 0, kFillStyle = 1001;
constexpr std::int16_t kMarkerColor = 1, kMarkerStyle = 1;
constexpr float kMarkerSize = 1.0f;
constexpr std::int32_t kScanField = 25;
constexpr std::int64_t kMaxEntries = 1000000000000LL;
// In ROOT a negative auto-save or auto-flush setting counts bytes and a positive one counts
// entries, so the minus signs here matter.
constexpr std::int64_t kAutoSave = -300000000;  // bytes
constexpr std::int64_t kAutoFlush = -30000000;  // bytes
constexpr std::int64_t kEstimate = 1000000;
// The basket arrays are never streamed shorter than this.
constexpr std::int32_t kMinMaxBaskets = 10;

// Shared by write_tree and write_branch. As everywhere in this code, the position that
// begin_object returns must go back to end_object once the last member is written, and nested
// objects close innermost first.
void write_att_fill(byte_buffer &b)
{
   std::size_t at = b.begin_object(kTAttFillVersion);
   b.put_i16(kFillColor);
   b.put_i16(kFillStyle);
   b.end_object(at);
}

// The leaf has no object of its own here, so the address of the branch's branch_data stands for it
// in the buffer. write_tree uses the same address to refer to the leaf again; the two must stay
// the same.
void write_leaf(byte_buffer &b, const branch_data &d)
{
   const leaf_type &t = d.type();
   std::size_t ptr;
   // A false return means that no body is to follow, so there is nothing to close either.
   if (!b.begin_object_pointer(&d, t.leaf_class, ptr))
      return;
   // The typed leaf class wraps its TLeaf base: the base is opened second and closed first, and
   // the minimum and maximum that follow belong to the outer object.
   std::size_t outer = b.begin_object(kTLeafTypeVersion);
   std::size_t leaf = b.begin_object(kTLeafVersion);
   write_tnamed(b, d.leaf_name().c_str(), d.leaf_name().c_str(), kBitsOnHeap);
   b.put_i32(t.code == 'C' ? d.leaf_len() : 1); // fLen
   b.put_i32(t.size);                         // fLenType
   b.put_i32(0);                              // fOffset
   b.put_bool(false);                         // fIsRange
   b.put_bool(t.is_unsigned);
   b.put_null_pointer(); // fLeafCount
   b.end_object(leaf);
   // The minimum, then the maximum, each in the width that the leaf's class declares. Only a 'C'
   // leaf carries a real maximum; the others stream zeros. A new min_max_kind needs a case here,
   // or its leaf would be streamed without the pair.
   switch (t.min_max) {
   case min_max_kind::i8:
   case min_max_kind::boolean:
      b.put_u8(0);
      b.put_u8(0);
      break;
   case min_max_kind::i16:
      b.put_i16(0);
      b.put_i16(0);
      break;
   case min_max_kind::i32:
      b.put_i32(0);
      b.put_i32(t.code == 'C' ? d.leaf_maximum() : 0);
      break;
   case min_max_kind::i64:
      b.put_i64(0);
      b.put_i64(0);
      break;
   case min_max_kind::f32:
      b.put_f32(0);
      b.put_f32(0);
      break;
   case min_max_kind::f64:
      b.put_f64(0);
      b.put_f64(0);
      break;
   }
   b.end_object(outer);
   b.end_object_pointer(ptr);
}

// An in-memory basket: its key fields, its header, its offset table and its buffer.
void write_open_basket(byte_buffer &b, const TBranch &branch, const branch_data &d)
{
   std::size_t ptr;
   // The address of the offset table stands for the basket. It can't be &d, which write_leaf has
   // already used for the leaf of this branch.
   if (!b.begin_object_pointer(&d.open_offsets(), "TBasket", ptr))
      return;
   key_header k;
   k.fVersion = kLargeKeyVersion;
   k.fKeylen = static_cast<std::int16_t>(d.basket_keylen());
   // The baskets written so far are numbered from 0, so their count is the number of the open one.
   k.fCycle = static_cast<std::int16_t>(d.write_basket_count());
   k.fClassName = "TBasket";
   k.fName = branch.GetName();
   k.fTitle = branch.GetTree() ? branch.GetTree()->GetName() : "";
   k.write(b);
   basket_header h;
   h.fBufferSize = d.basket_size();
   h.fNevBufSize = d.open_nev_buf_size();
   h.fNevBuf = d.open_entries();
   // fLast counts from the start of the key, not of the data, which is why the key length is
   // subtracted below.
   h.fLast = d.open_last();
   h.fFlag = d.has_offsets() ? 1 : 2;
   h.write(b);
   if (d.has_offsets()) {
      // The count comes from open_entries() but the loop runs over open_offsets(), so the two must
      // agree in length.
      b.put_i32(d.open_entries());
      for (std::int32_t off : d.open_offsets())
         b.put_i32(off);
   }
   // The buffer as ROOT holds it: room for the key, then the entries.
   b.put_zeros(static_cast<std::size_t>(d.basket_keylen()));
   // With a key length of 70 and open_last() of 110, 70 zeros and then 40 data bytes go out, 110
   // in all, matching fLast.
   b.put_bytes(d.open_data(), static_cast<std::size_t>(d.open_last() - d.basket_keylen()));
   b.end_object_pointer(ptr);
}

// Streams exactly n elements, whatever the vector's size: with 3 values and n = 10, the 3 values
// and then 7 zeros. n itself is not written, so it must equal the fMaxBaskets that write_branch
// streamed earlier. Elements that are not 8 bytes wide go out as 32-bit integers.
template <typename T> void write_counted_array(byte_buffer &b, const std::vector<T> &v, std::int32_t n)
{
   // A 1 announces that the array follows; write_tree puts a 0 for its absent arrays.
   b.put_u8(1);
   for (std::int32_t i = 0; i < n; ++i) {
      T x = static_cast<std::size_t>(i) < v.size() ? v[static_cast<std::size_t>(i)] : T(0);
      if constexpr (sizeof(T) == 8)
         b.put_i64(x);
      else
         b.put_i32(x);
   }
}

} // namespace

// The members carry no names in the buffer, so the order and width of these calls are the format:
// one moved or dropped shifts everything after it for a reader.
void write_branch(byte_buffer &b, const TBranch &branch, bool open_baskets)
{
   const branch_data &d = access::data(branch);
   std::size_t at = b.begin_object(kTBranchVersion);
   write_tnamed(b, branch.GetName(), branch.GetTitle(), kBitsOnHeap | kBitDoNotUseBufferMap);
   write_att_fill(b);
   std::int32_t written = d.write_basket_count();
   // One slot more than the baskets written, for the open one, and at least 10: 3 written give 10,
   // 12 written give 13. The three counted arrays below must use this same number.
   std::int32_t max_baskets = std::max(written + 1, kMinMaxBaskets);
   b.put_i32(d.compression_setting());
   b.put_i32(d.basket_size());
   b.put_i32(d.entry_offset_len());
   b.put_i32(written);
   b.put_i64(d.entries()); // fEntryNumber
   b.put_i32(0);           // fOffset
   b.put_i32(max_baskets);
   b.put_i32(0); // fSplitLevel
   b.put_i64(d.entries());
   b.put_i64(0); // fFirstEntry
   b.put_i64(d.tot_bytes());
   b.put_i64(d.zip_bytes());
   // An empty list, opened and closed at once: the branch has no sub-branches.
   b.end_object(begin_obj_array(b, kBitsOnHeap, 0)); // fBranches
   std::size_t leaves = begin_obj_array(b, kBitsOnHeap, 1);
   write_leaf(b, d);
   b.end_object(leaves);
   // fBaskets: a slot per basket written (emptied) and one for the open basket.
   std::size_t baskets = begin_obj_array(b, kBitsOnHeap, written + 1);
   // The nulls keep each slot's index equal to its basket's number: with 3 written, slots 0 to 2
   // are null and the open basket is slot 3.
   for (std::int32_t i = 0; i < written; ++i)
      b.put_null_pointer();
   // Either way one element is written, since the array's header has already promised written + 1.
   if (open_baskets && d.open_entries() > 0)
      write_open_basket(b, branch, d);
   else
      b.put_null_pointer();
   b.end_object(baskets);
   write_counted_array(b, d.basket_bytes(), max_baskets);
   write_counted_array(b, d.basket_entry(), max_baskets);
   write_counted_array(b, d.basket_seek(), max_baskets);
   b.put_string(""); // fFileName
   b.end_object(at);
}

void write_branch_pointer(byte_buffer &b, const TBranch &branch, bool open_baskets)
{
   std::size_t ptr;
   if (!b.begin_object_pointer(&branch, "TBranch", ptr))
      return;
   write_branch(b, branch, open_baskets);
   b.end_object_pointer(ptr);
}

void write_tree(byte_buffer &b, const TTree &tree, bool open_baskets)
{
   std::size_t at = b.begin_object(kTTreeVersion);
   write_tnamed(b, tree.GetName(), tree.GetTitle(), kBitsOnHeap | (tree.GetDirectory() ? kBitMustCleanup : 0));
   std::size_t line = b.begin_object(kTAttLineVersion);
   b.put_i16(kLineColor);
   b.put_i16(kLineStyle);
   b.put_i16(kLineWidth);
   b.end_object(line);
   write_att_fill(b);
   std::size_t marker = b.begin_object(kTAttMarkerVersion);
   b.put_i16(kMarkerColor);
   b.put_i16(kMarkerStyle);
   b.put_f32(kMarkerSize);
   b.end_object(marker);
   b.put_i64(tree.GetEntries());
   b.put_i64(tree.GetTotBytes());
   b.put_i64(tree.GetZipBytes());
   b.put_i64(0);   // fSavedBytes
   b.put_i64(0);   // fFlushedBytes
   b.put_f64(1.0); // fWeight
   b.put_i32(0);   // fTimerInterval
   b.put_i32(kScanField);
   b.put_i32(0); // fUpdate
   b.put_i32(kDefaultEntryOffsetLen);
   b.put_i32(0); // fNClusterRange
   b.put_i64(kMaxEntries);
   b.put_i64(kMaxEntries); // fMaxEntryLoop
   b.put_i64(0);           // fMaxVirtualSize
   b.put_i64(kAutoSave);
   b.put_i64(kAutoFlush);
   b.put_i64(kEstimate);
   b.put_u8(0); // fClusterRangeEnd: no cluster ranges
   b.put_u8(0); // fClusterSize
   // Only this list is marked as owner; the list of leaves below refers to objects that belong to
   // the branches.
   std::size_t branches = begin_obj_array(b, kBitsOnHeap | kBitIsOwner, tree.GetNbranches());
   for (Int_t i = 0; i < tree.GetNbranches(); ++i)
      write_branch_pointer(b, *tree.GetBranchAt(i), open_baskets);
   b.end_object(branches);
   // fLeaves: references to the leaves streamed inside the branches.
   std::size_t leaves = begin_obj_array(b, kBitsOnHeap, tree.GetNbranches());
   // Must run after the loop over the branches. Each leaf has been streamed there under the same
   // address, so this call adds just a reference, and its result and position can be ignored. Run
   // earlier, it would open leaf objects that nothing fills or closes.
   for (Int_t i = 0; i < tree.GetNbranches(); ++i) {
      const branch_data &d = access::data(*tree.GetBranchAt(i));
      std::size_t unused;
      b.begin_object_pointer(&d, d.type().leaf_class, unused);
   }
   b.end_object(leaves);
   b.put_null_pointer(); // fAliases
   b.put_i32(0);         // fIndexValues: empty TArrayD
   b.put_i32(0);         // fIndex: empty TArrayI
   b.put_null_pointer(); // fTreeIndex
   b.put_null_pointer(); // fFriends
   b.put_null_pointer(); // fUserInfo
   b.put_null_pointer(); // fBranchRef
   b.end_object(at);
}

} // namespace rootio
