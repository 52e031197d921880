/*
 * Reads and writes compound index files: a directory of tag names, a two-page header per tag and
 * trees of 512-byte nodes. Opening a file either writes an empty skeleton or walks the directory,
 * reads each tag's header and translates it into the shared in-memory form. Nodes are decoded when
 * read and encoded when written, and links between them change from byte offsets on disk to page
 * numbers in memory. The state lives in the index file and its tag slots; the file header in
 * memory holds the directory root and the free list's head, so several steps must set it before
 * they use it.
 */
#include "engine/index/cdx_format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "engine/index/cdx_tree_layout.h"
#include "engine/index/index_file.h"
#include "engine/index/index_names.h"
#include "engine/index/index_tree_limits.h"
#include "engine/messages/dbf_error.h"
#include "engine/messages/index_messages.h"
#include "engine/messages/table_messages.h"
#include "engine/table/table_file.h"

namespace {

constexpr TIndexGeometry kCdxFileGeometry{false, cdx_node::kBlockSize, cdx_node::kBlockSize, cdx_header::kSize,
                                          cdx_memory::kPageHeaderSize, cdx_memory::kEntryHeaderSize};
// A tag header takes two pages.
constexpr std::int32_t kTagHeaderPages = cdx_header::kSize / cdx_node::kBlockSize;
// The directory's first node follows the file header: 1024 header bytes over 512-byte blocks give
// page 2, with pages 0 and 1 taken by the header itself.
constexpr std::int32_t kDirectoryPage = cdx_header::kSize / cdx_node::kBlockSize;
constexpr std::int32_t kMaxCdxTags = cdx_header::kMaxTags;
// US-ASCII: case maps a-z and A-Z alone.
constexpr std::uint32_t kAsciiCodePage = 20127;

// Takes a page number from a decoded node. Both markers mean that there is no neighbour; page 0
// belongs to the file header and so can't be a node.
bool LinksNode(std::uint32_t Page) { return Page != cdx_node::kNoSibling && Page != 0; }

// A tag name as the directory stores it: upper case, at most ten characters.
std::string DirectoryName(const std::string& Name) {
  std::string name = Name.substr(0, cdx_header::kDirectoryKeyLen);
  // Works on the ASCII letters alone, whatever the locale, so the stored bytes are the same on
  // every machine: "customer_by" is cut and becomes "CUSTOMER_B".
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return name;
}

// The name of the collation sequence a tag header holds in its zero area, if it holds one: a run
// of four or more letters. Empty when none is there.
std::string SequenceName(const std::uint8_t* Header) {
  std::string run;
  for (int i = cdx_header::kReservedFrom; i < cdx_header::kReservedTo; ++i) {
    const char c = static_cast<char>(Header[i]);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      run += c;
      continue;
    }
    // Any other byte ends a run. Shorter runs are dropped as chance letters and the search goes
    // on: "ab", a zero, then "GENERAL" gives "GENERAL". A run that reaches the end of the area is
    // judged after the loop.
    if (run.size() >= 4) return run;
    run.clear();
  }
  return run.size() >= 4 ? run : std::string();
}

// True only when the whole expression is the name of a date-time field. A computed expression
// matches no field name and gives false, as does a missing table.
bool IsDateTimeField(const TDbfFile* Table, const std::string& Expression) {
  if (Table == nullptr) return false;
  const TDbfFieldDefs& fields = Table->FieldDefs();
  for (int i = 0; i < fields.Count(); ++i) {
    const TDbfFieldDef* field = fields.GetItem(i);
    if (SameIndexName(field->FieldName(), Expression))
      return field->NativeFieldType() == 'T' || field->NativeFieldType() == '@';
  }
  return false;
}

}  // namespace

const TIndexGeometry& TCdxFormat::Geometry() const { return kCdxFileGeometry; }

std::int32_t TCdxFormat::TagCapacity(const TIndexFile& File) const {
  (void)File;
  return kMaxCdxTags;
}

// ---------------------------------------------------------------- reading

void TCdxFormat::Open(TIndexFile& File, bool Created) const {
  File.FIndexVersion = xFoxPro;
  File.FCollation = kBinaryCollation;
  if (Created) {
    CreateSkeleton(File);
    return;
  }
  LoadDirectory(File);
}

void TCdxFormat::LoadDirectory(TIndexFile& File) {
  const std::uint32_t root = ReadLE32(File.Header() + cdx_header::kRoot);
  // The root is stored as a byte offset and has to fall on a block boundary before it can be
  // turned into a page number: 1024 becomes page 2.
  if (root % cdx_node::kBlockSize != 0) File.Damaged("tag directory root");
  if (ReadLE16(File.Header() + cdx_header::kKeyLength) != cdx_header::kDirectoryKeyLen)
    File.Damaged("tag directory key length");
  std::vector<std::pair<std::string, std::int32_t>> tags;
  CollectDirectory(File, static_cast<std::int32_t>(root / cdx_node::kBlockSize), 0, tags);
  // CollectDirectory tests the count on entering a node, so the entries of the last leaf it read
  // are only covered by this test.
  if (tags.size() > static_cast<std::size_t>(kMaxCdxTags)) File.Damaged("too many tags");
  // The slots are all made before the loop takes references to them, since growing the vector
  // later would move them.
  File.FTags.resize(tags.size());
  for (std::size_t i = 0; i < tags.size(); ++i) {
    TIndexTagSlot& slot = File.FTags[i];
    slot.Name = tags[i].first;
    slot.HeaderPageNo = tags[i].second;
    ReadTagHeader(File, slot);
    File.LoadTag(slot);
  }
}

