#pragma once

#include <string>
#include <vector>

#include "platform/db/database_error.h"

// Fills a message text: each placeholder (%s, %d, %x) takes the next argument, already
// written as text, in order; "%%" stands for a percent sign.
std::string FormatMessageText(const char* format, const std::vector<std::string>& args);

[[noreturn]] void DatabaseError(const std::string& message);
[[noreturn]] void DatabaseErrorFmt(const char* format, const std::vector<std::string>& args);
