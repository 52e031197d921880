#pragma once

#include <cstdint>
#include <functional>

// A progress report for a long command: on a terminal, for tables of more than a few thousand
// records, the share done on one line of standard error ("packing: 42%"); otherwise nothing.
std::function<void(std::int32_t Done, std::int32_t Total)> TerminalProgress(const char* Activity);
