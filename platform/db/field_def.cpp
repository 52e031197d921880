/*
 * Describes the columns of a dataset and turns a description into a matching field object. The
 * collection owns its definitions and renumbers them after each change of membership, so a
 * definition's number follows its position. Such changes also reset the Updated flag, which
 * whoever fills the collection sets again afterwards.
 */
#include "platform/db/field_def.h"

#include <strings.h>

#include "platform/db/blob_field.h"
#include "platform/db/boolean_field.h"
#include "platform/db/bytes_field.h"
#include "platform/db/database_error_raise.h"
#include "platform/db/date_time_fields.h"
#include "platform/db/db_messages.h"
#include "platform/db/numeric_fields.h"
#include "platform/db/string_field.h"

TFieldDef::TFieldDef(std::string name, TFieldType dataType, std::int32_t size, bool required)
    : FName(std::move(name)), FDataType(dataType), FSize(size) {
  SetRequired(required);
}

void TFieldDef::SetRequired(bool required) {
  if (required)
    FAttributes |= faRequired;
  else
    FAttributes &= ~static_cast<unsigned>(faRequired);
}

// Picks the class by kind, then copies the properties the kinds share. Size reaches the string and
// bytes fields through their constructors and is not passed to the others.
std::unique_ptr<TField> TFieldDef::CreateFieldObject() const {
  std::unique_ptr<TField> field;
  switch (FDataType) {
    case ftString: case ftFixedChar: case ftWideString: case ftGuid:
      field = std::make_unique<TStringField>(FSize, FDataType);
      break;
    case ftSmallint: field = std::make_unique<TSmallintField>(); break;
    case ftInteger: case ftWord: field = std::make_unique<TIntegerField>(); break;
    case ftAutoInc: field = std::make_unique<TAutoIncField>(); break;
    case ftLargeint: field = std::make_unique<TLargeintField>(); break;
    case ftBoolean: field = std::make_unique<TBooleanField>(); break;
    case ftFloat: field = std::make_unique<TFloatField>(); break;
    case ftCurrency: field = std::make_unique<TCurrencyField>(); break;
    case ftBCD: case ftFMTBcd: field = std::make_unique<TBCDField>(); break;
    case ftDate: field = std::make_unique<TDateField>(); break;
    case ftTime: field = std::make_unique<TTimeField>(); break;
    // A time stamp gets the default constructor, so the resulting field reports ftDateTime.
    case ftDateTime: case ftTimeStamp: field = std::make_unique<TDateTimeField>(); break;
    case ftMemo: case ftFmtMemo: case ftOraClob: field = std::make_unique<TMemoField>(); break;
    case ftBlob: case ftGraphic: case ftParadoxOle: case ftDBaseOle: case ftTypedBinary:
    case ftOraBlob:
      field = std::make_unique<TBlobField>(FDataType);
      break;
    case ftBytes: case ftVarBytes: field = std::make_unique<TBytesField>(FSize, FDataType); break;
    // Kinds without a field class end here, among them ftUnknown, which a definition from
    // AddFieldDef has until its kind is set.
    default:
      DatabaseErrorFmt(db_messages::SFieldTypeMismatch, {FName});
  }
  // The field is not bound yet, so the setters run without a dataset to check or notify.
  field->SetFieldName(FName);
  field->SetPrecision(FPrecision);
  field->SetRequired(Required());
  field->SetReadOnly((FAttributes & faReadonly) != 0);
  field->SetVisible((FAttributes & faHiddenCol) == 0);
  return field;
}

void TFieldDefs::Clear() {
  FItems.clear();
  FUpdated = false;
}

TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType dataType, std::int32_t size,
                           bool required) {
  // Names that differ in case alone count as duplicates, so "Id" is refused after "ID".
  if (IndexOf(name) >= 0) DatabaseErrorFmt(db_messages::SDuplicateFieldName, {name});
  FItems.push_back(std::make_unique<TFieldDef>(name, dataType, size, required));
  Renumber();
  FUpdated = false;
  // Definitions are held by pointer, so this reference survives later additions; it ends when the
  // definition is deleted or the collection is cleared or reassigned.
  return *FItems.back();
}

TFieldDef& TFieldDefs::AddFieldDef() {
  FItems.push_back(std::make_unique<TFieldDef>());
  Renumber();
  FUpdated = false;
  return *FItems.back();
}

void TFieldDefs::Assign(const TFieldDefs& source) {
  if (&source == this) return;
  // Copies are built aside first, so a failure midway leaves the present definitions intact.
  std::vector<std::unique_ptr<TFieldDef>> items;
  for (const auto& item : source.FItems) items.push_back(std::make_unique<TFieldDef>(*item));
  FItems = std::move(items);
  Renumber();
  FUpdated = false;
}

void TFieldDefs::Delete(std::int32_t index) {
  // Called for its bounds check, which raises before erase can see a bad index.
  Items(index);
  FItems.erase(FItems.begin() + index);
  Renumber();
  FUpdated = false;
}

TFieldDef& TFieldDefs::Items(std::int32_t index) {
  if (index < 0 || index >= Count())
    DatabaseError("List index out of bounds (" + std::to_string(index) + ")");
  return *FItems[static_cast<std::size_t>(index)];
}

const TFieldDef& TFieldDefs::Items(std::int32_t index) const {
  return const_cast<TFieldDefs*>(this)->Items(index);
}

std::int32_t TFieldDefs::IndexOf(const std::string& name) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (strcasecmp(FItems[i]->FName.c_str(), name.c_str()) == 0) return static_cast<std::int32_t>(i);
  return -1;
}

TFieldDef& TFieldDefs::Find(const std::string& name) {
  const std::int32_t index = IndexOf(name);
  if (index < 0) DatabaseErrorFmt(db_messages::SFieldNotFound, {name});
  return Items(index);
}

void TFieldDefs::Renumber() {
  // After deleting the second of three definitions, the former number 3 becomes 2.
  for (std::size_t i = 0; i < FItems.size(); ++i) FItems[i]->FFieldNo = static_cast<std::int32_t>(i + 1);
}
