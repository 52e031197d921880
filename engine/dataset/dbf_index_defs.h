#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/db/index_options.h"

class TDbfDataSet;

// One index order a dataset knows of: a tag of the production index or an index file, with its
// key expression. Names and expressions are kept trimmed and in upper case.
class TDbfIndexDef {
 public:
  const std::string& IndexFile() const { return FIndexName; }
  void SetIndexFile(const std::string& Value);
  const std::string& Name() const { return FIndexName; }
  void SetName(const std::string& Value) { SetIndexFile(Value); }
  const std::string& SortField() const { return FExpression; }
  void SetSortField(const std::string& Value);
  const std::string& Expression() const { return FExpression; }
  void SetExpression(const std::string& Value) { SetSortField(Value); }
  TIndexOptions Options() const { return FOptions; }
  void SetOptions(TIndexOptions Value) { FOptions = Value; }
  // Read back from an index file (and dropped when the dataset closes) rather than made by the
  // user.
  bool Temporary() const { return FTemporary; }
  void SetTemporary(bool Value) { FTemporary = Value; }
  // Name, expression and options; not Temporary.
  void Assign(const TDbfIndexDef& Source);

 private:
  std::string FIndexName;
  std::string FExpression;
  TIndexOptions FOptions;
  bool FTemporary = false;
};

// The index definitions of a dataset.
class TDbfIndexDefs {
 public:
  explicit TDbfIndexDefs(TDbfDataSet* AOwner) : FOwner(AOwner) {}
  TDbfIndexDefs(const TDbfIndexDefs&) = delete;
  TDbfIndexDefs& operator=(const TDbfIndexDefs&) = delete;

  TDbfIndexDef& Add();
  int Count() const { return static_cast<int>(FItems.size()); }
  TDbfIndexDef& Items(int N) const { return *FItems.at(static_cast<std::size_t>(N)); }
  void SetItems(int N, const TDbfIndexDef& Value) { Items(N).Assign(Value); }
  void Delete(int N);
  void Clear() { FItems.clear(); }
  // The first definition of exactly that name (case-sensitive), or none.
  TDbfIndexDef* GetIndexByName(const std::string& Name) const;
  // The first definition whose expression is Name (trimmed, without regard to case); none for a
  // blank Name.
  TDbfIndexDef* GetIndexByField(const std::string& Name) const;
  // The owner's UpdateIndexDefs.
  void Update();

 private:
  TDbfDataSet* FOwner;
  std::vector<std::unique_ptr<TDbfIndexDef>> FItems;
};
