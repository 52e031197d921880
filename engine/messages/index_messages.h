/*
 * Holds the error texts of the index engine; placeholders in them stand for values to be put in
 * before a text is shown.
 */
#pragma once

// Texts of the index engine.

inline constexpr const char* kMsgIndexResultTooLong = "Index result for \"%s\" too long, >100 characters (%d).";
inline constexpr const char* kMsgInvalidIndexType = "Invalid index type: can only be string or float.";
inline constexpr const char* kMsgTooManyIndexes = "Can not create index: too many indexes in file.";
// Takes three values, in this order: the index text, the record number as an integer and the key
// text.
inline constexpr const char* kMsgKeyAlreadyPresent =
    "Key violation. (Key already present in file).\r\nIndex: %s\r\nRecord=%d Key='%s'.";
inline constexpr const char* kMsgIndexCorrupt = "Index file \"%s\" is damaged: %s.";
inline constexpr const char* kMsgIndexNotFound = "Index \"%s\" not found.";
