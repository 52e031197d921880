/*
 * Picks the format object for an index file by its name and supplies the behaviour a format gets
 * when it overrides nothing. The defaults suit nodes of fixed entries that are used as the file
 * holds them: decoding and encoding do nothing, and fullness and splits go by entry counts alone.
 * The key hooks answer false, which sends TIndexFile to its own double and packed decimal
 * encodings.
 */
#include "engine/index/index_format.h"

#include <stdexcept>

#include "engine/index/cdx_format.h"
#include "engine/index/cdx_layout.h"
#include "engine/index/index_file.h"
#include "engine/index/index_key.h"
#include "engine/index/mdx_format.h"
#include "engine/index/mdx_layout.h"
#include "engine/index/ndx_format.h"

// The static objects are built on the first call and live until the program ends, so callers may
// keep the reference. A name that neither test recognises is not refused but gets kNdx.
const TIndexFormat& IndexFormatForFile(const std::string& FileName) {
  static const TMdxFormat kMdx;
  static const TNdxFormat kNdx;
  static const TCdxFormat kCdx;
  if (IsMdxFileName(FileName)) return kMdx;
  if (IsCdxFileName(FileName)) return kCdx;
  return kNdx;
}

void TIndexFormat::PlaceRewrittenTag(TIndexFile& File, TPagedFile& Target, std::int32_t Slot, std::int32_t HeaderPage,
                                     const std::uint8_t* Header) const {
  (void)File, (void)Target, (void)Slot, (void)HeaderPage, (void)Header;
}

void TIndexFormat::FinishRewrite(TPagedFile& Target, std::int32_t NextPage) const { (void)Target, (void)NextPage; }

std::uint32_t TIndexFormat::KeyCaseCodePage(const TIndexFile& File) const {
  (void)File;
  return 0;
}

std::string TIndexFormat::KeyLayoutProblem(char KeyType, std::int32_t KeyLen) const {
  // ExtractKeyFromBuffer can also build 'L' keys, but this default rejects that type, so a format
  // that stores it has to override the check.
  if (KeyType != 'C' && KeyType != 'N' && KeyType != 'D' && KeyType != 'F') return "unknown key type";
  // Character keys pass with whatever length they have; date keys are held to the same two lengths
  // as numbers.
  if (KeyType != 'C' && KeyLen != kDateKeyLen && KeyLen != kMdxNumericKeyLen) return "numeric key length";
  return {};
}

TIndexGeometry TIndexFormat::NodeGeometry(std::int32_t KeyLen) const {
  (void)KeyLen;
  return Geometry();
}

// Leaves Node untouched, which is enough only while NodesInPlace answers true. A format that
// answers false there has to override this together with EncodeNode.
void TIndexFormat::DecodeNode(TIndexFile& File, const TIndexTagSlot& Slot, const std::uint8_t* Block,
                              std::uint8_t* Node, TLeafCounts* Counts) const {
  (void)File, (void)Slot, (void)Block, (void)Node, (void)Counts;
}

void TIndexFormat::EncodeNode(TIndexFile& File, const TIndexTagSlot& Slot, std::int32_t PageNo,
                              const std::uint8_t* Node, std::uint8_t* Block, const TLeafCounts* Counts) const {
  (void)File, (void)Slot, (void)PageNo, (void)Node, (void)Block, (void)Counts;
}

std::int32_t TIndexFormat::LayOutTree(TIndexFile& File, TPagedFile& Target, std::int32_t& NextPage,
                                      const TTreeEntrySource& Next, std::int32_t FirstPage) const {
  (void)File, (void)Target, (void)NextPage, (void)Next, (void)FirstPage;
  // TIndexFile lays out fixed-entry nodes itself and asks only formats that lay out their own.
  throw std::logic_error("this index format lays out no trees");
}

bool TIndexFormat::NodeFull(const TIndexFile& File, const TIndexTagSlot& Slot, TIndexPage& Page,
                            const TNodeView& Node) const {
  (void)File, (void)Slot, (void)Page;
  // A branch keeps room for its trailing child slot.
  return Node.IsBranch() ? Node.Count() >= Node.MaxKeys() - 1 : Node.Count() >= Node.MaxKeys();
}

std::int32_t TIndexFormat::SplitCount(const TIndexFile& File, const TIndexTagSlot& Slot, const TNodeView& Node,
                                      std::int32_t InsertAt) const {
  (void)File, (void)Slot, (void)InsertAt;
  const std::int32_t count = Node.Count();
  // The odd entry of a branch stays on the left: of seven entries a branch keeps four and a leaf
  // three.
  return count / 2 + ((Node.IsBranch() && count % 2 == 1) ? 1 : 0);
}

void TIndexFormat::NodesSplit(TIndexFile& File, TIndexPage& Left, TIndexPage& Right) const {
  (void)File, (void)Left, (void)Right;
}

void TIndexFormat::NodeUnlinked(TIndexFile& File, const TIndexPage& Node) const { (void)File, (void)Node; }

// False means that Key was not written and the caller must encode the value itself. DecodeKeyValue
// has to be overridden along with this, or KeyValue would read the format's bytes as a shared
// encoding.
bool TIndexFormat::EncodeKeyValue(char KeyType, std::int32_t KeyLen, double Value, std::uint8_t* Key) const {
  (void)KeyType, (void)KeyLen, (void)Value, (void)Key;
  return false;
}

bool TIndexFormat::DecodeKeyValue(char KeyType, std::int32_t KeyLen, const std::uint8_t* Key, double& Value) const {
  (void)KeyType, (void)KeyLen, (void)Key, (void)Value;
  return false;
}
