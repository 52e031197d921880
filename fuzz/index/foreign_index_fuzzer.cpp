// Index files of other writers' formats from arbitrary bytes over a small table: a Clipper NTX
// file is opened, walked both ways, searched, checked against its table and changed; every step
// must end normally or in EDbfError (or the expression compiler's errors for a key expression it
// refuses), never outside a buffer and never growing the file beyond reason. The first byte picks
// the format (bit 0 clear: NTX; set: FoxPro CDX, through the engine's tree code as the MDX and
// NDX fuzzer takes its files); the rest is the index file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/expr/convert_error.h"
#include "engine/expr/math_error.h"
#include "engine/expr/parser_exception.h"
#include "engine/index/ntx_check.h"
#include "engine/index/ntx_index_file.h"
#include "engine/messages/dbf_error.h"
#include "engine/table/table_file.h"
#include "fuzz/index/index_file_fuzz_steps.h"
#include "platform/os/memory_stream.h"
#include "tests/engine/table/table_test_support.h"

namespace {

constexpr int kMaxSteps = index_fuzz::kMaxSteps;
// A sound tree over this table's records never needs more pages than this.
constexpr std::int64_t kMostGrowth = 64 * 1024;


void Walk(TNtxIndexFile& Index) {
  int steps = 0;
  for (bool more = Index.First(); more && steps++ < kMaxSteps; more = Index.Next()) Index.Key();
  for (bool more = Index.Last(); more && steps++ < 2 * kMaxSteps; more = Index.Prev()) Index.RecNo();
}

void FuzzNtx(TDbfFile& Table, const std::uint8_t* Data, std::size_t Size) {
  auto stream = std::make_shared<os::TMemoryStream>(std::vector<std::uint8_t>(Data, Data + Size));
  TNtxIndexFile index(Table, "fuzz.ntx", pfMemoryOpen);
  index.SetStream(stream);
  index.OpenIndexFile();
  Walk(index);
  for (const char* key : {"NAME1", "N", "00000", ",,,"})
    if (index.Seek(reinterpret_cast<const std::uint8_t*>(key), static_cast<std::int32_t>(std::string(key).size()))) index.RecNo();
  CheckNtxIndex(Table, index);
  if (!index.ChangeRefusal().empty()) return;
  std::vector<std::uint8_t> record(static_cast<std::size_t>(Table.RecordSize()));
  std::vector<std::uint8_t> other(record.size());
  const std::int64_t before = stream->Size();
  for (std::int32_t recNo = 1; recNo <= 6; ++recNo) {
    Table.ReadRecord(recNo, record.data());
    Table.ReadRecord(recNo + 10, other.data());
    index.Insert(recNo + 40, record.data());
    index.Update(recNo, record.data(), other.data());
    index.Delete(recNo + 20, other.data());
    index.RecordDeleted(recNo + 5, other.data());
  }
  index.Flush();
  if (stream->Size() > before + kMostGrowth) __builtin_trap();
  Walk(index);
  CheckNtxIndex(Table, index);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 1) return 0;
  static const std::vector<std::uint8_t> tableImage = index_fuzz::TableImage(0);
  TDbfFile table;
  table.SetStream(std::make_shared<os::TMemoryStream>(tableImage));
  table.SetMode(pfMemoryOpen);
  table.Open();
  try {
    if ((Data[0] & 1) == 0) {
      FuzzNtx(table, Data + 1, Size - 1);
    } else {
      index_fuzz::FuzzIndexFile(table, "fuzz.cdx", Data + 1, Size - 1);
    }
  } catch (const EDbfError&) {
  } catch (const EParserException&) {
    // A key expression the compiler refuses: reported as such, as for any expression.
  } catch (const EConvertError&) {
    // A number in a key expression out of range, likewise.
  } catch (const EMathError&) {
    // A key expression that divides by zero: evaluation errors reach the caller.
  }
  return 0;
}
