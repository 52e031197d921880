#pragma once

#include <string>

// Names of index files and tags as readers compare them.

// Equal but for the case of ASCII letters (tag names are upper-cased when stored).
bool SameIndexName(const std::string& A, const std::string& B);
// The file name without its folder and extension (an NDX order's name, an MDX's base name).
std::string IndexBaseName(const std::string& FileName);
