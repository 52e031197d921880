#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/table/field_defs.h"
#include "engine/table/table_file.h"
#include "tests/platform/os/temp_folder.h"

// Waits until bytes read from a shared file before the call no longer count as current.
void AfterTheFreshnessLife();

std::vector<std::uint8_t> ReadFileBytes(const std::string& FileName);
void WriteFileBytes(const std::string& FileName, const std::vector<std::uint8_t>& Bytes);

// One column of a table a test creates: name, letter, size and decimals as the descriptor holds them.
struct TColumn {
  std::string Name;
  char Letter;
  int Size;
  int Decimals = 0;
};

// The bytes of a level 3/4/25 table file with the given version byte, language byte, columns and
// records (each record given without its deletion flag, padded with blanks), ending in 0x1A.
std::vector<std::uint8_t> TableBytes(std::uint8_t Version, std::uint8_t LanguageByte,
                                     const std::vector<TColumn>& Columns,
                                     const std::vector<std::string>& Records);

// Opens the table file in the given mode.
void OpenTable(TDbfFile& Table, const std::string& FileName, TPagedFileMode Mode = pfExclusiveOpen);

// Creates a table through the engine, from dataset field types, and closes it.
void CreateTable(const std::string& FileName, TXBaseVersion Version,
                 const std::vector<std::pair<std::string, std::pair<TFieldType, int>>>& Fields,
                 std::uint8_t LanguageId = 87);

// The fourteen columns of a new customer table.
void DefineCustomerFields(TDbfFieldDefs& Defs);
