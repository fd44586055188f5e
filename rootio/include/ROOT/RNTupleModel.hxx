// ROOT/RNTupleModel.hxx - the fields of an RNTuple to be written, each bound to a value that the
// caller sets before every fill. This library knows fields of float and std::string.
#ifndef ROOTIO_RNTUPLEMODEL_HXX
#define ROOTIO_RNTUPLEMODEL_HXX

#include "ROOT/REntry.hxx"

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ROOT {

class RNTupleWriter;

class RNTupleModel {
public:
   static std::unique_ptr<RNTupleModel> Create() { return std::unique_ptr<RNTupleModel>(new RNTupleModel); }

   // A new field named name (unique in the model), and the value that a fill stores.
   template <typename T>
   std::shared_ptr<T> MakeField(std::string_view name, std::string_view description = "")
   {
      static_assert(std::is_same<T, float>::value || std::is_same<T, std::string>::value,
                    "rootio's RNTupleModel has fields of float and std::string only");
      auto value = std::make_shared<T>();
      AddField(name, description, std::is_same<T, std::string>::value, value);
      return value;
   }

   // An entry whose values are all to be bound (REntry::BindRawPtr) before it is filled.
   std::unique_ptr<REntry> CreateBareEntry() const { return std::unique_ptr<REntry>(new REntry(*this)); }

   void SetDescription(std::string_view description) { fDescription = description; }
   const std::string &GetDescription() const { return fDescription; }

private:
   friend class RNTupleWriter;
   friend class REntry;
   struct Field {
      std::string fName;
      std::string fDescription;
      bool fIsText;
      std::shared_ptr<void> fValue;
   };
   RNTupleModel() = default;
   void AddField(std::string_view name, std::string_view description, bool is_text, std::shared_ptr<void> value);

   std::vector<Field> fFields;
   std::string fDescription;
};

} // namespace ROOT

#endif
