#include "engine/index/ndx_format.h"

#include <cstring>

#include "engine/index/index_file.h"

void TNdxFormat::Open(TIndexFile& File, bool Created) const {
  File.FIndexVersion = xBaseIII;
  File.FCollation = kBinaryCollation;
  File.FTags.resize(1);
  File.FTags[0].Header.assign(File.Header(), File.Header() + kNdxGeometry.HeaderSize);
  if (!Created) File.LoadTag(File.FTags[0]);
  File.FSelectedIndex = 0;
  File.FCanEdit = !Created;
}

void TNdxFormat::ReloadTagHeaders(TIndexFile& File) const {
  TIndexTagSlot& slot = File.FTags[0];
  std::memcpy(slot.Header.data(), File.Header(), static_cast<std::size_t>(kNdxGeometry.HeaderSize));
  // Another program may have written the header in its own form, or damaged it.
  File.CheckTagHeader(slot);
  File.ForgetChain(slot);
}

void TNdxFormat::WriteTagHeader(TIndexFile& File, TIndexTagSlot& Slot) const {
  std::memcpy(File.Header(), Slot.Header.data(), static_cast<std::size_t>(kNdxGeometry.HeaderSize));
  if (!File.WritesStopped()) {
    File.TPagedFile::WriteHeader();
    File.StoreHeader();
  }
}

char TNdxFormat::TagKeyType(TIndexFile& File, TIndexTagSlot& Slot) const {
  (void)File;
  return TTagHeaderView(Slot.Header.data())
      .ResolveNdxKeyType(Slot.Parser != nullptr && Slot.Parser->GetResultType() == etDateTime);
}

std::int32_t TNdxFormat::AddTag(TIndexFile& File, const std::string& Name, bool Expression, char KeyType) const {
  // The file is its order: creating one sets it anew.
  (void)File, (void)Name, (void)Expression, (void)KeyType;
  return 0;
}

std::string TNdxFormat::RenameTagEntry(TIndexFile& File, std::int32_t Slot, const std::string& NewName) const {
  (void)Slot, (void)NewName;
  return File.TagName(0);
}

void TNdxFormat::EndRebuild(TIndexFile& File) const { File.SetRecordCount(File.HeaderView().PageCounter()); }

void TNdxFormat::PlaceRewrittenTag(TIndexFile& File, TPagedFile& Target, std::int32_t Slot, std::int32_t HeaderPage,
                                   const std::uint8_t* Header) const {
  (void)File, (void)Slot, (void)HeaderPage;
  std::memcpy(Target.Header(), Header, static_cast<std::size_t>(kNdxGeometry.HeaderSize));
}

std::int32_t TNdxFormat::NextFreePage(const TIndexFile& File) const { return File.HeaderView().PageCounter(); }

void TNdxFormat::PageHandedOut(TIndexFile& File, std::int32_t Page) const {
  TTagHeaderView header = File.HeaderView();
  header.SetPageCounter(Page + kNdxGeometry.PagesPerBlock());
  // An NDX file's page counter is its file header.
  std::memcpy(File.Header(), File.Current().Header.data(), static_cast<std::size_t>(kNdxGeometry.HeaderSize));
  File.Current().HeaderModified = false;
}

void TNdxFormat::StoreLaidOutEnd(TIndexFile& File, std::int32_t NextPage) const {
  File.HeaderView().SetPageCounter(NextPage);
}

void TNdxFormat::CountChange(std::uint8_t* FileHeader) const {
  WriteLE32(FileHeader + tag_header::kNdxChangeCounter, ReadLE32(FileHeader + tag_header::kNdxChangeCounter) + 1);
}

void TNdxFormat::BeforeChangeWritten(TIndexFile& File) const {
  // A header read in another writer's form (no letter at byte 9, or "N" for doubles) goes out
  // with the first change in the form both kinds of reader take.
  if (!File.FTags.empty() && File.Header()[tag_header::kKeyType] != File.FTags[0].Header[tag_header::kKeyType])
    File.FTags[0].HeaderModified = true;
}

std::int32_t TNdxFormat::NumericKeyLen() const { return kNdxNumericKeyLen; }
