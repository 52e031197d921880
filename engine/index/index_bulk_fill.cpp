// Filling an empty tag of a TIndexFile from every record at once: keys gathered, sorted, laid out bottom-up.
#include "engine/index/index_file.h"

#include <algorithm>
#include <cstring>

#include "engine/table/table_file.h"

void TIndexFile::BeginBulkFill() {
  AbandonBulkFill();
  if (NeedLocks() || !HasCurrent() || !KeysMaintained() || !FFormat->LaysOutTrees()) return;
  const TNodeView root = [&] {
    LoadNode(0, HeaderView().RootPage());
    return View(Current().Chain[0]);
  }();
  if (root.Count() != 0 || root.IsBranch()) return;
  FBulkFill = true;
  const std::size_t records = FDbfFile != nullptr ? static_cast<std::size_t>(std::max(FDbfFile->RecordCount(), 0)) : 0;
  FBulkKeys.reserve(records * static_cast<std::size_t>(KeyLen()));
  FBulkEntries.reserve(records);
}

void TIndexFile::AbandonBulkFill() {
  FBulkFill = false;
  FBulkKeys.clear();
  FBulkKeys.shrink_to_fit();
  FBulkEntries.clear();
  FBulkEntries.shrink_to_fit();
}

std::uint64_t TIndexFile::SortWeights(const std::uint8_t* Key, std::size_t From) const {
  const std::size_t keyLen = static_cast<std::size_t>(KeyLen());
  const bool weighed = FCollation != kBinaryCollation && FCollation != nullptr;
  std::uint64_t weights = 0;
  for (std::size_t b = From; b < From + 8; ++b) {
    const std::uint8_t weight = b >= keyLen ? 0 : weighed ? (*FCollation)[Key[b]] : Key[b];
    weights = (weights << 8) | weight;
  }
  // A tag walked from its end (CDX) is stored ascending.
  return HeaderView().Descending() ? ~weights : weights;
}

void TIndexFile::GatherKey(std::int32_t RecNo, const std::uint8_t* Buffer) {
  // What AddRecordKey leaves out.
  if (!HasEntry(Buffer)) return;
  const std::uint8_t* key = ExtractKeyFromBuffer(Buffer);
  TBulkEntry entry{0, 0, static_cast<std::uint32_t>(FBulkEntries.size()), RecNo};
  // Character keys are weighed here, once each, so that most comparisons of the sort are two
  // comparisons of numbers.
  if (KeyType() == 'C') {
    entry.Head = SortWeights(key, 0);
    entry.Next = SortWeights(key, 8);
  }
  FBulkKeys.insert(FBulkKeys.end(), key, key + KeyLen());
  FBulkEntries.push_back(entry);
}

void TIndexFile::EndBulkFill() {
  if (!FBulkFill) return;
  FBulkFill = false;
  const std::size_t keyLen = static_cast<std::size_t>(KeyLen());
  const std::size_t count = FBulkEntries.size();
  if (count == 0) {
    AbandonBulkFill();
    return;
  }
  auto keyOf = [&](const TBulkEntry& entry) { return FBulkKeys.data() + static_cast<std::size_t>(entry.Index) * keyLen; };
  // Equal keys keep the order of their records, as inserting one after the other keeps them.
  if (KeyType() == 'C') {
    // The weights of the first sixteen bytes decide almost always; the rest is weighed as needed.
    constexpr std::size_t kWeighed = 16;
    const bool descending = HeaderView().Descending();
    std::sort(FBulkEntries.begin(), FBulkEntries.end(), [&](const TBulkEntry& a, const TBulkEntry& b) {
      if (a.Head != b.Head) return a.Head < b.Head;
      if (a.Next != b.Next) return a.Next < b.Next;
      if (keyLen > kWeighed) {
        const int r = CompareWeighted(FCollation, keyOf(a) + kWeighed, static_cast<std::int32_t>(keyLen - kWeighed),
                                      keyOf(b) + kWeighed, static_cast<std::int32_t>(keyLen - kWeighed)) - 2;
        if (r != 0) return descending ? r > 0 : r < 0;
      }
      return a.Index < b.Index;
    });
  } else {
    std::sort(FBulkEntries.begin(), FBulkEntries.end(), [&](const TBulkEntry& a, const TBulkEntry& b) {
      const int r = CompareKeys(keyOf(a), keyOf(b));
      return r != 0 ? r < 0 : a.Index < b.Index;
    });
  }
  const bool firstOfKeyOnly = UniqueMode() != iuNormal;
  // The tree is laid out past the cache, which is cleared afterwards: what it holds for the file
  // goes first, lest the cleared blocks be lost or overwrite the new nodes later.
  FPageCache.WriteDirty();
  TIndexTagSlot& slot = Current();
  TTagHeaderView header = HeaderView();
  std::int32_t nextPage = FirstFreePage();
  const std::int32_t firstPage = nextPage;
  // The first leaf takes the empty root's page.
  const std::int32_t emptyRoot = header.RootPage();
  std::size_t at = 0;
  const std::uint8_t* previous = nullptr;
  const std::int32_t root =
      LayOutTree(*this, nextPage, [&](std::int32_t& RecNo, const std::uint8_t*& Key) {
        for (; at < count; ++at) {
          const std::uint8_t* key = keyOf(FBulkEntries[at]);
          if (firstOfKeyOnly && previous != nullptr && CompareKeys(previous, key) == 0) continue;
          previous = key;
          RecNo = FBulkEntries[at].RecNo;
          Key = key;
          ++at;
          return true;
        }
        return false;
      },
      emptyRoot);
  // The nodes went to the file past the cache, the empty root's page among them.
  FPageCache.Clear();
  FHeldBackEnd = 0;
  ForgetChain(slot);
  header.SetRootPage(root);
  header.SetPageCounter(header.PageCounter() + (nextPage - firstPage));
  FFormat->StoreLaidOutEnd(*this, nextPage);
  WriteTagHeader(slot);
  AbandonBulkFill();
}
