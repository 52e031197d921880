#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/index_options.h"

// An order's definition as a damaged index file still holds it: enough to build the order anew
// from the table.
struct TSalvagedOrder {
  std::string Name;        // the tag's name (an NDX file: empty)
  std::string Expression;
  TIndexOptions Options;   // unique, distinct, descending
  std::string Condition;   // FOR, where the format keeps one (CDX); empty for none
};

// The tags an MDX file's bytes still define: every entry of the tag directory (also behind a
// count cut down) that names a header block inside the file whose key expression is text.
// Nothing of the trees is used. Empty when not even the directory is left.
// Lost (when given) gets the names of the directory's tags whose definition is gone with their
// header block.
std::vector<TSalvagedOrder> SalvageMdxTags(const std::vector<std::uint8_t>& File,
                                           std::vector<std::string>* Lost = nullptr);
// The tags a CDX file's bytes still define: every entry of its tag directory whose tag header
// lies inside the file and holds a key expression that is text. A directory leaf whose bit
// counts, masks or free bytes a damage changed is read by the fields that still agree. Lost as
// for SalvageMdxTags.
std::vector<TSalvagedOrder> SalvageCdxTags(const std::vector<std::uint8_t>& File,
                                           std::vector<std::string>* Lost = nullptr);
// The order an NDX file's header still defines; none when its expression is gone.
std::vector<TSalvagedOrder> SalvageNdxOrder(const std::vector<std::uint8_t>& File);
