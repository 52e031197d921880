#include "engine/table/table_check.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "engine/messages/table_messages.h"
#include "engine/table/byte_order.h"
#include "engine/table/companion_file_name.h"
#include "engine/table/memo_file.h"
#include "engine/table/memo_pointer_check.h"
#include "engine/table/table_file.h"
#include "engine/table/table_header_layout.h"
#include "platform/os/file_layer.h"
#include "platform/os/memory_stream.h"
#include "platform/os/file_system.h"

namespace {

using namespace table_layout;

// The bytes of the header the file claims, as far as the file holds them; empty when it cannot
// be read.
std::vector<std::uint8_t> ReadHeaderBytes(os::TStream& Stream, std::int64_t& FileSize) {
  FileSize = std::max<std::int64_t>(Stream.Size(), 0);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::int64_t>(FileSize, 65535 + 1)));
  bytes.resize(Stream.ReadAt(bytes.data(), bytes.size(), 0));
  return bytes;
}

std::string Where(std::int32_t RecNo, const std::string& Field) {
  return "record " + std::to_string(RecNo) + " field " + Field;
}

void CheckMemos(TDbfFile& Table, std::vector<std::string>& Damage) {
  bool hasMemo = false;
  for (int i = 0; i < Table.FieldDefs().Count(); ++i) hasMemo = hasMemo || Table.FieldDefs().GetItem(i)->IsBlob();
  if (!hasMemo) return;
  TMemoFile* memo = Table.MemoFile();
  if (memo == nullptr || memo->BlockSize() <= 0) {
    Damage.push_back("the table has memo fields but no usable memo file");
    return;
  }
  if (const std::string problem = memo->NextFreeProblem(); !problem.empty()) Damage.push_back(problem);
  for (const TMemoPointerDamage& pointer : FindMemoPointerDamage(Table)) Damage.push_back(pointer.Text);
}

// FoxPro's descriptor flags: a bit no writer sets changes how a field reads (as bytes, say)
// without anything else showing it.
void CheckFoxFlags(TDbfFile& Table, std::vector<std::string>& Damage) {
  if (Table.DbfVersion() != xFoxPro) return;
  constexpr std::uint8_t kKnown = kFoxSystem | kFoxNullable | kFoxBinary | kFoxAutoInc;
  for (int i = 0; i < Table.FieldDefs().Count(); ++i) {
    const TDbfFieldDef* field = Table.FieldDefs().GetItem(i);
    if ((field->FoxFlags() & ~kKnown) != 0)
      Damage.push_back("field " + field->FieldName() + ": its descriptor's flags " + std::to_string(field->FoxFlags()) +
                       " hold bits no FoxPro writer sets");
  }
}

// A varchar's length byte (its varlength bit set) must lie within the room before it.
void CheckVarchars(TDbfFile& Table, std::vector<std::string>& Damage) {
  std::vector<const TDbfFieldDef*> varchars;
  for (int i = 0; i < Table.FieldDefs().Count(); ++i)
    if (Table.FieldDefs().GetItem(i)->IsVarLength()) varchars.push_back(Table.FieldDefs().GetItem(i));
  if (varchars.empty() || Table.NullField() == nullptr) return;
  std::vector<std::uint8_t> record(static_cast<std::size_t>(Table.RecordSize()));
  for (std::int32_t recNo = 1; recNo <= Table.RecordCount(); ++recNo) {
    if (Table.ReadRecord(recNo, record.data()) != Table.RecordSize()) break;
    for (const TDbfFieldDef* field : varchars) {
      const std::int32_t size = std::min(field->Size(), field->StoredSize());
      if (size <= 0 || Table.VarLength(*field, record.data()) == size) continue;
      const std::int32_t stored = record[static_cast<std::size_t>(field->Offset() + size - 1)];
      if (stored > size - 1)
        Damage.push_back(Where(recNo, field->FieldName()) + ": the varchar's length byte says " +
                         std::to_string(stored) + ", the field holds at most " + std::to_string(size - 1));
    }
  }
}

