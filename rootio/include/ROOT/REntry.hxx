// ROOT/REntry.hxx - the values of one entry, one per field of a model: a writer's Fill(entry) stores
// what they hold. A bare entry (RNTupleModel::CreateBareEntry) has its values bound with BindRawPtr
// to the caller's own variables, which must outlive the fills.
#ifndef ROOTIO_RENTRY_HXX
#define ROOTIO_RENTRY_HXX

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ROOT {

class RNTupleModel;
class RNTupleWriter;

class REntry {
public:
   // Binds the field's value to *rawPtr (a float for a float field, a std::string for a string field).
   template <typename T>
   void BindRawPtr(std::string_view fieldName, T *rawPtr)
   {
      static_assert(std::is_same<T, float>::value || std::is_same<T, std::string>::value,
                    "rootio's REntry has values of float and std::string only");
      Bind(fieldName, std::is_same<T, std::string>::value, rawPtr);
   }

private:
   friend class RNTupleModel;
   friend class RNTupleWriter;
   explicit REntry(const RNTupleModel &model);
   void Bind(std::string_view fieldName, bool is_text, void *value);
   // Whether every value is bound.
   bool Complete() const;

   const RNTupleModel *fModel;
   bool fComplete = false; // known to have every value bound
   std::vector<const float *> fFloats;      // the float fields' values, in field order
   std::vector<const std::string *> fTexts; // the string fields' values, in field order
};

} // namespace ROOT

#endif
