#pragma once

#include <string>
#include <vector>

// Looks for damage in a table's own files (the table file and its memo file): a header count
// that disagrees with the file's size, a record size that disagrees with the fields, an
// incomplete last record, memo pointers outside the memo file and memo chains that overlap.
// Each finding is one line of text added to Damage; a sound table adds none.
void CheckTableFiles(const std::string& FileName, std::vector<std::string>& Damage);
