// streamer_infos.cpp - the class descriptions (ROOT 5.x layouts) and their TStreamerInfo form.
//
// Member names, type codes, sizes, type names, versions and checksums are those ROOT 5.30/5.34
// records for these classes; the titles are this library's own short descriptions (readers do
// not interpret them, except that a counted array names its counter in brackets).
#include "streamer_infos.h"

#include "base_streamers.h"
#include "file_format.h"

#include <algorithm>
#include <iterator>

namespace rootio {

namespace {

// Describes a base class as an element. The table passes type 66 for TObject, 67 for TNamed and 0
// for other bases; the size is 0 and the type name is the literal "BASE", since only the version
// tells a reader how the base part was written.
element_desc base(const char *name, std::int32_t type, std::int32_t version, const char *title)
{
   // The braces fill element_desc by position, so version must stay right after the type name; the
   // counter and stl fields keep their defaults.
   return {element_kind::base, name, title, type, 0, "BASE", version};
}
// A plain number member: size is that of one value, and version stays 0 because write_element adds
// nothing after the common part for this kind.
element_desc basic(const char *name, std::int32_t type, std::int32_t size, const char *type_name, const char *title)
{
   return {element_kind::basic, name, title, type, size, type_name};
}
// A TString member. Type code 65 and 24 bytes are fixed here, so no caller can give the two kinds
// of information out of step.
element_desc text(const char *name, const char *title)
{
   return {element_kind::string, name, title, 65, 24, "TString"};
}
// A pointer to a variable-length array. The type code is 40 plus that of the element (43 = 40 + 3
// for Int_t, 56 = 40 + 16 for Long64_t), and size is that of one element, not of the pointer.
element_desc counted(const char *name, std::int32_t type, std::int32_t size, const char *type_name,
                     const char *count_name, const char *count_class, std::int32_t count_version, const char *title)
{
   // The parameters end in count_name, count_class, count_version, but the struct holds the
   // version first, so the order changes here. Two of the three are strings, and swapping them
   // would still compile.
   return {element_kind::basic_pointer, name, title, type, size, type_name, count_version, count_name, count_class};
}
// An object held by value, type code 61. The size is its size in memory, as 64 for the TObjArray
// members, not what it takes in the file.
element_desc object(const char *name, const char *type_name, std::int32_t size, const char *title)
{
   return {element_kind::object, name, title, 61, size, type_name};
}
// A pointer to an object: the size is always 8, the pointer itself, and callers give the type name
// with its star, as in "TList*".
element_desc object_pointer(const char *name, const char *type_name, const char *title)
{
   return {element_kind::object_pointer, name, title, 64, 8, type_name};
}
// Type code 62 marks a class held by value that does not derive from TObject. The 24 bytes fit
// TArrayD and TArrayI, which the table uses it for; a class of another size would need a size
// parameter.
element_desc object_any(const char *name, const char *type_name, const char *title)
{
   return {element_kind::object_any, name, title, 62, 24, type_name};
}

// The leaf classes differ only in the type of their minimum and maximum.
class_desc leaf_class(const char *name, std::uint32_t checksum, std::int32_t type, std::int32_t size,
                      const char *type_name)
{
   // The checksum comes from the caller because it differs per leaf class, while the version is
   // shared. The base stays first, as the elements are written in this order. Note that TLeafC
   // passes type 3 and 4 bytes, so its limits are ints although it holds text.
   return {name,
           kTLeafTypeVersion,
           checksum,
           {base("TLeaf", 0, kTLeafVersion, "Leaf: one variable of a branch"),
            basic("fMinimum", type, size, type_name, "Smallest value stored"),
            basic("fMaximum", type, size, type_name, "Largest value stored")}};
}

// The table is built on the first call and never changed after. Its addresses therefore stay valid
// and unique for the rest of the program, which find_class relon when it hands out pointers and
// the writers when they pass element addresses as identities.
const std::vector<class_desc> &all_classes()
{
   // Within a class the order of the elements is the order in the file, and a counter must come
   // before the arrays it counts, as fNClusterRange does before fClusterRangeEnd. Checksums are
   // constants, not computed from the elements, so editing a member leaves its class's checksum as
   // it was. The order of the classes themselves has no effect on the output: classes_for_trees
   // picks them by name.
   static const std::vector<class_desc> classes = {
      {"TTree",
       kTTreeVersion,
       170535154u,
       {base("TNamed", 67, 1, "Name and title of the tree"),
        base("TAttLine", 0, kTAttLineVersion, "Line attributes"),
        base("TAttFill", 0, kTAttFillVersion, "Fill attributes"),
        base("TAttMarker", 0, kTAttMarkerVersion, "Marker attributes"),
        basic("fEntries", 16, 8, "Long64_t", "Number of entries"),
        basic("fTotBytes", 16, 8, "Long64_t", "Bytes of all branches before compression"),
        basic("fZipBytes", 16, 8, "Long64_t", "Bytes of all branches after compression"),
        basic("fSavedBytes", 16, 8, "Long64_t", "Bytes at the last auto-save"),
        basic("fFlushedBytes", 16, 8, "Long64_t", "Bytes at the last auto-flush"),
        basic("fWeight", 8, 8, "Double_t", "Weight of the tree"),
        basic("fTimerInterval", 3, 4, "Int_t", "Timer interval in milliseconds"),
        basic("fScanField", 3, 4, "Int_t", "Lines shown per page by Scan"),
        basic("fUpdate", 3, 4, "Int_t", "Entries between display updates"),
        basic("fDefaultEntryOffsetLen", 3, 4, "Int_t", "Initial offset table length of new branches"),
        basic("fNClusterRange", 6, 4, "Int_t", "Number of cluster ranges"),
        basic("fMaxEntries", 16, 8, "Long64_t", "Largest number of entries"),
        basic("fMaxEntryLoop", 16, 8, "Long64_t", "Largest number of entries to process"),
        basic("fMaxVirtualSize", 16, 8, "Long64_t", "Largest memory for baskets"),
        basic("fAutoSave", 16, 8, "Long64_t", "Auto-save threshold (bytes if negative, else entries)"),
        basic("fAutoFlush", 16, 8, "Long64_t", "Auto-flush threshold (bytes if negative, else entries)"),
        basic("fEstimate", 16, 8, "Long64_t", "Entries to estimate histogram limits"),
        counted("fClusterRangeEnd", 56, 8, "Long64_t*", "fNClusterRange", "TTree", kTTreeVersion,
                "[fNClusterRange] Last entry of each cluster range"),
        counted("fClusterSize", 56, 8, "Long64_t*", "fNClusterRange", "TTree", kTTreeVersion,
                "[fNClusterRange] Cluster size of each cluster range"),
        object("fBranches", "TObjArray", 64, "List of branches"),
        object("fLeaves", "TObjArray", 64, "Direct pointers to the leaves"),
        object_pointer("fAliases", "TList*", "List of aliases"),
        object_any("fIndexValues", "TArrayD", "Sorted index values"),
        object_any("fIndex", "TArrayI", "Index of sorted values"),
        object_pointer("fTreeIndex", "TVirtualIndex*", "Tree index"),
        object_pointer("fFriends", "TList*", "List of friend trees"),
        object_pointer("fUserInfo", "TList*", "User objects"),
        object_pointer("fBranchRef", "TBranchRef*", "Branch of references")}},
      {"TNamed",
       kTNamedVersion,
       4226367353u,
       {base("TObject", 66, kTObjectVersion, "Basic object"), text("fName", "Object name"),
        text("fTitle", "Object title")}},
      {"TObject",
       kTObjectVersion,
       1389979441u,
       {basic("fUniqueID", 13, 4, "UInt_t", "Object unique identifier"),
        basic("fBits", 15, 4, "UInt_t", "Bit field status word")}},
      {"TAttLine",
       kTAttLineVersion,
       1369587346u,
       {basic("fLineColor", 2, 2, "short", "Line color"), basic("fLineStyle", 2, 2, "short", "Line style"),
        basic("fLineWidth", 2, 2, "short", "Line width")}},
      {"TAttFill",
       kTAttFillVersion,
       1204118360u,
       {basic("fFillColor", 2, 2, "short", "Fill color"), basic("fFillStyle", 2, 2, "short", "Fill style")}},
      {"TAttMarker",
       kTAttMarkerVersion,
       4207747460u,
       {basic("fMarkerColor", 2, 2, "short", "Marker color"), basic("fMarkerStyle", 2, 2, "short", "Marker style"),
        basic("fMarkerSize", 5, 4, "float", "Marker size")}},
      {"TBranch",
       kTBranchVersion,
       2434581390u,
       {base("TNamed", 67, kTNamedVersion, "Name and leaf list of the branch"),
        base("TAttFill", 0, kTAttFillVersion, "Fill attributes"),
        basic("fCompress", 3, 4, "Int_t", "Compression setting of the baskets"),
        basic("fBasketSize", 3, 4, "Int_t", "Initial size of the baskets"),
        basic("fEntryOffsetLen", 3, 4, "Int_t", "Initial length of the entry offset table"),
        basic("fWriteBasket", 3, 4, "Int_t", "Number of the basket being filled"),
        basic("fEntryNumber", 16, 8, "Long64_t", "Current entry number"),
        basic("fOffset", 3, 4, "Int_t", "Offset of this branch in its object"),
        basic("fMaxBaskets", 6, 4, "Int_t", "Length of the basket arrays"),
        basic("fSplitLevel", 3, 4, "Int_t", "Split level"),
        basic("fEntries", 16, 8, "Long64_t", "Number of entries"),
        basic("fFirstEntry", 16, 8, "Long64_t", "First entry of this branch"),
        basic("fTotBytes", 16, 8, "Long64_t", "Bytes of all baskets before compression"),
        basic("fZipBytes", 16, 8, "Long64_t", "Bytes of all baskets after compression"),
        object("fBranches", "TObjArray", 64, "Sub-branches"),
        object("fLeaves", "TObjArray", 64, "Leaves of the branch"),
        object("fBaskets", "TObjArray", 64, "Baskets in memory"),
        counted("fBasketBytes", 43, 4, "Int_t*", "fMaxBaskets", "TBranch", kTBranchVersion,
                "[fMaxBaskets] Bytes on file of each basket"),
        counted("fBasketEntry", 56, 8, "Long64_t*", "fMaxBaskets", "TBranch", kTBranchVersion,
                "[fMaxBaskets] First entry of each basket"),
        counted("fBasketSeek", 56, 8, "Long64_t*", "fMaxBaskets", "TBranch", kTBranchVersion,
                "[fMaxBaskets] File offset of each basket"),
        text("fFileName", "File of the baskets, if not the tree's")}},
      {"TLeaf",
       kTLeafVersion,
       727988519u,
       {base("TNamed", 67, kTNamedVersion, "Name and title of the leaf"),
        basic("fLen", 3, 4, "Int_t", "Number of fixed-length elements"),
        basic("fLenType", 3, 4, "Int_t", "Bytes of the data type"),
        basic("fOffset", 3, 4, "Int_t", "Offset in the object"),
        basic("fIsRange", 18, 1, "Bool_t", "Whether fMaximum bounds the values"),
        basic("fIsUnsigned", 18, 1, "Bool_t", "Whether the type is unsigned"),
        object_pointer("fLeafCount", "TLeaf*", "Leaf holding the variable length, if any")}},
      leaf_class("TLeafB", 777773410u, 1, 1, "Char_t"),
      leaf_class("TLeafS", 1266195551u, 2, 2, "Short_t"),
      leaf_class("TLeafI", 3495201397u, 3, 4, "Int_t"),
      leaf_class("TLeafL", 1952781680u, 16, 8, "Long64_t"),
      leaf_class("TLeafF", 1366318032u, 5, 4, "Float_t"),
      leaf_class("TLeafD", 158429150u, 8, 8, "Double_t"),
      leaf_class("TLeafC", 202902899u, 3, 4, "Int_t"),
      leaf_class("TLeafO", 1504965593u, 18, 1, "Bool_t"),
      {"TList", kTListVersion, 2043183783u, {base("TSeqCollection", 0, 0, "Sequenceable collection")}},
      {"TSeqCollection", 0, 3617197389u, {base("TCollection", 0, 3, "Collection")}},
      {"TCollection",
       3,
       2412858718u,
       {base("TObject", 66, kTObjectVersion, "Basic object"), text("fName", "Collection name"),
        basic("fSize", 3, 4, "Int_t", "Number of elements")}},
      {"TString", 2, 95257u, {}},
      // The anchor of an RNTuple (ROOT 6.34 on); its checksum follows the object, outside the
      // members.
      {"ROOT::RNTuple",
       2,
       686174956u,
       {basic("fVersionEpoch", 12, 2, "unsigned short", "Format epoch"),
        basic("fVersionMajor", 12, 2, "unsigned short", "Format major version"),
        basic("fVersionMinor", 12, 2, "unsigned short", "Format minor version"),
        basic("fVersionPatch", 12, 2, "unsigned short", "Format patch version"),
        basic("fSeekHeader", 14, 8, "unsigned long", "Offset of the header envelope"),
        basic("fNBytesHeader", 14, 8, "unsigned long", "Stored bytes of the header envelope"),
        basic("fLenHeader", 14, 8, "unsigned long", "Bytes of the header envelope"),
        basic("fSeekFooter", 14, 8, "unsigned long", "Offset of the footer envelope"),
        basic("fNBytesFooter", 14, 8, "unsigned long", "Stored bytes of the footer envelope"),
        basic("fLenFooter", 14, 8, "unsigned long", "Bytes of the footer envelope"),
        basic("fMaxKeySize", 14, 8, "unsigned long", "Largest payload of one key")}},
      {"TVirtualIndex", 1, 3379928696u, {base("TNamed", 67, kTNamedVersion, "Name and title of the index")}},
      {"TBranchRef",
       1,
       2921943891u,
       {base("TBranch", 0, kTBranchVersion, "Branch"), object_pointer("fRefTable", "TRefTable*", "Table of references")}},
      {"TRefTable",
       3,
       2891505210u,
       {base("TObject", 66, kTObjectVersion, "Basic object"), basic("fSize", 3, 4, "Int_t", "Number of references"),
        object_pointer("fParents", "TObjArray*", "Parent of each referenced object"),
        object_pointer("fOwner", "TObject*", "Owner of the table"),
        {element_kind::stl, "fProcessGUIDs", "Process identifiers", 500, 24, "vector<string>", 0, nullptr, nullptr, 1,
         61}}},
      {"TObjArray",
       kTObjArrayVersion,
       4142581376u,
       {base("TSeqCollection", 0, 0, "Sequenceable collection"), basic("fLowerBound", 3, 4, "Int_t", "Lower bound"),
        basic("fLast", 3, 4, "Int_t", "Last slot in use")}},
   };
   // Returned by reference: a copy would have other addresses, and pointer comparisons against
   // find_class would fail.
   return classes;
}

// Gives the name of the streamer class that write_element puts in front of the element. It must
// agree with the extra fields written there for the same kind, since a reader picks its decoder by
// this name.
const char *element_class(element_kind kind)
{
   switch (kind) {
   case element_kind::base: return "TStreamerBase";
   case element_kind::basic: return "TStreamerBasicType";
   case element_kind::string: return "TStreamerString";
   case element_kind::basic_pointer: return "TStreamerBasicPointer";
   case element_kind::object: return "TStreamerObject";
   case element_kind::object_pointer: return "TStreamerObjectPointer";
   case element_kind::object_any: return "TStreamerObjectAny";
   case element_kind::stl: return "TStreamerSTL";
   }
   // Not reached for any of the enumerators, which all return above; it gives a value outside them
   // a result too.
   return "TStreamerElement";
}

// The version of the outer, derived class, not of the TStreamerElement part inside it. Only base
// and stl have their own constants; a new kind falls into the shared one unless it gets a case.
std::uint16_t element_class_version(element_kind kind)
{
   switch (kind) {
   case element_kind::base: return kTStreamerBaseVersion;
   case element_kind::stl: return kTStreamerSTLVersion;
   default: return kTStreamerOtherVersion;
   }
}

// Writes one element as three nested records: the pointer record naming the class, the derived
// streamer class, and inside that its TStreamerElement base. Each begin call hands back a position
// that its matching end call needs, so they close in reverse order.
void write_element(byte_buffer &b, const element_desc &e)
{
   std::size_t ptr;
   // The address of e is its identity in the buffer, so e must be the table's own element and not
   // a local copy. On false no record was opened, hence no end call before returning.
   if (!b.begin_object_pointer(&e, element_class(e.kind), ptr))
      return;
   std::size_t outer = b.begin_object(element_class_version(e.kind));
   // The common part has its own version header, nested in the derived one.
   std::size_t inner = b.begin_object(kTStreamerElementVersion);
   write_tnamed(b, e.name, e.title, kBitsOnHeap);
   // From here nine 32-bit values follow the name and title: type, size, array length, array
   // dimension and five maximum indices, 36 bytes in all. They carry no tags, so a reader knows
   // them by position alone.
   b.put_i32(e.type);
   b.put_i32(e.size);
   // The array fields are zero because element_desc has no place for fixed dimensions; describing
   // a member such as a fixed-size array would need new fields there.
   b.put_i32(0); // fArrayLength
   b.put_i32(0); // fArrayDim
   // All five indices are written even with dimension 0, and no count precedes them.
   for (int i = 0; i < 5; ++i)
      b.put_i32(0); // fMaxIndex
   b.put_string(e.type_name);
   // The common part must end before the switch: what follows belongs to the derived class,
   // outside the inner record's byte range.
   b.end_object(inner);
   switch (e.kind) {
   case element_kind::base: b.put_i32(e.version); break;
   case element_kind::basic_pointer:
      // For a counted array the version is that of the class holding the counter. For fClusterSize
      // this writes kTTreeVersion, "fNClusterRange" and "TTree", in that order.
      b.put_i32(e.version);
      b.put_string(e.count_name);
      b.put_string(e.count_class);
      break;
   case element_kind::stl:
      // Container kind first, then element type: fProcessGUIDs writes 1 and then 61.
      b.put_i32(e.stl_type);
      b.put_i32(e.ctype);
      break;
   // The other kinds differ from each other only in class name and have no fields of their own.
   default: break;
   }
   b.end_object(outer);
   b.end_object_pointer(ptr);
}

// Writes one class as a TStreamerInfo: name, checksum, version, then the elements as a nested
// TObjArray. The class_desc must be the one in the static table, as its address and those of its
// elements serve as identities.
void write_streamer_info(byte_buffer &b, const class_desc &c)
{
   std::size_t ptr;
   if (!b.begin_object_pointer(&c, "TStreamerInfo", ptr))
      return;
   std::size_t at = b.begin_object(kTStreamerInfoVersion);
   write_tnamed(b, c.name, "", kBitsOnHeap | kBitIsCompiled);
   // The checksum goes before the version, the reverse of their order in class_desc.
   b.put_u32(c.checksum);
   b.put_i32(c.version);
   std::size_t arr_ptr;
   // The array is an object of its own and needs an identity apart from &c. The vector's address
   // serves, since elements is not the first member of the struct.
   if (b.begin_object_pointer(&c.elements, "TObjArray", arr_ptr)) {
      // The count is written up front, so the loop must write exactly one entry per element. A
      // class without members, such as TString, gives a count of 0 and an empty array. Unlike the
      // lists below, the entries have no option string after them.
      std::size_t arr = begin_obj_array(b, kBitsOnHeap, static_cast<std::int32_t>(c.elements.size()));
      for (const element_desc &e : c.elements)
         write_element(b, e);
      b.end_object(arr);
      b.end_object_pointer(arr_ptr);
   }
   b.end_object(at);
   b.end_object_pointer(ptr);
}

} // namespace

// Finds a class by exact, case-sensitive name with a scan of the table. The result points into the
// table: callers don't free it, and two lookups of one name give the same pointer, so descriptions
// can be compared by address.
const class_desc *find_class(const std::string &name)
{
   for (const class_desc &c : all_classes())
      if (name == c.name)
         return &c;
   // Null for an unknown name; callers must check before they dereference it.
   return nullptr;
}

// Collects descriptions in a fixed order around the leaf classes. With leaves TLeafI, TLeafD,
// TLeafI the middle part is TLeafI, TLeaf, TLeafD, giving 7 + 3 + 8 = 18 classes; with no leaves
// TLeaf is left out too and 15 remain.
std::vector<const class_desc *> classes_for_trees(const std::vector<std::string> &leaf_classes)
{
   std::vector<const class_desc *> out;
   auto add = [&out](const char *name) {
      const class_desc *c = find_class(name);
      // A name without a description is skipped, so the result never holds null, which
      // write_streamer_info_list needs. Comparing pointers is enough to drop repeats, as each
      // class has one description.
      if (c && std::find(out.begin(), out.end(), c) == out.end())
         out.push_back(c);
   };
   for (const char *name : {"TTree", "TNamed", "TObject", "TAttLine", "TAttFill", "TAttMarker", "TBranch"})
      add(name);
   for (const std::string &leaf : leaf_classes) {
      add(leaf.c_str());
      // Asked for after each leaf class, but add keeps only the first, which puts TLeaf right
      // behind the first leaf class.
      add("TLeaf");
   }
   for (const char *name : {"TList", "TSeqCollection", "TCollection", "TString", "TVirtualIndex", "TBranchRef",
                            "TRefTable", "TObjArray"})
      add(name);
   return out;
}

namespace {

// Schema-evolution rules that ROOT 5.34 stores with the TTree class: how older TTree versions,
// which lack these members, get their values when read.
const char *const kTreeReadRules[] = {
   "type=read sourceClass=\"TTree\" targetClass=\"TTree\" version=\"[-16]\" source=\"\" "
   "target=\"fDefaultEntryOffsetLen\" code=\"{ fDefaultEntryOffsetLen = 1000; }\" ",
   "type=read sourceClass=\"TTree\" targetClass=\"TTree\" version=\"[-18]\" source=\"\" "
   "target=\"fNClusterRange\" code=\"{ fNClusterRange = 0; }\" ",
};

// Writes the read rules as one more item of the outer list: a TList named "listOfRules" with a
// TObjString per rule. The caller adds the item's option string.
void write_rules(byte_buffer &b)
{
   // Only the address matters: the rule list has no object in memory, so this variable lends it an
   // identity. Being static, it shares its address with no other object being written.
   static const int list_identity = 0;
   std::size_t ptr;
   if (!b.begin_object_pointer(&list_identity, "TList", ptr))
      return;
   std::size_t at = b.begin_object(kTListVersion);
   write_tobject(b, kBitsStackObject | kBitIsOwner);
   b.put_string("listOfRules");
   // The count, 2 at present, follows the array, so a rule added to kTreeReadRules needs no change
   // here.
   b.put_i32(static_cast<std::int32_t>(std::size(kTreeReadRules)));
   // By reference on purpose: &rule is then the slot in the array, different for each rule. A loop
   // variable held by value could give every rule the same address, and so the same identity.
   for (const char *const &rule : kTreeReadRules) {
      std::size_t item;
      if (b.begin_object_pointer(&rule, "TObjString", item)) {
         std::size_t str = b.begin_object(1);
         write_tobject(b, kBitsOnHeap);
         b.put_string(rule);
         b.end_object(str);
         b.end_object_pointer(item);
      }
      // Outside the if, because a list item is followed by its option string however the item
      // itself was written.
      b.put_string(""); // the item's option
   }
   b.end_object(at);
   b.end_object_pointer(ptr);
}

} // namespace

// Writes a TList by hand: TObject part, name, item count, then each item followed by its option
// string. The classes must be non-null pointers from find_class.
void write_streamer_info_list(byte_buffer &b, const std::vector<const class_desc *> &classes)
{
   // Looks for the table's own TTree entry by address; a copy of the description would not be
   // found, and the rules would be left out.
   bool has_tree = std::find(classes.begin(), classes.end(), find_class("TTree")) != classes.end();
   // The list is a stack object in ROOT, hence no kIsOnHeap bit.
   std::size_t at = b.begin_object(kTListVersion);
   write_tobject(b, kBitsStackObject);
   b.put_string("");
   // The rule list counts as an item: 18 classes with TTree among them give 19. This must stay in
   // step with the has_tree branch below, or a reader would expect the wrong number of items.
   b.put_i32(static_cast<std::int32_t>(classes.size() + (has_tree ? 1 : 0)));
   for (const class_desc *c : classes) {
      write_streamer_info(b, *c);
      b.put_string(""); // the item's option
   }
   if (has_tree) {
      // The rules come last, after every class description, and take an option string like the
      // other items.
      write_rules(b);
      b.put_string("");
   }
   b.end_object(at);
}

} // namespace rootio
