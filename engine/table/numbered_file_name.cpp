/*
 * Splits file names at the extension's dot to number them, replace the extension or return it. The
 * three public functions take the dot from ExtensionDot, so they agree on what counts as an
 * extension, and only the numbering looks at the disk.
 */
#include "engine/table/numbered_file_name.h"

#include "platform/os/file_system.h"

namespace {

// Position of the extension's dot, or npos when the last path part has none.
std::size_t ExtensionDot(const std::string& FileName) {
  const std::size_t slash = FileName.find_last_of('/');
  const std::size_t dot = FileName.find_last_of('.');
  // A dot before the last slash belongs to a directory: data.old/customers has no extension, while
  // data.old/customers.dbf has .dbf.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string::npos;
  return dot;
}

}  // namespace

std::string FreeNumberedFileName(const std::string& FileName) {
  const std::size_t dot = ExtensionDot(FileName);
  const std::string stem = dot == std::string::npos ? FileName : FileName.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : FileName.substr(dot);
  for (long number = 1;; ++number) {
    std::string candidate = stem + "_" + std::to_string(number) + extension;
    if (!os::FileExists(candidate)) return candidate;
  }
}

std::string WithExtension(const std::string& FileName, const std::string& Extension) {
  const std::size_t dot = ExtensionDot(FileName);
  return (dot == std::string::npos ? FileName : FileName.substr(0, dot)) + Extension;
}

std::string ExtensionOf(const std::string& FileName) {
  const std::size_t dot = ExtensionDot(FileName);
  return dot == std::string::npos ? std::string() : FileName.substr(dot);
}
