/*
 * Keeps the file header, tag directory and free-page mark of an MDX index for TIndexFile. Opening
 * either lays out a blank header or takes version, entry length and collation from the existing
 * one and then loads a slot per directory entry. The directory lives in the header buffer: tag
 * accessors point straight into it, so edits happen in memory and reach the file with the next
 * header write. The slots in FTags and the directory entries run in parallel, and adding, removing
 * or rebuilding tags has to keep both in step.
 */
#include "engine/index/mdx_format.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/index/index_file.h"
#include "engine/index/index_names.h"
#include "engine/messages/dbf_error.h"
#include "engine/messages/index_messages.h"
#include "engine/table/table_file.h"

// ---------------------------------------------------------------- file header and directory

void TMdxFormat::Open(TIndexFile& File, bool Created) const {
  // The version is settled first because CreateSkeleton derives the version byte and the entry
  // length from it. Without a table the file becomes xBaseIV.
  if (Created) {
    File.FIndexVersion = File.FDbfFile != nullptr && File.FDbfFile->DbfVersion() == xBaseVII ? xBaseVII : xBaseIV;
    CreateSkeleton(File);
    return;
  }
  File.FIndexVersion = File.Header()[mdx_header::kVersion] == mdx_header::kVersionVII ? xBaseVII : xBaseIV;
  // TagEntry multiplies by FTagSize, so it has to be set before a directory entry is reached.
  File.FTagSize = File.Header()[mdx_header::kTagEntryLength];
  CheckCollation(File);
  // CheckCollation may have set FForceClose, in which case the tags stay unloaded.
  if (!File.FForceClose) LoadTags(File);
}

// Needs FIndexVersion set. The header is zeroed first, so the tag count starts at 0 and a base
// name shorter than its field ends in zero bytes.
void TMdxFormat::CreateSkeleton(TIndexFile& File) {
  using namespace mdx_header;
  const TIndexGeometry& geometry = kMdxGeometry;
  std::uint8_t* header = File.Header();
  std::memset(header, 0, static_cast<std::size_t>(geometry.HeaderSize));
  header[kVersion] = File.FIndexVersion == xBaseVII ? kVersionVII : kVersionIV;
  StampDate(header + kCreateYear);
  const std::string base = IndexBaseName(File.FileName()).substr(0, kBaseNameLength);
  std::memcpy(header + kBaseName, base.data(), base.size());
  WriteLE16(header + kBlockPages, static_cast<std::uint16_t>(geometry.PagesPerBlock()));
  WriteLE16(header + kBlockBytes, static_cast<std::uint16_t>(geometry.BlockSize));
  header[kProduction] = 1;
  header[kTagCapacity] = kTagTableCapacity;
  File.FTagSize = File.FIndexVersion == xBaseVII ? kEntryLengthVII : kEntryLengthIV;
  header[kTagEntryLength] = static_cast<std::uint8_t>(File.FTagSize);
  // The stored id and the collation come from the same table id, so a later CheckCollation finds
  // no conflict while the table keeps its language.
  const std::uint8_t languageId = File.TableLanguageId();
  header[kLanguageId] = languageId;
  File.FCollation = CollationOfLanguage(languageId);
  WriteLE32(header + kNextFreePage, static_cast<std::uint32_t>(geometry.FirstPage()));
  StampDate(header + kUpdateYear);
  header[kRebuiltMark] = 1;
  File.WriteFileHeader();
  File.SetRecordCount(geometry.FirstPage());
}

// A conflict needs two ids that are both set and differ: table 0 with file 5 simply takes the
// collation of 5, and table 5 with file 0 that of 5 as well. Where just one is set, that one
// decides.
void TMdxFormat::CheckCollation(TIndexFile& File) {
  const std::uint8_t tableId = File.TableLanguageId();
  const std::uint8_t fileId = File.Header()[mdx_header::kLanguageId];
  const bool localeError = tableId != 0 && fileId != 0 && fileId != tableId;
  File.FCollation = CollationOfLanguage(tableId != 0 ? tableId : fileId);
  if (!localeError) return;
  // Another program rebuilt or changed the file under its own language driver: its trees are in
  // the order of the collation the file names, which is the one that keeps them readable for
  // that program and for us.
  TLocaleSolution solution = lsIndexCollation;
  // The handler can replace the solution; without a handler the file's own collation is used.
  if (File.FOnLocaleError) File.FOnLocaleError(leNotAvailable, solution);
  switch (solution) {
    case lsIndexCollation: File.FCollation = CollationOfLanguage(fileId); break;
    // FCollation keeps the table's value here, which does not matter to the trees as Open then
    // loads none.
    case lsNotOpen: File.FForceClose = true; break;
    case lsNoEdit:
      File.FForceReadOnly = true;
      File.FCollation = CollationOfLanguage(fileId);
      break;
    case lsBinary: File.FCollation = kBinaryCollation; break;
  }
}

