/*
 * Holds one opener for the whole program, empty until set; the function-local static is built on
 * first use.
 */
#include "engine/table/production_index_opener.h"

namespace {

TProductionIndexOpener& InstalledOpener() {
  static TProductionIndexOpener opener;
  return opener;
}

}  // namespace

void SetProductionIndexOpener(TProductionIndexOpener Opener) { InstalledOpener() = std::move(Opener); }

const TProductionIndexOpener& ProductionIndexOpener() { return InstalledOpener(); }
