#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/dataset/dbf_bulk_append.h"
#include "engine/dataset/dbf_dataset.h"
#include "engine/index/table_indexes.h"
#include "engine/messages/dataset_messages.h"
#include "engine/messages/dbf_error.h"
#include "engine/table/companion_file_name.h"
#include "engine/table/field_copy_map.h"
#include "engine/table/field_defs.h"
#include "engine/table/table_file.h"
#include "engine/table/table_header_layout.h"
#include "platform/db/database_error_raise.h"
#include "platform/os/file_system.h"

namespace {

// A level without a case of its own ends as xBaseIV, so 4, 5 and 0 all give the same format.
TXBaseVersion VersionForTableLevel(std::int32_t Level) {
  switch (Level) {
    case 3: return xBaseIII;
    case 7: return xBaseVII;
    case 25: return xFoxPro;
    default: return xBaseIV;
  }
}

// How a type letter appears in the invalid-field-type message.
std::string DescribeTypeLetter(unsigned char Letter) {
  // Zero has no visible form and bytes from 0x80 up look different in each code page, so both are
  // spelled out: 200 becomes ASCII 200, while X is shown in quotes.
  if (Letter == 0) return "NULL";
  if (Letter >= 0x80) return "ASCII " + std::to_string(Letter);
  return std::string(" \"") + static_cast<char>(Letter) + "\" ";
}

}  // namespace

void TDbfDataSet::CreateTable() { CreateTableEx(nullptr); }

void TDbfDataSet::CreateTableEx(TDbfFieldDefs* ADbfFieldDefs) {
  CheckInactive();
  std::unique_ptr<TDbfFieldDefs> built;
  if (ADbfFieldDefs == nullptr) {
    built = std::make_unique<TDbfFieldDefs>();
    built->SetDbfVersion(VersionForTableLevel(FTableLevel));
    if (FieldDefs().Count() == 0) {
      for (std::int32_t i = 0; i < FieldCount(); ++i) {
        const TField& field = Fields(i);
        if (field.FieldKind() != fkData) continue;
        FieldDefs().Add(field.FieldName(), field.DataType(), field.Size(), field.Required())
            .SetPrecision(field.Precision());
      }
    }
    for (const auto& def : FieldDefs()) {
      TDbfFieldDef* dbfDef = built->AddFieldDef();
      dbfDef->SetFieldName(def->Name());
      dbfDef->SetFieldType(def->DataType());
      if (def->Size() >= 1) {
        dbfDef->SetSize(def->Size());
        dbfDef->SetPrecision(def->Precision());
      }
      dbfDef->SetRequired(def->Required());
    }
    ADbfFieldDefs = built.get();
  }

  std::unique_ptr<TDbfFile> file = MakeDbfFile(true);
  file->SetCopyDateTimeAsString(FInCopyFrom && FCopyDateTimeAsString);
  file->SetDbfVersion(VersionForTableLevel(FTableLevel));
  file->SetFileLangId(FLanguageID);
  // Only files this call made are removed after a failure: an open refused because another
  // program holds the table must leave that program's files alone.
  bool tableMade = false;
  const std::string tableName = FStorage == stoFile ? TableFileName() : std::string();
  // Memo files that are not there yet are ours to remove if the creation fails.
  std::vector<std::string> newMemoFiles;
  for (const char* extension : {".dbt", ".fpt"}) {
    const std::string memoName = CompanionFileName(tableName, extension);
    if (!tableName.empty() && !os::FileExists(memoName)) newMemoFiles.push_back(memoName);
  }
  try {
    file->Open();
    tableMade = true;
    file->FinishCreate(*ADbfFieldDefs, 512);
    if (FStorage == stoMemory) FUserStream = file->Stream();
    for (int i = 0; i < FIndexDefs.Count(); ++i) {
      const TDbfIndexDef& def = FIndexDefs.Items(i);
      OpenIndex(*file, ResolveIndexFileName(def.IndexFile()), def.SortField(), def.Options(), true);
    }
    file->Close();
  } catch (...) {
    file.reset();
    if (FStorage == stoFile && tableMade) {
      os::DeleteFile(tableName);
      for (const std::string& memoName : newMemoFiles)
        if (os::FileExists(memoName)) os::DeleteFile(memoName);
    }
    throw;
  }
}

