/*
 * Keeps expression words in vectors of pointers, where the virtual FreeItem decides what removal
 * means: delete the word, leave it alone, or drop one reference and delete at zero. Sorted
 * collections order words by Compare over KeyOf and find them by binary search. TExpressList also
 * maintains a second list ordered by short name, which Add and FreeItem keep in step with the main
 * one.
 */
#include "engine/expr/expr_collections.h"

#include <algorithm>
#include <utility>

#include "engine/expr/expr_words.h"
#include "engine/expr/parser_exception.h"
#include "engine/messages/expr_messages.h"

// Derived overrides are no longer reachable here, so whatever is left gets deleted. A class with
// another release rule must empty the list in its own destructor.
TOCollection::~TOCollection() { FreeAll(); }

void TOCollection::Add(TExprWord* Item) { FItems.push_back(Item); }

TExprWord* TOCollection::Add(std::unique_ptr<TExprWord> Item) {
  TExprWord* item = Item.get();
  // Added before the release, so that if the vector cannot grow, Item still frees the word.
  Add(item);
  Item.release();  // the collection owns it now
  return item;
}

std::int32_t TOCollection::IndexOf(TExprWord* Item) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i] == Item) return static_cast<std::int32_t>(i);
  return -1;
}

void TOCollection::AtFree(std::int32_t Index) {
  TExprWord* item = At(Index);
  // Taken out first, so the list holds no dangling pointer even if FreeItem throws.
  AtDelete(Index);
  FreeItem(item);
}

void TOCollection::AtDelete(std::int32_t Index) {
  static_cast<void>(At(Index));  // range check
  FItems.erase(FItems.begin() + Index);
}

void TOCollection::FreeAll() {
  std::vector<TExprWord*> items;
  items.swap(FItems);
  std::size_t i = 0;
  try {
    for (; i < items.size(); ++i) FreeItem(items[i]);
  } catch (...) {
    // Goes on after the item that failed; further exceptions are swallowed and the first one is
    // rethrown.
    for (++i; i < items.size(); ++i) {
      try {
        FreeItem(items[i]);
      } catch (...) {
      }
    }
    throw;
  }
}

void TOCollection::DoFree(TExprWord* Item) {
  const std::int32_t index = IndexOf(Item);
  if (index >= 0) AtFree(index);
}

void TOCollection::FreeItem(TExprWord* Item) { delete Item; }

void TOCollection::Exchange(std::int32_t Index1, std::int32_t Index2) {
  std::swap(FItems.at(static_cast<std::size_t>(Index1)), FItems.at(static_cast<std::size_t>(Index2)));
}

void TOCollection::AtPut(std::int32_t Index, TExprWord* Item) { FItems.at(static_cast<std::size_t>(Index)) = Item; }

TNoOwnerCollection::~TNoOwnerCollection() { FItems.clear(); }

void TNoOwnerCollection::FreeItem(TExprWord* /*Item*/) {}

// Index receives the first position whose key is not below Key, which is also where to insert it.
// An equal key does not end the search but moves it left: in A, B, B, C a search for B gives 1,
// and one for D gives 4 and false.
bool TSortedCollection::SearchSorted(std::string_view Key, std::int32_t& Index) const {
  std::int32_t lo = 0;
  std::int32_t hi = Count() - 1;
  bool found = false;
  while (hi >= lo) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    const int c = Compare(KeyOf(FItems[static_cast<std::size_t>(mid)]), Key);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      found = c == 0;
    }
  }
  Index = lo;
  return found;
}

bool TSortedCollection::Search(std::string_view Key, std::int32_t& Index) const { return SearchSorted(Key, Index); }

std::int32_t TSortedCollection::IndexOf(TExprWord* Item) const {
  std::int32_t index;
  if (!SearchSorted(KeyOf(Item), index)) return -1;
  // Several words can share a key, so the pointer decides, starting from the first equal one.
  for (; index < Count(); ++index)
    if (FItems[static_cast<std::size_t>(index)] == Item) return index;
  return -1;
}

void TSortedCollection::Add(TExprWord* Item) {
  std::int32_t index;
  SearchSorted(KeyOf(Item), index);
  // A new word lands before those of equal name, so the latest added is found first. AddList
  // therefore reverses equal names: a source holding X2, X1 arrives as X1, X2.
  FItems.insert(FItems.begin() + index, Item);
}

void TSortedCollection::AddList(const TOCollection& Source, std::int32_t FromIndex, std::int32_t ToIndex) {
  for (std::int32_t i = FromIndex; i <= ToIndex; ++i) Add(Source.At(i));
}

void TExprCollection::Check() const {
  std::int64_t balance = 0;
  for (TExprWord* word : FItems) {
    if (word->ResultType() == etLeftBracket) ++balance;
    else if (word->ResultType() == etRightBracket) --balance;
  }
  if (balance != 0) throw EParserException(kMsgUnequalBrackets);
}

// Folds only ASCII letters, independent of locale, and compares bytes as unsigned. A name that is
// a prefix of another sorts first, as AB before ABC.
int CompareWordNames(std::string_view Key1, std::string_view Key2) {
  const auto fold = [](char c) -> unsigned char {
    return static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  };
  const std::size_t length = std::min(Key1.size(), Key2.size());
  for (std::size_t i = 0; i < length; ++i) {
    const int d = fold(Key1[i]) - fold(Key2[i]);
    if (d != 0) return d;
  }
  if (Key1.size() == Key2.size()) return 0;
  return Key1.size() < Key2.size() ? -1 : 1;
}

TExpressShortList::~TExpressShortList() { FItems.clear(); }

int TExpressShortList::Compare(std::string_view Key1, std::string_view Key2) const {
  return CompareWordNames(Key1, Key2);
}

std::string_view TExpressShortList::KeyOf(TExprWord* Item) const { return Item->ShortName(); }

void TExpressShortList::FreeItem(TExprWord* /*Item*/) {}

// Must run here, while this class's FreeItem still applies; the base destructor would delete words
// that other lists still refer to.
TExpressList::~TExpressList() { FreeAll(); }

int TExpressList::Compare(std::string_view Key1, std::string_view Key2) const { return CompareWordNames(Key1, Key2); }

std::string_view TExpressList::KeyOf(TExprWord* Item) const { return Item->Name(); }

// A full name takes precedence over a short one. On a miss, Index keeps the insertion position for
// the full name.
bool TExpressList::Search(std::string_view Key, std::int32_t& Index) const {
  if (SearchSorted(Key, Index)) return true;
  std::int32_t shortIndex;
  if (FShortList.Search(Key, shortIndex)) {
    // The short list has its own order, so its index is translated into a position in this list.
    const std::int32_t position = IndexOf(FShortList.At(shortIndex));
    if (position >= 0) {
      Index = position;
      return true;
    }
  }
  return false;
}

void TExpressList::Add(TExprWord* Item) {
  TSortedCollection::Add(Item);
  ++Item->FRefCount;
  if (!Item->ShortName().empty()) FShortList.Add(Item);
}

void TExpressList::FreeItem(TExprWord* Item) {
  --Item->FRefCount;
  // Looked up before any delete, since the search reads the word's names.
  const std::int32_t shortIndex = Item->ShortName().empty() ? -1 : FShortList.IndexOf(Item);
  if (shortIndex >= 0) FShortList.AtDelete(shortIndex);
  if (Item->FRefCount == 0) delete Item;
}
