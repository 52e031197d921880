/*
 * Keeps index names and key expressions in one normal form, trimmed and upper-cased on the way in,
 * so that lookups can compare plain strings. Each definition sits behind its own pointer, so a
 * reference returned by Add stays valid while others are added, until Delete or Clear destroys it.
 */
#include "engine/dataset/dbf_index_defs.h"

#include "engine/dataset/dbf_dataset.h"
#include "platform/os/case_mapping.h"

namespace {

std::string TrimmedUpper(const std::string& Value) {
  const std::size_t first = Value.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  const std::size_t last = Value.find_last_not_of(" \t\r\n");
  return os::AnsiUpper(Value.substr(first, last - first + 1));
}

}  // namespace

void TDbfIndexDef::SetIndexFile(const std::string& Value) { FIndexName = TrimmedUpper(Value); }

void TDbfIndexDef::SetSortField(const std::string& Value) { FExpression = TrimmedUpper(Value); }

void TDbfIndexDef::Assign(const TDbfIndexDef& Source) {
  FIndexName = Source.FIndexName;
  FExpression = Source.FExpression;
  FOptions = Source.FOptions;
}

TDbfIndexDef& TDbfIndexDefs::Add() {
  FItems.push_back(std::make_unique<TDbfIndexDef>());
  return *FItems.back();
}

// N must lie in 0 to Count() - 1; unlike Items, nothing checks it here.
void TDbfIndexDefs::Delete(int N) { FItems.erase(FItems.begin() + N); }

TDbfIndexDef* TDbfIndexDefs::GetIndexByName(const std::string& Name) const {
  for (const auto& item : FItems)
    if (item->Name() == Name) return item.get();
  return nullptr;
}

TDbfIndexDef* TDbfIndexDefs::GetIndexByField(const std::string& Name) const {
  const std::string wanted = TrimmedUpper(Name);
  // A definition without an expression holds empty text, which a blank Name would otherwise match.
  if (wanted.empty()) return nullptr;
  for (const auto& item : FItems)
    if (TrimmedUpper(item->Expression()) == wanted) return item.get();
  return nullptr;
}

void TDbfIndexDefs::Update() {
  if (FOwner != nullptr) FOwner->UpdateIndexDefs();
}
