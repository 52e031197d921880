/*
 * Finds or makes up the name of a file that goes with a table, coping with file systems where the
 * case of letters counts. NewCompanionFileName works on the strings alone, while CompanionFileName
 * looks for that name on disk first, then for other casings of the extension. Only the extension
 * varies; the rest of the table's name is taken as it stands.
 */
#include "engine/table/companion_file_name.h"

#include <cstddef>
#include <vector>

#include "engine/table/numbered_file_name.h"
#include "platform/os/file_system.h"

namespace {

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
char Upper(char c) { return IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string NewCompanionFileName(const std::string& TableFileName, const std::string& Extension) {
  if (TableFileName.empty()) return std::string();
  const std::string own = ExtensionOf(TableFileName);
  bool anyLower = false;
  bool anyUpper = false;
  for (char c : own) {
    anyLower = anyLower || IsLower(c);
    anyUpper = anyUpper || IsUpper(c);
  }
  std::string extension = Extension;
  for (std::size_t i = 0; i < extension.size(); ++i) {
    // A wholly upper-case extension makes the companion's upper-case; a mixed one is followed
    // letter by letter.
    const bool upper = anyUpper && (!anyLower || (i < own.size() && IsUpper(own[i])));
    // In a mixed extension, positions past the end of the table's own one become lower case, as do
    // those where it has no upper-case letter.
    extension[i] = upper ? Upper(extension[i]) : Lower(extension[i]);
  }
  return WithExtension(TableFileName, extension);
}

std::string CompanionFileName(const std::string& TableFileName, const std::string& Extension) {
  if (TableFileName.empty()) return std::string();
  const std::string preferred = NewCompanionFileName(TableFileName, Extension);
  if (os::FileExists(preferred)) return preferred;
  // Every other case of the extension's letters, the lower and the upper case first.
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < Extension.size(); ++i)
    if (IsLower(Extension[i]) || IsUpper(Extension[i])) letters.push_back(i);
  if (letters.size() > 8) return preferred;  // no extension of ours is that long
  // Three letters give 7, so the masks run 0, 7, 1 to 6. Their order decides which file wins when
  // several casings exist.
  const unsigned all = (1u << letters.size()) - 1;
  std::vector<unsigned> masks = {0, all};
  for (unsigned mask = 1; mask < all; ++mask) masks.push_back(mask);
  for (unsigned mask : masks) {
    std::string extension = Extension;
    for (std::size_t bit = 0; bit < letters.size(); ++bit) {
      char& c = extension[letters[bit]];
      // Bit n of the mask puts the nth letter in upper case: mask 5 turns ".dbt" into ".DbT".
      c = (mask >> bit) & 1u ? Upper(c) : Lower(c);
    }
    const std::string candidate = WithExtension(TableFileName, extension);
    if (candidate != preferred && os::FileExists(candidate)) return candidate;
  }
  // No casing exists, so the caller gets the name for a new file and must not take the answer as
  // proof that there is one.
  return preferred;
}
