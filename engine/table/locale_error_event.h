#pragma once

#include <functional>

// What went wrong when an index file's collation was checked against the system.
enum TLocaleError { leNone, leUnknown, leTableIndexMismatch, leNotAvailable };
// What the handler decides for such an index file.
enum TLocaleSolution { lsNotOpen, lsNoEdit, lsBinary };

// Asked when an index file's locale is not usable; Solution comes preset.
using TDbfLocaleErrorEvent = std::function<void(TLocaleError Error, TLocaleSolution& Solution)>;
