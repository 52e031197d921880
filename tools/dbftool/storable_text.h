#pragma once

// UTF-8 text on its way into a table's fields, for dbftool's append and import: the dataset's
// fields take the ANSI code page, the table keeps its own.

#include <cstdint>
#include <string>

// UTF-8 text in the system's ANSI code page; raises EDatabaseError when that code page is not
// installed. A character the code page lacks becomes its replacement.
std::string ToAnsi(const std::string& Utf8);

// Raises EDatabaseError ("field NAME: ...") for a value that the field would not store as it
// is: a zero byte outside a memo, a character that the ANSI code page or the table's one lacks
// (unless replacing is allowed).
void CheckStorable(const std::string& FieldName, bool Blob, const std::string& Utf8, std::uint32_t TableCodePage,
                   bool ReplaceUnstorable);

// The length text of the ANSI code page takes in the table's code page.
std::size_t StoredLength(const std::string& Ansi, std::uint32_t TableCodePage);
