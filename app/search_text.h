#pragma once

#include <string>
#include <string_view>

// The free-text search folds only the letters a to z: umlauts and other 8-bit characters keep
// their case, so "müller" finds "MüLLER" but not "MÜLLER".
std::string UpperCaseAsciiLetters(std::string_view text);

// Whether `value` contains `upperSearchText` (already folded) once `value` is folded the same way.
bool ContainsSearchText(std::string_view value, std::string_view upperSearchText);
