// The tags of a TIndexFile: reading their headers, choosing, creating, emptying and removing them.
#include "engine/index/index_file.h"

#include <algorithm>
#include <cstring>

#include "engine/index/index_names.h"
#include "engine/messages/dbf_error.h"
#include "engine/messages/index_messages.h"
#include "engine/messages/table_messages.h"
#include "engine/table/table_file.h"

// Turns the tag headers of an index file into slots that can be walked and changed, and keeps
// track of which slot is the current one. LoadTag derives a slot's parsers, node geometry and
// error texts from its header bytes. FSelectedIndex decides what Current() returns, so the
// accessors, ClearIndex and the creation steps act on whichever slot it names. Creating a tag runs
// from trial parsing through the format's AddTag and a filled header to an empty root, and only
// then to a regular SelectTag.
std::unique_ptr<TDbfIndexParser> TIndexFile::NewKeyParser() const {
  auto parser = std::make_unique<TDbfIndexParser>(FDbfFile);
  parser->SetKeyLimit(FFormat->MaxKeyLen(), FFormat->KeyTooLongMessage());
  return parser;
}

// Slot.Header and Slot.ForExpression must be filled in beforehand; parsers, geometry and error
// texts are derived from them anew, so a reload keeps nothing of the earlier state.
void TIndexFile::LoadTag(TIndexTagSlot& Slot) {
  TTagHeaderView header(Slot.Header.data());
  // A tag whose expression this engine cannot compute (a function it lacks, a field gone) is
  // still read: it only refuses the changes that need its keys.
  Slot.Parser.reset();
  Slot.ForParser.reset();
  Slot.ExpressionError.clear();
  Slot.Nodes = FFormat->NodeGeometry(header.KeyLen());
  // Held locally until the FOR condition has compiled too: a failure in either leaves Slot.Parser
  // null, and SelectTag then clears FCanEdit.
  auto parser = NewKeyParser();
  try {
    parser->ParseExpression(header.Expression());
    if (const std::uint32_t codePage = FFormat->KeyCaseCodePage(*this)) parser->SetTextCodePage(codePage);
    if (!Slot.ForExpression.empty()) {
      auto condition = NewKeyParser();
      condition->ParseExpression(Slot.ForExpression);
      if (const std::uint32_t codePage = FFormat->KeyCaseCodePage(*this)) condition->SetTextCodePage(codePage);
      // Caught just below, so a condition that is not logical ends up in ExpressionError like a
      // key expression that does not parse.
      if (condition->GetResultType() != etBoolean) throw std::runtime_error("FOR " + Slot.ForExpression);
      Slot.ForParser = std::move(condition);
    }
    Slot.Parser = std::move(parser);
  } catch (const std::runtime_error& error) {
    Slot.ForParser.reset();
    Slot.ExpressionError = error.what();
  }
  // Outside the try, so that an impossible layout is not recorded as a mere expression error.
  CheckTagHeader(Slot);
  CheckPageNo(header.RootPage());
  ForgetChain(Slot);
}

void TIndexFile::CheckTagHeader(TIndexTagSlot& Slot) {
  TTagHeaderView header(Slot.Header.data());
  // Read before CheckKeyLayout, which may correct both values in the header; the comparison after
  // it notices that. A stored entry size of 20 that comes back as 24 leaves a LayoutProblem naming
  // both.
  const std::int32_t entrySize = header.EntrySize();
  const std::int32_t maxKeys = header.MaxKeys();
  if (!header.CheckKeyLayout(Slot.Nodes, FFormat->MaxKeyLen())) Damaged("impossible key layout");
  Slot.LayoutProblem.clear();
  if (entrySize != header.EntrySize() || maxKeys != header.MaxKeys())
    Slot.LayoutProblem = "the tag header gives entries of " + std::to_string(entrySize) + " bytes and " +
                         std::to_string(maxKeys) + " keys a node; its key length " + std::to_string(header.KeyLen()) +
                         " takes " + std::to_string(header.EntrySize()) + " and " + std::to_string(header.MaxKeys());
  // The null marker byte is not part of the value: a 9-byte key with a marker is checked as 8
  // bytes.
  const std::string problem =
      FFormat->KeyLayoutProblem(FFormat->TagKeyType(*this, Slot), header.KeyLen() - (Slot.NullMarker ? 1 : 0));
  if (!problem.empty()) Damaged(problem);
}

