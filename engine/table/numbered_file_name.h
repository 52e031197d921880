#pragma once

#include <string>

// The file name with "_" and the lowest number from 1 upward for which no file exists put
// before the extension ("customers.dbf" -> "customers_1.dbf"): the names of a rebuilt table's
// new files and of the backup it leaves.
std::string FreeNumberedFileName(const std::string& FileName);

// The file name with its extension (if any) replaced by Extension (".dbt").
std::string WithExtension(const std::string& FileName, const std::string& Extension);

// The file name's extension with its dot (".DBF"); empty when it has none.
std::string ExtensionOf(const std::string& FileName);
