// The customer table with tags on KUNDENNR, NAME, FIRMA and PLZ through appends, key edits,
// deletions and recalls, a pack and a zap: after each phase every index checks clean and every
// tag walks the records in the order of a sort done here from the collation's weights.
// PELMARIN_CUSTOMER_RECORDS and PELMARIN_CUSTOMER_OPERATIONS set the size
// (scripts/index-customer-scenario runs the large case).
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/default_customer_columns.h"
#include "engine/dataset/dbf_dataset.h"
#include "engine/index/collation.h"
#include "engine/index/index_file.h"
#include "engine/index/table_indexes.h"
#include "tests/engine/index/index_test_support.h"
#include "tests/engine/table/table_test_support.h"

namespace {

// An unset variable, text that is no number, zero and negative values all give Default.
int SizeFromEnvironment(const char* Name, int Default) {
  const char* value = std::getenv(Name);
  return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : Default;
}

// Each name serves as tag, key expression and field name. The position in this array is also the
// field index used throughout TCustomerTable, so FKeyFields has to keep the same order.
const char* const kTags[] = {"KUNDENNR", "NAME", "FIRMA", "PLZ"};

// Names in code page 1252 with the letters the West-European collation orders apart from bytes.
const char* const kNames[] = {"M\xFCller", "Mueller", "M\xF6ller", "Meier", "Maier", "Schmidt", "Schr\xF6" "der",
                              "Wei\xDF", "Weiss", "\xD6zdemir", "\xC5" "berg", "Becker", "bauer", "Zander",
                              "\xC4rmel", "von Arnim", "d'Artois", "M\xFCller-L\xFC" "denscheid"};
const char* const kFirms[] = {"Gr\xFCn & S\xF6hne", "Gruen AG", "Alpha", "alpha", "\xC9" "cole Sup\xE9rieure",
                              "Zimmerei Kr\xE4mer", "Kraemer", "B\xE4" "ckerei", "Baeckerei Hofmann", ""};

// Owns the table and applies random changes to it, then compares its tags with an order worked out
// independently. Expected keys are rebuilt from the records at every check, so no model of the
// table has to be kept in step with the changes. The definitions in FKeyFields belong to the open
// table and are valid only until it closes.
class TCustomerTable {
 public:
  TCustomerTable() : FName(FFolder.File("kunden.dbf")) {
    std::vector<std::pair<std::string, std::pair<TFieldType, int>>> fields;
    for (const TDefaultColumn& column : DefaultColumns) fields.push_back({column.Name, {column.Kind, column.Length}});
    CreateTable(FName, xBaseIV, fields, 0x57);
    Table.SetProductionIndexOpener(IndexEngineOpener());
    OpenTable(Table, FName, pfExclusiveOpen);
    FindKeyFields();
    const PCollationTable collation = CollationForLanguage(Table.LanguageId());
    // The binary collation has no weight table to look into; there each byte is its own weight.
    for (int b = 0; b < 256; ++b)
      FWeights[static_cast<std::size_t>(b)] =
          collation == kBinaryCollation ? static_cast<std::uint8_t>(b) : (*collation)[static_cast<std::size_t>(b)];
  }

  TDbfFile Table;

  std::size_t KeyFieldCount() const { return FKeyFields.size(); }

  void CreateTags() {
    for (const char* tag : kTags) ASSERT_NE(OpenIndex(Table, tag, tag, {}, true), nullptr) << tag;
  }

  // Blanks everywhere but in the key fields; the blank first byte also marks the record as not
  // deleted.
  std::vector<std::uint8_t> NewRecord() {
    std::vector<std::uint8_t> record(static_cast<std::size_t>(Table.RecordSize()), ' ');
    for (std::size_t field = 0; field < FKeyFields.size(); ++field) SetField(record, field, RandomValue(field));
    return record;
  }