void TIndexFile::GetIndexNames(std::vector<std::string>& AList) {
  if (!FFormat->HoldsTags()) return;
  for (const TIndexTagSlot& slot : FTags) AList.push_back(slot.Name);
}

std::int32_t TIndexFile::IndexOf(const std::string& AIndexName) const {
  for (std::size_t i = 0; i < FTags.size(); ++i)
    if (SameIndexName(FTags[i].Name, AIndexName)) return static_cast<std::int32_t>(i);
  return -1;
}

std::string TIndexFile::TagName(std::int32_t Slot) const {
  if (!FFormat->HoldsTags()) return IndexBaseName(FileName());
  return Slot >= 0 && Slot < TagCount() ? FTags[static_cast<std::size_t>(Slot)].Name : std::string();
}

std::string TIndexFile::IndexDisplayName() const {
  if (!FFormat->HoldsTags()) return FileName();
  return HasCurrent() ? Current().Name : std::string();
}

// An unknown name leaves the selection as it was, while a format without tags takes slot 0
// whatever the name.
void TIndexFile::SetIndexName(const std::string& Value) {
  const std::int32_t slot = FFormat->HoldsTags() ? IndexOf(Value) : 0;
  if (slot >= 0) SelectTag(slot);
}

void TIndexFile::SelectTag(std::int32_t Slot) {
  if (Slot < 0 || Slot >= TagCount()) {
    FSelectedIndex = -1;
    return;
  }
  FSelectedIndex = Slot;
  // Needs FSelectedIndex set first, since Current() goes by it.
  FCanEdit = !FForceReadOnly && Current().Parser != nullptr && Current().Refusal.empty();
}

void TIndexFile::SetUpdateMode(TIndexUpdateMode Value) {
  // With fewer than two tags the mode is umCurrent whatever was asked for. CreateIndex and
  // DeleteIndex both ask for umAll after changing the tag count: the first tag gives umCurrent, a
  // second umAll, and deleting one of two umCurrent again.
  FUpdateMode = (!FFormat->HoldsTags() || TagCount() < 2) ? umCurrent : Value;
}

std::int32_t TIndexFile::KeyLen() const { return HasCurrent() ? HeaderView().KeyLen() : 0; }

char TIndexFile::KeyType() const { return HasCurrent() ? HeaderView().KeyType() : '\0'; }

std::string TIndexFile::Expression() const {
  if (!HasCurrent()) return std::string();
  return Current().Parser ? Current().Parser->Expression() : HeaderView().Expression();
}

TIndexUniqueType TIndexFile::UniqueMode() const { return HasCurrent() ? HeaderView().UniqueMode() : iuNormal; }

// Descending order comes either from the header's flag or from ascending keys walked from the end.
bool TIndexFile::IsDescending() const { return HasCurrent() && (HeaderView().Descending() || Current().Reversed); }

TIndexOptions TIndexFile::Options() const {
  TIndexOptions options{ixExpression};
  if (IsDescending()) options.Include(ixDescending);
  if (UniqueMode() == iuDistinct) options.Include(ixPrimary);
  if (UniqueMode() == iuUnique) options.Include(ixUnique);
  return options;
}

