#pragma once

// Texts of the index engine.

inline constexpr const char* kMsgIndexResultTooLong = "Index result for \"%s\" too long, >100 characters (%d).";
inline constexpr const char* kMsgCdxKeyTooLong =
    "Index result for \"%s\" too long, >240 characters (%d): FoxPro index keys hold at most 240.";
inline constexpr const char* kMsgInvalidIndexType = "Invalid index type: can only be string or float.";
inline constexpr const char* kMsgTooManyIndexes = "Can not create index: too many indexes in file.";
inline constexpr const char* kMsgKeyAlreadyPresent =
    "Key violation. (Key already present in file).\r\nIndex: %s\r\nRecord=%d Key='%s'.";
inline constexpr const char* kMsgIndexCorrupt = "Index file \"%s\" is damaged: %s.";
inline constexpr const char* kMsgIndexNotFound = "Index \"%s\" not found.";
// A tag of an existing file whose key expression this engine cannot compute: the tag is read,
// and every change that needs its key is refused rather than leaving it stale.
inline constexpr const char* kMsgTagNotComputable =
    "Index \"%s\" in \"%s\" cannot be kept current: its expression \"%s\" cannot be computed (%s).";
inline constexpr const char* kMsgNoMdxForFoxPro =
    "FoxPro tables keep their indexes in CDX files: no MDX tag \"%s\" can be created for them.";
// An index file read under a collation other than the one its trees are ordered by.
inline constexpr const char* kMsgIndexReadOnly =
    "Index file \"%s\" cannot be kept current: it is open for reading only.";
// Repaging and compacting copy the nodes as they are stored, which formats of encoded nodes
// (CDX) do not allow; a rebuild lays such a file out anew.
inline constexpr const char* kMsgIndexNotRewritten =
    "Index file \"%s\" cannot be repaged or compacted in its format; rebuild it instead.";
// A CDX tag ordered by a collation sequence this engine does not have: read, never changed.
inline constexpr const char* kMsgIndexUnknownCollation =
    "Index file \"%s\" cannot be kept current: its tag \"%s\" is ordered by the collation sequence \"%s\", which this program does not have.";
// A FOR condition asked of an index file whose format keeps none.
inline constexpr const char* kMsgNoConditionInFormat = "Index file \"%s\" cannot hold a FOR condition.";
inline constexpr const char* kMsgConditionNotLogical = "The FOR condition \"%s\" is not a logical expression.";
