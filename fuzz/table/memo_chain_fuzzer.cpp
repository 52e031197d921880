// Memo chains from arbitrary bytes: reading must end with a memo no larger than the file, and a
// memo written afterwards must read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/messages/dbf_error.h"
#include "engine/table/dbase_memo_file.h"
#include "engine/table/foxpro_memo_file.h"
#include "platform/os/memory_stream.h"

namespace {

// Reads a memo at an arbitrary block, then writes a short one and reads it back, all on the same
// open memo file. Either broken promise ends in abort, which the fuzzer reports as a crash.
template <typename TMemo>
void Exercise(TXBaseVersion version, std::int32_t blockNo, std::vector<std::uint8_t> fileBytes) {
  // Taken before the move below, which leaves fileBytes without its content.
  const auto fileSize = static_cast<std::int64_t>(fileBytes.size());
  auto stream = std::make_shared<os::TMemoryStream>(std::move(fileBytes));
  TMemo memo(nullptr);
  memo.SetDbfVersion(version);
  memo.SetMode(pfMemoryOpen);
  memo.SetStream(stream);
  memo.Open();

  os::TMemoryStream dest;
  memo.ReadMemo(blockNo, dest);
  // A chain that loops back on itself would repeat blocks and could yield more bytes than the file
  // holds.
  if (dest.Size() > fileSize) std::abort();

  const std::string text = "fuzz memo " + std::to_string(blockNo);
  os::TMemoryStream source(std::vector<std::uint8_t>(text.begin(), text.end()));
  // Starts as the block just read; the later read uses whatever number it holds after the write.
  std::int32_t written = blockNo;
  try {
    memo.WriteMemo(written, static_cast<std::int32_t>(dest.Size()), source);
  } catch (const EDbfError&) {
    return;  // a memo file without a usable block size refuses to write
  }
  os::TMemoryStream back;
  memo.ReadMemo(written, back);
  if (back.Bytes() != source.Bytes()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One byte for the format and four for the block number, lowest byte first: 04 02 01 00 00 gives
  // kind 1 and block 258. Exactly five bytes mean an empty memo file.
  if (size < 5) return 0;
  const std::uint8_t kind = data[0] % 3;
  // The shifts are done unsigned, since a high byte of 128 or more would reach the sign bit of an
  // int. Such a byte makes the block number negative.
  const std::int32_t blockNo = static_cast<std::int32_t>(static_cast<std::uint32_t>(data[1]) |
                                                         static_cast<std::uint32_t>(data[2]) << 8 |
                                                         static_cast<std::uint32_t>(data[3]) << 16 |
                                                         static_cast<std::uint32_t>(data[4]) << 24);
  std::vector<std::uint8_t> file(data + 5, data + size);
  if (kind == 0) Exercise<TDbaseMemoFile>(xBaseIII, blockNo, std::move(file));
  else if (kind == 1) Exercise<TDbaseMemoFile>(xBaseIV, blockNo, std::move(file));
  else Exercise<TFoxProMemoFile>(xFoxPro, blockNo, std::move(file));
  return 0;
}