// Walks the directory depth first, children from left to right, and appends each leaf entry as a
// name and the page of its tag header. The depth limit ends the descent when damaged child links
// form a loop, and the tag limit stops a directory that fans out too far.
void TCdxFormat::CollectDirectory(TIndexFile& File, std::int32_t PageNo, std::size_t Depth,
                                  std::vector<std::pair<std::string, std::int32_t>>& Tags) {
  if (Depth >= kMaxDepth) File.Damaged("tag directory too deep");
  if (Tags.size() > static_cast<std::size_t>(kMaxCdxTags)) File.Damaged("too many tags");
  const std::int32_t keyLen = cdx_header::kDirectoryKeyLen;
  std::array<std::uint8_t, cdx_node::kBlockSize> block{};
  File.CheckPageNo(PageNo);
  File.ReadBlock(PageNo, block.data());
  const TIndexGeometry geometry = CdxNodeGeometry(keyLen);
  // The decoded node has the size its geometry gives, not that of the 512-byte block, because
  // compressed entries are spread out to a fixed size.
  std::vector<std::uint8_t> node(static_cast<std::size_t>(geometry.BlockSize));
  const std::string problem = DecodeCdxNode(block.data(), keyLen, ' ', node.data());
  if (!problem.empty()) File.Damaged("tag directory " + problem);
  const TNodeView view(node.data(), geometry, EntrySizeFor(keyLen, cdx_memory::kEntryHeaderSize), cdx_memory::kCapacity);
  if (view.IsBranch()) {
    // A branch with Count separators has Count + 1 children, hence the inclusive bound.
    for (std::int32_t i = 0; i <= view.Count(); ++i) CollectDirectory(File, view.ChildPage(i), Depth + 1, Tags);
    return;
  }
  for (std::int32_t i = 0; i < view.Count(); ++i) {
    const char* key = reinterpret_cast<const char*>(view.KeyOfEntry(i));
    std::size_t length = keyLen;
    while (length > 0 && (key[length - 1] == ' ' || key[length - 1] == '\0')) --length;
    // In the directory, the record number of an entry is the byte offset of the tag's header. It
    // must be a block boundary behind the file header: 1536 is accepted as page 3, while 512 would
    // lie inside the header.
    const std::uint32_t offset = static_cast<std::uint32_t>(view.RecNo(i));
    if (offset % cdx_node::kBlockSize != 0 || offset < static_cast<std::uint32_t>(cdx_header::kSize))
      File.Damaged("tag header offset");
    Tags.emplace_back(std::string(key, length), static_cast<std::int32_t>(offset / cdx_node::kBlockSize));
  }
}

void TCdxFormat::ReadTagHeader(TIndexFile& File, TIndexTagSlot& Slot) {
  // Of the header's two pages the second lies further back, so testing it against the file's end
  // covers the first as well.
  File.CheckPageNo(Slot.HeaderPageNo + kTagHeaderPages - 1);
  Slot.StoredHeader.assign(static_cast<std::size_t>(cdx_header::kSize), 0);
  for (std::int32_t i = 0; i < kTagHeaderPages; ++i)
    File.ReadBlock(Slot.HeaderPageNo + i, Slot.StoredHeader.data() + i * cdx_node::kBlockSize);
  TakeStoredHeader(File, Slot);
}

