#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class TExprWord;

// A list of words. TOCollection owns its items: removing or clearing frees them through FreeItem.
// Subclasses that change FreeItem empty the list in their own destructor, because the base
// destructor can only reach its own FreeItem.
class TOCollection {
 public:
  TOCollection() = default;
  virtual ~TOCollection();
  TOCollection(const TOCollection&) = delete;
  TOCollection& operator=(const TOCollection&) = delete;

  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  TExprWord* At(std::int32_t Index) const { return FItems.at(static_cast<std::size_t>(Index)); }

  // Appends the item (sorted collections insert it at its place).
  virtual void Add(TExprWord* Item);
  // Appends an item whose ownership passes to the collection; answers the item.
  TExprWord* Add(std::unique_ptr<TExprWord> Item);
  virtual std::int32_t IndexOf(TExprWord* Item) const;

  // Removes the item at Index, then frees it.
  void AtFree(std::int32_t Index);
  // Removes the item at Index without freeing it.
  void AtDelete(std::int32_t Index);
  // Frees every item in list order; the list ends empty even when freeing fails.
  void FreeAll();
  // AtFree at the position of Item.
  void DoFree(TExprWord* Item);
  virtual void FreeItem(TExprWord* Item);
  void Exchange(std::int32_t Index1, std::int32_t Index2);
  // Replaces the item at Index without freeing the old one.
  void AtPut(std::int32_t Index, TExprWord* Item);

 protected:
  std::vector<TExprWord*> FItems;
};

// Refers to words without owning them.
class TNoOwnerCollection : public TOCollection {
 public:
  ~TNoOwnerCollection() override;
  void FreeItem(TExprWord* Item) override;
};

// Kept in ascending order of KeyOf(Item) under Compare.
class TSortedCollection : public TOCollection {
 public:
  virtual int Compare(std::string_view Key1, std::string_view Key2) const = 0;
  virtual std::string_view KeyOf(TExprWord* Item) const = 0;
  // Binary search: the leftmost equal key, or the insertion position when none is equal.
  virtual bool Search(std::string_view Key, std::int32_t& Index) const;
  // Position of that very item, or -1.
  std::int32_t IndexOf(TExprWord* Item) const override;
  // Inserts before the items with an equal key.
  void Add(TExprWord* Item) override;
  using TOCollection::Add;
  // Adds the items of Source from FromIndex to ToIndex inclusive, in that order.
  void AddList(const TOCollection& Source, std::int32_t FromIndex, std::int32_t ToIndex);

 protected:
  bool SearchSorted(std::string_view Key, std::int32_t& Index) const;
};

// The token list of one expression being compiled.
class TExprCollection : public TNoOwnerCollection {
 public:
  // Raises "Unequal brackets" unless the brackets balance.
  void Check() const;
};

// Compares names ignoring the case of the ASCII letters only.
int CompareWordNames(std::string_view Key1, std::string_view Key2);

// The words of a word table keyed by their short names; owns nothing.
class TExpressShortList : public TSortedCollection {
 public:
  ~TExpressShortList() override;
  int Compare(std::string_view Key1, std::string_view Key2) const override;
  std::string_view KeyOf(TExprWord* Item) const override;
  void FreeItem(TExprWord* Item) override;
};

// A word table: words sorted by name, each counted once for every table that holds it and freed
// when the last one lets go. Short names find their words too.
class TExpressList : public TSortedCollection {
 public:
  TExpressList() = default;
  ~TExpressList() override;

  int Compare(std::string_view Key1, std::string_view Key2) const override;
  std::string_view KeyOf(TExprWord* Item) const override;
  bool Search(std::string_view Key, std::int32_t& Index) const override;
  void Add(TExprWord* Item) override;
  using TSortedCollection::Add;
  void FreeItem(TExprWord* Item) override;

  const TExpressShortList& ShortList() const { return FShortList; }

 private:
  TExpressShortList FShortList;
};
