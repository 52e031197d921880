/*
 * Compares index names and cuts them out of paths by plain text work, without touching the file
 * system.
 */
#include "engine/index/index_names.h"

namespace {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool SameIndexName(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i)
    if (AsciiUpper(A[i]) != AsciiUpper(B[i])) return false;
  return true;
}

// The folder goes first, so its dots don't count; only the last extension is dropped:
// "a.b/c.d.ndx" gives "c.d".
std::string IndexBaseName(const std::string& FileName) {
  const std::size_t slash = FileName.find_last_of('/');
  std::string name = FileName.substr(slash == std::string::npos ? 0 : slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}
