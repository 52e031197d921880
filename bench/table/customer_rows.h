#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/table/table_file.h"

// The customer rows the benchmarks store, as a dBase table and as an SQLite table.

// A temporary folder for the run's files.
std::string Folder();
// The values of customer number I, one text per column (the note stays empty).
std::vector<std::string> CustomerValues(std::int64_t I);
// The record image of those values: deletion flag, then each field padded with blanks.
void FillRecord(const TDbfFile& Table, const std::vector<std::string>& Values, std::vector<std::uint8_t>& Record);
// Appends customers 1..Count to the open table, in the table's own mode of writing; Adjust may
// change each record image (customer number, image) before it goes in.
void AppendCustomers(TDbfFile& Table, std::int64_t Count,
                     const std::function<void(std::int64_t, std::vector<std::uint8_t>&)>& Adjust = {});
// A new customer table holding customers 1..Count (Adjust as for AppendCustomers), written
// exclusively through the write-behind buffer; answers its file name.
std::string FilledCustomerTable(const std::string& Name, std::int64_t Count,
                                const std::function<void(std::int64_t, std::vector<std::uint8_t>&)>& Adjust = {});
// A new table with the fourteen default columns in Folder(); answers its file name. Its level is
// 4 (an MDX for its tags) unless PELMARIN_BENCH_LEVEL says 25 (FoxPro, a structural CDX) or 7.
std::string CreateCustomerTable(const std::string& Name);
// The production index file a customer table of that name gets.
std::string ProductionIndexOf(const std::string& TableFileName);
// Aborts with SQLite's message unless Result is a success.
void Check(int Result, sqlite3* Db);
// A new SQLite table "customers" with the fourteen columns as TEXT.
sqlite3* CreateSqliteTable(const std::string& Name);
// The same, with the writes never forced to the disk: the table file never syncs, so SQLite
// does not either.
sqlite3* CreateUnsyncedSqliteTable(const std::string& Name);
// Exclusive use and no journal: with each row its own statement, every row is in the file when
// its insert returns, the cheapest way SQLite has to do that.
void WriteEachRowThrough(sqlite3* Db);
// Inserts customers 1..Count, in one transaction or each row in its own.
void SqliteFill(sqlite3* Db, std::int64_t Count, bool OneTransaction = true);