// Checks the stored fields before using them and builds the shared header from them. The stored
// bytes stay in the slot, because WriteTagHeader later changes only the root in them.
void TCdxFormat::TakeStoredHeader(TIndexFile& File, TIndexTagSlot& Slot) {
  using namespace cdx_header;
  const std::uint8_t* stored = Slot.StoredHeader.data();
  const std::uint32_t root = ReadLE32(stored + kRoot);
  if (root % cdx_node::kBlockSize != 0) File.Damaged("root offset");
  const std::int32_t keyLen = ReadLE16(stored + kKeyLength);
  if (keyLen < 1 || keyLen > kLongestKeyLen) File.Damaged("key length");
  const std::uint8_t options = stored[kOptions];
  const std::int32_t expressionLength = ReadLE16(stored + kKeyExpressionLength);
  const std::int32_t forLength = ReadLE16(stored + kForLength);
  // Both lengths count the closing zero, so a tag without a condition has a condition length of 1.
  // The condition starts right behind the expression: "NAME" has length 5 and the condition begins
  // at pool + 5. Keeping the sum within the pool keeps both reads below inside the header.
  if (expressionLength < 1 || forLength < 1 || expressionLength + forLength > kPoolSize)
    File.Damaged("expression lengths");
  const char* pool = reinterpret_cast<const char*>(stored + kPool);
  const std::string expression(pool, strnlen(pool, static_cast<std::size_t>(expressionLength - 1)));
  const std::string condition(pool + expressionLength, strnlen(pool + expressionLength, static_cast<std::size_t>(forLength - 1)));
  // The candidate bit is tested first and wins when both bits are set.
  const TIndexUniqueType unique =
      (options & kOptionCandidate) != 0 ? iuDistinct : ((options & kOptionUnique) != 0 ? iuUnique : iuNormal);
  Slot.Nodes = CdxNodeGeometry(keyLen);
  // The key type is entered as 'C' for now; TagKeyType replaces it according to the expression's
  // result type.
  Slot.Header.assign(static_cast<std::size_t>(kSize), 0);
  TTagHeaderView header(Slot.Header.data());
  // The shared form orders ascending; a descending tag is stored so too and walked from its end.
  header.Fill(Slot.Nodes, 'C', keyLen, false, unique, expression);
  header.SetRootPage(static_cast<std::int32_t>(root / cdx_node::kBlockSize));
  Slot.ForExpression = condition;
  // 0 ascending, 1 descending: anything else leaves the order a guess.
  const std::uint16_t order = ReadLE16(stored + kDescending);
  if (order > 1) File.Damaged("order (ascending or descending)");
  Slot.Reversed = order == 1;
  Slot.NullMarker = (options & kOptionNullable) != 0;
  const std::string sequence = SequenceName(stored);
  // A slot can be read again by ReloadTagHeaders, so a refusal from an earlier reading must not
  // linger. An unknown sequence is noted in the slot instead of being thrown, which lets the
  // remaining tags load.
  Slot.Refusal.clear();
  if (!sequence.empty() && !SameIndexName(sequence, "MACHINE")) {
    std::string text = FillPlaceholder(kMsgIndexUnknownCollation, "%s", File.FileName());
    text = FillPlaceholder(text, "%s", Slot.Name);
    Slot.Refusal = FillPlaceholder(text, "%s", sequence);
  }
}

// Finds the key type from the expression's result type and the key width, and stores it in the
// shared header together with the matching pad byte. The two must agree, since nodes are decoded
// and encoded with that pad.
char TCdxFormat::TagKeyType(TIndexFile& File, TIndexTagSlot& Slot) const {
  TTagHeaderView header(Slot.Header.data());
  // A nullable tag spends one byte of each key on its marker, so the width of the value is what
  // counts: a nullable key of 5 bytes holds a 4-byte integer, one of 9 bytes a double.
  const std::int32_t valueLen = header.KeyLen() - (Slot.NullMarker ? 1 : 0);
  // Without a computable expression the keys are only read: compared as the bytes they are.
  char type = 'C';
  if (Slot.Parser != nullptr) {
    switch (Slot.Parser->GetResultType()) {
      case etString: type = 'C'; break;
      case etBoolean: type = 'L'; break;
      case etDateTime: type = IsDateTimeField(File.FDbfFile, Slot.Parser->Expression()) ? 'T' : 'D'; break;
      case etInteger:
      case etLargeInt:
      // The width decides here, not the result type: an integer expression with 8-byte keys is
      // still read as 'N'.
      case etFloat: type = valueLen == 4 ? 'I' : 'N'; break;
      // KeyLayoutProblem turns this type down as unknown.
      default: type = '\0'; break;
    }
  }
  Slot.Header[tag_header::kKeyType] = static_cast<std::uint8_t>(type);
  Slot.Pad = type == 'C' ? ' ' : 0;
  return type;
}

// Returns an empty text when the type and width fit together. Character keys take any length here,
// as TakeStoredHeader has already bounded it.
std::string TCdxFormat::KeyLayoutProblem(char KeyType, std::int32_t KeyLen) const {
  switch (KeyType) {
    case 'C': return {};
    case 'N':
    case 'D':
    case 'T': return KeyLen == 8 ? std::string() : "numeric key length";
    case 'I': return KeyLen == 4 ? std::string() : "numeric key length";
    case 'L': return KeyLen == 1 ? std::string() : "logical key length";
    default: return "unknown key type";
  }
}

// Reads each header again from the page its slot already knows. The directory is not walked, so
// the names and the number of tags stay as they were loaded.
void TCdxFormat::ReloadTagHeaders(TIndexFile& File) const {
  for (TIndexTagSlot& slot : File.FTags) {
    ReadTagHeader(File, slot);
    File.CheckTagHeader(slot);
    File.ForgetChain(slot);
  }
}

// ---------------------------------------------------------------- nodes

void TCdxFormat::DecodeNode(TIndexFile& File, const TIndexTagSlot& Slot, const std::uint8_t* Block, std::uint8_t* Node,
                            TLeafCounts* Counts) const {
  // The view wants a writable pointer, so the const is cast away; only the key length is read
  // through it.
  const std::int32_t keyLen = TTagHeaderView(const_cast<std::uint8_t*>(Slot.Header.data())).KeyLen();
  // The pad must be the one the node was encoded with: trailing pad bytes are left out of the
  // stored keys and are put back from it.
  const std::string problem = DecodeCdxNode(Block, keyLen, Slot.Pad, Node, Counts);
  if (!problem.empty()) File.Damaged(problem);
}