// One entry length is taken off because TagEntry leaves the first entry's space at the table base
// unused for slots. If 7 entries fit between the base and the header's end, 6 slots remain.
// FTagSize comes from the file, so a 0 must not become the divisor, and a negative room counts as
// none.
std::int32_t TMdxFormat::TagCapacity(const TIndexFile& File) const {
  const std::int32_t room =
      (kMdxGeometry.HeaderSize - mdx_header::kTagTableBase - File.FTagSize) / std::max(File.FTagSize, 1);
  return std::clamp(room, 0, kMaxTags);
}

// Slot counts from 0 and is not checked against TagCapacity here; callers must keep it in range.
// The pointer leads into the live header buffer.
std::uint8_t* TMdxFormat::TagEntry(TIndexFile& File, std::int32_t Slot) {
  return File.Header() + mdx_header::kTagTableBase + File.FTagSize * (Slot + 1);
}

// The version picks the entry layout. The accessor holds no copy of the entry: its setters change
// the header in memory, and the caller has to write the header afterwards.
std::unique_ptr<TIndexTag> TMdxFormat::TagAccessor(TIndexFile& File, std::int32_t Slot) {
  std::unique_ptr<TIndexTag> tag;
  if (File.FIndexVersion == xBaseVII)
    tag = std::make_unique<TMdx7Tag>();
  else
    tag = std::make_unique<TMdx4Tag>();
  tag->SetTag(TagEntry(File, Slot));
  return tag;
}

void TMdxFormat::LoadTags(TIndexFile& File) {
  const std::int32_t count = ReadLE16(File.Header() + mdx_header::kTagCount);
  const std::int32_t entryLength =
      File.FIndexVersion == xBaseVII ? TMdx7Tag().EntryLength() : TMdx4Tag().EntryLength();
  // Entry length and count both come from the file. Too short an entry would let an accessor run
  // into the next one, and too many would run past the header, so both are checked before the
  // slots are filled.
  if (File.FTagSize < entryLength) File.Damaged("tag entries too short");
  if (count > File.FFormat->TagCapacity(File)) File.Damaged("too many tags");
  File.FTags.resize(static_cast<std::size_t>(count));
  // A link in one entry is enough to mark the file as keeping a tag tree, which RelinkTagTree then
  // maintains. Files without links are left without them.
  File.FTagTree = false;
  for (std::int32_t i = 0; i < count; ++i) {
    TIndexTagSlot& slot = File.FTags[static_cast<std::size_t>(i)];
    const std::unique_ptr<TIndexTag> tag = TagAccessor(File, i);
    File.FTagTree =
        File.FTagTree || tag->GetForwardTag1() != 0 || tag->GetForwardTag2() != 0 || tag->GetBackwardTag() != 0;
    slot.HeaderPageNo = tag->GetHeaderPageNo();
    slot.Name = tag->GetTagName();
    // The page number is checked before the block it names is read.
    File.CheckPageNo(slot.HeaderPageNo);
    slot.Header.assign(static_cast<std::size_t>(kMdxGeometry.BlockSize), 0);
    File.ReadBlock(slot.HeaderPageNo, slot.Header.data());
    File.LoadTag(slot);
  }
}

// Looks through the unused slots behind the counted tags and names the first leftover found; an
// empty string means there is none. An entry with only a page or only a name is passed over.
std::string TMdxFormat::TagTableProblem(TIndexFile& File) const {
  const std::int32_t count = File.TagCount();
  for (std::int32_t i = count; i < TagCapacity(File); ++i) {
    const std::unique_ptr<TIndexTag> tag = TagAccessor(File, i);
    // Removing a tag clears its entry; one that still names a header block was cut off.
    if (tag->GetHeaderPageNo() != 0 && !tag->GetTagName().empty())
      return "the tag table holds the tag \"" + tag->GetTagName() + "\" behind the " + std::to_string(count) +
             " tags it counts";
  }
  return std::string();
}

// Rereads the headers of the tags already loaded; the directory itself is not read again, so tags
// added or removed in it are not noticed here. The fresh header replaces a page counter still
// waiting to be written, and the nodes held in the chain may no longer match the file, so both are
// dropped.
void TMdxFormat::ReloadTagHeaders(TIndexFile& File) const {
  for (TIndexTagSlot& slot : File.FTags) {
    File.ReadBlock(slot.HeaderPageNo, slot.Header.data());
    File.CheckTagHeader(slot);
    slot.CounterModified = false;
    File.ForgetChain(slot);
  }
}

void TMdxFormat::WriteTagHeader(TIndexFile& File, TIndexTagSlot& Slot) const {
  File.WriteBlock(Slot.HeaderPageNo, Slot.Header.data());
}

