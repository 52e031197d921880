// Rewriting a TIndexFile: repaging, compacting, and laying a tree out bottom-up in full nodes.
#include "engine/index/index_file.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/index/index_tree_limits.h"
#include "engine/messages/dbf_error.h"
#include "engine/messages/index_messages.h"
#include "engine/messages/table_messages.h"
#include "platform/os/file_system.h"

// ---------------------------------------------------------------- repaging and compacting

void TIndexFile::RepageFile() {
  // Refused before the file is flushed or a temporary file is made: CopyNode views a raw block as
  // a node and patches its child pages there, which works only when both have the same form.
  if (!FNodesInPlace) throw EDbfError(FillPlaceholder(kMsgIndexNotRewritten, "%s", FileName()));
  RewriteFile(false);
}
void TIndexFile::CompactFile() {
  if (!FNodesInPlace) throw EDbfError(FillPlaceholder(kMsgIndexNotRewritten, "%s", FileName()));
  RewriteFile(true);
}

// Copies the subtree depth first. The page is reserved before the children take theirs, but the
// block is written after them, once their new pages are known. With 2 pages per block and NextPage
// 10, the root gets 10, its first child 12 and that child's first child 14. The depth limit also
// ends a loop of child pages.
std::int32_t TIndexFile::CopyNode(TPagedFile& Target, std::int32_t& NextPage, std::int32_t PageNo, std::size_t Depth) {
  if (Depth >= kMaxDepth) Damaged("tree too deep");
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(FGeometry->BlockSize));
  ReadBlock(PageNo, buffer.data());
  const std::int32_t newPage = NextPage;
  NextPage += FGeometry->PagesPerBlock();
  const TNodeView node = View(buffer.data());
  if (!node.CountFits()) Damaged(node.IsBranch() ? "branch count" : "leaf count");
  if (node.IsBranch()) {
    // A branch has one child more than it has keys, so the loop includes Count().
    for (std::int32_t i = 0; i <= node.Count(); ++i)
      node.StoreRecAndChild(i, 0, CopyNode(Target, NextPage, node.ChildPage(i), Depth + 1), true);
  }
  Target.WriteRecord(newPage, buffer.data());
  return newPage;
}

std::int32_t TIndexFile::BuildCompactTree(TPagedFile& Target, std::int32_t& NextPage) {
  WalkFirst();
  return LayOutTree(Target, NextPage, [this](std::int32_t& RecNo, const std::uint8_t*& Key) {
    if (!StepForward()) return false;
    RecNo = PhysicalRecNo();
    // The pointer need only last until the next step: append copies the key before it asks for
    // another entry.
    Key = CurrentKey();
    return true;
  });
}

// Fills one open node per level and hands each finished node's page and greatest key to the level
// above. With maxKeys 3 and seven entries, the fourth and the seventh each close a full leaf; the
// end closes the leaf holding the seventh, and a root with three children and two keys follows. A
// FirstPage of 0 or more goes to the first node closed, which is the first leaf.
std::int32_t TIndexFile::LayOutTree(TPagedFile& Target, std::int32_t& NextPage, const TTreeEntrySource& Next,
                                    std::int32_t FirstPage) {
  // The nodes are written front to back, so the target gathers them into large writes.
  struct TGatheredWrites {
    TPagedFile& File;
    bool Before;
    explicit TGatheredWrites(TPagedFile& AFile) : File(AFile), Before(AFile.BufferAhead()) { File.SetBufferAhead(true); }
    ~TGatheredWrites() { File.SetBufferAhead(Before); }
    TGatheredWrites(const TGatheredWrites&) = delete;
    TGatheredWrites& operator=(const TGatheredWrites&) = delete;
  } gathered(Target);
  if (!FNodesInPlace) return FFormat->LayOutTree(*this, Target, NextPage, Next, FirstPage);
  const std::size_t blockSize = static_cast<std::size_t>(FGeometry->BlockSize);
  const std::size_t keyLen = static_cast<std::size_t>(KeyLen());
  const std::int32_t maxKeys = HeaderView().MaxKeys();
  struct TLevel {
    std::vector<std::uint8_t> Buffer;
    std::int32_t Count;  // entries stored, a branch's last becoming its child slot when closed
  };
  std::vector<TLevel> levels;
  // A node gets its page when it is finished, after its children.
  auto newNode = [&](std::size_t level) {
    if (levels.size() <= level) levels.push_back({});
    levels[level].Buffer.assign(blockSize, 0);
    levels[level].Count = 0;
  };
  // Writes a node; answers its page, its greatest key in FSeparator.
  auto closeNode = [&](std::size_t level) {
    TLevel& node = levels[level];
    const TNodeView view = View(node.Buffer.data());
    if (level == 0) {
      view.SetCount(node.Count);
      view.ClearEntryHeader(node.Count);
      // An empty tree still gets one leaf with count 0; max keeps the entry index valid, and no
      // level above reads that separator.
      std::memcpy(FSeparator.data(), view.KeyOfEntry(std::max(node.Count - 1, 0)), keyLen);
    } else {
      // The last stored entry stays as the rightmost child only. Its key lies behind the count but
      // is still the greatest of the subtree, so it becomes the separator.
      view.SetCount(node.Count - 1);
      std::memcpy(FSeparator.data(), view.KeyOfEntry(node.Count - 1), keyLen);
    }
    std::int32_t page = FirstPage;
    if (page >= 0) {
      FirstPage = -1;
    } else {
      page = NextPage;
      NextPage += FGeometry->PagesPerBlock();
    }
    Target.WriteRecord(page, node.Buffer.data());
    return page;
  };
  std::function<void(std::size_t, std::int32_t, const std::uint8_t*)> append =
      [&](std::size_t level, std::int32_t number, const std::uint8_t* key) {
        if (levels.size() <= level) newNode(level);
        if (levels[level].Count == maxKeys) {
          const std::int32_t page = closeNode(level);
          // A copy, because closing a full node further up overwrites FSeparator before this key
          // is stored.
          std::array<std::uint8_t, kKeyBufferSize> separator = FSeparator;
          append(level + 1, page, separator.data());
          newNode(level);
        }
        // Taken only now: the append above may add a level and move the elements of levels.
        TLevel& target = levels[level];
        const TNodeView view = View(target.Buffer.data());
        view.StoreRecAndChild(target.Count, level == 0 ? number : 0, level == 0 ? 0 : number, level > 0);
        std::memcpy(view.KeyOfEntry(target.Count), key, keyLen);
        ++target.Count;
      };
  newNode(0);
  std::int32_t recNo = 0;
  const std::uint8_t* key = nullptr;
  while (Next(recNo, key)) append(0, recNo, key);
  std::int32_t page = -1;
  // Closes the open nodes from the leaf upwards. The size is read again each round, since passing
  // a page up can fill a branch and add a level; the last node closed is the root.
  for (std::size_t level = 0; level < levels.size(); ++level) {
    page = closeNode(level);
    if (level + 1 < levels.size()) {
      std::array<std::uint8_t, kKeyBufferSize> separator = FSeparator;
      append(level + 1, page, separator.data());
    }
  }
  return page;
}

