#pragma once

#include <string>

// Names of the files that belong to a table: its memo file and its production index, named
// like the table with their own extension.

// The companion with Extension (given in lower case, ".dbt") of the table file TableFileName:
// an existing one whatever the case of its extension (files from other systems: b_daten.DBF
// beside b_daten.DBt), else the name a new one gets (NewCompanionFileName). Empty for a table
// without a file name (held in memory).
std::string CompanionFileName(const std::string& TableFileName, const std::string& Extension);

// The name a new companion gets: its extension in the case of the table's extension, letter by
// letter (CUST.DBF: CUST.DBT and CUST.MDX; cust.dbf: cust.dbt), since programs on case-sensitive
// systems look for it so.
std::string NewCompanionFileName(const std::string& TableFileName, const std::string& Extension);
