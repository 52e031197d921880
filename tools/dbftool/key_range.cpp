/*
 * Turns limits typed on the command line into key bytes and applies them to an order. For a
 * TIndexFile the limits become a range set on the file, which the caller then walks and cancels;
 * for an NTX order ForEachNtxEntry does the walk itself, seeking the lower limit and stopping past
 * the upper one.
 */
#include "tools/dbftool/key_range.h"

#include <cstring>
#include <optional>
#include <vector>

#include "engine/index/index_file.h"
#include "engine/index/index_key.h"
#include "engine/index/ntx_index_file.h"
#include "platform/db/date_time.h"
#include "platform/os/code_pages.h"

namespace {

// Text that the code page cannot express is used with its UTF-8 bytes.
std::string CodePageText(const std::string& Text, std::int32_t CodePage) {
  return os::FromUtf8(static_cast<std::uint32_t>(CodePage), Text).value_or(Text);
}

// Key bytes of the current tag from text given on the command line.
std::vector<std::uint8_t> KeyFromText(const TIndexFile& File, const std::string& Text, std::int32_t CodePage) {
  const std::size_t keyLen = static_cast<std::size_t>(File.KeyLen());
  // One zero byte follows the key; it is not part of KeyLen.
  std::vector<std::uint8_t> key(keyLen + 1, 0);
  if (File.KeyType() == 'C') {
    const std::string bytes = CodePageText(Text, CodePage);
    // Character keys have a fixed width: with length 5, "AB" is padded to "AB   " and "ABCDEFG" is
    // cut to "ABCDE".
    std::memset(key.data(), ' ', keyLen);
    std::memcpy(key.data(), bytes.data(), std::min(bytes.size(), keyLen));
    return key;
  }
  double value = 0;
  if (File.KeyType() == 'D') {
    const std::optional<TDateTime> date = TextToDateTime(Text, false);
    value = DateKeyValue(date ? *date : 0.0);
  } else {
    // Text that does not start with a number makes std::stod throw, which ends the command's work
    // here.
    value = std::stod(Text);
  }
  File.StoreKeyValue(value, key.data());
  return key;
}

}  // namespace

void SetKeyRangeFromText(TIndexFile& File, const std::string& From, const std::string& To, std::int32_t CodePage) {
  if (From.empty() && To.empty()) return;
  // An open end is the tag's first or last key.
  std::vector<std::uint8_t> low(static_cast<std::size_t>(File.KeyLen()) + 1, 0);
  // Both buffers start as zeros and stay so for an open end if the tag has no keys.
  std::vector<std::uint8_t> high = low;
  File.First();
  if (File.Next()) std::memcpy(low.data(), File.CurrentKey(), low.size() - 1);
  // Last stands behind the last key, so Prev is needed to reach it, mirroring First and Next.
  File.Last();
  if (File.Prev()) std::memcpy(high.data(), File.CurrentKey(), high.size() - 1);
  // A given limit replaces the end key found above, so with only From set the range runs from it
  // to the tag's last key.
  if (!From.empty()) low = KeyFromText(File, From, CodePage);
  if (!To.empty()) high = KeyFromText(File, To, CodePage);
  File.SetRange(low.data(), high.data());
}

std::vector<std::uint8_t> NtxKeyFromText(const TNtxIndexFile& File, const std::string& Text, std::int32_t CodePage) {
  std::vector<std::uint8_t> key(static_cast<std::size_t>(File.KeyLen()) + 1, 0);
  switch (File.KeyType()) {
    case 'N': File.ValueKey(std::stod(Text), key.data()); break;
    case 'D': File.ValueKey(TextToDateTime(Text, false).value_or(0.0), key.data()); break;
    default: File.TextKey(CodePageText(Text, CodePage), key.data());
  }
  return key;
}

void ForEachNtxEntry(TNtxIndexFile& File, const std::string& From, const std::string& To, std::int32_t CodePage,
                     const std::function<void(std::int32_t, const std::uint8_t*)>& Visit) {
  // An open end has an empty vector that is never read: the loop tests From and To before using
  // low or high.
  const std::vector<std::uint8_t> low = From.empty() ? std::vector<std::uint8_t>() : NtxKeyFromText(File, From, CodePage);
  const std::vector<std::uint8_t> high = To.empty() ? std::vector<std::uint8_t>() : NtxKeyFromText(File, To, CodePage);
  for (bool more = From.empty() ? File.First() : File.Seek(low.data(), File.KeyLen()); more; more = File.Next()) {
    // Only a greater key stops the walk, so entries equal to To are visited: with keys 10, 20, 20,
    // 30 and To 20, three are visited.
    if (!To.empty() && File.CompareKeys(File.Key(), high.data(), File.KeyLen()) > 0) break;
    Visit(File.RecNo(), File.Key());
  }
}