void TCdxFormat::EncodeNode(TIndexFile& File, const TIndexTagSlot& Slot, std::int32_t PageNo, const std::uint8_t* Node,
                            std::uint8_t* Block, const TLeafCounts* Counts) const {
  const TTagHeaderView header(const_cast<std::uint8_t*>(Slot.Header.data()));
#ifndef NDEBUG
  // Counts followed through the changes must be what counting the leaf anew gives.
  if (Counts != nullptr && Counts->Known) {
    TLeafCounts fresh;
    CountCdxLeaf(Node, header.KeyLen(), Slot.Pad, fresh);
    if (fresh.Shared != Counts->Shared || fresh.Dropped != Counts->Dropped || fresh.KeyBytes != Counts->KeyBytes ||
        fresh.Greatest != Counts->Greatest)
      File.Damaged("leaf counts out of step");
  }
#endif
  // Whether the node is stored as a root follows from its page number, so a new root has to be
  // entered in the tag header before its node is encoded.
  if (!EncodeCdxNode(Node, header.KeyLen(), Slot.Pad, PageNo == header.RootPage(), Block, Counts)) File.Damaged("node overfull");
}

// Builds the selected tag's tree in bulk: entries are drawn from Next until it returns false, and
// finished blocks go to Target, which may be a different file from the one that holds the tag.
std::int32_t TCdxFormat::LayOutTree(TIndexFile& File, TPagedFile& Target, std::int32_t& NextPage,
                                    const TTreeEntrySource& Next, std::int32_t FirstPage) const {
  const TIndexTagSlot& slot = File.Current();
  const std::int32_t keyLen = TTagHeaderView(const_cast<std::uint8_t*>(slot.Header.data())).KeyLen();
  TCdxTreeLayout layout(keyLen, slot.Pad, NextPage, FirstPage,
                        [&Target](std::int32_t PageNo, const std::uint8_t* Block) { Target.WriteRecord(PageNo, Block); });
  std::int32_t recNo = 0;
  const std::uint8_t* key = nullptr;
  while (Next(recNo, key)) layout.Add(static_cast<std::uint32_t>(recNo), key);
  return layout.Finish();
}

bool TCdxFormat::NodeFull(const TIndexFile& File, const TIndexTagSlot& Slot, TIndexPage& Page,
                          const TNodeView& Node) const {
  const std::int32_t keyLen = TTagHeaderView(const_cast<std::uint8_t*>(Slot.Header.data())).KeyLen();
  // Count separators stand for Count + 1 children, and one more makes Count + 2. With a capacity
  // of 10, a branch of 8 separators still has room and one of 9 is full.
  if (Node.IsBranch()) return Node.Count() + 2 > CdxBranchCapacity(keyLen);
  // A single entry always leaves room for another.
  if (Node.Count() < 2) return false;
  // Counted when the leaf was read, then followed through its changes: a descent for an insert
  // asks of every leaf it reaches.
  if (!Page.Counts.Known) CountCdxLeaf(Node.Data(), keyLen, Slot.Pad, Page.Counts);
  // Room for the record being inserted (which the table may not count yet) and the next one.
  const std::int32_t records = File.FDbfFile != nullptr ? File.FDbfFile->RecordCount() : 0;
  // The greatest record number sets how many bits each packed entry needs. With 255 records and
  // record 256 going in, the bound is 256, which takes 9 bits where 255 takes 8, so the same
  // entries need more room.
  const std::uint32_t bound = static_cast<std::uint32_t>(std::max({records + 1, File.FInsertRecNo, 0}));
  return !CdxLeafRoomFor(Node.Count(), Page.Counts, keyLen, bound);
}

// Carries the leaf's counts through an insertion at the given position, which spares NodeFull from
// counting the whole leaf again. Debug builds compare the result with a fresh count in EncodeNode.
void TCdxFormat::LeafEntryInserted(const TIndexTagSlot& Slot, TIndexPage& Page, std::int32_t At) const {
  const std::int32_t keyLen = TTagHeaderView(const_cast<std::uint8_t*>(Slot.Header.data())).KeyLen();
  CdxLeafEntryInserted(Page.Buffer.data(), keyLen, Slot.Pad, At, Page.Counts);
}

// The counterpart for a removal; it changes the counts, and the entry itself is taken out
// elsewhere.
void TCdxFormat::LeafEntryRemoving(const TIndexTagSlot& Slot, TIndexPage& Page, std::int32_t At) const {
  const std::int32_t keyLen = TTagHeaderView(const_cast<std::uint8_t*>(Slot.Header.data())).KeyLen();
  CdxLeafEntryRemoving(Page.Buffer.data(), keyLen, Slot.Pad, At, Page.Counts);
}

std::int32_t TCdxFormat::BranchCapacity(const TIndexTagSlot& Slot) const {
  return CdxBranchCapacity(TTagHeaderView(const_cast<std::uint8_t*>(Slot.Header.data())).KeyLen());
}