  // Draws one of 20 actions. 0 to 5 insert, as does any action on an empty table, which also keeps
  // the modulo below from dividing by zero. 6 to 8 delete a live record, 6 to 11 recall a deleted
  // one, and the rest edit keys. So 7 on a deleted record recalls it, and 10 on a live one edits
  // it.
  void RandomOperation() {
    const int action = static_cast<int>(FRandom() % 20);
    const std::int32_t count = Table.RecordCount();
    if (action < 6 || count == 0) {
      std::vector<std::uint8_t> record = NewRecord();
      Table.Insert(record.data());
      return;
    }
    const std::int32_t recNo = static_cast<std::int32_t>(1 + FRandom() % static_cast<std::uint32_t>(count));
    std::vector<std::uint8_t> record(static_cast<std::size_t>(Table.RecordSize()));
    Table.ReadRecord(recNo, record.data());
    const bool deleted = record[0] == '*';
    if (action < 9 && !deleted) return SetRecordDeleted(Table, recNo, true);
    if (action < 12 && deleted) return SetRecordDeleted(Table, recNo, false);
    // A key edit: one to all four key fields get new values.
    const std::size_t first = FRandom() % FKeyFields.size();
    // The edited fields are neighbours: with four fields and first at 2, last is 2 or 3, so the
    // range never runs past the end.
    const std::size_t last = first + FRandom() % (FKeyFields.size() - first);
    for (std::size_t field = first; field <= last; ++field) SetField(record, field, RandomValue(field));
    EditRecord(Table, recNo, record);
  }

  // Packs or empties the table as the program does: through a dataset that has it to itself.
  void Pack() { OnDataset([](TDbfDataSet& Dataset) { Dataset.PackTable(); }); }
  void Zap() { OnDataset([](TDbfDataSet& Dataset) { Dataset.Zap(); }); }

  // Every index checks clean and every tag walks the records in the collation's order.
  void ExpectIndexesFollowTheRecords(const std::string& Phase) {
    const std::vector<std::string> problems = CheckIndexes(Table);
    EXPECT_EQ(problems.size(), 0u) << Phase;
    for (std::size_t i = 0; i < problems.size() && i < 5; ++i) ADD_FAILURE() << Phase << ": " << problems[i];
    // Indexed by field and then by record number minus one. Deleted records are included, so a tag
    // has to hold an entry for them as well.
    std::vector<std::vector<std::string>> values(FKeyFields.size());
    std::vector<std::uint8_t> record(static_cast<std::size_t>(Table.RecordSize()));
    for (std::int32_t recNo = 1; recNo <= Table.RecordCount(); ++recNo) {
      Table.ReadRecord(recNo, record.data());
      for (std::size_t field = 0; field < FKeyFields.size(); ++field) values[field].push_back(Weighed(record, field));
    }
    TIndexFile* mdx = GetIndexFile(Table, kTags[0]);
    ASSERT_NE(mdx, nullptr);
    for (std::size_t field = 0; field < FKeyFields.size(); ++field) {
      mdx->SetIndexName(kTags[field]);
      std::vector<std::string> walked;
      for (std::int32_t recNo : WalkTag(*mdx)) walked.push_back(values[field][static_cast<std::size_t>(recNo - 1)]);
      std::vector<std::string> sorted = values[field];
      // std::string compares its characters as unsigned bytes, so weights from 128 up sort after
      // the lower ones. Records with equal keys have equal strings here, so their order among
      // themselves is not checked, while a missing or extra entry changes the length and fails.
      std::sort(sorted.begin(), sorted.end());
      EXPECT_TRUE(walked == sorted) << Phase << ": tag " << kTags[field] << " walks " << walked.size()
                                    << " entries out of order or not one per record (" << sorted.size() << ")";
    }
  }

 private:
  // The table is closed first because the dataset opens the same file exclusively. Afterwards it
  // is opened again and the key fields are looked up anew, since the old definitions went with the
  // closed table.
  void OnDataset(const std::function<void(TDbfDataSet&)>& Work) {
    Table.Close();
    TDbfDataSet dataset;
    dataset.SetFilePath(FFolder.Path());
    dataset.SetTableName("kunden.dbf");
    dataset.SetExclusive(true);
    dataset.Open();
    Work(dataset);
    dataset.Close();
    OpenTable(Table, FName, pfExclusiveOpen);
    FindKeyFields();
  }