char TMdxFormat::TagKeyType(TIndexFile& File, TIndexTagSlot& Slot) const {
  (void)File;
  return TTagHeaderView(Slot.Header.data()).KeyType();
}

void TMdxFormat::CountChange(std::uint8_t* FileHeader) const {
  WriteLE32(FileHeader + mdx_header::kChangeCounter, ReadLE32(FileHeader + mdx_header::kChangeCounter) + 1);
}

void TMdxFormat::StampUpdateDate(TIndexFile& File) { StampDate(File.Header() + mdx_header::kUpdateYear); }

std::int32_t TMdxFormat::AddTag(TIndexFile& File, const std::string& Name, bool Expression, char KeyType) const {
  // Checked before anything changes, so a full directory throws with slots and header untouched.
  if (File.TagCount() >= TagCapacity(File)) throw EDbfError(kMsgTooManyIndexes);
  const std::int32_t slotNo = File.TagCount();
  File.FTags.emplace_back();
  TIndexTagSlot& slot = File.FTags.back();
  slot.Header.assign(static_cast<std::size_t>(kMdxGeometry.BlockSize), 0);
  const std::unique_ptr<TIndexTag> tag = TagAccessor(File, slotNo);
  // Clears what an earlier tag may have left in this entry, including tree links.
  std::memset(TagEntry(File, slotNo), 0, static_cast<std::size_t>(File.FTagSize));
  tag->SetTagName(Name);
  tag->SetKeyFormat(Expression ? 0x00 : 0x10);
  tag->SetReserved(2);
  tag->SetKeyType(KeyType);
  // Read back from the entry, so slot and directory agree even if the setter stores the name in
  // another form.
  slot.Name = tag->GetTagName();
  // PageHandedOut books pages on the current tag, so the new tag has to be selected before its
  // header block is allocated.
  File.FSelectedIndex = slotNo;
  slot.HeaderPageNo = File.AllocatePage();
  tag->SetHeaderPageNo(slot.HeaderPageNo);
  WriteLE16(File.Header() + mdx_header::kTagCount, static_cast<std::uint16_t>(File.TagCount()));
  // The tree is ordered by name, so this has to follow SetTagName; the header is then written once
  // with entry, count and links together.
  RelinkTagTree(File);
  StampUpdateDate(File);
  File.WriteFileHeader();
  return slotNo;
}

// The caller must have taken the slot out of FTags already. With 4 tags and Slot 1 removed,
// TagCount gives 3 and count is 4: entries 2 and 3 move to 1 and 2, and entry 3 is cleared. Left
// uncleared, it would be reported by TagTableProblem.
void TMdxFormat::RemoveTagEntry(TIndexFile& File, std::int32_t Slot) const {
  // The directory still holds the removed tag's entry: one more than the slots left.
  const std::int32_t count = File.TagCount() + 1;
  for (std::int32_t i = Slot; i + 1 < count; ++i)
    std::memcpy(TagEntry(File, i), TagEntry(File, i + 1), static_cast<std::size_t>(File.FTagSize));
  std::memset(TagEntry(File, count - 1), 0, static_cast<std::size_t>(File.FTagSize));
  WriteLE16(File.Header() + mdx_header::kTagCount, static_cast<std::uint16_t>(File.TagCount()));
  RelinkTagTree(File);
  StampUpdateDate(File);
  File.WriteFileHeader();
}

// Rebuilds a binary tree over the tag names by inserting the entries in directory order, with the
// first as root. Links are entry numbers counted from 1, and 0 means none. For the names B, A, C,
// entry 1 gets forward links 2 and 3, and entries 2 and 3 link back to 1. The tree is not
// balanced, and an equal name goes the way of a greater one.
void TMdxFormat::RelinkTagTree(TIndexFile& File) {
  if (!File.FTagTree) return;
  const std::int32_t count = File.TagCount();
  std::vector<std::unique_ptr<TIndexTag>> tags;
  // Old links are cleared in all entries before the first insert; a leftover one could lead the
  // descent below astray or in a circle.
  for (std::int32_t i = 0; i < count; ++i) {
    tags.push_back(TagAccessor(File, i));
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
      // From the stored number, counted from 1, back to the index in tags.
      at = next - 1;
    }
  }
}

// Returns the name as the entry holds it, for the caller to keep. A new name can change the order,
// so the tree is linked anew before the header is written.
std::string TMdxFormat::RenameTagEntry(TIndexFile& File, std::int32_t Slot, const std::string& NewName) const {
  const std::unique_ptr<TIndexTag> tag = TagAccessor(File, Slot);
  tag->SetTagName(NewName);
  const std::string stored = tag->GetTagName();
  RelinkTagTree(File);
  StampUpdateDate(File);
  File.WriteFileHeader();
  return stored;
}

