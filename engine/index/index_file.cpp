#include "engine/index/index_file.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <unordered_set>

#include "engine/index/index_tree_limits.h"
#include "engine/messages/dbf_error.h"
#include "engine/messages/index_messages.h"
#include "engine/messages/table_messages.h"
#include "engine/table/table_file.h"
#include "engine/table/page_lock.h"
#include "platform/os/file_system.h"

namespace {

// Blocks held per file: the upper levels of every tag and the leaves in use stay in memory.
constexpr std::size_t kPageCacheBytes = 32u << 20;
// While a bulk append writes behind, the leaves of a tag whose keys cycle through the whole tree
// (a postcode) would otherwise leave the cache between two visits and be written and read back
// each time; at a million customers with four tags this ends most of those reads and writes.
constexpr std::size_t kWriteBehindCacheBytes = 64u << 20;
// Read along with a block that a forward walk misses (measured in docs/benchmarks.md).
constexpr std::int32_t kReadAheadBytes = 64 * 1024;

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

// The collation of a language driver id; 0 and unknown ids order by bytes.
PCollationTable CollationOfLanguage(std::uint8_t LanguageId) {
  const PCollationTable table = LanguageId != 0 ? CollationForLanguage(LanguageId) : kBinaryCollation;
  return table != nullptr ? table : kBinaryCollation;
}

std::string BaseName(const std::string& FileName) {
  std::string name = FileName.substr(FileName.find_last_of('/') == std::string::npos ? 0 : FileName.find_last_of('/') + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

}  // namespace

TIndexFile::TIndexFile(TDbfFile* ADbfFile) : FDbfFile(ADbfFile) {
  FPageCache.SetWriter([this](std::int32_t PageNo, const std::uint8_t* Blocks, std::size_t Count) {
    return WriteBlocksToFile(PageNo, Blocks, static_cast<std::int32_t>(Count));
  });
}

TIndexFile::~TIndexFile() {
  try {
    Close();
  } catch (...) {
    // Closing writes back; a failure there has nowhere to go from a destructor.
  }
}

void TIndexFile::Damaged(const std::string& What) const {
  std::string text = FillPlaceholder(kMsgIndexCorrupt, "%s", FileName());
  throw EDbfError(FillPlaceholder(text, "%s", What));
}

TNodeView TIndexFile::View(TIndexPage& Page) const { return View(Page.Buffer.data()); }

TNodeView TIndexFile::View(const std::uint8_t* Buffer) const {
  const TTagHeaderView header = HeaderView();
  return TNodeView(const_cast<std::uint8_t*>(Buffer), *FGeometry, header.EntrySize(), header.MaxKeys());
}

// ---------------------------------------------------------------- opening and closing

void TIndexFile::SetupGeometry() {
  FGeometry = IsMdxFileName(FileName()) ? &kMdxGeometry : &kNdxGeometry;
}

void TIndexFile::Open() {
  if (FOpened) return;
  SetupGeometry();
  SetPageOffsetByHeader(false);
  SetVirtualLocks(false);
  OpenFile();
  SetHeaderSize(FGeometry->HeaderSize);
  SetRecordSize(FGeometry->BlockSize);
  SetPageSize(FGeometry->PageSize);
  FForceClose = false;
  FForceReadOnly = false;
  FCanEdit = false;
  FTags.clear();
  FSelectedIndex = -1;
  const bool created = FileCreated() || RecordCount() == 0;
  try {
    if (!FGeometry->Mdx) {
      FIndexVersion = xBaseIII;
      FCollation = kBinaryCollation;
      FTags.resize(1);
      FTags[0].Header.assign(Header(), Header() + FGeometry->HeaderSize);
      if (!created) LoadTag(FTags[0]);
      FSelectedIndex = 0;
      FCanEdit = !created;
    } else {
      if (created) {
        FIndexVersion = FDbfFile != nullptr && FDbfFile->DbfVersion() == xBaseVII ? xBaseVII : xBaseIV;
        CreateSkeleton();
      } else {
        FIndexVersion = Header()[mdx_header::kVersion] == mdx_header::kVersionVII ? xBaseVII : xBaseIV;
        FTagSize = Header()[mdx_header::kTagEntryLength];
        CheckCollation();
        if (!FForceClose) LoadTags();
      }
    }
  } catch (...) {
    FTags.clear();
    FSelectedIndex = -1;
    CloseFile();
    throw;
  }
  FOpened = true;
  // Opening again (the table reopens its index files) must not create the file anew.
  DisableForceCreate();
  SetUpdateMode(umAll);
}

void TIndexFile::OpenFile() {
  FRefilling = false;
  ResetPageCache();
  FChangeStampKnown = false;
  TPagedFile::OpenFile();
}

void TIndexFile::Close() {
  if (!FOpened) return;
  Flush();
  if (WritesStopped()) SetHeaderModified(false);
  FTags.clear();
  FSelectedIndex = -1;
  CloseFile();
  DisableForceCreate();
  FOpened = false;
}

void TIndexFile::Flush() {
  if (!FOpened) return;
  if (FRefilling) {
    FRefilling = false;
    // Records a distinct tag refused while refilling simply stay out of it.
    ClearLastError();
  }
  WriteHeldChanges();
  TPagedFile::Flush();
}

void TIndexFile::WriteHeldChanges(bool WithPageCounters) {
  // Every new node before the file header that counts it and the paths that lead to it.
  for (TIndexTagSlot& slot : FTags) WriteSplitNewNode(slot);
  for (TIndexTagSlot& slot : FTags) {
    FlushChain(slot);
    if (slot.HeaderModified || (WithPageCounters && slot.CounterModified)) WriteTagHeader(slot);
  }
  // The blocks before the headers that lead to them.
  FPageCache.WriteDirty();
  PublishChange();
  // After a failed write the file header stays as it was: it hands out no page that a block
  // which never arrived should have taken.
  if (!WritesStopped()) StoreHeader();
}

void TIndexFile::EndExclusive() {
  const bool countersWait =
      std::any_of(FTags.begin(), FTags.end(), [](const TIndexTagSlot& Slot) { return Slot.CounterModified; });
  if (FOpened && (FPageCache.HasDirty() || countersWait)) WriteHeldChanges();
  TPagedFile::EndExclusive();
}

void TIndexFile::ResetPageCache() {
  const std::size_t blocks =
      FPageCacheBlocks > 0 ? FPageCacheBlocks
                            : (HoldsWritesBack() ? kWriteBehindCacheBytes : kPageCacheBytes) /
                                  static_cast<std::size_t>(FGeometry->BlockSize);
  FPageCache.Reset(FGeometry->BlockSize, blocks, FGeometry->PagesPerBlock());
  FHeldBackEnd = 0;
}

void TIndexFile::SetPageCacheBlocks(std::size_t Blocks) {
  FPageCacheBlocks = Blocks;
  if (!FOpened) return;
  WriteHeldChanges();
  ResetPageCache();
}

void TIndexFile::SetWriteBehind(bool Value) {
  if (FWriteBehind == Value) return;
  FWriteBehind = Value;
  if (!Value && FOpened) WriteHeldChanges();
  // The cache takes its size for the mode (its held blocks are written by now).
  if (FOpened && FPageCacheBlocks == 0 && !NeedLocks()) ResetPageCache();
}

std::uint8_t TIndexFile::TableLanguageId() const {
  if (FDbfFile == nullptr) return 0;
  if (FDbfFile->DbfVersion() == xBaseVII && FDbfFile->FileLangId() != 0) return FDbfFile->FileLangId();
  return FDbfFile->LanguageId();
}

void TIndexFile::CreateSkeleton() {
  using namespace mdx_header;
  std::uint8_t* header = Header();
  std::memset(header, 0, static_cast<std::size_t>(FGeometry->HeaderSize));
  header[kVersion] = FIndexVersion == xBaseVII ? kVersionVII : kVersionIV;
  StampDate(header + kCreateYear);
  const std::string base = BaseName(FileName()).substr(0, kBaseNameLength);
  std::memcpy(header + kBaseName, base.data(), base.size());
  WriteLE16(header + kBlockPages, static_cast<std::uint16_t>(FGeometry->PagesPerBlock()));
  WriteLE16(header + kBlockBytes, static_cast<std::uint16_t>(FGeometry->BlockSize));
  header[kProduction] = 1;
  header[kTagCapacity] = kTagTableCapacity;
  FTagSize = FIndexVersion == xBaseVII ? kEntryLengthVII : kEntryLengthIV;
  header[kTagEntryLength] = static_cast<std::uint8_t>(FTagSize);
  const std::uint8_t languageId = TableLanguageId();
  header[kLanguageId] = languageId;
  FCollation = CollationOfLanguage(languageId);
  WriteLE32(header + kNextFreePage, static_cast<std::uint32_t>(FGeometry->FirstPage()));
  StampDate(header + kUpdateYear);
  header[kRebuiltMark] = 1;
  WriteFileHeader();
  SetRecordCount(FGeometry->FirstPage());
}

void TIndexFile::CheckCollation() {
  const std::uint8_t tableId = TableLanguageId();
  const std::uint8_t fileId = Header()[mdx_header::kLanguageId];
  const bool localeError = tableId != 0 && fileId != 0 && fileId != tableId;
  FCollation = CollationOfLanguage(tableId != 0 ? tableId : fileId);
  if (!localeError) return;
  // Another program rebuilt or changed the file under its own language driver: its trees are in
  // the order of the collation the file names, which is the one that keeps them readable for
  // that program and for us.
  TLocaleSolution solution = lsIndexCollation;
  if (FOnLocaleError) FOnLocaleError(leNotAvailable, solution);
  switch (solution) {
    case lsIndexCollation: FCollation = CollationOfLanguage(fileId); break;
    case lsNotOpen: FForceClose = true; break;
    case lsNoEdit:
      FForceReadOnly = true;
      FCollation = CollationOfLanguage(fileId);
      break;
    case lsBinary: FCollation = kBinaryCollation; break;
  }
}

std::int32_t TIndexFile::TagCapacity() const {
  if (!FGeometry->Mdx) return 1;
  const std::int32_t room = (FGeometry->HeaderSize - mdx_header::kTagTableBase - FTagSize) / std::max(FTagSize, 1);
  return std::clamp(room, 0, kMaxTags);
}

std::uint8_t* TIndexFile::TagEntry(std::int32_t Slot) {
  return Header() + mdx_header::kTagTableBase + FTagSize * (Slot + 1);
}

std::unique_ptr<TIndexTag> TIndexFile::TagAccessor(std::int32_t Slot) {
  std::unique_ptr<TIndexTag> tag;
  if (FIndexVersion == xBaseVII)
    tag = std::make_unique<TMdx7Tag>();
  else
    tag = std::make_unique<TMdx4Tag>();
  tag->SetTag(TagEntry(Slot));
  return tag;
}

void TIndexFile::LoadTags() {
  const std::int32_t count = ReadLE16(Header() + mdx_header::kTagCount);
  const std::int32_t entryLength = FIndexVersion == xBaseVII ? TMdx7Tag().EntryLength() : TMdx4Tag().EntryLength();
  if (FTagSize < entryLength) Damaged("tag entries too short");
  if (count > TagCapacity()) Damaged("too many tags");
  FTags.resize(static_cast<std::size_t>(count));
  FTagTree = false;
  for (std::int32_t i = 0; i < count; ++i) {
    TIndexTagSlot& slot = FTags[static_cast<std::size_t>(i)];
    const std::unique_ptr<TIndexTag> tag = TagAccessor(i);
    FTagTree = FTagTree || tag->GetForwardTag1() != 0 || tag->GetForwardTag2() != 0 || tag->GetBackwardTag() != 0;
    slot.HeaderPageNo = tag->GetHeaderPageNo();
    slot.Name = tag->GetTagName();
    CheckPageNo(slot.HeaderPageNo);
    slot.Header.assign(static_cast<std::size_t>(FGeometry->BlockSize), 0);
    ReadBlock(slot.HeaderPageNo, slot.Header.data());
    LoadTag(slot);
  }
}

void TIndexFile::LoadTag(TIndexTagSlot& Slot) {
  TTagHeaderView header(Slot.Header.data());
  // A tag whose expression this engine cannot compute (a function it lacks, a field gone) is
  // still read: it only refuses the changes that need its keys.
  Slot.Parser.reset();
  Slot.ExpressionError.clear();
  auto parser = std::make_unique<TDbfIndexParser>(FDbfFile);
  try {
    parser->ParseExpression(header.Expression());
    Slot.Parser = std::move(parser);
  } catch (const std::runtime_error& error) {
    Slot.ExpressionError = error.what();
  }
  CheckTagHeader(Slot);
  CheckPageNo(header.RootPage());
  ForgetChain(Slot);
}

void TIndexFile::CheckTagHeader(TIndexTagSlot& Slot) {
  TTagHeaderView header(Slot.Header.data());
  if (!header.CheckKeyLayout(*FGeometry)) Damaged("impossible key layout");
  char type = header.KeyType();
  if (!FGeometry->Mdx)
    type = header.ResolveNdxKeyType(Slot.Parser != nullptr && Slot.Parser->GetResultType() == etDateTime);
  if (type != 'C' && type != 'N' && type != 'D' && type != 'F') Damaged("unknown key type");
  if (type != 'C' && header.KeyLen() != kDateKeyLen && header.KeyLen() != kMdxNumericKeyLen)
    Damaged("numeric key length");
}

void TIndexFile::CheckPageNo(std::int32_t PageNo) const {
  // Inside the size last known needs no system call; the file never shrinks while it is open.
  const std::int64_t end = static_cast<std::int64_t>(PageNo) * FGeometry->PageSize + FGeometry->BlockSize;
  if (PageNo >= FGeometry->FirstPage() && end <= KnownEnd()) return;
  CheckPageNo(PageNo, Stream()->Size());
}

void TIndexFile::CheckPageNo(std::int32_t PageNo, std::int64_t FileSize) const {
  const std::int64_t end = static_cast<std::int64_t>(PageNo) * FGeometry->PageSize + FGeometry->BlockSize;
  if (PageNo < FGeometry->FirstPage() || end > FileSize) Damaged("page outside the file");
}

void TIndexFile::ReadBlock(std::int32_t PageNo, std::uint8_t* Buffer, bool Ahead) {
  if (FPageCache.Read(PageNo, Buffer)) return;
  CheckPageNo(PageNo);
  // Leaves of a tree built by inserting lie all over the file: reading ahead there would only
  // push useful blocks out of the cache.
  const std::int64_t distance = static_cast<std::int64_t>(PageNo) - FLastPageRead;
  const bool follows = FLastPageRead >= 0 && distance > 0 &&
                       distance <= 2 * static_cast<std::int64_t>(kReadAheadBytes / FGeometry->BlockSize) *
                                        FGeometry->PagesPerBlock();
  FLastPageRead = PageNo;
  if (Ahead && follows && ReadBlocksAhead(PageNo, Buffer)) return;
  if (ReadRecord(PageNo, Buffer) != FGeometry->BlockSize) Damaged("short read");
  FPageCache.Store(PageNo, Buffer);
}

bool TIndexFile::ReadBlocksAhead(std::int32_t PageNo, std::uint8_t* Buffer) {
  const std::int32_t blockSize = FGeometry->BlockSize;
  // A small cache would only lose the blocks it holds to the ones read ahead.
  const std::int32_t wanted =
      static_cast<std::int32_t>(std::min<std::size_t>(kReadAheadBytes / blockSize, FPageCache.Capacity() / 4));
  if (wanted < 2) return false;
  FAheadBuffer.resize(static_cast<std::size_t>(kReadAheadBytes));
  // Past the file's end the read is short; only whole blocks count.
  const std::int32_t blocks = ReadAt(FAheadBuffer.data(), wanted * blockSize, CalcPageOffset(PageNo)) / blockSize;
  if (blocks < 1) return false;
  // A block held when the file was read is the file's content or newer (held back): the bytes
  // read must not replace it. Which ones those are is settled before storing any, since making
  // room may write a held-back block out and forget it, and the bytes read are older than that.
  std::array<bool, kReadAheadBytes / kNdxGeometry.BlockSize> held{};
  static_assert(kNdxGeometry.BlockSize <= kMdxGeometry.BlockSize);
  for (std::int32_t i = 1; i < blocks; ++i)
    held[static_cast<std::size_t>(i)] = FPageCache.Holds(PageNo + i * FGeometry->PagesPerBlock());
  std::memcpy(Buffer, FAheadBuffer.data(), static_cast<std::size_t>(blockSize));
  FPageCache.Store(PageNo, Buffer);
  for (std::int32_t i = 1; i < blocks; ++i) {
    if (held[static_cast<std::size_t>(i)]) continue;
    FPageCache.Store(PageNo + i * FGeometry->PagesPerBlock(),
                     FAheadBuffer.data() + static_cast<std::ptrdiff_t>(i) * blockSize);
  }
  FLastPageRead = PageNo + (blocks - 1) * FGeometry->PagesPerBlock();
  return true;
}

std::int64_t TIndexFile::KnownEnd() const { return std::max(CachedSize(), FHeldBackEnd); }

std::int64_t TIndexFile::MostEntries() const {
  return (KnownEnd() / FGeometry->BlockSize + 1) * std::max(HeaderView().MaxKeys(), 1);
}

bool TIndexFile::HoldsWritesBack() const {
  // Others read a shared file, so its blocks never wait.
  return FWriteBehind && !NeedLocks();
}

void TIndexFile::WriteBlock(std::int32_t PageNo, const std::uint8_t* Buffer) {
  if (HoldsWritesBack())
    FPageCache.Store(PageNo, Buffer, true);
  else
    WriteBlockNow(PageNo, Buffer);
}

bool TIndexFile::WritesStopped() const {
  // Blocks reach the file in an order in which every prefix leaves every entry reachable; after a
  // failed write the rest of the sequence must not follow, or a node could lose what a block
  // that never arrived should hold. Blocks written behind are mended by a rebuild instead.
  return WriteError() && !HoldsWritesBack();
}

void TIndexFile::ResetWriteError() {
  const bool stopped = WritesStopped();
  // A header change that waited is ahead of the file as well.
  if (stopped) SetHeaderModified(false);
  TPagedFile::ResetError();
  if (stopped && FOpened) ReloadHeaders();
}

bool TIndexFile::WriteBlocksToFile(std::int32_t PageNo, const std::uint8_t* Blocks, std::int32_t Count) {
  if (WritesStopped()) return false;
  WriteRecords(PageNo, Count, Blocks);
  FBlocksWritten = true;
  return !WriteError();
}

void TIndexFile::WriteBlockNow(std::int32_t PageNo, const std::uint8_t* Buffer) {
  if (WriteBlocksToFile(PageNo, Buffer, 1)) {
    FPageCache.Store(PageNo, Buffer);
    return;
  }
  // The file's bytes of the page are unknown now: the next read asks the file, and a shared
  // file drops every block and path it holds at the next refresh (nodes of the paths may not
  // have reached the file either).
  FPageCache.Drop(PageNo);
  FChangeStampKnown = false;
}

void TIndexFile::WriteTagHeader(TIndexTagSlot& Slot) {
  if (!FGeometry->Mdx) {
    std::memcpy(Header(), Slot.Header.data(), static_cast<std::size_t>(FGeometry->HeaderSize));
    if (!WritesStopped()) {
      TPagedFile::WriteHeader();
      StoreHeader();
    }
  } else {
    WriteBlock(Slot.HeaderPageNo, Slot.Header.data());
  }
  FBlocksWritten = true;
  Slot.HeaderModified = false;
  Slot.CounterModified = false;
}

void TIndexFile::WriteFileHeader() {
  if (!WritesStopped()) TPagedFile::WriteHeader();
}

void TIndexFile::StampUpdateDate() {
  if (FGeometry->Mdx) StampDate(Header() + mdx_header::kUpdateYear);
}

// ---------------------------------------------------------------- tags

void TIndexFile::GetIndexNames(std::vector<std::string>& AList) {
  if (!FGeometry->Mdx) return;
  for (const TIndexTagSlot& slot : FTags) AList.push_back(slot.Name);
}

std::int32_t TIndexFile::IndexOf(const std::string& AIndexName) const {
  for (std::size_t i = 0; i < FTags.size(); ++i)
    if (SameName(FTags[i].Name, AIndexName)) return static_cast<std::int32_t>(i);
  return -1;
}

std::string TIndexFile::TagName(std::int32_t Slot) const {
  if (!FGeometry->Mdx) return BaseName(FileName());
  return Slot >= 0 && Slot < TagCount() ? FTags[static_cast<std::size_t>(Slot)].Name : std::string();
}

std::string TIndexFile::IndexDisplayName() const {
  if (!FGeometry->Mdx) return FileName();
  return HasCurrent() ? Current().Name : std::string();
}

void TIndexFile::SetIndexName(const std::string& Value) {
  const std::int32_t slot = FGeometry->Mdx ? IndexOf(Value) : 0;
  if (slot >= 0) SelectTag(slot);
}

void TIndexFile::SelectTag(std::int32_t Slot) {
  if (Slot < 0 || Slot >= TagCount()) {
    FSelectedIndex = -1;
    return;
  }
  FSelectedIndex = Slot;
  FCanEdit = !FForceReadOnly && Current().Parser != nullptr;
}

void TIndexFile::SetUpdateMode(TIndexUpdateMode Value) {
  FUpdateMode = (!FGeometry->Mdx || TagCount() < 2) ? umCurrent : Value;
}

std::int32_t TIndexFile::KeyLen() const { return HasCurrent() ? HeaderView().KeyLen() : 0; }
char TIndexFile::KeyType() const { return HasCurrent() ? HeaderView().KeyType() : '\0'; }
std::string TIndexFile::Expression() const {
  if (!HasCurrent()) return std::string();
  return Current().Parser ? Current().Parser->Expression() : HeaderView().Expression();
}
TIndexUniqueType TIndexFile::UniqueMode() const { return HasCurrent() ? HeaderView().UniqueMode() : iuNormal; }
bool TIndexFile::IsDescending() const { return HasCurrent() && HeaderView().Descending(); }

TIndexOptions TIndexFile::Options() const {
  TIndexOptions options{ixExpression};
  if (IsDescending()) options.Include(ixDescending);
  if (UniqueMode() == iuDistinct) options.Include(ixPrimary);
  if (UniqueMode() == iuUnique) options.Include(ixUnique);
  return options;
}

void TIndexFile::CreateIndex(const std::string& FieldDesc, const std::string& TagName, TIndexOptions Options) {
  CheckExclusiveAccess();
  TDbfIndexParser probe(FDbfFile);
  probe.ParseExpression(FieldDesc);
  char keyType = KeyTypeForResult(probe.GetResultType());
  // Date keys are doubles in both formats, as dBase writes them; NDX numbers are doubles too,
  // which readers that take byte 9 as the key type know as "F".
  const std::int32_t keyLen = keyType == 'C'   ? std::max(probe.ResultLen(), 1)
                              : keyType == 'D' ? kDateKeyLen
                                               : (FGeometry->Mdx ? kMdxNumericKeyLen : kNdxNumericKeyLen);
  if (keyType == 'N' && !FGeometry->Mdx) keyType = 'F';
  std::int32_t slotNo = 0;
  if (FGeometry->Mdx) {
    if (TagCount() >= TagCapacity()) throw EDbfError(kMsgTooManyIndexes);
    slotNo = TagCount();
    FTags.emplace_back();
    TIndexTagSlot& slot = FTags.back();
    slot.Header.assign(static_cast<std::size_t>(FGeometry->BlockSize), 0);
    const std::unique_ptr<TIndexTag> tag = TagAccessor(slotNo);
    std::memset(TagEntry(slotNo), 0, static_cast<std::size_t>(FTagSize));
    tag->SetTagName(TagName);
    tag->SetKeyFormat(Options.Contains(ixExpression) ? 0x00 : 0x10);
    tag->SetReserved(2);
    tag->SetKeyType(keyType);
    slot.Name = tag->GetTagName();
    FSelectedIndex = slotNo;
    slot.HeaderPageNo = AllocatePage();
    tag->SetHeaderPageNo(slot.HeaderPageNo);
    WriteLE16(Header() + mdx_header::kTagCount, static_cast<std::uint16_t>(TagCount()));
    RelinkTagTree();
    StampUpdateDate();
    WriteFileHeader();
  }
  FSelectedIndex = slotNo;
  TIndexTagSlot& slot = Current();
  const TIndexUniqueType unique =
      Options.Contains(ixPrimary) ? iuDistinct : (Options.Contains(ixUnique) ? iuUnique : iuNormal);
  TTagHeaderView(slot.Header.data()).Fill(*FGeometry, keyType, keyLen, Options.Contains(ixDescending), unique, FieldDesc);
  slot.Parser = std::make_unique<TDbfIndexParser>(FDbfFile);
  slot.Parser->ParseExpression(FieldDesc);
  ClearIndex();
  SelectTag(slotNo);
  SetUpdateMode(umAll);
}

void TIndexFile::ClearIndex() {
  if (!HasCurrent()) return;
  TIndexTagSlot& slot = Current();
  ForgetChain(slot);
  TTagHeaderView header(slot.Header.data());
  header.SetPageCounter(FGeometry->FirstPage());
  const std::int32_t root = AllocatePage();
  header.SetRootPage(root);
  TIndexPage page;
  page.Buffer.assign(static_cast<std::size_t>(FGeometry->BlockSize), 0);
  page.PageNo = root;
  page.Modified = true;
  WriteNode(page);
  WriteTagHeader(slot);
}

void TIndexFile::BeginBulkFill() {
  AbandonBulkFill();
  if (NeedLocks() || !HasCurrent() || !KeysMaintained()) return;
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
  return IsDescending() ? ~weights : weights;
}

void TIndexFile::GatherKey(std::int32_t RecNo, const std::uint8_t* Buffer) {
  // What AddRecordKey leaves out.
  if (UniqueMode() == iuDistinct && Buffer[0] == '*') return;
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
    const bool descending = IsDescending();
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
  std::int32_t nextPage =
      FGeometry->Mdx ? static_cast<std::int32_t>(ReadLE32(Header() + mdx_header::kNextFreePage)) : header.PageCounter();
  CheckFreePageNo(nextPage);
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
  if (FGeometry->Mdx) {
    WriteLE32(Header() + mdx_header::kNextFreePage, static_cast<std::uint32_t>(nextPage));
    WriteFileHeader();
    StoreFreePage();  // before the tag header leads to the new tree
  } else {
    header.SetPageCounter(nextPage);
  }
  WriteTagHeader(slot);
  AbandonBulkFill();
}

void TIndexFile::Clear() {
  CheckCanRebuild();
  const std::int32_t previous = FSelectedIndex;
  FRefilling = true;
  // The file is cut back and its pages handed out anew.
  FPageCache.Clear();
  FHeldBackEnd = 0;
  if (FGeometry->Mdx) {
    // Every tag starts over on fresh pages; the old pages are dropped by truncating the file.
    WriteLE32(Header() + mdx_header::kNextFreePage, static_cast<std::uint32_t>(FGeometry->FirstPage()));
    Header()[mdx_header::kLanguageId] = TableLanguageId();
    // Rebuilt trees take the table's collation, as the file now says.
    FCollation = CollationOfLanguage(TableLanguageId());
    Header()[mdx_header::kRebuiltMark] = 1;
    StampUpdateDate();
    for (std::int32_t i = 0; i < TagCount(); ++i) {
      FSelectedIndex = i;
      TIndexTagSlot& slot = Current();
      ForgetChain(slot);
      slot.HeaderPageNo = AllocatePage();
      TagAccessor(i)->SetHeaderPageNo(slot.HeaderPageNo);
    }
    WriteFileHeader();
    SetRecordCount(static_cast<std::int32_t>(ReadLE32(Header() + mdx_header::kNextFreePage)));
  }
  for (std::int32_t i = 0; i < TagCount(); ++i) {
    FSelectedIndex = i;
    if (Current().Parser) ClearIndex();
  }
  if (!FGeometry->Mdx) SetRecordCount(HeaderView().PageCounter());
  SelectTag(previous);
}

void TIndexFile::DeleteIndex(const std::string& AIndexName) {
  CheckExclusiveAccess();
  if (!FGeometry->Mdx) return;
  const std::int32_t slot = IndexOf(AIndexName);
  if (slot < 0) return;
  const std::int32_t count = TagCount();
  for (std::int32_t i = slot; i + 1 < count; ++i)
    std::memcpy(TagEntry(i), TagEntry(i + 1), static_cast<std::size_t>(FTagSize));
  std::memset(TagEntry(count - 1), 0, static_cast<std::size_t>(FTagSize));
  FlushChain(FTags[static_cast<std::size_t>(slot)]);
  FTags.erase(FTags.begin() + slot);
  WriteLE16(Header() + mdx_header::kTagCount, static_cast<std::uint16_t>(TagCount()));
  RelinkTagTree();
  StampUpdateDate();
  WriteFileHeader();
  if (FSelectedIndex == slot)
    FSelectedIndex = -1;
  else if (FSelectedIndex > slot)
    --FSelectedIndex;
  SetUpdateMode(umAll);
}

void TIndexFile::RelinkTagTree() {
  if (!FGeometry->Mdx || !FTagTree) return;
  const std::int32_t count = TagCount();
  std::vector<std::unique_ptr<TIndexTag>> tags;
  for (std::int32_t i = 0; i < count; ++i) {
    tags.push_back(TagAccessor(i));
    tags.back()->SetForwardTag1(0);
    tags.back()->SetForwardTag2(0);
    tags.back()->SetBackwardTag(0);
  }
  for (std::int32_t i = 1; i < count; ++i) {
    const std::string name = tags[static_cast<std::size_t>(i)]->GetTagName();
    for (std::int32_t at = 0;;) {
      TIndexTag& node = *tags[static_cast<std::size_t>(at)];
      const bool smaller = name < node.GetTagName();
      const std::int32_t next = smaller ? node.GetForwardTag1() : node.GetForwardTag2();
      if (next == 0) {
        if (smaller)
          node.SetForwardTag1(static_cast<std::uint8_t>(i + 1));
        else
          node.SetForwardTag2(static_cast<std::uint8_t>(i + 1));
        tags[static_cast<std::size_t>(i)]->SetBackwardTag(static_cast<std::uint8_t>(at + 1));
        break;
      }
      at = next - 1;
    }
  }
}

void TIndexFile::RenameTag(std::int32_t Slot, const std::string& NewName) {
  CheckExclusiveAccess();
  if (!FGeometry->Mdx || Slot < 0 || Slot >= TagCount()) return;
  const std::unique_ptr<TIndexTag> tag = TagAccessor(Slot);
  tag->SetTagName(NewName);
  FTags[static_cast<std::size_t>(Slot)].Name = tag->GetTagName();
  RelinkTagTree();
  StampUpdateDate();
  WriteFileHeader();
}

void TIndexFile::PrepareRename(const std::string& NewFileName) {
  if (!FGeometry->Mdx) return;
  std::memset(Header() + mdx_header::kBaseName, 0, mdx_header::kBaseNameLength);
  const std::string base = BaseName(NewFileName).substr(0, mdx_header::kBaseNameLength);
  std::memcpy(Header() + mdx_header::kBaseName, base.data(), base.size());
  WriteFileHeader();
}

// ---------------------------------------------------------------- keys

const std::uint8_t* TIndexFile::ExtractKeyFromBuffer(const std::uint8_t* Buffer) {
  if (!ExpressionComputable()) RefuseUnmaintainable(false);
  TDbfIndexParser& parser = *Current().Parser;
  const std::int32_t keyLen = KeyLen();
  const char* result = parser.ExtractFromBuffer(Buffer);
  const TExpressionType type = parser.GetResultType();
  std::uint8_t* key = FKeyBuffer.data();
  const char keyType = KeyType();
  if (keyType == 'C') {
    std::int32_t length = 0;
    if (result != nullptr && type == etString) {
      // A single raw field is not zero-terminated: it is its stored width.
      length = parser.IsExpression() ? static_cast<std::int32_t>(strnlen(result, static_cast<std::size_t>(keyLen)))
                                     : std::min(keyLen, std::max(parser.ResultLen(), 0));
      std::memcpy(key, result, static_cast<std::size_t>(length));
    }
    std::memset(key + length, ' ', static_cast<std::size_t>(keyLen - length));
  } else {
    EncodeNumericKey(result, type, key);
  }
  key[keyLen] = 0;
  return key;
}

void TIndexFile::EncodeNumericKey(const char* Result, TExpressionType Type, std::uint8_t* Key) const {
  const bool number = Type == etInteger || Type == etLargeInt || Type == etFloat || Type == etDateTime;
  double value = number && Result != nullptr ? NumericResult(Result, Type) : 0.0;
  if (KeyType() == 'D') value = DateKeyValue(value);
  if (KeyLen() == kDateKeyLen) {
    std::memcpy(Key, &value, sizeof value);
  } else if (Result != nullptr && (Type == etInteger || Type == etLargeInt)) {
    std::int64_t whole = 0;
    if (Type == etInteger) {
      std::int32_t small;
      std::memcpy(&small, Result, sizeof small);
      whole = small;
    } else {
      std::memcpy(&whole, Result, sizeof whole);
    }
    EncodeBcdKey(whole, Key);
  } else {
    EncodeBcdKey(value, Key);
  }
}

const std::uint8_t* TIndexFile::PrepareKey(const std::uint8_t* Buffer, TExpressionType ResultType) {
  const char keyType = KeyType();
  if (keyType != 'N' && keyType != 'F') return Buffer;
  if (ResultType != etInteger && ResultType != etLargeInt && ResultType != etFloat) return Buffer;
  // A float is already what an NDX file stores.
  if (!IsMdx() && ResultType == etFloat) return Buffer;
  EncodeNumericKey(reinterpret_cast<const char*>(Buffer), ResultType, FKeyBuffer.data());
  FKeyBuffer[static_cast<std::size_t>(KeyLen())] = 0;
  return FKeyBuffer.data();
}

int TIndexFile::MatchKey(const std::uint8_t* UserKey) const {
  if (!HasCurrent() || Current().Chain.empty()) return 1;
  const TIndexPage& leaf = Current().Chain.back();
  if (leaf.EntryNo < 0) return 1;
  const std::uint8_t* key = CurrentKey();
  if (key == nullptr) return -1;
  return CompareKeys(UserKey, key);
}

int TIndexFile::CompareKeys(const std::uint8_t* Key1, const std::uint8_t* Key2) const {
  const TTagHeaderView header = HeaderView();
  int result;
  if (header.KeyType() == 'C')
    result = CompareCharKeys(FCollation, Key1, Key2, header.KeyLen());
  else if (header.KeyLen() == kDateKeyLen)
    result = CompareDoubleKeys(Key1, Key2);
  else
    result = CompareBcdKeys(Key1, Key2);
  return header.Descending() ? -result : result;
}

// ---------------------------------------------------------------- pages

void TIndexFile::CheckFreePageNo(std::int32_t PageNo) const {
  // New blocks are added at the end (a new file's header may not be written yet): a free page
  // beyond it would make the next write grow the file by whatever a damaged header says.
  const std::int64_t offset = static_cast<std::int64_t>(PageNo) * FGeometry->PageSize;
  if (PageNo < FGeometry->FirstPage()) Damaged("next free page");
  if (offset <= std::max<std::int64_t>(KnownEnd(), FGeometry->HeaderSize)) return;
  const std::int64_t end = std::max<std::int64_t>(Stream()->Size(), FGeometry->HeaderSize);
  if (offset > end) Damaged("next free page");
}

std::int32_t TIndexFile::AllocatePage(TNewBlock Block) {
  TTagHeaderView header = HeaderView();
  std::int32_t page;
  if (FGeometry->Mdx) {
    page = static_cast<std::int32_t>(ReadLE32(Header() + mdx_header::kNextFreePage));
    CheckFreePageNo(page);
    WriteLE32(Header() + mdx_header::kNextFreePage, static_cast<std::uint32_t>(page + FGeometry->PagesPerBlock()));
  } else {
    page = header.PageCounter();
    CheckFreePageNo(page);
  }
  header.SetPageCounter(header.PageCounter() + FGeometry->PagesPerBlock());
  // The file header that hands the page out is written after the block and before anything
  // leads to it (StoreFreePage): a failure or a crash in between leaves a header that hands out
  // a page no node uses, never one beyond the file's end or one in use.
  if (!WritesStopped()) SetHeaderModified(true);
  if (!FGeometry->Mdx) {
    // An NDX file's page counter is its file header.
    std::memcpy(Header(), Current().Header.data(), static_cast<std::size_t>(FGeometry->HeaderSize));
    Current().HeaderModified = false;
  } else if (NeedLocks()) {
    Current().HeaderModified = true;
    WriteTagHeader(Current());
  } else {
    // An MDX tag's page counter is read back by nobody: it waits for the next write of the tag
    // header, at the latest the flush, instead of costing a write per split.
    Current().CounterModified = true;
  }
  // The block exists from now on, so that reads of it stay inside the file and the next page is
  // allocated behind it: in the file, or, while writes are held back, in the cache as a dirty
  // block that reaches the file with the others (one write instead of two). A caller that writes
  // the block's content at once, before anything else, makes it exist with that write.
  static constexpr std::array<std::uint8_t, std::max(kMdxGeometry.BlockSize, kNdxGeometry.BlockSize)> kEmptyBlock{};
  if (Block == TNewBlock::WrittenEmpty) {
    WriteBlock(page, kEmptyBlock.data());
    StoreFreePage();
  }
  if (HoldsWritesBack()) CountInsideFile(page);
  return page;
}

void TIndexFile::CountInsideFile(std::int32_t PageNo) {
  FHeldBackEnd = std::max(FHeldBackEnd, static_cast<std::int64_t>(PageNo) * FGeometry->PageSize + FGeometry->BlockSize);
}

void TIndexFile::WriteNode(TIndexPage& Page) {
  if (!Page.Modified || Page.PageNo <= 0) return;
  WriteBlock(Page.PageNo, Page.Buffer.data());
  Page.Modified = false;
}

TIndexPage TIndexFile::SparePage() {
  TIndexPage page;
  if (!FSpareBuffers.empty()) {
    page.Buffer = std::move(FSpareBuffers.back());
    FSpareBuffers.pop_back();
  }
  return page;
}

void TIndexFile::RecycleBuffer(TIndexPage& Page) {
  if (FSpareBuffers.size() < kMaxDepth && !Page.Buffer.empty()) FSpareBuffers.push_back(std::move(Page.Buffer));
  Page = TIndexPage();
}

void TIndexFile::StoreFreePage() {
  if (!HoldsWritesBack() && !WritesStopped()) StoreHeader();
}

void TIndexFile::WriteSplitNewNode(TIndexTagSlot& Slot) {
  if (Slot.SplitNewPage <= 0) return;
  for (TIndexPage& page : Slot.Chain)
    if (page.PageNo == Slot.SplitNewPage) WriteNode(page);
  Slot.SplitNewPage = 0;
}

void TIndexFile::FlushChain(TIndexTagSlot& Slot) {
  // A leaf split of this change is written as Split writes one: the new node, the file header
  // that counts it, the path (the parent among it), the shortened node last.
  const bool split = Slot.SplitWaits;
  if (split) {
    WriteSplitNewNode(Slot);
    StoreFreePage();
  }
  for (TIndexPage& page : Slot.Chain) WriteNode(page);
  if (split) {
    WriteNode(Slot.Aside);
    RecycleBuffer(Slot.Aside);
    Slot.SplitWaits = false;
  }
}

void TIndexFile::ForgetChain(TIndexTagSlot& Slot) {
  Slot.Chain.clear();
  Slot.Aside = TIndexPage();
  Slot.SplitNewPage = 0;
  Slot.SplitWaits = false;
}

void TIndexFile::TruncateChain(std::size_t Levels) {
  auto& chain = Current().Chain;
  // A split waiting for its writes is written before any node of it leaves the path.
  if (Current().SplitWaits && Levels < chain.size()) FlushChain(Current());
  for (std::size_t i = Levels; i < chain.size(); ++i) WriteNode(chain[i]);
  // The next nodes loaded take their buffers: a descent allocates nothing.
  for (std::size_t i = Levels; i < chain.size(); ++i) RecycleBuffer(chain[i]);
  if (chain.size() > Levels) chain.resize(Levels);
}

void TIndexFile::ResetChain() { TruncateChain(0); }

void TIndexFile::LoadNode(std::size_t Level, std::int32_t PageNo, bool Ahead) {
  if (Level >= kMaxDepth) Damaged("tree too deep");
  if (Level == 0) Current().LeavesPassed = 0;
  auto& chain = Current().Chain;
  if (chain.size() > Level && chain[Level].PageNo == PageNo) {
    TruncateChain(Level + 1);
    return;
  }
  TruncateChain(Level);
  for (std::size_t i = 0; i < Level; ++i)
    if (chain[i].PageNo == PageNo) Damaged("page used twice in one path");
  TIndexPage page = SparePage();
  // Every byte comes from the block read.
  page.Buffer.resize(static_cast<std::size_t>(FGeometry->BlockSize));
  ReadBlock(PageNo, page.Buffer.data(), Ahead);
  page.PageNo = PageNo;
  const TNodeView node = View(page);
  // A child's page is checked when the descent follows it (ReadBlock), not all of them on
  // every load: a cached node was checked when it was read.
  if (!node.CountFits()) Damaged(node.IsBranch() ? "branch count" : "leaf count");
  chain.push_back(std::move(page));
}

std::int32_t TIndexFile::SearchNode(TIndexPage& Page, const std::uint8_t* Key, int Mode, int& Compare) {
  const TNodeView node = View(Page);
  std::int32_t lo = 0;
  std::int32_t hi = node.Count();
  while (lo < hi) {
    const std::int32_t mid = (lo + hi) / 2;
    const int r = CompareKeys(Key, node.KeyOfEntry(mid));
    if (r < 0 || (r == 0 && Mode != kSeekAfterEqual))
      hi = mid;
    else
      lo = mid + 1;
  }
  Compare = hi < node.Count() ? CompareKeys(Key, node.KeyOfEntry(hi)) : 1;
  return hi;
}

bool TIndexFile::IsFull(TIndexPage& Page) {
  const TNodeView node = View(Page);
  return node.IsBranch() ? node.Count() >= node.MaxKeys() - 1 : node.Count() >= node.MaxKeys();
}

int TIndexFile::Seek(const std::uint8_t* Key, int Mode, bool ForInsert) {
  // Every split shortens a full node; a descent that keeps splitting runs through damage.
  for (std::size_t splits = 0;; ++splits) {
    if (splits > 2 * kMaxDepth) Damaged("tree does not settle");
    std::size_t level = 0;
    std::int32_t pageNo = HeaderView().RootPage();
    bool restarted = false;
    for (;;) {
      LoadNode(level, pageNo);
      TIndexPage& page = Current().Chain[level];
      if (ForInsert && IsFull(page)) {
        // A leaf below a branch splits in place, its writes waiting for the insert (blocks
        // shared with other programs are written at once).
        if (level == 0 || View(page).IsBranch() || NeedLocks()) {
          Split(level);
          restarted = true;
          break;
        }
        SplitLeafForInsert(level, Key, Mode);
      }
      TIndexPage& target = Current().Chain[level];
      int compare = 0;
      const std::int32_t entry = SearchNode(target, Key, Mode, compare);
      target.EntryNo = entry;
      const TNodeView node = View(target);
      if (!node.IsBranch()) return compare;
      pageNo = node.ChildPage(entry);
      ++level;
    }
    if (!restarted) break;
  }
  return 1;
}

const std::uint8_t* TIndexFile::LastKeyOf(TIndexPage& Page) {
  const TNodeView node = View(Page);
  const std::int32_t count = node.Count();
  if (!node.IsBranch()) return node.KeyOfEntry(std::max(count - 1, 0));
  // A full branch's child slot has no room for a key (nobody reads it there anyway).
  const bool keyFits = node.SlotBytes(count) == static_cast<std::size_t>(node.EntrySize());
  return node.KeyOfEntry(keyFits ? count : count - 1);
}

void TIndexFile::PropagateLastKey(std::size_t Level) {
  auto& chain = Current().Chain;
  const std::size_t keyLen = static_cast<std::size_t>(KeyLen());
  const std::uint8_t* lastKey = LastKeyOf(chain[Level]);
  // A trailing child slot's key is never read, so the nodes that lead here through their
  // trailing slots are not written for it (rising keys appended at the right edge write their
  // leaf alone); the first keyed entry above holds the subtree's greatest key.
  while (Level > 0 && chain[Level - 1].EntryNo == View(chain[Level - 1]).Count()) --Level;
  if (Level == 0) return;
  TIndexPage& parent = chain[Level - 1];
  std::uint8_t* separator = View(parent).KeyOfEntry(parent.EntryNo);
  // A key equal to the last one went behind it: no separator changes, and a record-by-record
  // change then writes the leaf alone.
  if (std::memcmp(separator, lastKey, keyLen) == 0) return;
  std::memcpy(separator, lastKey, keyLen);
  parent.Modified = true;
}

void TIndexFile::AddNewLevel() {
  auto& chain = Current().Chain;
  const std::int32_t oldRoot = chain[0].PageNo;
  TIndexPage root;
  root.Buffer.assign(static_cast<std::size_t>(FGeometry->BlockSize), 0);
  root.PageNo = AllocatePage(TNewBlock::WrittenByCaller);
  root.EntryNo = 0;
  root.Modified = true;
  const TNodeView node = View(root);
  node.SetCount(0);
  node.StoreRecAndChild(0, 0, oldRoot, true);
  std::memcpy(node.KeyOfEntry(0), LastKeyOf(chain[0]), static_cast<std::size_t>(KeyLen()));
  // Before the tag header leads to it, and counted by the file header before that.
  WriteNode(root);
  StoreFreePage();
  chain.insert(chain.begin(), std::move(root));
  HeaderView().SetRootPage(Current().Chain[0].PageNo);
  Current().HeaderModified = true;
  WriteTagHeader(Current());
}

TIndexPage TIndexFile::SplitNode(std::size_t Level) {
  auto& chain = Current().Chain;
  const std::size_t entrySize = static_cast<std::size_t>(HeaderView().EntrySize());
  const std::size_t keyLen = static_cast<std::size_t>(KeyLen());
  TIndexPage& page = chain[Level];
  TNodeView node = View(page);
  const bool branch = node.IsBranch();
  const std::int32_t a = node.Count();
  const std::int32_t b = a / 2 + ((branch && a % 2 == 1) ? 1 : 0);
  const std::int32_t c = a - b;

  TIndexPage right = SparePage();
  right.Buffer.assign(static_cast<std::size_t>(FGeometry->BlockSize), 0);
  right.PageNo = AllocatePage(TNewBlock::WrittenByCaller);
  right.Modified = true;
  const TNodeView rightNode = View(right);
  const std::int32_t moved = c + (branch ? 1 : 0);
  // A full branch of another writer ends in a child slot cut by the block's end.
  std::memcpy(rightNode.EntryAddress(0), node.EntryAddress(b),
              std::min(entrySize * static_cast<std::size_t>(moved),
                       static_cast<std::size_t>(page.Buffer.data() + page.Buffer.size() - node.EntryAddress(b))));
  rightNode.SetCount(c);
  std::memcpy(FSeparator.data(), node.KeyOfEntry(b - 1), keyLen);
  const std::int32_t leftCount = branch ? b - 1 : b;
  node.SetCount(leftCount);
  // Slots past the node's entries are cleared so that a leaf never looks like a branch.
  const std::int32_t firstFree = leftCount + (branch ? 1 : 0);
  std::memset(node.EntryAddress(firstFree), 0,
              static_cast<std::size_t>(FGeometry->BlockSize) - static_cast<std::size_t>(node.EntryAddress(firstFree) - page.Buffer.data()));
  page.Modified = true;

  TIndexPage& parent = chain[Level - 1];
  const TNodeView parentNode = View(parent);
  const std::int32_t at = parent.EntryNo;
  const std::int32_t parentCount = parentNode.Count();
  // Entries at..count (the trailing child slot too) move one to the right.
  parentNode.MoveSlots(at + 1, at, parentCount - at + 1);
  parentNode.StoreRecAndChild(at, 0, page.PageNo, true);
  std::memcpy(parentNode.KeyOfEntry(at), FSeparator.data(), keyLen);
  parentNode.StoreRecAndChild(at + 1, 0, right.PageNo, true);
  parentNode.SetCount(parentCount + 1);
  parent.Modified = true;
  return right;
}

void TIndexFile::Split(std::size_t Level) {
  if (Level == 0) {
    AddNewLevel();
    Level = 1;
  }
  TIndexPage right = SplitNode(Level);
  // The new node, then the file header that counts its page, then the parent that leads to
  // it, then the shortened node: until the last write the moved entries are found twice at
  // worst, never lost, and no page is handed out twice.
  WriteNode(right);
  StoreFreePage();
  WriteNode(Current().Chain[Level - 1]);
  TruncateChain(Level);
  RecycleBuffer(right);
}

void TIndexFile::SplitLeafForInsert(std::size_t Level, const std::uint8_t* Key, int Mode) {
  TIndexTagSlot& slot = Current();
  auto& chain = slot.Chain;
  TIndexPage right = SplitNode(Level);
  TIndexPage& parent = chain[Level - 1];
  const std::int32_t at = parent.EntryNo;
  int compare = 0;
  parent.EntryNo = SearchNode(parent, Key, Mode, compare);
  if (parent.EntryNo != at && parent.EntryNo != at + 1) Damaged("branch keys out of order");
  // The key's half stays in the path and the other is set aside; the blocks are written when
  // the change is written (FlushChain), in the order Split writes them, so that the half that
  // takes the key is written once.
  slot.SplitWaits = true;
  if (parent.EntryNo == at) {
    // The new node is complete: written now, the file grows over its page.
    WriteNode(right);
    RecycleBuffer(right);
    return;
  }
  slot.SplitNewPage = right.PageNo;
  // Pages handed out behind it stay inside the file until it is written.
  CountInsideFile(right.PageNo);
  slot.Aside = std::move(chain[Level]);
  chain[Level] = std::move(right);
}

void TIndexFile::InsertLeafEntry(std::int32_t RecNo, const std::uint8_t* Key) {
  auto& chain = Current().Chain;
  const std::size_t level = chain.size() - 1;
  TIndexPage& leaf = chain[level];
  const TNodeView node = View(leaf);
  const std::int32_t count = node.Count();
  const std::int32_t at = std::clamp(leaf.EntryNo, 0, count);
  const std::size_t entrySize = static_cast<std::size_t>(node.EntrySize());
  std::memmove(node.EntryAddress(at + 1), node.EntryAddress(at), entrySize * static_cast<std::size_t>(count - at));
  std::memset(node.EntryAddress(at), 0, entrySize);
  node.StoreRecAndChild(at, RecNo, 0, false);
  std::memcpy(node.KeyOfEntry(at), Key, static_cast<std::size_t>(KeyLen()));
  node.SetCount(count + 1);
  node.ClearEntryHeader(count + 1);
  leaf.EntryNo = at;
  leaf.Modified = true;
  if (at == count) PropagateLastKey(level);
}

bool TIndexFile::LaterEqualKeyBefore(std::int32_t RecNo, const std::uint8_t* Key) {
  const auto& chain = Current().Chain;
  const TIndexPage& leaf = chain.back();
  if (leaf.EntryNo > 0) {
    const TNodeView node = View(leaf.Buffer.data());
    const std::int32_t before = std::min(leaf.EntryNo, node.Count()) - 1;
    return CompareKeys(Key, node.KeyOfEntry(before)) == 0 && node.RecNo(before) > RecNo;
  }
  // At a leaf's start the leaf before ends with the separator that leads to it.
  for (std::size_t level = chain.size() - 1; level-- > 0;) {
    if (chain[level].EntryNo <= 0) continue;
    const TNodeView node = View(chain[level].Buffer.data());
    return CompareKeys(Key, node.KeyOfEntry(chain[level].EntryNo - 1)) == 0;
  }
  return false;
}

void TIndexFile::InsertInRecordOrder(std::int32_t RecNo, const std::uint8_t* Key) {
  std::memcpy(FPrevKeyBuffer.data(), Key, static_cast<std::size_t>(KeyLen()));
  const std::uint8_t* key = FPrevKeyBuffer.data();
  // Every split shortens a full node; a descent that keeps splitting runs through damage.
  for (std::size_t splits = 0;; ++splits) {
    if (splits > 2 * kMaxDepth) Damaged("tree does not settle");
    // The entry goes before the first equal key of a later record, which may lie leaves away.
    Seek(key, kSeekFirstNotBelow, false);
    for (std::int64_t steps = 0;; ++steps) {
      const std::uint8_t* at = CurrentKey();
      if (at == nullptr || CompareKeys(key, at) != 0 || PhysicalRecNo() > RecNo || !StepForward()) break;
      if (steps > MostEntries()) Damaged("nodes linked in more than once");
    }
    // The nodes of the path that are full split first, from the top, and the place is sought again.
    auto& chain = Current().Chain;
    std::size_t full = 0;
    while (full < chain.size() && !IsFull(chain[full])) ++full;
    if (full == chain.size()) {
      InsertLeafEntry(RecNo, key);
      return;
    }
    Split(full);
  }
}

void TIndexFile::RemoveLeafEntry() {
  auto& chain = Current().Chain;
  const std::size_t level = chain.size() - 1;
  TIndexPage& leaf = chain[level];
  const TNodeView node = View(leaf);
  const std::int32_t count = node.Count();
  const std::int32_t at = leaf.EntryNo;
  if (at < 0 || at >= count) return;
  const std::size_t entrySize = static_cast<std::size_t>(node.EntrySize());
  std::memmove(node.EntryAddress(at), node.EntryAddress(at + 1), entrySize * static_cast<std::size_t>(count - at - 1));
  std::memset(node.EntryAddress(count - 1), 0, entrySize);
  node.SetCount(count - 1);
  leaf.Modified = true;
  if (count - 1 == 0) {
    if (level > 0) RemoveChildPointer(level - 1);
  } else if (at == count - 1) {
    PropagateLastKey(level);
  }
}

void TIndexFile::RemoveChildPointer(std::size_t Level) {
  auto& chain = Current().Chain;
  TruncateChain(Level + 1);
  TIndexPage& page = chain[Level];
  const TNodeView node = View(page);
  const std::int32_t count = node.Count();
  const std::int32_t at = page.EntryNo;
  page.Modified = true;
  if (at < count) {
    node.MoveSlots(at, at + 1, count - at);
    node.ClearSlot(count);
    node.SetCount(count - 1);
    return;
  }
  if (count == 0) {
    // The branch lost its only child.
    if (Level > 0) {
      RemoveChildPointer(Level - 1);
    } else {
      std::fill(page.Buffer.begin(), page.Buffer.end(), 0);
      page.EntryNo = -1;
    }
    return;
  }
  // The rightmost child went: the entry before it becomes the trailing child slot.
  node.ClearSlot(count);
  node.SetCount(count - 1);
  page.EntryNo = count - 1;
  PropagateLastKey(Level);
}

bool TIndexFile::FindRecordEntry(const std::uint8_t* Key, std::int32_t RecNo) {
  std::memcpy(FPrevKeyBuffer.data(), Key, static_cast<std::size_t>(KeyLen()));
  if (Seek(FPrevKeyBuffer.data(), kSeekFirstNotBelow, false) != 0) return false;
  for (std::int64_t steps = 0;; ++steps) {
    if (steps > MostEntries()) Damaged("nodes linked in more than once");
    TIndexPage& leaf = Current().Chain.back();
    const TNodeView node = View(leaf);
    if (leaf.EntryNo < 0 || leaf.EntryNo >= node.Count()) return false;
    if (CompareKeys(FPrevKeyBuffer.data(), node.KeyOfEntry(leaf.EntryNo)) != 0) return false;
    if (node.RecNo(leaf.EntryNo) == RecNo) return true;
    if (!StepForward()) return false;
  }
}

bool TIndexFile::WalkToRecord(std::int32_t RecNo, const std::uint8_t* Key) {
  if (Key != nullptr) {
    std::memcpy(FPrevKeyBuffer.data(), Key, static_cast<std::size_t>(KeyLen()));
    Key = FPrevKeyBuffer.data();
  }
  LoadNode(0, HeaderView().RootPage());
  DescendEdge(0, true);
  std::int64_t steps = 0;
  for (bool more = CurrentKey() != nullptr || StepForward(); more; more = StepForward()) {
    if (PhysicalRecNo() == RecNo && (Key == nullptr || CompareKeys(Key, CurrentKey()) == 0)) return true;
    if (++steps > MostEntries()) Damaged("nodes linked in more than once");
  }
  return false;
}

// ---------------------------------------------------------------- walking

void TIndexFile::DescendEdge(std::size_t Level, bool Leftmost) {
  auto& chain = Current().Chain;
  for (;;) {
    TIndexPage& page = chain[Level];
    const TNodeView node = View(page);
    if (!node.IsBranch()) {
      page.EntryNo = Leftmost ? 0 : node.Count() - 1;
      return;
    }
    page.EntryNo = Leftmost ? 0 : node.Count();
    // Down the left edge a walk goes forward.
    LoadNode(Level + 1, node.ChildPage(page.EntryNo), Leftmost);
    ++Level;
  }
}

bool TIndexFile::StepForward() { return Step(true); }
bool TIndexFile::StepBack() { return Step(false); }

bool TIndexFile::Step(bool Forward) {
  auto& chain = Current().Chain;
  if (chain.empty()) return false;
  for (;;) {
    TIndexPage& leaf = chain.back();
    const std::int32_t count = View(leaf).Count();
    const std::int32_t target = Forward ? leaf.EntryNo + 1 : std::min(leaf.EntryNo, count) - 1;
    if (target >= 0 && target < count) {
      leaf.EntryNo = target;
      return true;
    }
    leaf.EntryNo = Forward ? count : -1;
    // Climb to the nearest level with a further child, then go down its near edge.
    std::size_t level = chain.size() - 1;
    while (level > 0) {
      --level;
      TIndexPage& upper = chain[level];
      if (Forward ? upper.EntryNo < View(upper).Count() : upper.EntryNo > 0) {
        upper.EntryNo += Forward ? 1 : -1;
        // Nodes linked in from several parents let a walk go on and on.
        std::int64_t& passed = Current().LeavesPassed;
        passed += Forward ? 1 : -1;
        if (passed > MostEntries() || -passed > MostEntries()) Damaged("nodes linked in more than once");
        LoadNode(level + 1, View(upper).ChildPage(upper.EntryNo), Forward);
        DescendEdge(level + 1, Forward);
        break;
      }
      if (level == 0) return false;
    }
    if (chain.size() == 1) return false;
    TIndexPage& reached = chain.back();
    if (reached.EntryNo >= 0 && reached.EntryNo < View(reached).Count()) return true;
    // An empty leaf (files of other programs may have them): step on from its edge.
    reached.EntryNo = Forward ? -1 : 0;
  }
}

bool TIndexFile::InsideRange() const {
  const TIndexTagSlot& slot = Current();
  if (!slot.RangeActive) return true;
  const std::uint8_t* key = CurrentKey();
  if (key == nullptr) return false;
  return CompareKeys(key, slot.Low.data()) >= 0 && CompareKeys(key, slot.High.data()) <= 0;
}

void TIndexFile::First() {
  if (!HasCurrent()) return;
  RefreshIfShared();
  TIndexTagSlot& slot = Current();
  if (slot.RangeActive) {
    Seek(slot.Low.data(), kSeekFirstNotBelow, false);
    StepBack();
    if (slot.Chain.back().EntryNo >= 0) return;
  } else {
    LoadNode(0, HeaderView().RootPage());
    DescendEdge(0, true);
  }
  slot.Chain.back().EntryNo = -1;
}

void TIndexFile::Last() {
  if (!HasCurrent()) return;
  RefreshIfShared();
  TIndexTagSlot& slot = Current();
  if (slot.RangeActive) {
    Seek(slot.High.data(), kSeekAfterEqual, false);
    return;
  }
  LoadNode(0, HeaderView().RootPage());
  DescendEdge(0, false);
  TIndexPage& leaf = slot.Chain.back();
  leaf.EntryNo = View(leaf).Count();
}

bool TIndexFile::Next() {
  if (!HasCurrent()) return false;
  std::int32_t from = PhysicalRecNo();
  if (Current().Chain.empty()) {
    First();
  } else if (!StepStaysInFreshLeaf(true) && !RefreshIfShared(true)) {
    // Another program removed the entry the walk stood on: the one after it is the next.
    if (CurrentKey() != nullptr && InsideRange()) return true;
    Last();
    return false;
  }
  for (;;) {
    if (!StepForward()) return false;
    if (!InsideRange()) {
      Last();
      return false;
    }
    if (PhysicalRecNo() != from) return true;
  }
}

bool TIndexFile::Prev() {
  if (!HasCurrent()) return false;
  const std::int32_t from = PhysicalRecNo();
  if (Current().Chain.empty()) Last();
  else if (!StepStaysInFreshLeaf(false))
    RefreshIfShared(true);  // a removed entry leaves the walk on the one after it: one step back
  for (;;) {
    if (!StepBack()) {
      Current().Chain.back().EntryNo = -1;
      return false;
    }
    if (!InsideRange()) {
      First();
      return false;
    }
    if (PhysicalRecNo() != from) return true;
  }
}

std::int32_t TIndexFile::PhysicalRecNo() const {
  if (!HasCurrent() || Current().Chain.empty()) return -1;
  const TIndexPage& leaf = Current().Chain.back();
  const TNodeView node = View(leaf.Buffer.data());
  if (node.IsBranch() || leaf.EntryNo < 0 || leaf.EntryNo >= node.Count()) return -1;
  return node.RecNo(leaf.EntryNo);
}

const std::uint8_t* TIndexFile::CurrentKey() const {
  if (!HasCurrent() || Current().Chain.empty()) return nullptr;
  const TIndexPage& leaf = Current().Chain.back();
  const TNodeView node = View(leaf.Buffer.data());
  if (node.IsBranch() || leaf.EntryNo < 0 || leaf.EntryNo >= node.Count()) return nullptr;
  return node.KeyOfEntry(leaf.EntryNo);
}

bool TIndexFile::SetPhysicalRecNo(std::int32_t RecNo) {
  if (PhysicalRecNo() == RecNo) return true;
  if (!HasCurrent() || FDbfFile == nullptr || RecNo < 1 || RecNo > FDbfFile->RecordCount()) return false;
  // Without the record's key its entry is found by walking the tag.
  if (!ExpressionComputable()) return WalkToRecord(RecNo, nullptr);
  std::vector<std::uint8_t> record(static_cast<std::size_t>(FDbfFile->RecordSize()));
  if (FDbfFile->ReadRecord(RecNo, record.data()) != FDbfFile->RecordSize()) return false;
  return FindRecordEntry(ExtractKeyFromBuffer(record.data()), RecNo);
}

bool TIndexFile::SearchKey(const std::uint8_t* Key, TSearchKeyType SearchType) {
  if (!HasCurrent()) return false;
  const TWalkMark mark = MarkPosition();
  RefreshIfShared();
  std::memcpy(FPrevKeyBuffer.data(), Key, static_cast<std::size_t>(KeyLen()));
  const int rc = Seek(FPrevKeyBuffer.data(), kSeekFirstNotBelow, false);
  bool found;
  switch (SearchType) {
    case stEqual: found = rc == 0; break;
    case stGreaterEqual: found = rc <= 0; break;
    default:
      if (rc < 0) {
        found = true;
      } else if (rc > 0) {
        found = false;
      } else {
        found = false;
        while (StepForward()) {
          if (CompareKeys(FPrevKeyBuffer.data(), CurrentKey()) != 0) {
            found = true;
            break;
          }
        }
      }
  }
  if (found && InsideRange()) return true;
  ReturnToPosition(mark);
  return false;
}

std::int32_t TIndexFile::SequentialRecordCount() {
  if (!HasCurrent()) return 0;
  if (Current().Chain.empty()) First();
  std::int64_t weight = 1;
  const auto& chain = Current().Chain;
  for (std::size_t i = 1; i < chain.size(); ++i) weight *= View(chain[i].Buffer.data()).MaxKeys();
  const TNodeView root = View(chain[0].Buffer.data());
  const std::int64_t count = weight * (root.Count() + (root.IsBranch() ? 1 : 0));
  return static_cast<std::int32_t>(std::min<std::int64_t>(count, 0x7FFFFFFF));
}

std::int32_t TIndexFile::SequentialRecNo() const {
  if (!HasCurrent()) return 0;
  const auto& chain = Current().Chain;
  if (chain.empty() || chain.back().EntryNo < 0) return 0;
  if (chain.back().EntryNo >= View(chain.back().Buffer.data()).Count()) return 0x7FFFFFFF;
  std::int64_t result = 1;
  std::int64_t weight = 1;
  for (std::size_t i = chain.size(); i-- > 0;) {
    result += chain[i].EntryNo * weight;
    weight *= View(chain[i].Buffer.data()).MaxKeys();
  }
  return static_cast<std::int32_t>(std::min<std::int64_t>(result, 0x7FFFFFFF));
}

void TIndexFile::SetSequentialRecNo(std::int32_t Value) {
  if (!HasCurrent()) return;
  First();
  // Estimates only: walk down by the proportional position of each level.
  auto& chain = Current().Chain;
  std::int64_t weight = 1;
  for (std::size_t i = 1; i < chain.size(); ++i) weight *= View(chain[i]).MaxKeys();
  std::int64_t rest = std::max(Value, 1) - 1;
  for (std::size_t level = 0;; ++level) {
    TIndexPage& page = chain[level];
    const TNodeView node = View(page);
    const std::int64_t high = node.IsBranch() ? node.Count() : node.Count() - 1;
    const std::int64_t index = std::min<std::int64_t>(rest / std::max<std::int64_t>(weight, 1), std::max<std::int64_t>(high, 0));
    rest -= index * weight;
    page.EntryNo = static_cast<std::int32_t>(index);
    if (!node.IsBranch()) return;
    LoadNode(level + 1, node.ChildPage(page.EntryNo));
    weight /= std::max(View(chain[level + 1]).MaxKeys(), 1);
  }
}

void TIndexFile::SetRange(const std::uint8_t* LowRange, const std::uint8_t* HighRange) {
  if (!HasCurrent()) return;
  TIndexTagSlot& slot = Current();
  std::memcpy(slot.Low.data(), LowRange, static_cast<std::size_t>(KeyLen()));
  std::memcpy(slot.High.data(), HighRange, static_cast<std::size_t>(KeyLen()));
  slot.RangeActive = true;
}

void TIndexFile::CancelRange() {
  if (HasCurrent()) Current().RangeActive = false;
}

// ---------------------------------------------------------------- sharing

void TIndexFile::ReloadHeaders() {
  FPageCache.Clear();
  FHeldBackEnd = 0;
  LoadHeader();
  if (!FGeometry->Mdx) {
    std::memcpy(FTags[0].Header.data(), Header(), static_cast<std::size_t>(FGeometry->HeaderSize));
    // Another program may have written the header in its own form, or damaged it.
    CheckTagHeader(FTags[0]);
    ForgetChain(FTags[0]);
    return;
  }
  for (TIndexTagSlot& slot : FTags) {
    ReadBlock(slot.HeaderPageNo, slot.Header.data());
    CheckTagHeader(slot);
    slot.CounterModified = false;
    ForgetChain(slot);
  }
}

TIndexFile::TWalkMark TIndexFile::MarkPosition() {
  if (!HasCurrent() || Current().Chain.empty()) return TWalkMark::None;
  const TIndexPage& leaf = Current().Chain.back();
  if (leaf.EntryNo < 0) return TWalkMark::BeforeFirst;
  const std::uint8_t* key = CurrentKey();
  if (key == nullptr) return TWalkMark::AfterLast;
  FMarkRecNo = PhysicalRecNo();
  std::memcpy(FMarkKey.data(), key, static_cast<std::size_t>(KeyLen()));
  return TWalkMark::Entry;
}

bool TIndexFile::ReturnToPosition(TWalkMark Mark) {
  switch (Mark) {
    case TWalkMark::None: Current().Chain.clear(); return true;
    case TWalkMark::BeforeFirst: First(); return true;
    case TWalkMark::AfterLast: Last(); return true;
    case TWalkMark::Entry: break;
  }
  if (FindRecordEntry(FMarkKey.data(), FMarkRecNo)) return true;
  // Entries with the marked key that stand before the gone one are passed over as well.
  if (Seek(FMarkKey.data(), kSeekAfterEqual, false) > 0) StepForward();
  return false;
}

std::int32_t TIndexFile::ChangeStampSize() const {
  return FGeometry->Mdx ? mdx_header::kChangeStampSize : FGeometry->HeaderSize;
}

bool TIndexFile::HeldBlocksMayBeStale() {
  const std::int32_t size = ChangeStampSize();
  std::array<std::uint8_t, kNdxGeometry.HeaderSize> stamp{};
  const bool read = ReadAt(stamp.data(), size, HeaderOffset()) == size;
  // A program that does not count its changes (see PublishChange) is seen once the held blocks
  // are no longer fresh, as records read ahead are read again.
  if (read && FChangeStampKnown && FHeldBlocksFreshness.Fresh() &&
      std::memcmp(stamp.data(), FChangeStamp.data(), static_cast<std::size_t>(size)) == 0)
    return false;
  FChangeStamp = stamp;
  FChangeStampKnown = read;
  FHeldBlocksFreshness.Renew();
  return true;
}

void TIndexFile::NoteChangeStamp() {
  std::memcpy(FChangeStamp.data(), Header(), static_cast<std::size_t>(ChangeStampSize()));
  // After a failed write what is held here may not be the file's.
  FChangeStampKnown = !WriteError();
}

void TIndexFile::PublishChange() {
  if (!FBlocksWritten || !NeedLocks()) return;
  FBlocksWritten = false;
  const int at = FGeometry->Mdx ? mdx_header::kChangeCounter : tag_header::kNdxChangeCounter;
  WriteLE32(Header() + at, ReadLE32(Header() + at) + 1);
  WriteFileHeader();
  // Our own change leaves the blocks we hold current.
  NoteChangeStamp();
}

bool TIndexFile::RefreshIfShared(bool KeepPosition) {
  if (!NeedLocks() || FLockDepth > 0 || !HasCurrent()) return true;
  if (!HeldBlocksMayBeStale()) return true;
  const TWalkMark mark = KeepPosition ? MarkPosition() : TWalkMark::None;
  // The walk goes on where it stood: finding that place again does not start its count anew.
  const std::int64_t passed = Current().LeavesPassed;
  ReloadHeaders();
  if (!KeepPosition) return true;
  const bool found = ReturnToPosition(mark);
  Current().LeavesPassed = passed;
  return found;
}

bool TIndexFile::StepStaysInFreshLeaf(bool Forward) {
  if (!NeedLocks() || !HasCurrent() || Current().Chain.empty()) return false;
  const TIndexPage& leaf = Current().Chain.back();
  const TNodeView node = View(leaf.Buffer.data());
  const std::int32_t to = leaf.EntryNo + (Forward ? 1 : -1);
  return !node.IsBranch() && to >= 0 && to < node.Count() && FHeldBlocksFreshness.Fresh();
}

void TIndexFile::RestorePosition() {
  if (HasCurrent() && !Current().Chain.empty()) RefreshIfShared(true);
}

void TIndexFile::LockIndex() {
  if (FLockDepth > 0 || !NeedLocks()) {
    ++FLockDepth;
    return;
  }
  // One writer at a time changes the trees of a shared file: the header page is its lock.
  TPageLock lock(*this, 0, true);
  // A change always starts from the file as it is, whatever the stamp says: a program that does
  // not count its changes must not lose them to blocks held here.
  ReloadHeaders();
  NoteChangeStamp();
  FHeldBlocksFreshness.Renew();
  FBlocksWritten = false;
  lock.Keep();  // UnlockIndex gives it back
  ++FLockDepth;
}

void TIndexFile::UnlockIndex() {
  if (--FLockDepth > 0) return;
  // An NDX header read in another writer's form (no letter at byte 9, or "N" for doubles) goes
  // out with the first change in the form both kinds of reader take.
  if (!FGeometry->Mdx && !FTags.empty() && Header()[tag_header::kKeyType] != FTags[0].Header[tag_header::kKeyType])
    FTags[0].HeaderModified = true;
  // A change reaches the file before it returns, so that a failed write is the error of the
  // change that made it; only bulk work in exclusive use writes behind.
  if (NeedLocks()) {
    WriteHeldChanges();
    UnlockPage(0);
  } else if (!HoldsWritesBack()) {
    WriteHeldChanges(false);
  }
}