// Tells how many entries stay in the left node. Branches use the shared rule; leaves need their
// own, since their compressed entries differ in size and an even count need not be an even share
// of the bytes.
std::int32_t TCdxFormat::SplitCount(const TIndexFile& File, const TIndexTagSlot& Slot, const TNodeView& Node,
                                    std::int32_t InsertAt) const {
  if (Node.IsBranch()) return TIndexFormat::SplitCount(File, Slot, Node, InsertAt);
  // Keys arriving in rising order go behind the last leaf: it stays full, as FoxPro keeps it,
  // instead of leaving every leaf of such a tag half empty.
  if (InsertAt >= Node.Count() && !LinksNode(ReadLE32(Node.Data() + cdx_memory::kRight))) return Node.Count() - 1;
  const std::int32_t keyLen = TTagHeaderView(const_cast<std::uint8_t*>(Slot.Header.data())).KeyLen();
  return CdxLeafSplitCount(Node.Data(), keyLen, Slot.Pad);
}

// Puts the new right node into the sibling chain. If page 5, followed by page 9, is split and the
// new node is page 12, then 12 links to 5 and 9, 5 links to 12, and the stored block of 9 gets
// 6144 (12 * 512) as its left link.
void TCdxFormat::NodesSplit(TIndexFile& File, TIndexPage& Left, TIndexPage& Right) const {
  std::uint8_t* left = Left.Buffer.data();
  std::uint8_t* right = Right.Buffer.data();
  // Read before the left node's link is overwritten below, as it is the only way to the old
  // neighbour.
  const std::uint32_t next = ReadLE32(left + cdx_memory::kRight);
  WriteLE32(right + cdx_memory::kLeft, static_cast<std::uint32_t>(Left.PageNo));
  // A zero link is turned into the proper end marker here, so the new node has one form of "no
  // neighbour".
  WriteLE32(right + cdx_memory::kRight, LinksNode(next) ? next : cdx_node::kNoSibling);
  WriteLE32(left + cdx_memory::kRight, static_cast<std::uint32_t>(Right.PageNo));
  if (LinksNode(next))
    PatchSibling(File, next, cdx_node::kLeft, static_cast<std::uint32_t>(Right.PageNo) * cdx_node::kBlockSize);
}

// Joins the two neighbours of a node that leaves the tree. Taking page 7 out from between 5 and 9
// stores 4608 (9 * 512) as the right link of 5 and 2560 (5 * 512) as the left link of 9. At either
// end of the chain the remaining neighbour gets the end marker.
void TCdxFormat::NodeUnlinked(TIndexFile& File, const TIndexPage& Node) const {
  const std::uint32_t left = ReadLE32(Node.Buffer.data() + cdx_memory::kLeft);
  const std::uint32_t right = ReadLE32(Node.Buffer.data() + cdx_memory::kRight);
  // The end marker must not be multiplied by the block size, or it would turn into an
  // ordinary-looking offset.
  const auto offset = [](std::uint32_t Page) { return LinksNode(Page) ? Page * cdx_node::kBlockSize : cdx_node::kNoSibling; };
  if (LinksNode(left)) PatchSibling(File, left, cdx_node::kRight, offset(right));
  if (LinksNode(right)) PatchSibling(File, right, cdx_node::kLeft, offset(left));
}

void TCdxFormat::PatchSibling(TIndexFile& File, std::uint32_t PageNo, int Offset, std::uint32_t Value) {
  // The neighbour is on no path (a path holds one node per level): its stored block is changed.
  const std::int32_t page = static_cast<std::int32_t>(PageNo);
  File.CheckPageNo(page);
  std::array<std::uint8_t, cdx_node::kBlockSize> block{};
  File.ReadBlock(page, block.data());
  // Offset and Value are in the stored form: a position in the 512-byte block and a byte offset in
  // the file. Only these four bytes change, so the neighbour's keys needn't be decoded.
  WriteLE32(block.data() + Offset, Value);
  File.WriteBlock(page, block.data());
}

// ---------------------------------------------------------------- keys

std::uint32_t TCdxFormat::KeyCaseCodePage(const TIndexFile& File) const {
  // A table that names no code page (language driver 0, as some writers of CDX files leave it)
  // has keys whose UPPER and LOWER changed the ASCII letters alone: the only letters certain
  // without a code page. Keys computed otherwise would differ from every key its writer made.
  const TDbfFile* table = File.FDbfFile;
  return table != nullptr && table->LanguageId() == 0 ? kAsciiCodePage : 0;
}

// Turns a number into the key bytes of its type. A type without a numeric form, or a length that
// doesn't fit the type, gives false and leaves Key untouched.
bool TCdxFormat::EncodeKeyValue(char KeyType, std::int32_t KeyLen, double Value, std::uint8_t* Key) const {
  switch (KeyType) {
    case 'N':
    case 'F':
      if (KeyLen != 8) return false;
      EncodeCdxDouble(Value, Key);
      return true;
    case 'D':
    case 'T':
      if (KeyLen != 8) return false;
      // FoxPro keys a blank date as zero.
      EncodeCdxDouble(Value == kBlankDateKey ? 0.0 : Value, Key);
      return true;
    case 'I':
      if (KeyLen != 4) return false;
      // Rounded to the nearest whole number, halves away from zero, then held to the 32-bit range:
      // 2.5 gives 3, and 3000000000 gives 2147483647.
      EncodeCdxInteger(static_cast<std::int32_t>(std::clamp(std::llround(Value), -2147483648LL, 2147483647LL)), Key);
      return true;
    default: return false;
  }
}

