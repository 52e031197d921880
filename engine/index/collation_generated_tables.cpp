#include "engine/index/collation.h"

// Placeholder until tools/collation_tables writes this file.
std::span<const TBuiltInCollation> GeneratedCollations() { return {}; }
