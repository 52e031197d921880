#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The record the user deleted last, for "Rückgängig". A dBase record that is deleted is only
// marked, so taking the mark back restores it whole (memo and index keys included); this keeps
// what is needed to tell that the marked record is still the one deleted and not a record that
// took its place after a pack or a column change.
class TLastDeletion {
 public:
  // `image` is the record's bytes as they were before the deletion (deletion flag first).
  void Remember(std::int32_t recNo, std::string image);
  void Forget() { FDeleted.reset(); }
  bool Available() const { return FDeleted.has_value(); }
  std::int32_t RecNo() const { return FDeleted ? FDeleted->RecNo : 0; }
  // Whether `fileImage`, the record as the table file holds it now, is the deleted record still
  // marked as deleted.
  bool StillDeleted(std::string_view fileImage) const;

 private:
  struct TDeleted {
    std::int32_t RecNo;
    std::string Image;
  };
  std::optional<TDeleted> FDeleted;
};
