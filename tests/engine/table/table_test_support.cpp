/*
 * Gives table tests their files by two routes. TableBytes lays out header, descriptors and records
 * by hand without the engine, and WriteFileBytes puts such bytes on disk; CreateTable goes through
 * the engine's own create sequence instead. OpenTable then sets name and mode before it opens
 * either kind.
 */
#include "app/default_customer_columns.h"
#include "tests/engine/table/table_test_support.h"

#include "engine/table/read_freshness.h"
#include "platform/os/sleep.h"

void AfterTheFreshnessLife() {
  // A tick more than the life, as the cheap clock may lag by one.
  os::SleepMs(static_cast<std::uint32_t>(TReadFreshness::kLife.count()) + 20);
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& FileName) {
  // The string serves as a byte container; copying by iterators keeps embedded zero bytes.
  const std::string text = ReadWholeFile(FileName);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

void WriteFileBytes(const std::string& FileName, const std::vector<std::uint8_t>& Bytes) {
  WriteWholeFile(FileName, std::string(Bytes.begin(), Bytes.end()));
}

std::vector<std::uint8_t> TableBytes(std::uint8_t Version, std::uint8_t LanguageByte,
                                     const std::vector<TColumn>& Columns,
                                     const std::vector<std::string>& Records) {
  // Starts at 1 for the deletion flag: columns of 5 and 10 bytes give 16.
  int recordSize = 1;
  for (const TColumn& column : Columns) recordSize += column.Size;
  // Fixed part, one 32-byte descriptor per column, one terminator byte: two columns give 97.
  const int headerSize = 32 + 32 * static_cast<int>(Columns.size()) + 1;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(headerSize), 0);
  bytes[0] = Version;
  bytes[1] = 124;
  bytes[2] = 1;
  bytes[3] = 1;
  // Low byte first: 300 records become 2C 01 00 00.
  for (int i = 0; i < 4; ++i) bytes[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(Records.size() >> (8 * i));
  bytes[8] = static_cast<std::uint8_t>(headerSize);
  bytes[9] = static_cast<std::uint8_t>(headerSize >> 8);
  bytes[10] = static_cast<std::uint8_t>(recordSize);
  bytes[11] = static_cast<std::uint8_t>(recordSize >> 8);
  bytes[29] = LanguageByte;
  for (std::size_t i = 0; i < Columns.size(); ++i) {
    std::uint8_t* descriptor = bytes.data() + 32 + 32 * i;
    // Shorter names stay zero-padded from the initial fill; bytes past the eleventh are dropped.
    for (std::size_t c = 0; c < Columns[i].Name.size() && c < 11; ++c)
      descriptor[c] = static_cast<std::uint8_t>(Columns[i].Name[c]);
    descriptor[11] = static_cast<std::uint8_t>(Columns[i].Letter);
    // One byte holds the size, so a column must not exceed 255, or the descriptor disagrees with
    // recordSize.
    descriptor[16] = static_cast<std::uint8_t>(Columns[i].Size);
    descriptor[17] = static_cast<std::uint8_t>(Columns[i].Decimals);
  }
  bytes[static_cast<std::size_t>(headerSize) - 1] = 0x0D;
  for (const std::string& record : Records) {
    std::string image = " " + record;
    // Pads short records and also cuts long ones, so each record keeps the stride the header
    // states.
    image.resize(static_cast<std::size_t>(recordSize), ' ');
    bytes.insert(bytes.end(), image.begin(), image.end());
  }
  bytes.push_back(0x1A);
  return bytes;
}

void CreateTable(const std::string& FileName, TXBaseVersion Version,
                 const std::vector<std::pair<std::string, std::pair<TFieldType, int>>>& Fields,
                 std::uint8_t LanguageId) {
  TDbfFile table;
  table.SetFileName(FileName);
  table.SetMode(pfExclusiveCreate);
  table.SetDbfVersion(Version);
  table.SetFileLangId(LanguageId);
  table.Open();
  TDbfFieldDefs defs;
  defs.SetDbfVersion(Version);
  for (const auto& [name, type] : Fields) defs.Add(name, type.first, type.second);
  // The definitions reach the table only here, after Open in create mode.
  table.FinishCreate(defs, 512);
  table.Close();
}

void DefineCustomerFields(TDbfFieldDefs& Defs) {
  // Takes the application's own column list, so tests follow its changes.
  for (const TDefaultColumn& column : DefaultColumns) Defs.Add(column.Name, column.Kind, column.Length);
}

void OpenTable(TDbfFile& Table, const std::string& FileName, TPagedFileMode Mode) {
  Table.SetFileName(FileName);
  Table.SetMode(Mode);
  Table.Open();
}
