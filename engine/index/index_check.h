#pragma once

#include <string>
#include <vector>

class TDbfFile;
class TIndexFile;

// Checks every tag of an index file against the table: each tag holds every record once
// (distinct tags: the live records, with different keys; unique tags: different keys), each
// key equals its expression over the record, the order follows the tag's comparison, and the
// tree is sound. Answers one text per fault, each starting with the tag's name.
std::vector<std::string> CheckIndexFile(TDbfFile& Table, TIndexFile& IndexFile);