// Below level 7 the six letters in the switch are the only native types accepted; from level 7 up,
// 25 included, nothing is checked here. The first field that fails raises an error naming its type
// and field.
void TDbfDataSet::CheckDbfFieldDefs(TDbfFieldDefs* ADbfFieldDefs) const {
  if (ADbfFieldDefs == nullptr || FTableLevel >= 7) return;
  for (int i = 0; i < ADbfFieldDefs->Count(); ++i) {
    const TDbfFieldDef& def = *ADbfFieldDefs->Items(i);
    // Through unsigned char a high byte stays small when widened: 0xC8 prints as C8 and not as
    // FFFFFFC8.
    const auto letter = static_cast<unsigned char>(def.NativeFieldType());
    switch (letter) {
      case 'C': case 'D': case 'F': case 'L': case 'M': case 'N':
        // This continues the loop over the fields, while the break under default only leaves the
        // switch and so reaches the raise.
        continue;
      default:
        break;
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(letter));
    const std::string type = " " + DescribeTypeLetter(letter) + "(#" + hex + ") ";
    throw EDbfError(FormatMessageText(kMsgInvalidFieldType, {type, def.FieldName()}));
  }
}

void TDbfDataSet::CopyFrom(TDataSet& DataSet, const std::string& FileName, bool DateTimeAsString, std::int32_t Level,
                           const TRestructureProgress& Progress) {
  // The copying mark goes whatever happens.
  struct TCopying {
    bool& Flag;
    explicit TCopying(bool& AFlag) : Flag(AFlag) { Flag = true; }
    ~TCopying() { Flag = false; }
  } copying(FInCopyFrom);
  TDbfFieldDefs newDefs;
  TDbfFieldDefs sourceDefs;
  if (Active()) Close();
  const std::size_t slash = FileName.find_last_of('/');
  SetFilePath(slash == std::string::npos ? std::string() : FileName.substr(0, slash + 1));
  SetTableName(slash == std::string::npos ? FileName : FileName.substr(slash + 1));
  FCopyDateTimeAsString = DateTimeAsString;
  SetTableLevel(Level);

  if (!DataSet.Active()) DataSet.Open();
  DataSet.UpdateFieldDefs();
  auto* dbfSource = dynamic_cast<TDbfDataSet*>(&DataSet);
  FIndexDefs.Clear();
  if (dbfSource != nullptr && dbfSource->DbfFieldDefs() != nullptr) {
    sourceDefs.Assign(*dbfSource->DbfFieldDefs());
    // The copy gets the source's tags. Index files of their own are left out: made beside the
    // copy under the same names they could overwrite the source's own files.
    for (int i = 0; i < dbfSource->IndexDefs().Count(); ++i) {
      const TDbfIndexDef& def = dbfSource->IndexDefs().Items(i);
      if (def.IndexFile().find('.') == std::string::npos) FIndexDefs.Add().Assign(def);
    }
  } else {
    for (std::int32_t i = 0; i < DataSet.FieldDefs().Count(); ++i) sourceDefs.AddFieldDef()->AssignDb(DataSet.FieldDefs()[i]);
  }

  newDefs.SetDbfVersion(VersionForTableLevel(FTableLevel));
  // The copy keeps the source's language driver: another one could lack its characters.
  if (dbfSource != nullptr && dbfSource->DbfFile() != nullptr && dbfSource->DbfFile()->FileLangId() != 0)
    FLanguageID = dbfSource->DbfFile()->FileLangId();
  const bool sameLevel = sourceDefs.DbfVersion() == newDefs.DbfVersion();
  for (std::int32_t i = 0; i < DataSet.FieldCount(); ++i) {
    const TField& field = DataSet.Fields(i);
    // Visual FoxPro's null flags (the last field) are bookkeeping: the new table makes its own,
    // and a value that is null stays so.
    const std::int32_t fieldNo = field.FieldNo();
    if (i == DataSet.FieldCount() - 1 && fieldNo > 0 && fieldNo <= sourceDefs.Count() &&
        fieldNo - 1 == sourceDefs.NullFlagsIndex())
      break;
    TDbfFieldDef* def = newDefs.AddFieldDef();
    def->SetFieldName(field.FieldName());
    def->SetFieldType(field.DataType());
    def->SetRequired(field.Required());
    const std::int32_t number = field.FieldNo();
    if (number > 0 && number <= sourceDefs.Count() && sourceDefs.GetItem(number - 1)->FieldType() == field.DataType()) {
      const TDbfFieldDef& from = *sourceDefs.GetItem(number - 1);
      // At the same level a field keeps its kind (an 'O' or 'B' double, an 'F' number, a
      // varchar; FoxPro's nullable and binary flags), which the dataset type alone does not tell.
      if (sameLevel) {
        def->SetFoxFlags(static_cast<std::uint8_t>(from.FoxFlags() & ~table_layout::kFoxSystem));
        def->SetNativeFieldType(from.NativeFieldType());
      }
      def->SetSize(from.Size());
      // A number another program stored wider than the engine's own keeps its width.
      if (from.IsTextNumber() && def->IsTextNumber()) def->SetStoredSize(from.Size());
      def->SetPrecision(from.Precision());
    }
  }
  CreateTableEx(&newDefs);
  Open();
  try {
    TDbfBulkAppend bulk(*this, baTakeExclusiveWhenFree);
    const std::int32_t total = DataSet.RecordCount();
    std::int32_t copied = 0;
    DataSet.First();
    while (!DataSet.Eof()) {
      Append();
      CopyRecordFrom(DataSet);
      Post();
      if (Progress) Progress(++copied, std::max(total, copied));
      DataSet.Next();
    }
    bulk.Finish();
  } catch (...) {
    if (State() == dsInsert) Cancel();
    Close();
    throw;
  }
  Close();
}

