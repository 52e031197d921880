// What the index fuzzers do with an index file of the engine's own tree code (MDX, NDX, CDX)
// made from arbitrary bytes over a small table: open it, walk every order both ways, check the
// trees, change keys and walk again. Every step must end normally or in the errors a damaged
// file or a refused key expression raises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/expr/convert_error.h"
#include "engine/expr/math_error.h"
#include "engine/expr/parser_exception.h"
#include "engine/index/index_file.h"
#include "engine/messages/dbf_error.h"
#include "tests/engine/table/table_test_support.h"
#include "engine/table/table_file.h"
#include "platform/os/memory_stream.h"

namespace index_fuzz {

// The small table both index fuzzers open their index images over.
inline std::vector<std::uint8_t> TableImage(std::uint8_t LanguageByte) {
  std::vector<std::string> records;
  for (int i = 0; i < 40; ++i) {
    std::string name = "NAME" + std::to_string((i * 7) % 13);
    name.resize(10, ' ');
    std::string number = std::to_string(i * 37 - 500);
    number.insert(0, 8 - number.size(), ' ');
    records.push_back(name + number + "2024010" + std::to_string(i % 9 + 1));
  }
  return TableBytes(0x03, LanguageByte, {{"NAME", 'C', 10}, {"NUM", 'N', 8}, {"DAY", 'D', 8}}, records);
}

constexpr int kMaxSteps = 4000;

inline void Walk(TIndexFile& Index) {
  int steps = 0;
  Index.First();
  while (steps++ < kMaxSteps && Index.Next()) Index.CurrentKey();
  Index.Last();
  while (steps++ < 2 * kMaxSteps && Index.Prev()) Index.PhysicalRecNo();
}

// FileName's extension picks the format.
inline void FuzzIndexFile(TDbfFile& Table, const char* FileName, const std::uint8_t* Data, std::size_t Size) {
  TIndexFile index(&Table);
  index.SetFileName(FileName);
  index.SetStream(std::make_shared<os::TMemoryStream>(std::vector<std::uint8_t>(Data, Data + Size)));
  index.SetMode(pfMemoryOpen);
  try {
    index.Open();
    if (index.ForceClose()) return;
    std::vector<std::uint8_t> record(static_cast<std::size_t>(Table.RecordSize()));
    std::vector<std::uint8_t> other(record.size());
    for (std::int32_t tag = 0; tag < index.TagCount(); ++tag) {
      index.SelectTag(tag);
      if (index.KeyLen() == 0) continue;
      Walk(index);
      std::vector<std::pair<std::int32_t, std::string>> entries;
      std::vector<std::string> problems;
      index.CheckTree(entries, problems);
    }
    for (std::int32_t recNo = 1; recNo <= 6; ++recNo) {
      Table.ReadRecord(recNo, record.data());
      Table.ReadRecord(recNo + 10, other.data());
      if (!index.Insert(recNo + 40, record.data())) index.ClearLastError();
      if (!index.Update(recNo, record.data(), other.data())) index.ClearLastError();
      index.Delete(recNo + 20, other.data());
    }
    for (std::int32_t tag = 0; tag < index.TagCount(); ++tag) {
      index.SelectTag(tag);
      if (index.KeyLen() > 0) Walk(index);
    }
    index.Close();
  } catch (const EDbfError&) {
  } catch (const EParserException&) {
    // A key expression the compiler refuses: reported as such, as for any expression.
  } catch (const EConvertError&) {
    // A number in a key expression out of range, likewise.
  } catch (const EMathError&) {
    // A key expression that divides by zero: evaluation errors reach the caller.
  }
}

}  // namespace index_fuzz
