/*
 * Gives the dataset tests a temporary folder, a German locale, a file's raw bytes and short ways
 * to aim a dataset at a table and list its names.
 */
#include "tests/engine/dataset/dataset_test_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/os/user_locale.h"

TTempFolder::TTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pelmarin-dataset-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so the folder's real name is read from pattern
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  FPath = pattern + "/";
}

TTempFolder::~TTempFolder() {
  std::error_code error;
  // The error_code overload reports failure through its argument; a throwing removal would end the
  // program from a destructor.
  std::filesystem::remove_all(FPath, error);
}

void UseGermanLocale() {
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  setenv(os::kCodePagesVariable, "1252,850", 1);
  os::ReloadUserLocale();
}

std::string ReadFileBytes(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void PointAt(TDbfDataSet& ds, const TTempFolder& folder, const std::string& table) {
  ds.SetFilePath(folder.Path());
  ds.SetTableName(table);
}

std::vector<std::string> Names(TDbfDataSet& ds) {
  std::vector<std::string> names;
  for (ds.First(); !ds.Eof(); ds.Next()) names.push_back(ds.FieldByName("NAME").AsString());
  return names;
}