void TMdxFormat::StoreBaseName(TIndexFile& File, const std::string& NewFileName) const {
  // The whole field is cleared first, or a shorter name would keep the tail of the longer one
  // before it.
  std::memset(File.Header() + mdx_header::kBaseName, 0, mdx_header::kBaseNameLength);
  const std::string base = IndexBaseName(NewFileName).substr(0, mdx_header::kBaseNameLength);
  std::memcpy(File.Header() + mdx_header::kBaseName, base.data(), base.size());
  File.WriteFileHeader();
}

void TMdxFormat::StartRebuild(TIndexFile& File) const {
  // Every tag starts over on fresh pages; the old pages are dropped by truncating the file.
  WriteLE32(File.Header() + mdx_header::kNextFreePage, static_cast<std::uint32_t>(kMdxGeometry.FirstPage()));
  File.Header()[mdx_header::kLanguageId] = File.TableLanguageId();
  // Rebuilt trees take the table's collation, as the file now says.
  File.FCollation = CollationOfLanguage(File.TableLanguageId());
  File.Header()[mdx_header::kRebuiltMark] = 1;
  StampUpdateDate(File);
  for (std::int32_t i = 0; i < File.TagCount(); ++i) {
    // AllocatePage works for the current tag, so each is selected in turn. The last tag stays
    // selected on return.
    File.FSelectedIndex = i;
    TIndexTagSlot& slot = File.Current();
    File.ForgetChain(slot);
    // With the free-page mark reset above, the tag headers are handed out from the first page on,
    // in directory order. Slot and directory entry must both get the new number.
    slot.HeaderPageNo = File.AllocatePage();
    TagAccessor(File, i)->SetHeaderPageNo(slot.HeaderPageNo);
  }
  File.WriteFileHeader();
  // The mark now stands behind the new tag headers, so cutting the file there drops the old trees.
  File.SetRecordCount(static_cast<std::int32_t>(ReadLE32(File.Header() + mdx_header::kNextFreePage)));
}

void TMdxFormat::PlaceRewrittenTag(TIndexFile& File, TPagedFile& Target, std::int32_t Slot, std::int32_t HeaderPage,
                                   const std::uint8_t* Header) const {
  Target.WriteRecord(HeaderPage, Header);
  const std::unique_ptr<TIndexTag> tag = TagAccessor(File, Slot);
  // Moves the accessor to the same offset in Target's header, so File's own directory keeps its
  // page number. Nothing but the page number is set in that entry here.
  tag->SetTag(Target.Header() + (TagEntry(File, Slot) - File.Header()));
  tag->SetHeaderPageNo(HeaderPage);
}

// Changes Target's header in memory; writing it is left to the caller.
void TMdxFormat::FinishRewrite(TPagedFile& Target, std::int32_t NextPage) const {
  WriteLE32(Target.Header() + mdx_header::kNextFreePage, static_cast<std::uint32_t>(NextPage));
  StampDate(Target.Header() + mdx_header::kUpdateYear);
}

// ---------------------------------------------------------------- pages

std::int32_t TMdxFormat::NextFreePage(const TIndexFile& File) const {
  // The cast is there because Header() is not const; the header is just read.
  return static_cast<std::int32_t>(ReadLE32(const_cast<TIndexFile&>(File).Header() + mdx_header::kNextFreePage));
}

// Moves the free-page mark behind the block that starts at Page and adds the block to the current
// tag's count. With blocks of 2 pages, handing out page 10 makes 12 the next free page and raises
// the counter by 2.
void TMdxFormat::PageHandedOut(TIndexFile& File, std::int32_t Page) const {
  const std::int32_t blockPages = kMdxGeometry.PagesPerBlock();
  WriteLE32(File.Header() + mdx_header::kNextFreePage, static_cast<std::uint32_t>(Page + blockPages));
  TTagHeaderView header = File.HeaderView();
  header.SetPageCounter(header.PageCounter() + blockPages);
  if (File.NeedLocks()) {
    File.Current().HeaderModified = true;
    File.WriteTagHeader(File.Current());
  } else {
    // An MDX tag's page counter is read back by nobody: it waits for the next write of the tag
    // header, at the latest the flush, instead of costing a write per split.
    File.Current().CounterModified = true;
  }
}

// NextPage is the first page behind the new tree. If the tag header were written first and the
// work stopped there, the old mark would still offer the tree's own pages for new nodes.
void TMdxFormat::StoreLaidOutEnd(TIndexFile& File, std::int32_t NextPage) const {
  WriteLE32(File.Header() + mdx_header::kNextFreePage, static_cast<std::uint32_t>(NextPage));
  File.WriteFileHeader();
  File.StoreFreePage();  // before the tag header leads to the new tree
}

// ---------------------------------------------------------------- keys

std::int32_t TMdxFormat::NumericKeyLen() const { return kMdxNumericKeyLen; }
