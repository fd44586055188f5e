// ROOT/RNTupleWriteOptions.hxx - the settings of an RNTuple being written, with ROOT's defaults.
#ifndef ROOTIO_RNTUPLEWRITEOPTIONS_HXX
#define ROOTIO_RNTUPLEWRITEOPTIONS_HXX

#include <cstddef>
#include <cstdint>

namespace ROOT {

class RNTupleWriteOptions {
public:
   // 505: zstd (algorithm 5) at level 5; 101: zlib at level 1; 0: stored as they are.
   std::uint32_t GetCompression() const { return fCompression; }
   void SetCompression(std::uint32_t val) { fCompression = val; }

   // A cluster ends once its entries are estimated to reach this many compressed bytes.
   std::size_t GetApproxZippedClusterSize() const { return fApproxZippedClusterSize; }
   void SetApproxZippedClusterSize(std::size_t val);
   // ... or this many bytes before compression, whatever the estimate.
   std::size_t GetMaxUnzippedClusterSize() const { return fMaxUnzippedClusterSize; }
   void SetMaxUnzippedClusterSize(std::size_t val);
   // Pages start at this size and double while they fill, up to the largest page size.
   std::size_t GetInitialUnzippedPageSize() const { return fInitialUnzippedPageSize; }
   void SetInitialUnzippedPageSize(std::size_t val);
   std::size_t GetMaxUnzippedPageSize() const { return fMaxUnzippedPageSize; }
   void SetMaxUnzippedPageSize(std::size_t val);
   // The bytes that the open pages of all columns may take together; 0: the target cluster size,
   // twice that with compression.
   std::size_t GetPageBufferBudget() const;
   void SetPageBufferBudget(std::size_t val) { fPageBufferBudget = val; }
   // An XXH3 checksum after every page.
   bool GetEnablePageChecksums() const { return fEnablePageChecksums; }
   void SetEnablePageChecksums(bool val) { fEnablePageChecksums = val; }

private:
   std::uint32_t fCompression = 505;
   std::size_t fApproxZippedClusterSize = 128 * 1024 * 1024;
   std::size_t fMaxUnzippedClusterSize = 10 * fApproxZippedClusterSize;
   std::size_t fInitialUnzippedPageSize = 256;
   std::size_t fMaxUnzippedPageSize = 1024 * 1024;
   std::size_t fPageBufferBudget = 0;
   bool fEnablePageChecksums = true;
};

} // namespace ROOT

#endif
