/*
 * Gives fields and field definitions one shared wording for their errors. The constants are
 * patterns that callers hand to the raise helpers together with a list of arguments for the %s
 * places. Being inline constexpr, they can be included by many source files without clashing
 * definitions.
 */
#pragma once

// Message texts of the dataset base. Texts with %s take the name of the field or dataset.
namespace db_messages {
inline constexpr const char* SDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* SDataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* SNotEditing = "Dataset not in edit or insert mode";
inline constexpr const char* SDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* SDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char* SRecordNotFound = "Record not found";
inline constexpr const char* SFieldNotFound = "Field '%s' not found";
inline constexpr const char* SFieldReadOnly = "Field '%s' cannot be modified";
inline constexpr const char* SFieldRequired = "Field '%s' must have a value";
inline constexpr const char* SDuplicateFieldName = "Duplicate field name '%s'";
inline constexpr const char* SFieldTypeMismatch = "Type mismatch for field '%s'";
// The conversion texts take two arguments, first the rejected value and then the field's label,
// which is the order TField::RaiseConvertError passes them in.
inline constexpr const char* SNotABoolean = "'%s' is not a valid boolean value for field '%s'";
inline constexpr const char* SNotAnInteger = "'%s' is not a valid integer value for field '%s'";
inline constexpr const char* SNotAFloat = "'%s' is not a valid floating point value for field '%s'";
inline constexpr const char* SNotADate = "'%s' is not a valid date for field '%s'";
inline constexpr const char* SNotADateTime = "'%s' is not a valid date and time for field '%s'";
// A Smallint field labelled Qty that is given 40000 reports "Value 40000 is out of range for field
// 'Qty'".
inline constexpr const char* SFieldOutOfRange = "Value %s is out of range for field '%s'";
inline constexpr const char* SInvalidBookmark = "Invalid bookmark";
inline constexpr const char* SCircularDataLink = "Circular datalinks are not allowed";
}  // namespace db_messages