// Reverses EncodeKeyValue and refuses the same types and lengths, leaving Value as it was.
bool TCdxFormat::DecodeKeyValue(char KeyType, std::int32_t KeyLen, const std::uint8_t* Key, double& Value) const {
  switch (KeyType) {
    case 'N':
    case 'F':
      if (KeyLen != 8) return false;
      Value = DecodeCdxDouble(Key);
      return true;
    case 'D':
    case 'T':
      if (KeyLen != 8) return false;
      Value = DecodeCdxDouble(Key);
      // Undoes the mapping of blank dates. Zero and the blank date share one key, so a stored zero
      // comes back as blank.
      if (Value == 0.0) Value = kBlankDateKey;
      return true;
    case 'I':
      if (KeyLen != 4) return false;
      // Integer keys are big-endian with the sign bit flipped, which makes negative numbers sort
      // below positive ones byte by byte: -1 is 7F FF FF FF, 0 is 80 00 00 00 and 1 is 80 00 00
      // 01. Flipping the bit again gives the number back.
      Value = static_cast<double>(static_cast<std::int32_t>(ReadBE32(Key) ^ 0x80000000u));
      return true;
    default: return false;
  }
}

// ---------------------------------------------------------------- sharing

void TCdxFormat::CountChange(std::uint8_t* FileHeader) const {
  std::uint8_t* at = FileHeader + cdx_header::kChangeCounter;
  WriteBE32(at, ReadBE32(at) + 1);
}

// ---------------------------------------------------------------- pages

std::int32_t TCdxFormat::TakeListedPage(TIndexFile& File) const {
  // Pages on the list hold the next one's offset and zeros: a list that leads to anything else
  // (damage, a writer's other use) is left as it is and new nodes go to the file's end, so that
  // no node in use is ever handed out.
  std::uint8_t* header = File.Header();
  const std::uint32_t head = ReadLE32(header + cdx_header::kFreeList);
  if (head == 0 || head == cdx_node::kNoSibling || head % cdx_node::kBlockSize != 0) return 0;
  const std::int64_t page = head / cdx_node::kBlockSize;
  // The page must lie behind the directory's first node and wholly inside the file. The larger of
  // the two ends is used, because pages already handed out may not have reached the file yet.
  if (page < kDirectoryPage + 1 || (page + 1) * cdx_node::kBlockSize > std::max(File.KnownEnd(), File.FileSize())) return 0;
  std::array<std::uint8_t, cdx_node::kBlockSize> block{};
  File.ReadBlock(static_cast<std::int32_t>(page), block.data());
  std::uint32_t next = ReadLE32(block.data());
  // Some writers end the list with -1.
  if (next == cdx_node::kNoSibling) next = 0;
  // A page that names itself as the next would be handed out again and again. A byte other than
  // zero behind the link means that the block holds something else, perhaps a live node.
  if (next % cdx_node::kBlockSize != 0 || next == head ||
      std::any_of(block.begin() + 4, block.end(), [](std::uint8_t b) { return b != 0; }))
    return 0;
  WriteLE32(header + cdx_header::kFreeList, next);
  return static_cast<std::int32_t>(page);
}

// Puts a page at the head of the free list. Freeing page 10 while the head is 6144 writes 6144
// into the block and makes 5120 the new head.
void TCdxFormat::PageFreed(TIndexFile& File, std::int32_t PageNo) const {
  // The page leads to the list's old head; the file header, written at the change's end, to it.
  std::uint8_t* header = File.Header();
  std::array<std::uint8_t, cdx_node::kBlockSize> block{};
  const std::uint32_t head = ReadLE32(header + cdx_header::kFreeList);
  // The rest of the block stays zero, which TakeListedPage requires before it hands the page out
  // again.
  WriteLE32(block.data(), head == cdx_node::kNoSibling ? 0 : head);
  File.WriteBlock(PageNo, block.data());
  WriteLE32(header + cdx_header::kFreeList, static_cast<std::uint32_t>(PageNo) * cdx_node::kBlockSize);
  File.SetHeaderModified(true);
}

std::int32_t TCdxFormat::NextFreePage(const TIndexFile& File) const {
  // Nodes laid out in bulk go at the end of the file; single new nodes take the free list's
  // pages first (TakeListedPage).
  const std::int64_t end = std::max(File.KnownEnd(), File.Stream()->Size());
  // Rounded up, so that a partly filled last block is skipped and not overwritten: an end at 5120
  // gives page 10, an end at 5121 gives page 11.
  return static_cast<std::int32_t>((end + cdx_node::kBlockSize - 1) / cdx_node::kBlockSize);
}

void TCdxFormat::PageHandedOut(TIndexFile& File, std::int32_t Page) const {
  // The next page is handed out behind it, before its block reaches the file.
  File.CountInsideFile(Page);
}

// Nothing needs storing: NextFreePage works the end out from the file's length.
void TCdxFormat::StoreLaidOutEnd(TIndexFile& File, std::int32_t NextPage) const { (void)File, (void)NextPage; }

// ---------------------------------------------------------------- writing headers and the directory