std::optional<TDbfDataSet::TCopiedField> TDbfDataSet::CopiedField(const TDbfDataSet& Source, const TField& From,
                                                                   const TField& To) const {
  if (!Source.FDbfFile || !FDbfFile || From.FieldNo() <= 0 || To.FieldNo() <= 0 ||
      From.FieldNo() > Source.FDbfFile->FieldDefs().Count() || To.FieldNo() > FDbfFile->FieldDefs().Count())
    return std::nullopt;
  const TRecordBuffer sourceBuffer = Source.CurrentBuffer();
  const TRecordBuffer targetBuffer = CurrentBuffer();
  if (sourceBuffer == nullptr || targetBuffer == nullptr) return std::nullopt;
  return TCopiedField{*Source.FDbfFile->FieldDefs().GetItem(From.FieldNo() - 1),
                      *FDbfFile->FieldDefs().GetItem(To.FieldNo() - 1), Source.RecordOf(sourceBuffer),
                      RecordOf(targetBuffer)};
}

bool TDbfDataSet::CopyVarLengthValue(const TDbfDataSet& Source, const TField& From, TField& To) {
  const std::optional<TCopiedField> copied = CopiedField(Source, From, To);
  if (!copied || !copied->From.IsVarLength() || !copied->To.IsVarLength()) return false;
  const auto* record = reinterpret_cast<const std::uint8_t*>(copied->Source);
  FDbfFile->SetVarLengthValue(copied->To, record + copied->From.Offset(), Source.FDbfFile->VarLength(copied->From, record),
                              reinterpret_cast<std::uint8_t*>(copied->Target));
  DataChanged(To);
  return true;
}

bool TDbfDataSet::CopyNumberText(const TDbfDataSet& Source, const TField& From, TField& To) {
  const std::optional<TCopiedField> copied = CopiedField(Source, From, To);
  if (!copied || !copied->From.IsTextNumber() || !copied->To.IsTextNumber()) return false;
  if (!ReformatNumberText(copied->Source + copied->From.Offset(), copied->From.Size(), copied->To.Size(),
                          copied->To.Precision(), copied->Target + copied->To.Offset()))
    return false;
  DataChanged(To);
  return true;
}

void TDbfDataSet::CopyRecordFrom(TDataSet& Source) {
  const auto* dbfSource = dynamic_cast<const TDbfDataSet*>(&Source);
  const std::int32_t count = std::min(FieldCount(), Source.FieldCount());
  for (std::int32_t i = 0; i < count; ++i) {
    TField& source = Source.Fields(i);
    TField& target = Fields(i);
    if (source.IsNull()) continue;
    // The null flags follow the values written into the other fields.
    if (FDbfFile && target.FieldNo() > 0 && target.FieldNo() - 1 == FDbfFile->FieldDefs().NullFlagsIndex()) continue;
    // A counter cannot be written; the copy's counter goes on from the value instead, so
    // that the record gets the number it had.
    if (target.DataType() == ftAutoInc && target.FieldNo() > 0 && FDbfFile) {
      FDbfFile->SetNextAutoInc(target.FieldNo() - 1, source.AsInteger());
      continue;
    }
    // Numbers stored as text go over as text: digits beyond a double's precision stay.
    if (dbfSource != nullptr && CopyNumberText(*dbfSource, source, target)) continue;
    // Varchars and varbinaries go over with their exact length (zero bytes and blanks included).
    if (dbfSource != nullptr && CopyVarLengthValue(*dbfSource, source, target)) continue;
    switch (source.DataType()) {
      case ftDateTime:
      case ftDate:
      case ftTime:
        if (FCopyDateTimeAsString && source.DataType() == ftDateTime) {
          target.SetAsString(source.AsString());
          if (OnCopyDateTimeAsString) OnCopyDateTimeAsString(*this, target, source);
        } else {
          target.SetAsDateTime(source.AsDateTime());
        }
        break;
      case ftLargeint: target.SetAsLargeInt(source.AsLargeInt()); break;
      case ftInteger:
      case ftSmallint:
      case ftAutoInc: target.SetAsInteger(source.AsInteger()); break;
      case ftFloat:
      case ftCurrency:
      case ftBCD: target.SetAsFloat(source.AsFloat()); break;
      case ftBoolean: target.SetAsBoolean(source.AsBoolean()); break;
      default: target.SetAsString(source.AsString()); break;
    }
  }
}
