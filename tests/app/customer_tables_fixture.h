#pragma once

#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/default_customer_columns.h"
#include "app/customer_window.h"
#include "engine/dataset/dbf_dataset.h"
#include "tests/platform/ui/scripted_dialogs.h"

// A data folder with the default customer table open as Dbf1 and the scratch dataset Dbf2,
// as the main window holds them, plus the window services the column changes, the CSV
// transfer and printing use.
class TCustomerTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pelmarin-tables-XXXXXX";
    // mkdtemp replaces the six X in place, hence the writable array and not a pointer to a
    // literal.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // The final slash matters: Path simply appends the file name.
    FFolder = std::string(pattern) + "/";
    Context.progpath = FFolder;
    for (TDbfDataSet* dataset : {&Dbf1, &Dbf2}) {
      dataset->SetFilePath(FFolder);
      dataset->SetTableLevel(4);
    }
    Dbf1.SetTableName("customers.dbf");
    // The scratch table is only named here; its file is created when the context's callback runs.
    Dbf2.SetTableName("temp.dbf");
    DefineDefaultColumns(Dbf1.FieldDefs());
    Dbf1.CreateTable();
    Dbf1.Open();
  }

  void TearDown() override {
    // Closed before the folder goes, so that no dataset still holds a file in it.
    Dbf1.Close();
    Dbf2.Close();
    std::filesystem::remove_all(FFolder);
  }

  static void DefineDefaultColumns(TFieldDefs& defs) {
    defs.Clear();
    for (const TDefaultColumn& column : DefaultColumns) defs.Add(column.Name, column.Kind, column.Length);
  }

  // Appends a record with these values in table order (missing ones stay empty).
  void AddCustomer(const std::vector<std::string>& values) {
    Dbf1.Append();
    for (std::size_t i = 0; i < values.size(); ++i) Dbf1.Fields(static_cast<std::int32_t>(i)).SetAsString(values[i]);
    Dbf1.Post();
  }

  // Every record's values as text, in the table's order.
  static std::vector<std::vector<std::string>> Rows(TDataSet& table) {
    std::vector<std::vector<std::string>> rows;
    // Moves the table's cursor and leaves it at the end; a test that relies on the current record
    // must check it before calling this. With a filter on, just the accepted records are returned.
    table.First();
    while (!table.Eof()) {
      std::vector<std::string> row;
      for (std::int32_t i = 0; i < table.FieldCount(); ++i) row.push_back(table.Fields(i).AsString());
      rows.push_back(row);
      table.Next();
    }
    return rows;
  }

  std::vector<std::string> FieldNames(TDataSet& table) {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < table.FieldCount(); ++i) names.push_back(table.Fields(i).FieldName());
    return names;
  }

  std::string Path(const char* name) const { return FFolder + name; }
  bool Exists(const char* name) const { return std::filesystem::exists(Path(name)); }
  // A missing file gives an empty string, just like an empty one; Exists tells them apart.
  std::string Bytes(const char* name) const {
    std::ifstream file(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  std::string FFolder;
  TDbfDataSet Dbf1;
  TDbfDataSet Dbf2;
  QWidget Window;
  TScriptedDialogs Dialogs;
  int Refreshes = 0;
  int Clears = 0;
  TSortOrder CheckedOrder = soUnsorted;
  std::vector<TSortOrder> OrdersChosen;
  TCustomerWindow Context{&Window,
                          Dialogs,
                          Dbf1,
                          Dbf2,
                          [this] { Dbf2.CreateTable(); },
                          std::string(),
                          [this] { ++Refreshes; },
                          [this] { ++Clears; },
                          [this] { return CheckedOrder; },
                          [this](TSortOrder order) {
                            OrdersChosen.push_back(order);
                            CheckedOrder = order;
                          },
                          // The window's dated copies are tried on the window itself.
                          {}};
};