// Builds the new file beside the old one and replaces the old one only after the new one is
// written and closed without error.
void TIndexFile::RewriteFile(bool Compact) {
  CheckExclusiveAccess();
  Flush();
  const std::size_t dot = FileName().find_last_of('.');
  const std::string stem = FileName().substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : FileName().substr(dot);
  std::string tempName;
  for (int n = 1;; ++n) {
    tempName = stem + "_" + std::to_string(n) + extension;
    if (!os::FileExists(tempName)) break;
  }
  const std::int32_t previous = FSelectedIndex;
  {
    TPagedFile temp;
    temp.SetFileName(tempName);
    temp.SetMode(pfExclusiveCreate);
    temp.SetPageOffsetByHeader(false);
    temp.OpenFile();
    temp.SetHeaderSize(FGeometry->HeaderSize);
    temp.SetRecordSize(FGeometry->BlockSize);
    temp.SetPageSize(FGeometry->PageSize);
    std::memcpy(temp.Header(), Header(), static_cast<std::size_t>(FGeometry->HeaderSize));
    std::int32_t nextPage = FGeometry->FirstPage();
    std::vector<std::uint8_t> tagHeader(static_cast<std::size_t>(FGeometry->BlockSize));
    for (std::int32_t i = 0; i < TagCount(); ++i) {
      SelectTag(i);
      if (!Current().Parser) continue;
      // Works on a copy, so the tag's own header keeps the old root while the old tree is being
      // read.
      std::memcpy(tagHeader.data(), Current().Header.data(), tagHeader.size());
      // The header's page comes before the tree's pages, but the header is placed last, when root
      // and page counter are known.
      const std::int32_t headerPage = nextPage;
      nextPage += FGeometry->PagesPerBlock();
      const std::int32_t root =
          Compact ? BuildCompactTree(temp, nextPage) : CopyNode(temp, nextPage, HeaderView().RootPage(), 0);
      TTagHeaderView view(tagHeader.data());
      view.SetRootPage(root);
      view.SetPageCounter(nextPage);
      FFormat->PlaceRewrittenTag(*this, temp, i, headerPage, tagHeader.data());
    }
    FFormat->FinishRewrite(temp, nextPage);
    temp.WriteHeader();
    temp.CloseFile();
    // Asked after CloseFile, so that a write failing only at closing is seen before the old file
    // is deleted.
    if (temp.WriteError()) throw EDbfError(TDbErrorKind::WriteFailed, kMsgWriteError);
  }
  const TPagedFileMode mode = Mode();
  Close();
  // The rename is tried only after the delete succeeded; if it fails, the rewritten index remains
  // under the temporary name.
  if (!os::DeleteFile(FileName()) || !os::RenameFile(tempName, FileName())) throw EDbfError(TDbErrorKind::WriteFailed, kMsgWriteError);
  SetMode(mode);
  DisableForceCreate();
  Open();
  SelectTag(previous);
}