// The header's production index flag and the file beside the table (the MDX, a FoxPro table's
// structural CDX) agree: a flag without the file leaves the orders other programs expect
// unmaintained, a file without the flag is never opened and goes stale with every change.
void CheckProductionIndexLink(const std::string& FileName, TXBaseVersion Version, std::uint8_t Flags,
                              std::vector<std::string>& Damage) {
  const bool foxPro = Version == xFoxPro;
  // FoxPro keeps more flags in the byte (a memo file, a database container).
  const bool flagged = foxPro ? (Flags & kFoxStructuralIndex) != 0 : Flags != 0;
  const std::string index = CompanionFileName(FileName, foxPro ? ".cdx" : ".mdx");
  const bool exists = os::FileExists(index);
  if (flagged && !exists) Damage.push_back(MissingProductionIndexReason(index));
  if (!flagged && exists) Damage.push_back(UnlinkedProductionIndexReason(index));
}

}  // namespace

void CheckTableFiles(const std::string& FileName, std::vector<std::string>& Damage) {
  std::int64_t fileSize = 0;
  std::unique_ptr<os::TStream> stream = os::OpenFileStream(FileName, os::faReadOnly, os::fcOpenExisting);
  const std::vector<std::uint8_t> bytes = ReadHeaderBytes(*stream, fileSize);
  if (bytes.empty()) {
    Damage.push_back(EmptyTableFileReason());
    return;
  }
  if (bytes.size() < kShortMainHeader) {
    Damage.push_back(ShortTableFileReason(static_cast<std::int64_t>(bytes.size())));
    return;
  }
  TXBaseVersion version = VersionFromByte(bytes[kVersion], bytes[kLanguage]);
  if (version == xUnknown) {
    Damage.push_back(UnknownVersionReason(bytes[kVersion]));
    return;
  }
  const std::int32_t headerSize = ReadLE16(bytes.data() + kHeaderSize);
  const std::int32_t recordSize = ReadLE16(bytes.data() + kRecordSize);
  const std::uint32_t count = ReadLE32(bytes.data() + kRecordCount);
  const std::string problem = HeaderSizeProblem(version, headerSize, static_cast<std::int64_t>(bytes.size()));
  if (!problem.empty()) {
    Damage.push_back(problem);
    return;
  }
  if (static_cast<std::size_t>(headerSize) <= bytes.size()) version = RecognisedVersion(version, bytes.data(), headerSize);
  const std::vector<TDescriptor> descriptors = DecodeDescriptors(bytes.data(), headerSize, version);
  const std::int64_t fieldBytes =
      StoredRecordSize(descriptors, CountsWideCharacters(descriptors, version, recordSize));
  if (fieldBytes != recordSize) {
    Damage.push_back("the record size " + std::to_string(recordSize) + " does not match the fields (" +
                     std::to_string(fieldBytes) + " bytes)");
  }
  if (recordSize <= 0) return;
  const std::int64_t body = fileSize - headerSize;
  const std::int64_t records = body / recordSize;
  if (count > records) {
    Damage.push_back("the header counts " + std::to_string(count) + " records, the file holds " +
                     std::to_string(records));
    if (body % recordSize > 1) {
      Damage.push_back("the file ends in " + std::to_string(body % recordSize) + " bytes of an incomplete record");
    }
  } else {
    // Readers show the counted records only; what lies behind them is left over (an append cut
    // short, or older contents). An end mark and a few bytes a writer put behind it are not.
    const std::int64_t behind = body - static_cast<std::int64_t>(count) * recordSize;
    std::uint8_t first = 0;
    const std::int64_t end = headerSize + static_cast<std::int64_t>(count) * recordSize;
    const bool endMark = behind > 0 && stream->ReadAt(&first, 1, end) == 1 && first == kEndOfFile;
    if (behind > 0 && !(endMark && behind - 1 < recordSize)) {
      Damage.push_back("the header counts " + std::to_string(count) + " records; the " + std::to_string(behind) +
                       " bytes behind them are not part of the table");
    }
  }
  CheckProductionIndexLink(FileName, version, bytes[kMdxFlag], Damage);
  if (fieldBytes > recordSize) return;  // the table cannot be opened to look at its memos

  stream.reset();
  TDbfFile table;
  table.SetFileName(FileName);
  table.SetMode(pfReadOnly);
  try {
    table.Open();
  } catch (const std::exception& error) {
    Damage.push_back(std::string("the table does not open: ") + error.what());
    return;
  }
  if (table.ForceClose()) return;
  CheckMemos(table, Damage);
  CheckFoxFlags(table, Damage);
  CheckVarchars(table, Damage);
}
