#pragma once

#include <functional>

// What went wrong when an index file's collation was checked against the system.
enum TLocaleError { leNone, leUnknown, leTableIndexMismatch, leNotAvailable };
// What the handler decides for such an index file. lsNoEdit reads the file and refuses the
// table's changes (it is never left stale); lsIndexCollation, the preset, reads and maintains it
// under the collation the index file names.
enum TLocaleSolution { lsNotOpen, lsNoEdit, lsBinary, lsIndexCollation };

// Asked when an index file's locale is not usable; Solution comes preset.
using TDbfLocaleErrorEvent = std::function<void(TLocaleError Error, TLocaleSolution& Solution)>;
