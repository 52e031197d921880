/*
 * Keeps the bytes of one deleted record and recognises it later by comparing all but the first,
 * which must now be '*'.
 */
#include "app/last_deletion.h"

#include <utility>

void TLastDeletion::Remember(std::int32_t recNo, std::string image) { FDeleted = TDeleted{recNo, std::move(image)}; }

bool TLastDeletion::StillDeleted(std::string_view fileImage) const {
  if (!FDeleted || FDeleted->Image.empty() || fileImage.size() != FDeleted->Image.size()) return false;
  return fileImage[0] == '*' && fileImage.substr(1) == std::string_view(FDeleted->Image).substr(1);
}