void TCdxFormat::WriteTagHeader(TIndexFile& File, TIndexTagSlot& Slot) const {
  // The stored header is composed only when the slot has none. Otherwise just the root is
  // replaced, so whatever else the tag's writer put there, such as a sequence name or the nullable
  // bit, is written back unchanged.
  if (Slot.StoredHeader.size() != static_cast<std::size_t>(cdx_header::kSize)) ComposeStoredHeader(Slot);
  const TTagHeaderView header(Slot.Header.data());
  WriteLE32(Slot.StoredHeader.data() + cdx_header::kRoot,
            static_cast<std::uint32_t>(header.RootPage()) * cdx_node::kBlockSize);
  for (std::int32_t i = 0; i < kTagHeaderPages; ++i)
    File.WriteBlock(Slot.HeaderPageNo + i, Slot.StoredHeader.data() + i * cdx_node::kBlockSize);
}

// Builds the stored bytes from the shared header and the slot, the reverse of TakeStoredHeader.
// The root stays zero here and is filled in by WriteTagHeader.
void TCdxFormat::ComposeStoredHeader(TIndexTagSlot& Slot) {
  using namespace cdx_header;
  const TTagHeaderView header(Slot.Header.data());
  // The zeros also serve as the terminators of the two texts copied into the pool.
  Slot.StoredHeader.assign(static_cast<std::size_t>(kSize), 0);
  std::uint8_t* stored = Slot.StoredHeader.data();
  WriteLE16(stored + kKeyLength, static_cast<std::uint16_t>(header.KeyLen()));
  std::uint8_t options = kOptionCompact | kOptionCompound;
  if (header.UniqueMode() == iuUnique) options |= kOptionUnique;
  if (header.UniqueMode() == iuDistinct) options |= kOptionCandidate;
  if (!Slot.ForExpression.empty()) options |= kOptionFor;
  stored[kOptions] = options;
  stored[kSignature] = 1;
  WriteLE16(stored + kDescending, Slot.Reversed ? 1 : 0);
  // Each text gets at most half the pool with its closing zero counted, so both copies below stay
  // inside it.
  const std::string expression = header.Expression().substr(0, kPoolSize / 2 - 1);
  const std::string condition = Slot.ForExpression.substr(0, kPoolSize / 2 - 1);
  const std::int32_t expressionLength = static_cast<std::int32_t>(expression.size()) + 1;
  WriteLE16(stored + kExpressionTotal, static_cast<std::uint16_t>(expressionLength));
  WriteLE16(stored + kForLength, static_cast<std::uint16_t>(condition.size() + 1));
  WriteLE16(stored + kKeyExpressionLength, static_cast<std::uint16_t>(expressionLength));
  std::memcpy(stored + kPool, expression.data(), expression.size());
  std::memcpy(stored + kPool + expressionLength, condition.data(), condition.size());
}

void TCdxFormat::NewTagFilled(TIndexFile& File, TIndexTagSlot& Slot) const {
  (void)File;
  // Stored ascending, walked from the end, as FoxPro keeps a descending tag.
  Slot.Reversed = (Slot.Header[tag_header::kFlags] & tag_header::kFlagDescending) != 0;
  Slot.Header[tag_header::kFlags] &= static_cast<std::uint8_t>(~tag_header::kFlagDescending);
  Slot.NullMarker = false;
  Slot.Refusal.clear();
  Slot.Pad = Slot.Header[tag_header::kKeyType] == 'C' ? ' ' : 0;
  ComposeStoredHeader(Slot);
}

// Writes the header of an empty file and then an empty directory. The root must be in the header
// first, as WriteDirectory looks there for the page to write to.
void TCdxFormat::CreateSkeleton(TIndexFile& File) {
  using namespace cdx_header;
  std::uint8_t* header = File.Header();
  std::memset(header, 0, static_cast<std::size_t>(kSize));
  WriteLE32(header + kRoot, static_cast<std::uint32_t>(kDirectoryPage) * cdx_node::kBlockSize);
  WriteLE16(header + kKeyLength, static_cast<std::uint16_t>(kDirectoryKeyLen));
  header[kOptions] = kOptionCompact | kOptionCompound | kOptionDirectory;
  header[kSignature] = 1;
  // A length of 1 is an empty text with its terminator, as the directory has neither a key
  // expression nor a condition.
  WriteLE16(header + kExpressionTotal, 1);
  WriteLE16(header + kForLength, 1);
  WriteLE16(header + kKeyExpressionLength, 1);
  File.WriteFileHeader();
  // Pages 0 to 2 are now in use: two for the header and one for the directory.
  File.SetRecordCount(kDirectoryPage + 1);
  WriteDirectory(File);
}

