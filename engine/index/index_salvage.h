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
};

// The tags an MDX file's bytes still define: every entry of the tag directory (also behind a
// count cut down) that names a header block inside the file whose key expression is text.
// Nothing of the trees is used. Empty when not even the directory is left.
// Lost (when given) gets the names of the directory's tags whose definition is gone with their
// header block.
std::vector<TSalvagedOrder> SalvageMdxTags(const std::vector<std::uint8_t>& File,
                                           std::vector<std::string>* Lost = nullptr);
// The order an NDX file's header still defines; none when its expression is gone.
std::vector<TSalvagedOrder> SalvageNdxOrder(const std::vector<std::uint8_t>& File);