  // The key fields' definitions belong to the open table: found again after every opening.
  void FindKeyFields() {
    FKeyFields.clear();
    // Tags form the outer loop so that the result follows kTags and not the column order. A tag
    // without a field would shift the later ones, which is why the test checks KeyFieldCount
    // first.
    for (const char* tag : kTags)
      for (int i = 0; i < Table.FieldDefs().Count(); ++i)
        if (strcasecmp(Table.FieldDefs()[i]->FieldName().c_str(), tag) == 0) FKeyFields.push_back(Table.FieldDefs()[i]);
  }

  std::string RandomValue(std::size_t Field) {
    const std::string tag = kTags[Field];
    char digits[16];
    if (tag == "KUNDENNR") {
      // Zero-padded to a fixed width: 42 becomes K0000042.
      std::snprintf(digits, sizeof digits, "K%07u", static_cast<unsigned>(FRandom() % 10000000));
      return digits;
    }
    if (tag == "PLZ") {
      std::snprintf(digits, sizeof digits, "%05u", static_cast<unsigned>(FRandom() % 100000));
      return digits;
    }
    if (tag == "NAME") return kNames[FRandom() % std::size(kNames)] + std::string(FRandom() % 2 ? "" : " " + std::to_string(FRandom() % 40));
    return kFirms[FRandom() % std::size(kFirms)];
  }

  void SetField(std::vector<std::uint8_t>& Record, std::size_t Field, const std::string& Value) {
    const TDbfFieldDef& def = *FKeyFields[Field];
    std::uint8_t* target = Record.data() + def.Offset();
    // Blanking the whole field first keeps the tail of a longer old value from surviving a shorter
    // new one; values longer than the field are cut.
    std::memset(target, ' ', static_cast<std::size_t>(def.Size()));
    std::memcpy(target, Value.data(), std::min<std::size_t>(Value.size(), static_cast<std::size_t>(def.Size())));
  }

  // The field's bytes as the collation weighs them: these sort as the tag must.
  std::string Weighed(const std::vector<std::uint8_t>& Record, std::size_t Field) const {
    const TDbfFieldDef& def = *FKeyFields[Field];
    std::string weights;
    for (std::int32_t i = 0; i < def.Size(); ++i)
      weights.push_back(static_cast<char>(FWeights[Record[static_cast<std::size_t>(def.Offset() + i)]]));
    return weights;
  }

  // Declared before FName, whose initialiser asks it for the path.
  TTempFolder FFolder;
  std::string FName;
  std::vector<const TDbfFieldDef*> FKeyFields;
  std::array<std::uint8_t, 256> FWeights{};
  // The fixed seed repeats the same changes on every run of the same size.
  std::mt19937 FRandom{2026};
};

}  // namespace

TEST(CustomerIndexes, TagsFollowTheRecordsThroughChangesPackAndZap) {
  const int records = SizeFromEnvironment("PELMARIN_CUSTOMER_RECORDS", 5000);
  const int operations = SizeFromEnvironment("PELMARIN_CUSTOMER_OPERATIONS", 2000);
  TCustomerTable t;
  ASSERT_EQ(t.Table.LanguageId(), 0x57);
  ASSERT_EQ(t.KeyFieldCount(), std::size(kTags));
  // The records go in before the tags exist, so CreateTags has to index a filled table, while the
  // later operations test keeping the tags up to date.
  for (int i = 0; i < records; ++i) {
    std::vector<std::uint8_t> record = t.NewRecord();
    t.Table.Insert(record.data());
  }
  t.CreateTags();
  t.ExpectIndexesFollowTheRecords("tags created");
  for (int i = 0; i < operations; ++i) t.RandomOperation();
  t.ExpectIndexesFollowTheRecords("after the changes");
  const std::int32_t before = t.Table.RecordCount();
  t.Pack();
  // Holds only if the random operations left at least one record deleted.
  EXPECT_LT(t.Table.RecordCount(), before);
  t.ExpectIndexesFollowTheRecords("after the pack");
  t.Zap();
  EXPECT_EQ(t.Table.RecordCount(), 0);
  t.ExpectIndexesFollowTheRecords("after the zap");
  // The first of these meets an empty table and therefore inserts.
  for (int i = 0; i < 300; ++i) t.RandomOperation();
  t.ExpectIndexesFollowTheRecords("changes after the zap");
}