// Writes the whole directory anew from the slots each time instead of changing single entries, so
// FTags must already be in its final state when this is called.
void TCdxFormat::WriteDirectory(TIndexFile& File) {
  const std::int32_t keyLen = cdx_header::kDirectoryKeyLen;
  std::vector<std::pair<std::string, std::int32_t>> tags;
  for (const TIndexTagSlot& slot : File.FTags) tags.emplace_back(DirectoryName(slot.Name), slot.HeaderPageNo);
  // Tree entries have to be in key order, while the slots keep their own. The sort works on a
  // copy, so slot numbers held elsewhere stay valid.
  std::sort(tags.begin(), tags.end());
  const TIndexGeometry geometry = CdxNodeGeometry(keyLen);
  std::vector<std::uint8_t> node(static_cast<std::size_t>(geometry.BlockSize), 0);
  const std::int32_t entrySize = EntrySizeFor(keyLen, cdx_memory::kEntryHeaderSize);
  WriteLE32(node.data() + cdx_memory::kCount, static_cast<std::uint32_t>(tags.size()));
  for (std::size_t i = 0; i < tags.size(); ++i) {
    std::uint8_t* entry = node.data() + cdx_memory::kPageHeaderSize + static_cast<std::ptrdiff_t>(i) * entrySize;
    // The header's byte offset goes where a record number would stand, which is where
    // CollectDirectory looks for it.
    WriteLE32(entry + 4, static_cast<std::uint32_t>(tags[i].second) * cdx_node::kBlockSize);
    // Names are padded with blanks to the full key length; CollectDirectory strips them again.
    std::memset(entry + cdx_memory::kEntryHeaderSize, ' ', static_cast<std::size_t>(keyLen));
    std::memcpy(entry + cdx_memory::kEntryHeaderSize, tags[i].first.data(), tags[i].first.size());
  }
  std::array<std::uint8_t, cdx_node::kBlockSize> block{};
  // Thrown before anything is written, so the directory in the file remains as it was.
  if (!EncodeCdxNode(node.data(), keyLen, ' ', true, block.data())) throw EDbfError(kMsgTooManyIndexes);
  // The leaf goes to the root's page. A directory that was read from several nodes thereby shrinks
  // to one, and its other nodes are no longer linked.
  const std::uint32_t root = ReadLE32(File.Header() + cdx_header::kRoot);
  File.WriteBlock(static_cast<std::int32_t>(root / cdx_node::kBlockSize), block.data());
}

// Adds a slot, two header pages and a directory entry, and returns the slot's number. The new slot
// is selected on the way; if a step fails, it is dropped, nothing is selected and the exception
// goes on to the caller.
std::int32_t TCdxFormat::AddTag(TIndexFile& File, const std::string& Name, bool Expression, char KeyType) const {
  (void)Expression, (void)KeyType;
  if (File.TagCount() >= TagCapacity(File)) throw EDbfError(kMsgTooManyIndexes);
  const std::int32_t slotNo = File.TagCount();
  File.FTags.emplace_back();
  TIndexTagSlot& slot = File.FTags.back();
  slot.Name = DirectoryName(Name);
  slot.Header.assign(static_cast<std::size_t>(cdx_header::kSize), 0);
  File.FSelectedIndex = slotNo;
  try {
    // The header's two pages follow each other: both from the file's end, not the free list.
    slot.HeaderPageNo = File.AllocatePage(TIndexFile::TNewBlock::WrittenEmpty, false);
    // The number of this page isn't kept: readers and writers of the header take it to be
    // HeaderPageNo + 1.
    File.AllocatePage(TIndexFile::TNewBlock::WrittenEmpty, false);
    WriteDirectory(File);
  } catch (...) {
    File.FTags.pop_back();
    File.FSelectedIndex = -1;
    throw;
  }
  return slotNo;
}

// The slot must be gone from FTags before this call, because the directory is written from the
// slots that are left.
void TCdxFormat::RemoveTagEntry(TIndexFile& File, std::int32_t Slot) const {
  (void)Slot;
  // The tag's pages stay unused in the file until it is rebuilt.
  WriteDirectory(File);
}

// Returns the name as it was stored, in upper case and cut to length, which can differ from the
// one asked for.
std::string TCdxFormat::RenameTagEntry(TIndexFile& File, std::int32_t Slot, const std::string& NewName) const {
  const std::string name = DirectoryName(NewName);
  File.FTags[static_cast<std::size_t>(Slot)].Name = name;
  WriteDirectory(File);
  return name;
}

void TCdxFormat::StoreBaseName(TIndexFile& File, const std::string& NewFileName) const {
  // A CDX names no table: the structural one is found by the table's name alone.
  (void)File, (void)NewFileName;
}

void TCdxFormat::StartRebuild(TIndexFile& File) const {
  // The file is laid out anew: the header, the directory, the tag headers one after the other,
  // then the trees; the pages behind are cut off, the free list emptied.
  std::uint8_t* header = File.Header();
  // The old root may have been on another page. It is reset first because WriteDirectory writes to
  // whatever page the header names.
  WriteLE32(header + cdx_header::kRoot, static_cast<std::uint32_t>(kDirectoryPage) * cdx_node::kBlockSize);
  WriteLE32(header + cdx_header::kFreeList, 0);
  std::int32_t next = kDirectoryPage + 1;
  for (std::int32_t i = 0; i < File.TagCount(); ++i) {
    File.FSelectedIndex = i;
    TIndexTagSlot& slot = File.Current();
    File.ForgetChain(slot);
    // Headers follow the directory in pairs of pages: the first tag gets page 3, the second page
    // 5, the third page 7, and the trees can then begin at page 9. The new numbers must be set
    // before the directory is written, as its entries point to them.
    slot.HeaderPageNo = next;
    next += kTagHeaderPages;
  }
  File.WriteFileHeader();
  File.SetRecordCount(next);
  // Emptying each tag writes its header at its new place.
  WriteDirectory(File);
}

void TCdxFormat::EndRebuild(TIndexFile& File) const { (void)File; }