void TIndexFile::CreateIndex(const std::string& FieldDesc, const std::string& TagName, TIndexOptions Options,
                             const std::string& Condition) {
  CheckExclusiveAccess();
  if (!Condition.empty() && !FFormat->HoldsConditions())
    throw EDbfError(FillPlaceholder(kMsgNoConditionInFormat, "%s", FileName()));
  // Key expression and condition are tried out before AddTag, so one that does not parse adds no
  // tag.
  const std::unique_ptr<TDbfIndexParser> probe = NewKeyParser();
  probe->ParseExpression(FieldDesc);
  std::unique_ptr<TDbfIndexParser> condition;
  if (!Condition.empty()) {
    condition = NewKeyParser();
    condition->ParseExpression(Condition);
    if (condition->GetResultType() != etBoolean) throw EDbfError(FillPlaceholder(kMsgConditionNotLogical, "%s", Condition));
  }
  char keyType = KeyTypeForResult(probe->GetResultType());
  // Date keys are doubles in every format, as dBase writes them; numbers take the format's width.
  const std::int32_t keyLen = keyType == 'C'   ? std::max(probe->ResultLen(), 1)
                              : keyType == 'D' ? kDateKeyLen
                                               : FFormat->NumericKeyLen();
  // Only after the length is chosen, which goes by the general letters and not the format's own.
  if (keyType == 'N') keyType = FFormat->NumericKeyType();
  const std::int32_t slotNo = FFormat->AddTag(*this, TagName, Options.Contains(ixExpression), keyType);
  FSelectedIndex = slotNo;
  TIndexTagSlot& slot = Current();
  // Primary wins where both options are given.
  const TIndexUniqueType unique =
      Options.Contains(ixPrimary) ? iuDistinct : (Options.Contains(ixUnique) ? iuUnique : iuNormal);
  slot.Nodes = FFormat->NodeGeometry(keyLen);
  TTagHeaderView(slot.Header.data()).Fill(slot.Nodes, keyType, keyLen, Options.Contains(ixDescending), unique, FieldDesc);
  slot.Parser = NewKeyParser();
  slot.Parser->ParseExpression(FieldDesc);
  slot.ForExpression = Condition;
  slot.ForParser = std::move(condition);
  if (const std::uint32_t codePage = FFormat->KeyCaseCodePage(*this)) {
    slot.Parser->SetTextCodePage(codePage);
    if (slot.ForParser) slot.ForParser->SetTextCodePage(codePage);
  }
  FFormat->NewTagFilled(*this, slot);
  ClearIndex();
  // FSelectedIndex was set directly above, before the slot had a parser; this call also works out
  // FCanEdit.
  SelectTag(slotNo);
  SetUpdateMode(umAll);
}

// The old nodes are not visited: the header is simply led to a new root. The zeroed block serves
// as an empty leaf and is written before the header that points to it.
void TIndexFile::ClearIndex() {
  if (!HasCurrent()) return;
  TIndexTagSlot& slot = Current();
  ForgetChain(slot);
  TTagHeaderView header(slot.Header.data());
  header.SetPageCounter(FGeometry->FirstPage());
  const std::int32_t root = AllocatePage();
  header.SetRootPage(root);
  TIndexPage page;
  page.Buffer.assign(static_cast<std::size_t>(slot.Nodes.BlockSize), 0);
  page.PageNo = root;
  page.Modified = true;
  WriteNode(page);
  WriteTagHeader(slot);
}

void TIndexFile::Clear() {
  CheckCanRebuild();
  const std::int32_t previous = FSelectedIndex;
  FRefilling = true;
  // The file is cut back and its pages handed out anew.
  FPageCache.Clear();
  FHeldBackEnd = 0;
  FFormat->StartRebuild(*this);
  for (std::int32_t i = 0; i < TagCount(); ++i) {
    FSelectedIndex = i;
    // A tag whose expression did not compile is passed over, as its keys could not be computed
    // again.
    if (Current().Parser) ClearIndex();
  }
  FFormat->EndRebuild(*this);
  SelectTag(previous);
}

void TIndexFile::DeleteIndex(const std::string& AIndexName) {
  CheckExclusiveAccess();
  if (!FFormat->HoldsTags()) return;
  const std::int32_t slot = IndexOf(AIndexName);
  if (slot < 0) return;
  // Must come before the erase, which destroys the slot and the path it holds.
  FlushChain(FTags[static_cast<std::size_t>(slot)]);
  FTags.erase(FTags.begin() + slot);
  FFormat->RemoveTagEntry(*this, slot);
  // Slots behind the removed one move down: with slot 1 deleted, selection 3 becomes 2, 1 becomes
  // -1 and 0 stays.
  if (FSelectedIndex == slot)
    FSelectedIndex = -1;
  else if (FSelectedIndex > slot)
    --FSelectedIndex;
  SetUpdateMode(umAll);
}

void TIndexFile::RenameTag(std::int32_t Slot, const std::string& NewName) {
  CheckExclusiveAccess();
  if (!FFormat->HoldsTags() || Slot < 0 || Slot >= TagCount()) return;
  // The slot takes the name the format hands back, which need not equal NewName.
  FTags[static_cast<std::size_t>(Slot)].Name = FFormat->RenameTagEntry(*this, Slot, NewName);
}

void TIndexFile::PrepareRename(const std::string& NewFileName) {
  FFormat->StoreBaseName(*this, NewFileName);
}
