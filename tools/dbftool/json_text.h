#pragma once

#include <string>
#include <string_view>

// Appends UTF-8 text to Out as a JSON string: quotes, backslashes and control characters
// escaped, everything else as it is.
void AppendJsonString(std::string& Out, std::string_view Utf8);
