// Table maintenance through the dataset: restructuring, packing and emptying.
#include "engine/dataset/dbf_dataset.h"
#include "engine/index/table_restructure.h"
#include "engine/table/field_defs.h"
#include "engine/table/table_file.h"

TRestructureResult TDbfDataSet::RestructureTable(TDbfFieldDefs* ADbfFieldDefs, bool Pack) {
  CheckInactive();
  CheckDbfFieldDefs(ADbfFieldDefs);
  std::unique_ptr<TDbfFile> file = MakeDbfFile(false);
  file->SetMode(pfExclusiveOpen);
  file->Open();
  return ::RestructureTable(*file, ADbfFieldDefs, Pack);
}

void TDbfDataSet::PackTable() {
  CheckBrowseMode();
  CheckActive();
  const std::string remembered = FIndexName;
  // Physical order while the records move; the order in force comes back on the new files.
  SetIndexName(std::string());
  try {
    ::RestructureTable(*FDbfFile, nullptr, true);
  } catch (...) {
    // The table file object is closed when the new files could not all go in place.
    if (!FDbfFile->Active()) {
      Close();
    } else {
      SetIndexName(remembered);
      First();
    }
    throw;
  }
  DropReadAhead();
  SetIndexName(remembered);
  First();
}

void TDbfDataSet::EmptyTable() {
  CheckActive();
  CheckBrowseMode();
  // Other programs reading the table would find their records cut away under them.
  FDbfFile->CheckExclusiveAccess();
  FDbfFile->Zap();
  DropReadAhead();
  First();
}
