#pragma once

#include <exception>

// Why an existing customer table could not be opened for changes. Each asks for other advice:
// a read-only or busy table is intact (restoring a backup would lose newer data), a damaged one
// is not.
enum TTableOpenFailure {
  tofReadOnly,  // the file (or its memo or index file) may not be written by this user
  tofInUse,     // another program holds the files
  tofDamaged,   // the files cannot be read as a table
};

TTableOpenFailure ClassifyOpenFailure(const std::exception& error);
