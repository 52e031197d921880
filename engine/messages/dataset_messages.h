#pragma once

// Texts of the dataset over a table file.

inline constexpr const char* kMsgInvalidFieldType = "Invalid field type '%s' for field '%s'.";
// Shown when a record buffer cannot be given back (a debugger message, never an error box).
inline constexpr const char* kMsgFreeRecordBufferFailed = "Error freeing record buffer of table %s";
